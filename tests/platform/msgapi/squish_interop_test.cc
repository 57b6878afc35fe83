// Bases written by another writer read through the library, and bases the
// library wrote taken apart byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/msgapi/msgapi.h"
#include "tests/platform/msgapi/msgapi_test_helpers.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/squish/squish_fixtures.h"

namespace {

using namespace msgapi;
using namespace msgapitest;
using qvtest::ParseSquishBase;
using qvtest::ReadSquishFiles;
using qvtest::SquishFixtureFrame;
using qvtest::SquishBaseLayout;

// Builds bases from in-memory layouts, drives the library on them through the operations table of
// an open area, then compares what the calls return with the layout and what lies on disk with an
// independent parse of the files. ThreeMessages supplies the base that most tests share, and
// FreeFrame puts gaps into a layout. Messages go by two keys: numbers, which start at 1 and close
// up after a deletion, and ids, which stay with their message. The parsed vectors count from 0, so
// message n is entry n - 1. A message handle has to be closed before its area, since CloseArea
// refuses while one is open.
SquishFixtureFrame FreeFrame(std::uint32_t room) {
  SquishFixtureFrame f;
  f.is_free = true;
  f.free_room = room;
  return f;
}

// The ids 5, 9 and 20 leave gaps, so no id equals its message's number and a mix-up of the two
// shows at once. The free frame between the first and second message means that frame positions
// and message numbers differ as well. Tests rely on these exact ids, lengths and on the order of
// the frames, so a change here has to be carried into their tables.
SquishBaseLayout ThreeMessages() {
  SquishBaseLayout layout;
  SquishFixtureFrame a;
  a.message.attributes = 0x0101;
  a.message.from = "Ada Sender";
  a.message.to = "Bob Reader";
  a.message.subject = "First";
  a.message.origin = {2, 345, 67, 8};
  a.message.destination = {2, 345, 1, 0};
  a.message.written = qvtest::SquishStamp(2024, 3, 14, 15, 9, 26);
  a.message.arrived = qvtest::SquishStamp(2024, 3, 15, 1, 2, 4);
  // Reply links hold ids, not numbers: 9 and 20 are the second and third message, and the second
  // points back with reply_to 5.
  a.message.replies = {9, 20};
  a.message.uid = 5;
  a.message.date_text = "14 Mar 24  15:09:26";
  a.message.control = std::string("\x01MSGID: 2:345/67.8 1234abcd\x01PID: X 1", 37);  // no NUL, as tossers store it
  a.message.text = "Line one\rLine two\r";
  a.message.slack = 40;
  SquishFixtureFrame b;
  b.message.to = "Carol";
  b.message.subject = "Second";
  b.message.uid = 9;
  b.message.reply_to = 5;
  b.message.control = std::string("\x01PID: Y\0", 8);  // with the NUL a writer may add
  b.message.text = std::string("Body\r\0", 6);
  SquishFixtureFrame c;
  c.message.to = std::string(35, 'Z');  // a field filled to the last byte before its NUL
  c.message.uid = 20;
  // An empty text with no control data set is the shortest message a reader has to cope with.
  c.message.text = "";
  layout.frames = {a, FreeFrame(64), b, c};
  // One above the highest id, 20, which is what a counter in step with its messages holds.
  layout.next_uid = 21;
  return layout;
}

// Gives each test a fresh directory and an open API session. The member order matters: base is
// built from dir, so dir comes first, and since members are destroyed in reverse, the session ends
// before the directory object goes.
class SquishInterop : public ::testing::Test {
 protected:
  qvtest::TempDir dir;
  std::string base = dir / "ECHO";
  // The 2 is the default zone; the test that creates a base leaves the zone of its origin at 0 and
  // expects 2 in the file.
  ApiSession api{2};
};

// Walks the messages by number and compares each header field, text and control data with the
// layout they were built from. Stored values have to come through unchanged, except that the
// unique-id attribute is expected on every message read.
TEST_F(SquishInterop, ReadsEveryFieldOfABaseWrittenByAnotherWriter) {
  const SquishBaseLayout layout = ThreeMessages();
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(layout));
  Area area = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(area) << MsgLastErrorText();
  EXPECT_EQ(area->numMessages, 3u);
  EXPECT_EQ(area->highMessage, 3u);

