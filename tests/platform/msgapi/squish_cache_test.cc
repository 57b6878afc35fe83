// The view a handle keeps between calls: whatever another handle, another
// process or another program changes between two calls of this handle, the
// second call sees, and this handle's own next write goes in soundly after
// it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/bytes/byte_field.h"
#include "platform/msgapi/msgapi.h"
#include "platform/msgapi/squish_base.h"
#include "tests/platform/msgapi/msgapi_test_helpers.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/squish/squish_fixtures.h"

namespace {

using namespace msgapi;
using namespace msgapitest;

// One message as a reader sees it.
struct Seen {
  std::string text;
  std::uint32_t uid;
  std::string subject = "Hello";
};

// Every way of asking the area about its messages gives `want`.
void ExpectSeen(AreaHandle* area, const std::vector<Seen>& want) {
  const auto count = static_cast<std::uint32_t>(want.size());
  EXPECT_EQ(area->ops->MsgnToUid(area, count + 1), 0u);
  EXPECT_EQ(area->numMessages, count);
  for (std::uint32_t n = 1; n <= count; ++n) {
    SCOPED_TRACE("message " + std::to_string(n));
    EXPECT_EQ(area->ops->MsgnToUid(area, n), want[n - 1].uid);
    EXPECT_EQ(area->ops->UidToMsgn(area, want[n - 1].uid, kUidExact), n);
    Message m;
    ASSERT_TRUE(ReadWhole(area, n, m)) << MsgLastErrorText();
    EXPECT_EQ(m.text, want[n - 1].text);
    EXPECT_EQ(std::string(m.header.subject), want[n - 1].subject);
    MessageView view;
    ASSERT_EQ(area->ops->ReadMessageView(area, n, &view), 0) << MsgLastErrorText();
    EXPECT_EQ(std::string(view.text, view.textLength), m.text);
    EXPECT_EQ(std::string(view.control, view.controlLength), m.control);
    EXPECT_EQ(std::string(view.header.subject), want[n - 1].subject);
  }
  MessageView beyond;
  EXPECT_EQ(area->ops->ReadMessageView(area, count + 1, &beyond), -1);
  for (std::uint32_t uid = 1; uid <= 9; ++uid) {
    const bool kept = std::any_of(want.begin(), want.end(), [&](const Seen& s) { return s.uid == uid; });
    if (!kept) {
      EXPECT_EQ(area->ops->UidToMsgn(area, uid, kUidExact), 0u) << "id " << uid;
    }
  }
  // The header walk sees the same messages, and stops where it is told.
  struct Walked {
    std::vector<std::uint32_t> numbers;
    std::vector<std::string> subjects;
    std::size_t stop_after = 0;
  } walked, first;
  const HeaderVisitor note = [](void* context, std::uint32_t number, const SquishMessageHeader& header) {
    Walked& w = *static_cast<Walked*>(context);
    w.numbers.push_back(number);
    w.subjects.emplace_back(header.subject);
    return w.numbers.size() != w.stop_after;
  };
  EXPECT_EQ(area->ops->ReadHeaders(area, 1, count + 1, note, &walked), static_cast<std::int32_t>(count));
  first.stop_after = 1;
  EXPECT_EQ(area->ops->ReadHeaders(area, 1, count, note, &first), count == 0 ? 0 : 1);
  for (std::uint32_t n = 1; n <= count; ++n) {
    ASSERT_EQ(walked.numbers.size(), count);
    EXPECT_EQ(walked.numbers[n - 1], n);
    EXPECT_EQ(walked.subjects[n - 1], want[n - 1].subject);
  }
  MessageHandle* past = area->ops->OpenMessage(area, kMessageRead, count + 1);
  EXPECT_EQ(past, nullptr);
  if (past) area->ops->CloseMessage(past);
}

// Writes a base of plain messages with these texts (ids 1 up) and opens it.
Area WriteAndOpen(const std::string& base, const std::vector<std::string>& texts) {
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts(texts)));
  return OpenArea(base, kAreaOpenExisting);
}

const std::vector<Seen> kFirstThree = {{"one", 1}, {"two", 2}, {"three", 3}};

