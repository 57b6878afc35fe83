// The shared directory, from the environment or from /proc/self/exe.
#include "common/support/shared_data.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace support {

std::string SharedDataDirectory() {
  const char* given = std::getenv("QV_SHARE_DIR");
  std::filesystem::path dir;
  if (given != nullptr && *given != '\0') {
    dir = given;
  } else {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) return "";
    // The first parent step drops the program name, the second its directory: /opt/q/bin/prog
    // leads to /opt/q/share/qvmail.
    dir = program.parent_path().parent_path() / "share" / "qvmail";
  }
  std::error_code error;
  // Made absolute first, because weakly_canonical can leave a path relative when none of it
  // exists. A relative QV_SHARE_DIR is thus taken from the current directory.
  std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(dir, error), error);
  if (error) absolute = dir.lexically_normal();
  std::string text = absolute.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace support