  // Layout entry 1 is the free frame, so the messages sit at 0, 2 and 3. The pointers refer into
  // layout, which has to outlive them.
  const std::vector<const qvtest::SquishFixtureMessage*> expected = {&layout.frames[0].message, &layout.frames[2].message,
                                                                     &layout.frames[3].message};
  for (std::uint32_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const qvtest::SquishFixtureMessage& want = *expected[n - 1];
    Message got;
    ASSERT_TRUE(ReadWhole(area.get(), n, got)) << MsgLastErrorText();
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.control, want.control);
    // The bit is added to the expected value because the library reports it whatever attributes
    // the fixture gave the message.
    EXPECT_EQ(got.header.attributes, want.attributes | kAttrUniqueId);
    EXPECT_EQ(std::string(got.header.from), want.from);
    EXPECT_EQ(std::string(got.header.to), want.to);
    EXPECT_EQ(std::string(got.header.subject), want.subject);
    EXPECT_EQ(got.header.origin.zone, want.origin[0]);
    EXPECT_EQ(got.header.origin.point, want.origin[3]);
    EXPECT_EQ(got.header.destination.node, want.destination[2]);
    // A stamp packs the date into the low 16 bits and the time into the high 16, while the
    // library's header has them as two fields.
    EXPECT_EQ(got.header.written.date, want.written & 0xFFFF);
    EXPECT_EQ(got.header.written.time, want.written >> 16);
    EXPECT_EQ(got.header.arrived.date, want.arrived & 0xFFFF);
    EXPECT_EQ(got.header.replyTo, want.reply_to);
    EXPECT_EQ(got.header.replies[0], want.replies[0]);
    EXPECT_EQ(got.header.replies[1], want.replies[1]);
    EXPECT_EQ(got.header.uniqueId, want.uid);
    EXPECT_EQ(std::string(got.header.dateText), want.date_text);
  }
}

// Reads slices of one text into buffers prefilled with '#', so that a byte written beyond the
// returned count is visible. It covers slices inside the text, across its end, exactly at its end
// and far past it.
TEST_F(SquishInterop, ReadsPiecesOfTextWithoutWritingPastTheCounts) {
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(ThreeMessages()));
  Area area = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(area);
  MessageHandle* msg = area->ops->OpenMessage(area.get(), kMessageReadWrite, 1);
  ASSERT_TRUE(msg);
  EXPECT_EQ(area->ops->TextLength(msg), 18);
  EXPECT_EQ(area->ops->ControlLength(msg), 37);
  struct Case {
    std::uint32_t offset, wanted;
    std::int32_t result;
    std::string text;
  };
  // The text is 18 bytes: "Line one" and its return take offsets 0 to 8, and "Line two" starts at
  // 9. Offset 14 is therefore the "t" of "two", with 4 bytes left, so a longer request returns 4.
  // Offsets 18 and 500 return 0, which is an empty read and not an error.
  const Case cases[] = {{0, 4, 4, "Line"}, {5, 3, 3, "one"}, {14, 100, 4, "two\r"}, {18, 10, 0, ""}, {500, 10, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::string buffer(12, '#');
    std::string control(6, '#');
    // The count is capped at 10 because the buffer has 12 bytes, which leaves at least two guard
    // bytes even if the whole count were filled. Control data is asked for as 5 bytes into a
    // buffer of 6, so its last '#' has to survive.
    EXPECT_EQ(area->ops->ReadMessage(msg, nullptr, c.offset, std::min<std::uint32_t>(c.wanted, 10), buffer.data(), 5,
                                     control.data()),
              c.result);
    EXPECT_EQ(buffer.substr(0, c.text.size()), c.text);
    EXPECT_EQ(buffer.substr(c.text.size()), std::string(12 - c.text.size(), '#'));
    EXPECT_EQ(control, std::string("\x01MSGI#", 6));
  }
  // Header only: zero counts and null buffers.
  SquishMessageHeader header;
  EXPECT_EQ(area->ops->ReadMessage(msg, &header, 0, 0, nullptr, 0, nullptr), 0);
  EXPECT_STREQ(header.subject, "First");
  area->ops->CloseMessage(msg);
}