bool SetSubject(AreaHandle* area, std::uint32_t number, const char* subject) {
  MessageHandle* msg = area->ops->OpenMessage(area, kMessageReadWrite, number);
  if (!msg) return false;
  SquishMessageHeader h;
  bool ok = area->ops->ReadMessage(msg, &h, 0, 0, nullptr, 0, nullptr) == 0;
  std::snprintf(h.subject, sizeof h.subject, "%s", subject);
  ok = ok && area->ops->WriteMessage(msg, 0, &h, nullptr, 0, 0, 0, nullptr) == 0;
  area->ops->CloseMessage(msg);
  return ok;
}

bool SetText(AreaHandle* area, std::uint32_t number, const std::string& text) {
  MessageHandle* msg = area->ops->OpenMessage(area, kMessageReadWrite, number);
  if (!msg) return false;
  const bool ok = area->ops->WriteMessage(msg, 0, nullptr, text.data(), static_cast<std::uint32_t>(text.size()), 0,
                                          0, nullptr) == 0;
  area->ops->CloseMessage(msg);
  return ok;
}

bool Remove(AreaHandle* area, std::vector<std::uint32_t> numbers) {
  for (std::uint32_t n : numbers)
    if (area->ops->DeleteMessage(area, n) != 0) return false;
  return true;
}

bool Add(AreaHandle* area, const std::string& text) { return WriteNew(area, Header("W", "All", "Added"), text, ""); }

// A change another writer makes to the base "one" (id 1), "two" (2),
// "three" (3), and what a reader sees after it. `held` is what a second
// read through a handle of "two" opened before the change gives: its text
// and subject, or no text when its message is gone.
struct ChangeCase {
  const char* name;
  std::function<bool(AreaHandle*, const std::string& base)> change;
  std::vector<Seen> after;
  std::string held_text;
  std::string held_subject = "Hello";
};

qvtest::SquishFiles OtherProgramsBase() {
  qvtest::SquishBaseLayout layout = qvtest::SquishLayoutOfTexts({"uno", "dos"});
  layout.frames[0].message.uid = 7;
  layout.frames[1].message.uid = 8;
  return qvtest::BuildSquishBase(layout);
}

const ChangeCase kChanges[] = {
    {"append", [](AreaHandle* a, const std::string&) { return Add(a, "four"); },
     {{"one", 1}, {"two", 2}, {"three", 3}, {"four", 4, "Added"}}, "two"},
    {"remove the first", [](AreaHandle* a, const std::string&) { return Remove(a, {1}); },
     {{"two", 2}, {"three", 3}}, "two"},
    {"remove and reuse its frame", [](AreaHandle* a, const std::string&) { return Remove(a, {2}) && Add(a, "owt"); },
     {{"one", 1}, {"three", 3}, {"owt", 4, "Added"}}, ""},
    {"remove everything", [](AreaHandle* a, const std::string&) { return Remove(a, {3, 2, 1}); }, {}, ""},
    {"rewrite a header", [](AreaHandle* a, const std::string&) { return SetSubject(a, 2, "Changed"); },
     {{"one", 1}, {"two", 2, "Changed"}, {"three", 3}}, "two", "Changed"},
    {"rewrite a text", [](AreaHandle* a, const std::string&) { return SetText(a, 2, "TWO"); },
     {{"one", 1}, {"TWO", 2}, {"three", 3}}, "TWO"},
    {"replace the files",
     [](AreaHandle*, const std::string& base) {
       qvtest::WriteSquishFiles(base, OtherProgramsBase());
       return true;
     },
     {{"uno", 7}, {"dos", 8}}, ""},
};

