/*
 * Answers --help and --version from the raw argument array, writing to the stream the caller
 * passes. AnswerInfoRequest looks for the request first and returns without output when there is
 * none; only then does it work out the program name used for either answer.
 */
#include "common/support/program_info.h"

namespace support {

InfoRequest FindInfoRequest(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // A null entry ends the scan even when argc promises more.
    if (argv[i] == nullptr) break;
    const std::string_view arg = argv[i];
    if (arg == "--help") return InfoRequest::kHelp;
    if (arg == "--version") return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

std::string ProgramName(int argc, const char* const* argv, std::string_view fallback) {
  std::string name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : std::string(fallback);
  const std::size_t slash = name.rfind('/');
  // "/usr/bin/tool" becomes "tool"; a fallback with a slash is cut the same way.
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

bool AnswerInfoRequest(int argc, const char* const* argv, std::string_view fallback_name, std::string_view version,
                       UsageText usage, std::ostream& out) {
  const InfoRequest request = FindInfoRequest(argc, argv);
  if (request == InfoRequest::kNone) return false;
  const std::string program = ProgramName(argc, argv, fallback_name);
  switch (request) {
    case InfoRequest::kNone:
      break;
    case InfoRequest::kHelp:
      out << usage(program);
      break;
    case InfoRequest::kVersion:
      out << program << ' ' << version << '\n';
      break;
  }
  out.flush();
  return true;
}

std::string UnknownSwitchText(std::string_view program, std::string_view argument) {
  const std::string name(program);
  return name + ": unknown switch '" + std::string(argument) + "'; " + name + " --help lists the switches";
}

}  // namespace support
