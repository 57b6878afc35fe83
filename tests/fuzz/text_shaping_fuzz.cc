// The texts the door reshapes: message texts for the packet (kludges taken
// out, the text cut after its origin line, a kludge read out), a caller's
// reply text made fit for a message base (which must leave nothing another
// mail program would act on), file descriptions wrapped for the new-files
// list, and the shift under which packet texts are stored, which must undo
// itself for every byte string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/msgbase/message_text.h"
#include "door/packet/new_files.h"
#include "door/packet/packet_password.h"
#include "door/reply/reply_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Shaped behind a text already in the buffer: no kludge mark is left of
  // the text, the front stays, and the shaped text is no longer than the
  // text.
  const std::string front = "head\r\n";
  std::string shaped = front;
  door::AppendPacketText(shaped, 2, text);
  if (shaped.compare(0, front.size(), front) != 0 || shaped.find(door::kKludgeMark) != std::string::npos) std::abort();
  if (shaped.size() > front.size() + text.size()) std::abort();
  // A text without kludges is cut, never changed.
  if (text.find(door::kKludgeMark) == std::string_view::npos) {
    std::string cut;
    door::AppendPacketText(cut, 0, text);
    if (text.substr(0, cut.size()) != cut) std::abort();
  }

  const std::size_t mark = text.find(door::kKludgeMark);
  if (mark != std::string_view::npos) (void)door::KludgeAt(text, mark);

  for (const bool high_bit : {false, true}) {
    std::string reply(text);
    door::CleanReplyText(reply, high_bit);
    if (reply.find('\n') != std::string::npos || reply.find('\x01') != std::string::npos) std::abort();
    if (reply.rfind("AREA:", 0) == 0) std::abort();
    for (std::size_t at = reply.find('\r'); at != std::string::npos; at = reply.find('\r', at + 1)) {
      const std::string_view line = std::string_view(reply).substr(at + 1);
      if (line.rfind("SEEN-BY:", 0) == 0 || line.rfind(" * Origin:", 0) == 0) std::abort();
    }
    if (reply.rfind("SEEN-BY:", 0) == 0 || reply.rfind(" * Origin:", 0) == 0) std::abort();
  }

  for (const std::string& line : door::WrapDescription(text)) (void)line;

  if (door::UnshiftPacketText(door::ShiftPacketText(text)) != text) std::abort();
  (void)door::IsStorablePacketPassword(text);
  return 0;
}