// Checks both directions of the lookup, including keys that match nothing. Zero stands for "none"
// either way, which works because numbers start at 1.
TEST_F(SquishInterop, ConvertsBetweenNumbersAndIds) {
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(ThreeMessages()));  // ids 5, 9, 20
  Area area = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(area);
  // Entries 0 and 4 are the numbers just outside the valid range 1 to 3; both give id 0.
  const std::uint32_t ids[] = {0, 5, 9, 20, 0};
  for (std::uint32_t n = 0; n <= 4; ++n) EXPECT_EQ(area->ops->MsgnToUid(area.get(), n), ids[n]) << n;
  struct Case {
    std::uint32_t uid;
    int mode;
    std::uint32_t number;
  };
  // The inexact modes accept the id itself and otherwise take its nearest neighbour: 7 lies
  // between 5 and 9, so below gives number 1, while 10 above gives id 20, number 3. With no
  // neighbour on that side, as for 4 below or 21 above, the result is 0.
  const Case cases[] = {
      {5, kUidExact, 1},      {9, kUidExact, 2},      {20, kUidExact, 3},     {7, kUidExact, 0},
      {4, kUidNextBelow, 0},  {7, kUidNextBelow, 1},  {9, kUidNextBelow, 2},  {99, kUidNextBelow, 3},
      {4, kUidNextAbove, 1},  {10, kUidNextAbove, 3}, {21, kUidNextAbove, 0}, {0, kUidNextBelow, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(area->ops->UidToMsgn(area.get(), c.uid, c.mode), c.number) << c.uid << " mode " << c.mode;
}

// Starts with no files at all, checks the empty base the open leaves on disk, then writes two
// messages under one lock and compares the raw files with what the caller passed. The caller's
// header differs from the stored one in three places: zone, id and the unique-id bit.
TEST_F(SquishInterop, CreatesAMissingBaseAndWritesWhatTheLayoutDescribes) {
  Area area = OpenArea(base);
  ASSERT_TRUE(area) << MsgLastErrorText();
  EXPECT_EQ(area->numMessages, 0u);
  {
    const qvtest::ParsedSquishBase empty = ParseSquishBase(ReadSquishFiles(base));
    // The streamed part is evaluated only when the check fails, so front() is not reached while
    // the list is empty.
    EXPECT_TRUE(empty.problems.empty()) << empty.problems.front();
    EXPECT_EQ(empty.next_uid, 1u);
    // An empty base ends at offset 256, which is also where the first message's frame has to start
    // below.
    EXPECT_EQ(empty.end_frame, 256u);
  }
  ASSERT_EQ(area->ops->LockArea(area.get()), 0);
  SquishMessageHeader h = Header("Ada Sender", "All", "Reply one");
  h.attributes = kAttrLocal | kAttrPrivate;
  h.origin = {0, 345, 67, 8};  // the zone comes from the API's default
  h.written = {0x5863, 0x7A2D};
  h.arrived = {0x5864, 0x0001};
  h.replyTo = 77;
  h.uniqueId = 4242;  // the library assigns ids, whatever the caller says
  std::strcpy(h.dateText, "03 Mar 24  15:17:26");
  const std::string text1("Hello\r\0", 7);
  const std::string control1("\x01PID: Q 1\x01MSGID: 2:345/67.8 1\0", 30);
  ASSERT_TRUE(WriteNew(area.get(), h, text1, control1)) << MsgLastErrorText();
  EXPECT_EQ(area->highMessage, 1u);
  const std::string text2(5000, 'x');
  ASSERT_TRUE(WriteNew(area.get(), Header("B", "Carl", "Two"), text2, std::string("\x01", 1)));
  EXPECT_EQ(area->numMessages, 2u);
  EXPECT_EQ(area->ops->UnlockArea(area.get()), 0);

  const qvtest::ParsedSquishBase parsed = ParseSquishBase(ReadSquishFiles(base));
  for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
  ASSERT_EQ(parsed.messages.size(), 2u);
  const qvtest::ParsedSquishMessage& m = parsed.messages[0];
  EXPECT_EQ(m.offset, 256u);
  // The length counts the 238-byte message header, the control data and the text, 275 here, but
  // not the frame's own header. A new frame at the end of the file is exactly as long as its
  // message, so both lengths agree.
  EXPECT_EQ(m.message_length, 238u + 30 + 7);
  EXPECT_EQ(m.frame_length, m.message_length);
  EXPECT_EQ(m.attributes, kAttrLocal | kAttrPrivate | kAttrUniqueId);
  EXPECT_EQ(m.from, "Ada Sender");
  EXPECT_EQ(m.subject, "Reply one");
  // The extra parentheses keep the commas of the template arguments and the braces from splitting
  // the macro's arguments.
  EXPECT_EQ(m.origin, (std::array<std::uint16_t, 4>{2, 345, 67, 8}));
  EXPECT_EQ(m.destination[0], 2);
  // The date 0x5863 lands in the low half and the time 0x7A2D in the high half.
  EXPECT_EQ(m.written, 0x7A2D5863u);
  EXPECT_EQ(m.arrived, 0x00015864u);
  EXPECT_EQ(m.reply_to, 77u);
  EXPECT_EQ(m.uid, 1u);
  EXPECT_EQ(m.date_text, "03 Mar 24  15:17:26");
  EXPECT_EQ(m.control, control1);
  EXPECT_EQ(m.text, text1);
  EXPECT_EQ(parsed.messages[1].uid, 2u);
  EXPECT_EQ(parsed.messages[1].text, text2);
  EXPECT_EQ(parsed.next_uid, 3u);
  EXPECT_EQ(parsed.end_frame, ReadSquishFiles(base).sqd.size());
}

// A new message gets the larger of the header's counter and the highest id in use plus one. With
// ids up to 20, a counter of 500 is taken as it is, while 3 or 0 would repeat or precede existing
// ids and gives way to 21.
TEST_F(SquishInterop, NewIdsRiseAboveEveryIdInUse) {
  struct Case {
    std::uint32_t next_uid;  // the header's counter as another writer left it
    std::uint32_t expected;
  };
  for (const Case c : {Case{21, 21}, Case{500, 500}, Case{3, 21}, Case{0, 21}}) {
    SCOPED_TRACE(c.next_uid);
    SquishBaseLayout layout = ThreeMessages();
    layout.next_uid = c.next_uid;
    qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(layout));
    Area area = OpenArea(base, kAreaOpenExisting);
    ASSERT_TRUE(area);
    ASSERT_TRUE(WriteNew(area.get(), Header("A", "B", "C"), "text", ""));
    EXPECT_EQ(area->ops->MsgnToUid(area.get(), 4), c.expected);
    // The write also repairs the stored counter: after a stale 3 the new id is 21 and the header
    // then says 22.
    EXPECT_EQ(ParseSquishBase(ReadSquishFiles(base)).next_uid, c.expected + 1);
  }
}