TEST(SquishCache, AnotherWritersChangeIsSeenByTheNextCall) {
  for (const ChangeCase& c : kChanges) {
    for (bool other_process : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (other_process ? ", another process" : ", another handle"));
      qvtest::TempDir dir;
      const std::string base = dir / "CACHE";
      ApiSession api;
      Area reader = WriteAndOpen(base, {"one", "two", "three"});
      ASSERT_TRUE(reader);
      ExpectSeen(reader.get(), kFirstThree);
      MessageHandle* held = reader->ops->OpenMessage(reader.get(), kMessageRead, 2);
      ASSERT_TRUE(held);
      char text[16] = {};
      ASSERT_EQ(reader->ops->ReadMessage(held, nullptr, 0, sizeof text, text, 0, nullptr), 3);

      const auto change = [&] {
        Area writer = OpenArea(base, kAreaOpenExisting);
        return writer && c.change(writer.get(), base);
      };
      if (other_process) {
        ASSERT_EQ(InChild([&] { _exit(change() ? 0 : 1); }), 0);
      } else {
        ASSERT_TRUE(change()) << MsgLastErrorText();
      }

      ExpectSeen(reader.get(), c.after);
      SquishMessageHeader h;
      const std::int32_t got = reader->ops->ReadMessage(held, &h, 0, sizeof text, text, 0, nullptr);
      if (c.held_text.empty()) {
        EXPECT_EQ(got, -1);
        EXPECT_EQ(MsgLastError(), MsgError::kNoSuchMessage) << MsgLastErrorText();
      } else {
        ASSERT_GE(got, 0) << MsgLastErrorText();
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(got)), c.held_text);
        EXPECT_EQ(std::string(h.subject), c.held_subject);
      }
      reader->ops->CloseMessage(held);

      // The reader's own next message follows everything the other left.
      ASSERT_TRUE(WriteNew(reader.get(), Header("R", "All", "Last"), "last", "")) << MsgLastErrorText();
      const qvtest::ParsedSquishBase parsed = qvtest::ParseSquishBase(qvtest::ReadSquishFiles(base));
      for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
      ASSERT_EQ(parsed.messages.size(), c.after.size() + 1);
      EXPECT_EQ(parsed.messages.back().text, "last");
      std::uint32_t highest = 3;
      for (const Seen& s : c.after) highest = std::max(highest, s.uid);
      EXPECT_GT(parsed.messages.back().uid, highest);
    }
  }
}

// Under the area lock nothing else writes, so the handle reads nothing to
// check its view: its own writes must keep that view (and what it knows of
// the free chain) true, and letting the lock go must make it look again.
TEST(SquishCache, TheLockHoldersOwnWritesKeepItsViewTrue) {
  qvtest::TempDir dir;
  const std::string base = dir / "LOCKED";
  ApiSession api;
  Area mine = WriteAndOpen(base, {"one", "two", "three"});
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->ops->LockArea(mine.get()), 0);
  ASSERT_TRUE(Remove(mine.get(), {2}));
  ASSERT_TRUE(Add(mine.get(), "owt"));  // into the frame just freed
  ASSERT_TRUE(Add(mine.get(), std::string(3000, 'x')));
  ASSERT_TRUE(SetSubject(mine.get(), 1, "Changed"));
  // Two frames freed one after the other: the second is linked behind the
  // first, and the next message takes one of the two.
  ASSERT_TRUE(Remove(mine.get(), {2, 2}));
  ASSERT_TRUE(Add(mine.get(), "six"));
  const std::vector<Seen> now = {{"one", 1, "Changed"}, {std::string(3000, 'x'), 5, "Added"}, {"six", 6, "Added"}};
  ExpectSeen(mine.get(), now);
  {
    Area fresh = OpenArea(base, kAreaOpenExisting);
    ASSERT_TRUE(fresh);
    ExpectSeen(fresh.get(), now);
    const qvtest::ParsedSquishBase parsed = qvtest::ParseSquishBase(qvtest::ReadSquishFiles(base));
    for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
    EXPECT_EQ(parsed.free_frames.size(), 1u);
  }
  ASSERT_EQ(mine->ops->UnlockArea(mine.get()), 0);

  ASSERT_EQ(InChild([&] {
              Area other = OpenArea(base, kAreaOpenExisting);
              _exit(other && Remove(other.get(), {1}) && Add(other.get(), "seven") ? 0 : 1);
            }),
            0);
  ExpectSeen(mine.get(), {{std::string(3000, 'x'), 5, "Added"}, {"six", 6, "Added"}, {"seven", 7, "Added"}});
  const qvtest::ParsedSquishBase parsed = qvtest::ParseSquishBase(qvtest::ReadSquishFiles(base));
  for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
}

