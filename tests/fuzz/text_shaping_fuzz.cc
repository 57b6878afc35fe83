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

  const std::string plain = door::RemoveKludges(text);
  if (plain.find(door::kKludgeMark) != std::string::npos) std::abort();

  std::string cut(text);
  door::CutAfterOriginLine(cut);
  if (cut.size() > text.size() || text.substr(0, cut.size()) != cut) std::abort();

  // The one pass a bundle makes gives what the two steps give, behind a
  // text already in the buffer.
  std::string shaped = "head\r\n";
  door::AppendPacketText(shaped, 2, text);
  std::string stepwise = "head\r\n";
  door::AppendWithoutKludges(stepwise, text.substr(0, text.find('\0')));
  door::CutAfterOriginLine(stepwise, 2);
  if (shaped != stepwise) std::abort();
  for (const std::size_t width : door::PacketTextWidths()) {
    std::string in_blocks = "head\r\n";
    if (!door::AppendPacketTextInBlocksOf(width, in_blocks, 2, text) || in_blocks != stepwise) std::abort();
  }

  const std::size_t mark = text.find(door::kKludgeMark);
  if (mark != std::string_view::npos) (void)door::KludgeAt(text, mark, "\r\n");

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
