/*
 * Builds the fixture that the message-base tests derive from. SetUp fills the door's one shared
 * context with hooks that append output to output_, a fixed clock and a counter for message ids.
 * Area then makes the needed directories and describes an area on drive M:, without writing any
 * base files. TearDown closes the API and empties the context again.
 */
#include "tests/door/msgbase/msgbase_test_env.h"

#include <ctime>
#include <filesystem>

#include "common/support/dos_dates.h"
#include "common/support/text_helpers.h"
#include "door/msgbase/message_base.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "platform/msgapi/msgapi.h"

namespace qvtest {

std::int64_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

std::int64_t FixedNow() { return LocalTime(2024, 3, 15, 12, 0, 0); }

std::uint32_t PackedStamp(std::int64_t time) {
  std::uint16_t date = 0, dos_time = 0;
  support::TimeToDosStamp(time, date, dos_time);
  // Noon on 15 March 2024 gives date 0x586F and time 0x6000, packed as 0x6000586F.
  return date | (static_cast<std::uint32_t>(dos_time) << 16);
}

door::ReplyFields SampleReply() {
  door::ReplyFields r;
  r.from = "Caller Name";
  r.to = "Ada Sender";
  r.subject = "Re: Hello";
  r.date = FixedNow() - 3600;
  return r;
}

std::optional<std::string> ReadForPacket(std::int32_t number, const door::AreaDescriptor& area, door::FtiRecord& fti,
                                         bool& personal) {
  std::string text;
  if (!door::BaseReadMessage(number, area, fti, personal, text)) return std::nullopt;
  return text;
}

void MsgBaseTest::SetUp() {
  door::MsgBaseContext& c = door::MsgBase();
  c = door::MsgBaseContext{};
  c.print_text = [this](std::string_view text) { output_ += text; };
  c.print_line = [this](std::string_view text) {
    output_ += text;
    output_ += "\r\n";
  };
  c.set_color = [this](int color) { output_ += "{" + std::to_string(color) + "}"; };
  c.now = [] { return FixedNow(); };
  c.edition_id = "QVMAX2 3.20 ";
  c.next_message_id = [] {
    static std::uint32_t serial = 0x1234abcd;
    return serial++;
  };
}

void MsgBaseTest::TearDown() {
  door::SquishCloseApi();
  // The lock wait lives in the library, not in the context, so a test's change would outlast the
  // reset below.
  msgapi::MsgSetLockWait(10000);
  // Drops the hooks that captured this fixture before it is destroyed.
  door::MsgBase() = door::MsgBaseContext{};
}

door::AreaDescriptor MsgBaseTest::Area(const std::string& dir, std::uint16_t base_type, std::uint16_t attributes,
                                       std::uint16_t point) {
  const std::string path = "M:\\" + dir;
  door::AreaSource source;
  source.path = path;
  source.tag = "FIDO";
  source.base_type = base_type;
  source.attributes = attributes;
  source.address = {1, 234, 56, point};
  // The door upper-cases area paths, so the directories are made that way.
  const std::filesystem::path parent = std::filesystem::path(dir_.path()) / support::UpperCased(dir);
  // Type 1 needs the directory itself; for a Squish area the last part is a file stem, so
  // "SQ/ECHO" makes only SQ.
  std::filesystem::create_directories(base_type == 1 ? parent : parent.parent_path());
  door::AreaDescriptor area;
  door::FillAreaDescriptor(source, door::kLastreadCaller, "M:\\ECHOTOSS.LOG", area);
  return area;
}

void MsgBaseTest::SetCallerMatch(door::AreaDescriptor& area) {
  area.personalMatch = [](std::string_view to, std::string_view from, bool, bool& personal) {
    // Set before the sender is checked, so refused mail can still be marked personal.
    personal = support::EqualsNoCase(to, "Caller Name");
    return from == "Twit" ? 0 : 1;
  };
}

}  // namespace qvtest