// Offers free frames of 300, 1000 and 400 bytes, in that order in the file, and writes three
// messages whose sizes tell best fit from first fit and from appending. The original files are
// parsed first, because the offsets of the free frames are needed after those frames have been
// taken.
TEST_F(SquishInterop, ReusesTheSmallestFreeFrameThatHoldsTheMessage) {
  SquishBaseLayout layout = qvtest::SquishLayoutOfTexts({"one", "two"});
  layout.frames.insert(layout.frames.begin() + 1, FreeFrame(300));
  layout.frames.push_back(FreeFrame(1000));
  layout.frames.push_back(FreeFrame(400));
  const qvtest::SquishFiles before = qvtest::BuildSquishBase(layout);
  qvtest::WriteSquishFiles(base, before);
  const qvtest::ParsedSquishBase old = ParseSquishBase(before);
  ASSERT_EQ(old.free_frames.size(), 3u);

  Area area = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(area);
  // 238 + 1 + 310 = 549: too big for 300 and 400, fits 1000.
  ASSERT_TRUE(WriteNew(area.get(), Header("A", "B", "C"), std::string(310, 't'), "\x01"));
  // 238 + 0 + 50 fits 300 (the smallest) as well as 400.
  ASSERT_TRUE(WriteNew(area.get(), Header("A", "B", "D"), std::string(50, 'u'), ""));
  // Nothing free holds this one: it goes to the end.
  ASSERT_TRUE(WriteNew(area.get(), Header("A", "B", "E"), std::string(900, 'v'), ""));

  const qvtest::SquishFiles after = ReadSquishFiles(base);
  const qvtest::ParsedSquishBase parsed = ParseSquishBase(after);
  for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
  ASSERT_EQ(parsed.messages.size(), 5u);
  // Messages are listed by number, not by place in the file: the third message lies in the
  // 1000-byte frame and the fourth before it, in the 300-byte one.
  EXPECT_EQ(parsed.messages[2].offset, old.free_frames[1].offset);
  // A reused frame keeps its full size. The message fills 549 of the 1000 bytes and the rest is
  // not split off as another free frame, so the 400-byte one is the only one left.
  EXPECT_EQ(parsed.messages[2].frame_length, 1000u);
  EXPECT_EQ(parsed.messages[2].message_length, 549u);
  EXPECT_EQ(parsed.messages[3].offset, old.free_frames[0].offset);
  // At 238 + 900 = 1138 bytes the message exceeds the remaining 400, so its frame begins where the
  // old data file ended.
  EXPECT_EQ(parsed.messages[4].offset, before.sqd.size());
  ASSERT_EQ(parsed.free_frames.size(), 1u);
  EXPECT_EQ(parsed.free_frames[0].offset, old.free_frames[2].offset);
  EXPECT_EQ(parsed.messages[3].text, std::string(50, 'u'));
  EXPECT_EQ(parsed.messages[3].frame_length, 300u);
  EXPECT_EQ(parsed.messages[4].uid, 5u);
}

