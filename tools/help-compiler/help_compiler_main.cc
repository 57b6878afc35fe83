// qv_help_compiler: builds the setup program's help file from its readable
// sources, or a caller's text file from its UTF-8 source.
//
//   qv_help_compiler [--version N] -o QVSETUP.HLP SOURCE...
//   qv_help_compiler --caller-text [--ansi] -o QVMAIN.HLP SOURCE
//
// A faulty source is refused with "file:line: what"; nothing is written then.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/help-compiler/caller_text.h"
#include "tools/help-compiler/help_file_writer.h"
#include "tools/help-compiler/help_source.h"

namespace {

constexpr char kUsage[] =
    "usage: qv_help_compiler [--version N] -o OUTPUT SOURCE...\n"
    "       qv_help_compiler --caller-text [--ansi] -o OUTPUT SOURCE\n";

// Returns 1, the exit status for refused input or failed files; main returns 2 for a wrong command
// line.
int Refuse(const std::string& what) {
  std::fprintf(stderr, "qv_help_compiler: %s\n", what.c_str());
  return 1;
}

bool ReadWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  // An empty file sets the fail bit of `all`, not of `in`, and is returned as empty text, leaving
  // the judgement to the compiler step.
  all << in.rdbuf();
  text = all.str();
  return true;
}

// Written beside the target and renamed, so a build never sees half a file.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  // In the target's own directory, so the rename stays within one file system and can replace an
  // existing file in one step.
  const std::string temporary = path + ".tmp";
  {
    // The inner block closes the stream, and so flushes it, before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
  }
  std::error_code error;
  // With an error code the call reports failure instead of throwing.
  std::filesystem::rename(temporary, path, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::vector<std::string> inputs;
  bool caller_text = false, ansi = false;
  long version = helpc::kSetupHelpVersion;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // As the last argument, "-o" has no value, fails this test and ends in the usage message
    // below. If given twice, the last one counts.
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--version" && i + 1 < argc) {
      char* end = nullptr;
      version = std::strtol(argv[++i], &end, 10);
      // Text after the digits, as in "12x", leaves `end` short of the terminator. The upper limit
      // keeps the later cast to 16 bits from cutting the number, and a value too large for long
      // comes back as LONG_MAX and is refused as well.
      if (*end != '\0' || version < 0 || version > 0xFFFF) return Refuse("--version takes a number from 0 to 65535");
    } else if (arg == "--caller-text") {
      caller_text = true;
    } else if (arg == "--ansi") {
      ansi = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      inputs.push_back(arg);
    }
  }
  // Caller text takes exactly one source, and --ansi has a meaning only there.
  if (output.empty() || inputs.empty() || (caller_text && inputs.size() != 1) || (ansi && !caller_text)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::vector<helpc::SourceFile> sources;
  for (const std::string& path : inputs) {
    // The path as given becomes the source's name, which the caller text errors put before the
    // line number.
    helpc::SourceFile file{path, {}};
    if (!ReadWhole(path, file.text)) return Refuse("cannot read " + path);
    sources.push_back(std::move(file));
  }
  std::string error;
  std::string bytes;
  if (caller_text) {
    const auto text = helpc::BuildCallerText(sources[0].name, sources[0].text, ansi, error);
    if (!text) return Refuse(error);
    bytes = *text;
  } else {
    const auto book = helpc::CompileHelpSources(sources, error);
    if (!book) return Refuse(error);
    bytes = helpc::BuildHelpFile(*book, static_cast<std::uint16_t>(version));
  }
  // Reached only when all sources were accepted, so a refused one leaves an earlier output file as
  // it was.
  if (!WriteWhole(output, bytes)) return Refuse("cannot write " + output);
  return 0;
}