void PatchFile(const std::string& path, std::size_t offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string U32(std::uint32_t v) {
  std::string s(4, '\0');
  bytes::PutU32(reinterpret_cast<std::uint8_t*>(s.data()), v);
  return s;
}

// A writer that stores a message again in its own frame, with a shorter
// text, changes nothing but that frame: the message reads at its new length.
TEST(SquishCache, AMessageStoredAgainInItsFrameReadsAtItsNewLength) {
  qvtest::TempDir dir;
  const std::string base = dir / "EDIT";
  qvtest::SquishBaseLayout layout = qvtest::SquishLayoutOfTexts({"one", "two", "three"});
  layout.frames[1].message.slack = 20;
  const qvtest::SquishFiles files = qvtest::BuildSquishBase(layout);
  qvtest::WriteSquishFiles(base, files);
  const qvtest::ParsedSquishMessage second = qvtest::ParseSquishBase(files).messages[1];
  ApiSession api;
  Area reader = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(reader);
  ExpectSeen(reader.get(), kFirstThree);
  MessageHandle* held = reader->ops->OpenMessage(reader.get(), kMessageRead, 2);
  ASSERT_TRUE(held);

  PatchFile(base + ".SQD", second.offset + 28 + 238, "tw");
  PatchFile(base + ".SQD", second.offset + 16, U32(second.message_length - 1));
  ExpectSeen(reader.get(), {{"one", 1}, {"tw", 2}, {"three", 3}});
  char text[8] = {};
  EXPECT_EQ(reader->ops->ReadMessage(held, nullptr, 0, sizeof text, text, 0, nullptr), 2);
  EXPECT_EQ(reader->ops->TextLength(held), 2);
  reader->ops->CloseMessage(held);
}

// A writer that puts its header in before the frame it counts: the reader
// sees the messages the file holds so far, then the new one once it is
// there, though the header no longer changes.
TEST(SquishCache, AMessageCountedBeforeItsFrameIsWrittenIsSeenOnceItIs) {
  qvtest::TempDir dir;
  const std::string base = dir / "ORDER";
  const qvtest::SquishFiles three = qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts({"one", "two", "three"}));
  ApiSession api;
  Area reader = WriteAndOpen(base, {"one", "two"});
  ASSERT_TRUE(reader);
  ExpectSeen(reader.get(), {{"one", 1}, {"two", 2}});

  PatchFile(base + ".SQD", 0, three.sqd.substr(0, 256));
  ExpectSeen(reader.get(), {{"one", 1}, {"two", 2}});
  qvtest::WriteSquishFiles(base, three);
  ExpectSeen(reader.get(), kFirstThree);
}

// Under the shared lock the base is read through one buffer: it reads as
// it does without the lock, whether it is empty, fits in the buffer or is
// larger, and has messages larger than the buffer, and the handle's own
// write goes in soundly after it.
TEST(SquishCache, ABaseReadUnderTheSharedLockReadsAsWithout) {
  const std::string big(kReadBufferSize + 1000, 'b');
  const std::vector<std::vector<std::string>> bases = {
      {}, {"one", "two", "three"}, {big + "1", big + "2", big + "3", big + "4", big + "5"}};
  for (const std::vector<std::string>& texts : bases) {
    SCOPED_TRACE(std::to_string(texts.size()) + " messages");
    qvtest::TempDir dir;
    const std::string base = dir / "SHARED";
    qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts(texts)));
    std::vector<Seen> want;
    for (std::size_t i = 0; i < texts.size(); ++i) want.push_back({texts[i], static_cast<std::uint32_t>(i + 1)});
    ApiSession api;
    Area reader = OpenArea(base, kAreaOpenExisting);
    ASSERT_TRUE(reader) << MsgLastErrorText();
    ASSERT_EQ(reader->ops->ShareArea(reader.get()), 0);
    ExpectSeen(reader.get(), want);
    ASSERT_TRUE(Add(reader.get(), "added")) << MsgLastErrorText();
    want.push_back({"added", static_cast<std::uint32_t>(texts.size() + 1), "Added"});
    ExpectSeen(reader.get(), want);
    ASSERT_EQ(reader->ops->UnlockArea(reader.get()), 0);
    ExpectSeen(reader.get(), want);
    const qvtest::ParsedSquishBase parsed = qvtest::ParseSquishBase(qvtest::ReadSquishFiles(base));
    for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
    EXPECT_EQ(parsed.messages.size(), want.size());
  }
}

}  // namespace