// Rewrites only the header of an existing message by passing no text and no control data. The
// caller tries to change the id and to clear the unique-id bit; neither takes effect, while the
// read bit reaches both the message and its index entry.
TEST_F(SquishInterop, HeaderRewriteKeepsTheIdAndMirrorsTheReadBitInTheIndex) {
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(ThreeMessages()));
  Area area = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(area);
  MessageHandle* msg = area->ops->OpenMessage(area.get(), kMessageReadWrite, 2);
  ASSERT_TRUE(msg);
  SquishMessageHeader h;
  ASSERT_EQ(area->ops->ReadMessage(msg, &h, 0, 0, nullptr, 0, nullptr), 0);
  h.attributes = (h.attributes | kAttrRead) & ~kAttrUniqueId;
  h.uniqueId = 1;
  ASSERT_EQ(area->ops->WriteMessage(msg, 0, &h, nullptr, 0, 0, 0, nullptr), 0) << MsgLastErrorText();
  area->ops->CloseMessage(msg);

  const qvtest::ParsedSquishBase parsed = ParseSquishBase(ReadSquishFiles(base));
  for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
  EXPECT_EQ(parsed.messages[1].attributes, 0x0100u | kAttrRead | kAttrUniqueId);
  EXPECT_EQ(parsed.messages[1].uid, 9u);
  // The third word of an index entry is the hash of the recipient's name, with the top bit set
  // once the message is read. A header rewrite that left this word alone would make index and
  // message disagree.
  EXPECT_EQ(parsed.index[1][2], qvtest::SquishFixtureHash("Carol") | 0x80000000u);
  EXPECT_EQ(parsed.messages[1].text, std::string("Body\r\0", 6));
  EXPECT_EQ(parsed.messages[1].control, std::string("\x01PID: Y\0", 8));
}

// The first write fixes the room for text at 13 bytes and later writes append within it. 7 + 5 =
// 12 bytes fit; two more would make 14, so that call fails.
TEST_F(SquishInterop, TextWrittenInPiecesFillsTheRoomReserved) {
  Area area = OpenArea(base);
  ASSERT_TRUE(area);
  MessageHandle* msg = area->ops->OpenMessage(area.get(), kMessageCreate, 0);
  ASSERT_TRUE(msg);
  const SquishMessageHeader h = Header("A", "B", "C");
  ASSERT_EQ(area->ops->WriteMessage(msg, 0, &h, "Hello, ", 7, 13, 2, "\x01X"), 0);
  ASSERT_EQ(area->ops->WriteMessage(msg, 1, nullptr, "world", 5, 0, 0, nullptr), 0);
  EXPECT_EQ(area->ops->WriteMessage(msg, 1, nullptr, "!!", 2, 0, 0, nullptr), -1);  // past the room
  EXPECT_EQ(area->ops->TextLength(msg), 13);
  area->ops->CloseMessage(msg);
  Message got;
  ASSERT_TRUE(ReadWhole(area.get(), 1, got));
  // The unused 13th byte reads as NUL, which also shows that the refused "!!" was not stored in
  // part.
  EXPECT_EQ(got.text, std::string("Hello, world\0", 13));
  EXPECT_EQ(got.control, "\x01X");
}

