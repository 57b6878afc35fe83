// A message area as the door meets it: a *.MSG directory of message files
// or a Squish base (data, index and lastread files), scanned and read for a
// packet, and then written into, damaged or not. The first byte chooses the
// kind and the area's type.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/msgbase/area_descriptor.h"
#include "door/msgbase/fti_record.h"
#include "door/msgbase/message_base.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "platform/msgapi/msgapi.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Messages read per run: enough to reach every message of a small input.
constexpr std::int32_t kMaxReads = 64;
constexpr std::int64_t kNow = 1710504000;  // 15 Mar 2024

// The static initialiser runs on the first call only, so the callbacks, the lock wait and the
// Squish API are set once per process, while the message serial keeps counting from run to run.
void SetUpOnce() {
  static const bool done = [] {
    qvfuzz::ScratchDir();
    door::MsgBaseContext& c = door::MsgBase();
    c.print_text = [](std::string_view) {};
    c.print_line = [](std::string_view) {};
    c.set_color = [](int) {};
    c.now = [] { return kNow; };
    c.edition_id = "QVMAX2 3.20 ";
    c.next_message_id = [] {
      static std::uint32_t serial = 0x1234abcd;
      return serial++;
    };
    // A damaged or locked base must never keep a run waiting.
    msgapi::MsgSetLockWait(0);
    return door::SquishOpenApi(1);
  }();
  (void)done;
}

door::AreaDescriptor Area(bool squish, std::uint8_t selector) {
  door::AreaSource source;
  source.path = "M:\\AREA";
  source.tag = "FIDO";
  source.base_type = squish ? 2 : 1;
  // Bit 1 wins over bit 2: a selector of 0x06 gives 0x08, 0x04 gives 0x10 and 0x01 gives 0. The
  // upper four bits become the last address field, so 0x31 gives 3.
  source.attributes = (selector & 2) ? 0x08 : (selector & 4) ? 0x10 : 0;
  source.address = {1, 234, 56, static_cast<std::uint16_t>(selector >> 4)};
  door::AreaDescriptor area;
  door::FillAreaDescriptor(source, door::kLastreadCaller, "M:\\ECHOTOSS.LOG", area);
  // The two results are independent: the flag depends on the addressee alone, the return value on
  // the sender alone.
  area.personalMatch = [](std::string_view to, std::string_view from, bool, bool& personal) {
    personal = to == "Caller Name";
    return from == "Twit" ? 0 : 1;
  };
  area.keywordMatch = [](std::string_view, std::string_view, std::string_view subject) {
    return subject.find("KEY") != std::string_view::npos;
  };
  area.filterMatch = [](std::string_view, std::string_view, std::string_view) { return false; };
  return area;
}

// Runs before and after WriteArea, so the second pass also reads what the write left behind. An
// area that does not open ends the pass at once.
void ReadArea(const door::AreaDescriptor& area) {
  if (!door::BaseOpenArea(area, door::kOpenForRead)) return;
  std::int32_t highest = 0;
  const std::int32_t count = door::BaseCountMessages(area, highest);
  door::ScanCounts counts;
  (void)door::BaseScanArea(area, counts);
  std::int64_t offset = 0;
  (void)door::BaseReadLastread(area, 0, offset);
  (void)door::BaseLastreadByDays(area, 0, 30);
  (void)door::BaseLastreadKeepLast(area, 0, 5);
  // Numbers may have gaps, so the larger value bounds the loop: a count of 2 with a highest number
  // of 5 tries 1 to 5, and a count of 500 stops at 64.
  const std::int32_t last = std::min<std::int32_t>(std::max(count, highest), kMaxReads);
  for (std::int32_t n = 1; n <= last; ++n) {
    door::FtiRecord fti;
    bool personal = false;
    std::string text;
    (void)door::BaseReadMessage(n, area, fti, personal, text);
  }
  door::BaseCloseArea(area);
}

// Takes the descriptor by value because it sets the text on it; the caller's copy stays unchanged
// for the next read.
void WriteArea(door::AreaDescriptor area, std::string_view text) {
  if (!door::BaseOpenArea(area, door::kOpenForWrite)) return;
  door::ReplyFields reply;
  reply.from = "Caller Name";
  reply.to = "Ada Sender";
  reply.subject = "Re: Hello";
  reply.date = kNow - 3600;
  reply.destination = {1, 234, 57, 0};
  area.text = std::string(text);
  std::int32_t number = 0;
  (void)door::BaseWriteMessage(area, reply, number);
  // The write's result is not checked: number starts at 0, and whatever it holds after the call is
  // stored as the lastread.
  door::BaseWriteLastread(area, 0, number);
  door::BaseCloseArea(area);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetUpOnce();
  qvfuzz::ClearScratch();
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const bool squish = (selector & 1) != 0;
  // Both kinds use five parts so that the reply text is at index 4 in either case; the Squish
  // branch leaves index 3 unused.
  const auto parts = qvfuzz::SplitParts(data + 1, size - 1, 5);
  if (squish) {
    qvfuzz::WriteScratchFile("AREA.SQD", parts[0]);
    qvfuzz::WriteScratchFile("AREA.SQI", parts[1]);
    qvfuzz::WriteScratchFile("AREA.SQL", parts[2]);
  } else {
    qvfuzz::WriteScratchFile("AREA/1.MSG", parts[0]);
    qvfuzz::WriteScratchFile("AREA/2.MSG", parts[1]);
    qvfuzz::WriteScratchFile("AREA/3.MSG", parts[2]);
    qvfuzz::WriteScratchFile("AREA/LASTREAD", parts[3]);
  }
  const door::AreaDescriptor area = Area(squish, selector);
  ReadArea(area);
  WriteArea(area, parts[4]);
  ReadArea(area);
  return 0;
}
