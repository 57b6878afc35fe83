// The KBD stand-in: keys decoded by the terminal, one key looked ahead so
// that a peek can wait a moment for input instead of spinning.
#include "video/os2/kbd.h"

#include "video/os2/terminal_link.h"

namespace video::os2 {
namespace {

// How long a peek that finds nothing waits for a key; the key layer polls
// in a loop, and this keeps the loop from spinning the processor.
constexpr int kPeekWaitMs = 10;
// Both ids that a keyboard with a grey cursor block reports.
constexpr std::uint16_t kEnhancedId = 0xAB41;

bool has_lookahead = false;
term::KeyCode lookahead = 0;
std::uint16_t status_mask = 0;

void Fill(KbdKeyInfo* key, term::KeyCode code) {
  key->character = term::KeyChar(code);
  key->scan = term::KeyScan(code);
  key->status = kKbdComplete;
  key->shift_state = 0;
}

bool LookAhead(int wait_ms) {
  if (!has_lookahead) {
    term::KeyCode code = LinkedTerminal().ReadKey(wait_ms);
    if (code != term::kNoKey) {
      lookahead = code;
      has_lookahead = true;
    }
  }
  return has_lookahead;
}

}  // namespace

int KbdCharIn(KbdKeyInfo* key, int wait) {
  *key = KbdKeyInfo{};
  // A terminal whose input has ended gives no key even to a waiting read.
  if (!LookAhead(wait == kIoWait ? -1 : 0)) return 0;
  Fill(key, lookahead);
  has_lookahead = false;
  return 0;
}

int KbdPeek(KbdKeyInfo* key) {
  *key = KbdKeyInfo{};
  if (LookAhead(kPeekWaitMs)) Fill(key, lookahead);
  return 0;
}

int KbdGetHWID(KbdHwId* id) {
  id->id = kEnhancedId;
  return 0;
}

int KbdGetStatus(KbdInfo* info) {
  info->mask = status_mask;
  info->shift_state = 0;  // a terminal does not report the shift keys
  return 0;
}

int KbdSetStatus(const KbdInfo* info) {
  status_mask = info->mask;
  return 0;
}

int KbdFlushBuffer() {
  has_lookahead = false;
  term::Terminal& t = LinkedTerminal();
  while (t.PeekKey() != term::kNoKey) t.ReadKey(0);
  return 0;
}

}  // namespace video::os2