// Removes messages from the middle, the end and the start. Later numbers move down by one each
// time while ids stay, and a removed id is not found again except through its neighbours.
TEST_F(SquishInterop, DeletingKeepsNumbersDenseAndFreesTheFrame) {
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts({"a", "b", "c", "d"})));
  Area area = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(area);
  // Taken before the deletion, since afterwards the frame is listed among the free ones and no
  // longer as a message.
  const std::uint32_t freed_offset = ParseSquishBase(ReadSquishFiles(base)).messages[1].offset;
  ASSERT_EQ(area->ops->DeleteMessage(area.get(), 2), 0) << MsgLastErrorText();
  EXPECT_EQ(area->numMessages, 3u);
  const std::uint32_t ids[] = {1, 3, 4};
  const char* texts[] = {"a", "c", "d"};
  for (std::uint32_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(area->ops->MsgnToUid(area.get(), n), ids[n - 1]);
    Message m;
    ASSERT_TRUE(ReadWhole(area.get(), n, m));
    EXPECT_EQ(m.text, texts[n - 1]);
  }
  EXPECT_EQ(area->ops->UidToMsgn(area.get(), 2, kUidExact), 0u);
  EXPECT_EQ(area->ops->UidToMsgn(area.get(), 2, kUidNextBelow), 1u);
  qvtest::ParsedSquishBase parsed = ParseSquishBase(ReadSquishFiles(base));
  for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
  ASSERT_EQ(parsed.free_frames.size(), 1u);
  EXPECT_EQ(parsed.free_frames[0].offset, freed_offset);

  // The first and the last go too; the freed frames are taken again, and
  // the id counter keeps rising.
  ASSERT_EQ(area->ops->DeleteMessage(area.get(), 3), 0);
  // Only id 3 remains after this, as number 1, so the next call's number 2 is past the end.
  ASSERT_EQ(area->ops->DeleteMessage(area.get(), 1), 0);
  EXPECT_EQ(area->ops->DeleteMessage(area.get(), 2), -1);
  EXPECT_EQ(MsgLastError(), MsgError::kNoSuchMessage);
  ASSERT_TRUE(WriteNew(area.get(), Header("A", "B", "C"), "e", ""));
  // The id is 5 although the highest one left is 3: the counter in the header remembers the
  // deleted id 4, so ids are not handed out twice.
  EXPECT_EQ(area->ops->MsgnToUid(area.get(), 2), 5u);
  parsed = ParseSquishBase(ReadSquishFiles(base));
  for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
  // Three frames were freed and the new message took one of them.
  EXPECT_EQ(parsed.free_frames.size(), 2u);
  EXPECT_EQ(parsed.messages.size(), 2u);
}

// Two areas on the same base stand in for two programs. An open handle is tied to its message and
// not to a place in the file, so once the other side has removed the message, both reading and
// writing through the handle fail, even though a valid message now occupies the frame.
TEST_F(SquishInterop, AMessageRemovedWhileOpenIsNotReadFromItsReusedFrame) {
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts({"aaa", "bbb", "ccc"})));
  Area reader = OpenArea(base, kAreaOpenExisting);
  Area writer = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(reader && writer);
  MessageHandle* msg = reader->ops->OpenMessage(reader.get(), kMessageReadWrite, 2);
  ASSERT_TRUE(msg);
  ASSERT_EQ(writer->ops->DeleteMessage(writer.get(), 2), 0);
  const SquishMessageHeader h = Header("Ada Sender", "Bob Reader", "Hello");
  ASSERT_TRUE(WriteNew(writer.get(), h, "zzz", ""));  // same size: takes the freed frame

  char text[8] = {};
  EXPECT_EQ(reader->ops->ReadMessage(msg, nullptr, 0, 3, text, 0, nullptr), -1);
  EXPECT_EQ(MsgLastError(), MsgError::kNoSuchMessage);
  EXPECT_EQ(reader->ops->WriteMessage(msg, 0, &h, nullptr, 0, 0, 0, nullptr), -1);
  reader->ops->CloseMessage(msg);
  // The reader's area picks up the other side's changes: the ids are now 1, 3 and 4, which makes
  // the new message number 3. The count alone would prove nothing, as it is 3 before and after.
  EXPECT_EQ(reader->ops->UidToMsgn(reader.get(), 4, kUidExact), 3u);
  EXPECT_EQ(reader->numMessages, 3u);
}

