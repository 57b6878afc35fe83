// The texts the door reshapes: message texts for the packet (kludges taken
// out, the text cut after its origin line, a kludge read out), file
// descriptions wrapped for the new-files list, and the shift under which
// packet texts are stored, which must undo itself for every byte string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/msgbase/message_text.h"
#include "door/packet/new_files.h"
#include "door/packet/packet_password.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string plain = door::RemoveKludges(text);
  if (plain.find(door::kKludgeMark) != std::string::npos) std::abort();

  std::string cut(text);
  door::CutAfterOriginLine(cut);
  if (cut.size() > text.size() || text.substr(0, cut.size()) != cut) std::abort();

  const std::size_t mark = text.find(door::kKludgeMark);
  if (mark != std::string_view::npos) (void)door::KludgeAt(text, mark, "\r\n");

  for (const std::string& line : door::WrapDescription(text)) (void)line;

  if (door::UnshiftPacketText(door::ShiftPacketText(text)) != text) std::abort();
  (void)door::IsStorablePacketPassword(text);
  return 0;
}
