#include "common/support/program_info.h"

namespace support {

InfoRequest FindInfoRequest(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) break;
    const std::string_view arg = argv[i];
    if (arg == "--help") return InfoRequest::kHelp;
    if (arg == "--version") return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

bool AnswerInfoRequest(int argc, const char* const* argv, std::string_view program, std::string_view version,
                       std::string_view usage, std::ostream& out) {
  switch (FindInfoRequest(argc, argv)) {
    case InfoRequest::kNone:
      return false;
    case InfoRequest::kHelp:
      out << usage;
      break;
    case InfoRequest::kVersion:
      out << program << ' ' << version << '\n';
      break;
  }
  out.flush();
  return true;
}

}  // namespace support