// Cuts the index to 0, 1 or 2 of its three entries, and in the first case removes the file. The
// open still has to show all three messages, leaving out the free frame that lies between them.
TEST_F(SquishInterop, AnIndexShorterThanTheCountIsRebuiltFromTheFrames) {
  for (std::size_t kept : {0, 1, 2}) {
    SCOPED_TRACE(kept);
    qvtest::SquishFiles files = qvtest::BuildSquishBase(ThreeMessages());
    // An index entry takes 12 bytes, so the cut falls on an entry boundary.
    files.sqi.resize(kept * 12);
    qvtest::WriteSquishFiles(base, files);
    if (kept == 0) std::filesystem::remove(base + ".SQI");
    Area area = OpenArea(base, kAreaOpenExisting);
    ASSERT_TRUE(area) << MsgLastErrorText();
    EXPECT_EQ(area->numMessages, 3u);
    // The entry for id 20 is missing in each round, so this answer can come only from the frames.
    EXPECT_EQ(area->ops->UidToMsgn(area.get(), 20, kUidExact), 3u);
    Message m;
    ASSERT_TRUE(ReadWhole(area.get(), 2, m));
    EXPECT_EQ(m.text, std::string("Body\r\0", 6));
    // The next change writes the index back.
    ASSERT_TRUE(WriteNew(area.get(), Header("A", "B", "C"), "new", ""));
    const qvtest::ParsedSquishBase parsed = ParseSquishBase(ReadSquishFiles(base));
    for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
    EXPECT_EQ(parsed.index.size(), 4u);
  }
}

// An index that holds the count and ends at the last frame is the view,
// whatever stray bytes follow it (a writer caught between its commit and
// its index entry leaves such a state to the reader that looks next): the
// frames are not walked, so a damaged frame costs its own message only.
TEST_F(SquishInterop, AnIndexWholeBeforeATornTailIsTakenAsTheView) {
  qvtest::SquishFiles files = qvtest::BuildSquishBase(ThreeMessages());
  files.sqi += std::string("\xAA\xBB\xCC\xDD\xEE");
  // Found before the damage is done, while the frame can still be parsed.
  const std::uint32_t second = qvtest::ParseSquishBase(files).messages.at(1).offset;
  ASSERT_LT(second + 4, files.sqd.size());
  files.sqd[second] = 'X';  // the second frame's signature
  qvtest::WriteSquishFiles(base, files);
  // Both ways of looking at the base are tried, because the lock must not turn a usable index into
  // a rebuild that would stop at the damaged frame.
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "under the lock" : "without the lock");
    Area area = OpenArea(base, kAreaOpenExisting);
    ASSERT_TRUE(area) << MsgLastErrorText();
    if (locked) {
      ASSERT_EQ(area->ops->LockArea(area.get()), 0);
    }
    EXPECT_EQ(area->numMessages, 3u);
    Message m;
    EXPECT_TRUE(ReadWhole(area.get(), 1, m));
    EXPECT_FALSE(ReadWhole(area.get(), 2, m));
    ASSERT_TRUE(ReadWhole(area.get(), 3, m));
    EXPECT_EQ(std::string(m.header.to), std::string(35, 'Z'));
  }
}

