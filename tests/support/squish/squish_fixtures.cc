/*
 * Builds Squish bases as byte strings from a layout, and parses such bytes back into fields and a
 * list of problems. BuildSquishBase gives every frame its offset, writes the frames with their
 * chain links and then fills the base header from the result. ParseSquishBase walks the message
 * chain, then the free chain, collecting the frames of both to find loops and overlaps, and last
 * compares the index with the messages it found. Both directions share the size constants and
 * SquishFixtureHash, so a change to either affects building and checking alike.
 */
#include "tests/support/squish/squish_fixtures.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/bytes/byte_field.h"
#include "tests/support/maximus/maximus_fixtures.h"

namespace qvtest {
namespace {

constexpr std::uint32_t kSignature = 0xAFAE4453;
constexpr std::size_t kHeader = 256;
constexpr std::size_t kFrame = 28;
// The date text is the last fixed field: 218 + 20 = 238. Control text and message text follow it.
constexpr std::size_t kMessage = 238;
constexpr std::size_t kRecord = 12;
// Marks the id at offset 214 of the message header as valid; the parser reports a message without
// it.
constexpr std::uint32_t kUidFlag = 0x00020000;
constexpr std::uint32_t kReadFlag = 0x00000004;

// The pointer leads into the string's own buffer, so it must not be kept across a change of the
// string's size.
std::uint8_t* At(std::string& s, std::size_t offset) { return reinterpret_cast<std::uint8_t*>(&s[offset]); }
const std::uint8_t* At(const std::string& s, std::size_t offset) {
  return reinterpret_cast<const std::uint8_t*>(&s[offset]);
}

// Returns the fixed header, the control text and the message text with nothing between them. The
// control length is not stored here: it goes into the frame header, and a reader needs it to find
// where the text begins.
std::string MessageBytes(const SquishFixtureMessage& m, std::uint32_t uid) {
  std::string b(kMessage, '\0');
  // With uid_flag false the id is still stored, but this line does not mark it valid.
  bytes::PutU32(At(b, 0), m.attributes | (m.uid_flag ? kUidFlag : 0));
  bytes::PutText(At(b, 4), 36, m.from);
  bytes::PutText(At(b, 40), 36, m.to);
  bytes::PutText(At(b, 76), 72, m.subject);
  for (int i = 0; i < 4; ++i) bytes::PutU16(At(b, 148 + 2 * i), m.origin[i]);
  for (int i = 0; i < 4; ++i) bytes::PutU16(At(b, 156 + 2 * i), m.destination[i]);
  bytes::PutU32(At(b, 164), m.written);
  bytes::PutU32(At(b, 168), m.arrived);
  bytes::PutS16(At(b, 172), m.utc_offset);
  bytes::PutU32(At(b, 174), m.reply_to);
  for (int i = 0; i < 9; ++i) bytes::PutU32(At(b, 178 + 4 * i), m.replies[i]);
  bytes::PutU32(At(b, 214), uid);
  bytes::PutText(At(b, 218), 20, m.date_text);
  return b + m.control + m.text;
}

// `room` is the space after the 28-byte frame header, `used` the part of it a message fills,
// control text included. Type 0 is a message frame and type 1 a free one.
void PutFrameHeader(std::string& sqd, std::size_t at, std::uint32_t next, std::uint32_t prev, std::uint32_t room,
                    std::uint32_t used, std::uint32_t control, std::uint16_t type) {
  bytes::PutU32(At(sqd, at), kSignature);
  bytes::PutU32(At(sqd, at + 4), next);
  bytes::PutU32(At(sqd, at + 8), prev);
  bytes::PutU32(At(sqd, at + 12), room);
  bytes::PutU32(At(sqd, at + 16), used);
  bytes::PutU32(At(sqd, at + 20), control);
  bytes::PutU16(At(sqd, at + 24), type);
  bytes::PutU16(At(sqd, at + 26), 0);
}

std::string Hex(std::uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Packs a DOS-style date into the low word and the time into the high word. 15 June 2025, 14:30:20
// gives date 0x5ACF and time 0x73CA, so 0x73CA5ACF. Seconds are kept in steps of two, so an odd
// second rounds down, and the year must lie in 1980 to 2107 to fit its seven bits.
std::uint32_t SquishStamp(int year, int month, int day, int hour, int minute, int second) {
  const std::uint32_t date = static_cast<std::uint32_t>(day | (month << 5) | ((year - 1980) << 9));
  const std::uint32_t time = static_cast<std::uint32_t>((second / 2) | (minute << 5) | (hour << 11));
  return date | (time << 16);
}

// Hashes the name with ASCII capitals lowered, so "Al" and "AL" agree: 0x61, then 0x610 + 0x6C =
// 0x67C.
std::uint32_t SquishFixtureHash(const std::string& to) {
  std::uint32_t hash = 0;
  for (char c : to) {
    if (c == '\0') break;
    hash <<= 4;
    const unsigned char ch = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    hash += ch;
    std::uint32_t g = hash & 0xF0000000u;
    // Bits that reached the top four places are folded into bits 4 to 7 before the next shift
    // pushes them out.
    if (g != 0) {
      hash |= g;
      g >>= 24;
      hash |= g;
    }
  }
  // Bit 31 is cleared because the index record keeps the read flag there.
  return hash & 0x7FFFFFFFu;
}

// Makes one message frame per text, in order; the fields other than the text keep the fixture's
// defaults.
SquishBaseLayout SquishLayoutOfTexts(const std::vector<std::string>& texts) {
  SquishBaseLayout layout;
  for (const std::string& text : texts) {
    SquishFixtureFrame frame;
    frame.message.text = text;
    layout.frames.push_back(frame);
  }
  return layout;
}

// Frames lie in the file in layout order, messages and free ones mixed, while each chain links its
// own kind. Offsets start at 256: a first message with no control text, the text "Hi" and no slack
// uses 240 bytes, so the next frame starts at 256 + 28 + 240 = 524.
SquishFiles BuildSquishBase(const SquishBaseLayout& layout) {
  // Place every frame first, then link the two chains.
  struct Placed {
    std::uint32_t offset;
    bool is_free;
    std::uint32_t room, used, control, uid;
    std::string data;
  };
  std::vector<Placed> placed;
  std::uint32_t at = kHeader;
  std::uint32_t last_uid = 0;
  for (const SquishFixtureFrame& f : layout.frames) {
    Placed p{at, f.is_free, f.free_room, 0, 0, 0, {}};
    if (!f.is_free) {
      // An id of 0 in the layout asks for one above the highest so far: 5, 0, 0 becomes 5, 6, 7. A
      // given id is kept even when it is lower than an earlier one, which allows layouts whose ids
      // do not rise.
      p.uid = f.message.uid ? f.message.uid : last_uid + 1;
      last_uid = std::max(last_uid, p.uid);
      p.data = MessageBytes(f.message, p.uid);
      p.used = static_cast<std::uint32_t>(p.data.size());
      p.control = static_cast<std::uint32_t>(f.message.control.size());
      // Slack is room the message does not use, as in a frame that once held a longer one.
      p.room = p.used + f.message.slack;
    }
    at += static_cast<std::uint32_t>(kFrame + p.room);
    placed.push_back(p);
  }
  // The string has its final size before anything is written, as the Put calls do not extend it.
  // Slack and free room stay zero.
  std::string sqd(at, '\0');
  std::string sqi;
  std::vector<std::size_t> messages, frees;
  for (std::size_t i = 0; i < placed.size(); ++i) (placed[i].is_free ? frees : messages).push_back(i);
  // Gives the offset of the neighbour in the chain, or 0 at either end. 0 can mean "none" because
  // no frame starts before 256.
  auto link = [&](const std::vector<std::size_t>& chain, std::size_t k, bool next) -> std::uint32_t {
    if (next) return k + 1 < chain.size() ? placed[chain[k + 1]].offset : 0;
    return k > 0 ? placed[chain[k - 1]].offset : 0;
  };
  // The index grows in the same walk as the chain, so record n describes message n; the parser
  // compares them by position.
  for (std::size_t k = 0; k < messages.size(); ++k) {
    const Placed& p = placed[messages[k]];
    PutFrameHeader(sqd, p.offset, link(messages, k, true), link(messages, k, false), p.room, p.used, p.control, 0);
    std::copy(p.data.begin(), p.data.end(), sqd.begin() + p.offset + kFrame);
    const SquishFixtureMessage& m = layout.frames[messages[k]].message;
    std::string record(kRecord, '\0');
    bytes::PutU32(At(record, 0), p.offset);
    bytes::PutU32(At(record, 4), p.uid);
    bytes::PutU32(At(record, 8), SquishFixtureHash(m.to) | ((m.attributes & kReadFlag) ? 0x80000000u : 0));
    sqi += record;
  }
  // Free frames get no index record, and their used and control lengths are 0.
  for (std::size_t k = 0; k < frees.size(); ++k) {
    const Placed& p = placed[frees[k]];
    PutFrameHeader(sqd, p.offset, link(frees, k, true), link(frees, k, false), p.room, 0, 0, 1);
  }
  const auto count = static_cast<std::uint32_t>(messages.size());
  bytes::PutU16(At(sqd, 0), kHeader);
  // Count and highest message number are the same here, and the parser reports a base where they
  // differ.
  bytes::PutU32(At(sqd, 4), count);
  bytes::PutU32(At(sqd, 8), count);
  bytes::PutU32(At(sqd, 12), layout.skip_messages);
  bytes::PutU32(At(sqd, 16), layout.high_water);
  // A next_uid of 0 in the layout means one above the highest id; any other value is written as it
  // is, even if it does not fit the messages.
  bytes::PutU32(At(sqd, 20), layout.next_uid ? layout.next_uid : last_uid + 1);
  bytes::PutText(At(sqd, 24), 80, layout.base_name);
  bytes::PutU32(At(sqd, 104), messages.empty() ? 0 : placed[messages.front()].offset);
  bytes::PutU32(At(sqd, 108), messages.empty() ? 0 : placed[messages.back()].offset);
  bytes::PutU32(At(sqd, 112), frees.empty() ? 0 : placed[frees.front()].offset);
  bytes::PutU32(At(sqd, 116), frees.empty() ? 0 : placed[frees.back()].offset);
  // `at` has moved past the last frame, so the end of frames equals the file size.
  bytes::PutU32(At(sqd, 120), at);
  bytes::PutU32(At(sqd, 124), layout.max_messages);
  bytes::PutU16(At(sqd, 128), layout.keep_days);
  bytes::PutU16(At(sqd, 130), kFrame);
  return SquishFiles{sqd, sqi};
}

void WriteSquishFiles(const std::string& linux_base, const SquishFiles& files) {
  WriteFixtureFile(linux_base + ".SQD", files.sqd);
  WriteFixtureFile(linux_base + ".SQI", files.sqi);
}

SquishFiles ReadSquishFiles(const std::string& linux_base) {
  return SquishFiles{ReadAll(linux_base + ".SQD"), ReadAll(linux_base + ".SQI")};
}

// Problems are collected, not thrown, so one bad field does not hide later ones. A data file too
// short for its header ends the parse at once; a chain that cannot be followed ends its own walk,
// and the remaining checks still run.
ParsedSquishBase ParseSquishBase(const SquishFiles& files) {
  ParsedSquishBase base;
  auto problem = [&](const std::string& text) { base.problems.push_back(text); };
  const std::string& sqd = files.sqd;
  if (sqd.size() < kHeader) {
    problem("data file shorter than its header");
    return base;
  }
  if (bytes::GetU16(At(sqd, 0)) != kHeader) problem("header length is not 256");
  if (bytes::GetU16(At(sqd, 130)) != kFrame) problem("frame header size is not 28");
  base.num_messages = bytes::GetU32(At(sqd, 4));
  base.high_message = bytes::GetU32(At(sqd, 8));
  base.skip_messages = bytes::GetU32(At(sqd, 12));
  base.high_water = bytes::GetU32(At(sqd, 16));
  base.next_uid = bytes::GetU32(At(sqd, 20));
  base.base_name = bytes::GetText(At(sqd, 24), 80);
  base.first_frame = bytes::GetU32(At(sqd, 104));
  base.last_frame = bytes::GetU32(At(sqd, 108));
  base.first_free = bytes::GetU32(At(sqd, 112));
  base.last_free = bytes::GetU32(At(sqd, 116));
  base.end_frame = bytes::GetU32(At(sqd, 120));
  base.max_messages = bytes::GetU32(At(sqd, 124));
  base.keep_days = bytes::GetU16(At(sqd, 128));
  if (base.num_messages != base.high_message) problem("message count and highest number differ");
  if (base.end_frame > sqd.size()) problem("end of frames past the end of the file");

  std::vector<std::pair<std::uint32_t, std::uint32_t>> extents;  // offset, end
  // Shared by both chains, so it catches a loop, which would otherwise keep the walk going
  // forever, as well as a frame linked into both.
  std::set<std::uint32_t> seen;
  // Walks one chain; returns false when a frame cannot be read.
  auto frame_at = [&](std::uint32_t offset, std::uint16_t type, const char* chain) -> bool {
    // The whole frame header must lie inside the file before any of its fields is read.
    if (offset < kHeader || offset + kFrame > sqd.size()) {
      problem(std::string(chain) + " frame outside the file at " + Hex(offset));
      return false;
    }
    if (!seen.insert(offset).second) {
      problem(std::string(chain) + " frame reached twice at " + Hex(offset));
      return false;
    }
    // A wrong signature or type is noted but does not stop the walk, since the lengths and links
    // can still be read and checked.
    if (bytes::GetU32(At(sqd, offset)) != kSignature) problem("bad frame signature at " + Hex(offset));
    if (bytes::GetU16(At(sqd, offset + 24)) != type)
      problem(std::string(chain) + " frame of wrong type at " + Hex(offset));
    const std::uint32_t room = bytes::GetU32(At(sqd, offset + 12));
    // Summed in 64 bits, because a damaged room such as 0xFFFFFFFF would wrap a 32-bit sum and
    // pass the size check.
    const std::uint64_t end = std::uint64_t{offset} + kFrame + room;
    if (end > sqd.size()) {
      problem("frame room past the end of the file at " + Hex(offset));
      return false;
    }
    if (end > base.end_frame) problem("frame past the end of frames at " + Hex(offset));
    extents.emplace_back(offset, static_cast<std::uint32_t>(end));
    return true;
  };

  // `prev` is the offset the next back link must hold: 0 for the first frame. After the walk it is
  // the last frame accepted, or 0 for an empty chain, and the header's last_frame must match it.
  std::uint32_t prev = 0;
  for (std::uint32_t offset = base.first_frame; offset != 0;) {
    if (!frame_at(offset, 0, "message")) break;
    if (bytes::GetU32(At(sqd, offset + 8)) != prev) problem("message frame's back link is wrong at " + Hex(offset));
    ParsedSquishMessage m;
    m.offset = offset;
    m.frame_length = bytes::GetU32(At(sqd, offset + 12));
    m.message_length = bytes::GetU32(At(sqd, offset + 16));
    const std::uint32_t control = bytes::GetU32(At(sqd, offset + 20));
    // The minimum is tested before the subtraction, which would wrap below 238 and let nearly any
    // control length through. A message length of 300 allows at most 62 bytes of control text.
    if (m.message_length > m.frame_length || m.message_length < kMessage || control > m.message_length - kMessage) {
      problem("message lengths do not fit the frame at " + Hex(offset));
      break;
    }
    const std::uint8_t* h = At(sqd, offset + kFrame);
    m.attributes = bytes::GetU32(h);
    m.from = bytes::GetText(h + 4, 36);
    m.to = bytes::GetText(h + 40, 36);
    m.subject = bytes::GetText(h + 76, 72);
    for (int i = 0; i < 4; ++i) m.origin[i] = bytes::GetU16(h + 148 + 2 * i);
    for (int i = 0; i < 4; ++i) m.destination[i] = bytes::GetU16(h + 156 + 2 * i);
    m.written = bytes::GetU32(h + 164);
    m.arrived = bytes::GetU32(h + 168);
    m.reply_to = bytes::GetU32(h + 174);
    for (int i = 0; i < 9; ++i) m.replies[i] = bytes::GetU32(h + 178 + 4 * i);
    m.uid = bytes::GetU32(h + 214);
    m.date_text = bytes::GetText(h + 218, 20);
    m.control = sqd.substr(offset + kFrame + kMessage, control);
    // The text takes what is left after the fixed header and control text: length 300 with 40
    // bytes of control leaves 22.
    m.text = sqd.substr(offset + kFrame + kMessage + control, m.message_length - kMessage - control);
    if (!(m.attributes & kUidFlag)) problem("message without a valid id at " + Hex(offset));
    base.messages.push_back(m);
    prev = offset;
    offset = bytes::GetU32(At(sqd, offset + 4));
  }
  if (base.last_frame != prev) problem("last message frame is not the chain's end");
  if (base.messages.size() != base.num_messages) problem("message count differs from the chain");

  // The free chain is walked by the same rules, but with type 1 and without reading what lies in
  // the room.
  prev = 0;
  for (std::uint32_t offset = base.first_free; offset != 0;) {
    if (!frame_at(offset, 1, "free")) break;
    if (bytes::GetU32(At(sqd, offset + 8)) != prev) problem("free frame's back link is wrong at " + Hex(offset));
    base.free_frames.push_back(ParsedSquishFree{offset, bytes::GetU32(At(sqd, offset + 12))});
    prev = offset;
    offset = bytes::GetU32(At(sqd, offset + 4));
  }
  if (base.last_free != prev) problem("last free frame is not the free chain's end");

  // Once sorted by offset, comparing neighbours is enough to show whether any frames overlap. A
  // frame ending at 524 followed by one at 500 is reported; a gap between frames is not.
  std::sort(extents.begin(), extents.end());
  for (std::size_t i = 1; i < extents.size(); ++i)
    if (extents[i].first < extents[i - 1].second) problem("frames overlap at " + Hex(extents[i].first));

  const std::string& sqi = files.sqi;
  if (sqi.size() % kRecord != 0) problem("index size is not a whole number of records");
  // An incomplete record at the end has been reported above and is not read.
  for (std::size_t at = 0; at + kRecord <= sqi.size(); at += kRecord)
    base.index.push_back({bytes::GetU32(At(sqi, at)), bytes::GetU32(At(sqi, at + 4)), bytes::GetU32(At(sqi, at + 8))});
  if (base.index.size() != base.messages.size()) problem("index and chain hold different numbers of messages");
  std::uint32_t highest = 0;
  // Stops at the shorter of the two lists, so a difference in count, already reported, does not
  // lead to a read past either end.
  for (std::size_t i = 0; i < base.index.size() && i < base.messages.size(); ++i) {
    const auto& entry = base.index[i];
    const ParsedSquishMessage& m = base.messages[i];
    // Ids must rise strictly, so a repeated id is reported too.
    if (i > 0 && entry[1] <= base.index[i - 1][1]) problem("index ids not rising at entry " + std::to_string(i));
    if (entry[0] != m.offset) problem("index entry " + std::to_string(i) + " points at the wrong frame");
    if (entry[1] != m.uid) problem("index entry " + std::to_string(i) + " has the wrong id");
    const std::uint32_t hash = SquishFixtureHash(m.to) | ((m.attributes & kReadFlag) ? 0x80000000u : 0);
    if (entry[2] != hash) problem("index entry " + std::to_string(i) + " has the wrong hash");
    highest = std::max(highest, m.uid);
  }
  // Without messages `highest` is 0, so even an empty base needs a next id of at least 1.
  if (base.next_uid <= highest) problem("next id is not above every id in use");
  return base;
}

}  // namespace qvtest
