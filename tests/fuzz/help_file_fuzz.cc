// The setup program's help file: the header, the topic table and a topic's
// text with its highlight toggles and cross-reference links, as the viewer
// reads and lays it out. The first two bytes choose the topic.
#include <cstddef>
#include <cstdint>

#include "platform/fs/dos_fs.h"
#include "video/help_file.h"
#include "video/help_text.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::ScratchDir();
  if (size < 2) return 0;
  const auto topic = static_cast<std::int16_t>(data[0] | (data[1] << 8));
  qvfuzz::WriteScratchFile("QVSETUP.HLP", std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  dosfs::File file = dosfs::File::Open("QVSETUP.HLP", dosfs::kRead);
  std::string text;
  for (std::int16_t t : {topic, static_cast<std::int16_t>(0), static_cast<std::int16_t>(1)}) {
    if (video::ReadHelpTopic(file, t, 310, &text) == video::HelpStatus::kOk) (void)video::ParseHelpText(text);
  }
  // The layout of any text, also one that no file held.
  (void)video::ParseHelpText(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  return 0;
}