// Each row makes one call that has to fail and names the error it has to leave. The table runs
// while a read-only message is open, which two of its rows depend on; the part after it covers a
// new message that is never written and calls made once the API is closed.
TEST_F(SquishInterop, RefusesCallsThatMakeNoSense) {
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(ThreeMessages()));
  Area area = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(area);
  AreaHandle* a = area.get();
  const AreaOperations& ops = *a->ops;
  MessageHandle* reading = ops.OpenMessage(a, kMessageRead, 1);
  ASSERT_TRUE(reading);
  const SquishMessageHeader h = Header("A", "B", "C");
  const std::string missing = dir / "NONE";
  struct Case {
    const char* what;
    std::function<bool()> fails;
    MsgError error;
  };
  const Case cases[] = {
      {"message 0", [&] { return !ops.OpenMessage(a, kMessageRead, 0); }, MsgError::kNoSuchMessage},
      {"past the count", [&] { return !ops.OpenMessage(a, kMessageRead, 4); }, MsgError::kNoSuchMessage},
      {"view past the count", [&] { MessageView v; return ops.ReadMessageView(a, 4, &v) == -1; },
       MsgError::kNoSuchMessage},
      {"view into nothing", [&] { return ops.ReadMessageView(a, 1, nullptr) == -1; }, MsgError::kBadArgument},
      {"create with a number", [&] { return !ops.OpenMessage(a, kMessageCreate, 2); }, MsgError::kBadArgument},
      {"unknown mode", [&] { return !ops.OpenMessage(a, 7, 1); }, MsgError::kBadArgument},
      {"write a read-only message", [&] { return ops.WriteMessage(reading, 0, &h, nullptr, 0, 0, 0, nullptr) == -1; },
       MsgError::kBadArgument},
      {"close with a message open", [&] { return ops.CloseArea(a) == -1; }, MsgError::kBadArgument},
      {"unlock without the lock", [&] { return ops.UnlockArea(a) == -1; }, MsgError::kBadArgument},
      {"unknown id mode", [&] { return ops.UidToMsgn(a, 5, 9) == 0; }, MsgError::kBadArgument},
      {"null area", [&] { return ops.LockArea(nullptr) == -1; }, MsgError::kBadArgument},
      {"null message", [&] { return ops.TextLength(nullptr) == -1; }, MsgError::kBadArgument},
      {"missing base", [&] { return !OpenArea(missing, kAreaOpenExisting); }, MsgError::kNoSuchBase},
      {"unknown base type", [&] { return !MsgOpenArea(base.c_str(), kAreaOpenExisting, 1); }, MsgError::kBadArgument},
      {"unknown area mode", [&] { return !MsgOpenArea(base.c_str(), 5, kAreaTypeSquish); }, MsgError::kBadArgument},
  };
  for (const Case& c : cases) {
    // The call comes first and its error is read straight after, before another call can replace
    // it. For the unknown id mode the returned 0 could also mean "not found", so only the error
    // tells the two apart.
    EXPECT_TRUE(c.fails()) << c.what;
    EXPECT_EQ(MsgLastError(), c.error) << c.what;
  }
  // The close succeeds, so the refused CloseArea in the table left both the area and this message
  // usable.
  EXPECT_EQ(ops.CloseMessage(reading), 0);

  // A message opened for creation has nothing to read and length 0 until its first write, and that
  // write has to bring a header.
  MessageHandle* fresh = ops.OpenMessage(a, kMessageCreate, 0);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(ops.ReadMessage(fresh, nullptr, 0, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(ops.WriteMessage(fresh, 0, nullptr, "x", 1, 1, 0, nullptr), -1);  // no header
  EXPECT_EQ(ops.TextLength(fresh), 0);
  ops.CloseMessage(fresh);
  EXPECT_EQ(a->numMessages, 3u);  // a new message never written is not in the area

  // Ends the fixture's session early, so the open that follows fails because of the closed API and
  // not because of the base, which exists.
  MsgCloseApi();
  EXPECT_EQ(OpenArea(base), nullptr);
  EXPECT_EQ(MsgLastError(), MsgError::kApiNotOpen);
  ApiOpenBlock wrong;
  wrong.interfaceVersion = 2;
  EXPECT_EQ(MsgOpenApi(&wrong), -1);
  EXPECT_EQ(MsgOpenApi(nullptr), -1);
}

}  // namespace
