/*
 * Gives a harness a private working directory, fills and empties it, and converts between one byte
 * string and several parts. ScratchDir does its set-up on the first call, and both ClearScratch
 * and WriteScratchFile go through it, so neither depends on an earlier call. SplitParts undoes
 * JoinParts as long as no part contains the marker itself.
 */
#include "tests/fuzz/fuzz_input.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qvfuzz {

namespace fs = std::filesystem;

const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so pattern then
    // holds the real path.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qv-fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    if (chdir(pattern.c_str()) != 0) std::abort();
    setenv("QV_DRIVE_C", pattern.c_str(), 1);
    setenv("QV_DRIVE_M", pattern.c_str(), 1);
    // The directory goes when the process ends normally; a crash keeps it
    // for a look.
    static const std::string kept = pattern;
    // atexit takes a plain function pointer, so the lambda cannot capture the path and reads a
    // static.
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(kept, ec);
    });
    return pattern;
  }();
  return dir;
}

void ClearScratch() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(ScratchDir(), ec)) fs::remove_all(entry.path(), ec);
}

void WriteScratchFile(const std::string& name, std::string_view bytes) {
  const fs::path path = fs::path(ScratchDir()) / name;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string_view> SplitParts(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const std::size_t cut = rest.find(kPartMarker);
    if (cut == std::string_view::npos) break;
    parts.push_back(rest.substr(0, cut));
    rest.remove_prefix(cut + kPartMarker.size());
  }
  parts.push_back(rest);
  // Pads missing parts with empty views; a count of 0 drops the one part pushed above.
  parts.resize(count);
  return parts;
}

std::string JoinParts(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += kPartMarker;
    out += parts[i];
  }
  return out;
}

}  // namespace qvfuzz
