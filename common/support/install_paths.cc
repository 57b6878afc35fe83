/*
 * Locates companion directories relative to the running executable, whose path comes from
 * /proc/self/exe. Both directory lookups go through Sibling, except that a non-empty QV_SHARE_DIR
 * wins for the shared files.
 */
#include "common/support/install_paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace support {

namespace {

std::string Sibling(const char* relative) {
  const std::string program = ProgramDirectory();
  if (program.empty()) return {};
  std::error_code error;
  // Resolves symbolic links in the part that exists and accepts a missing tail: /opt/q/bin with
  // "../share/qvmail" gives /opt/q/share/qvmail even before that directory is created.
  std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::path(program) / relative, error);
  if (error) path = (std::filesystem::path(program) / relative).lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string ProgramDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path().string();
}

std::string SharedDirectory() {
  const char* env = std::getenv("QV_SHARE_DIR");
  if (env != nullptr && *env != '\0') {
    std::string dir = env;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  return Sibling("../share/qvmail");
}

std::string InstalledProgramDirectory() { return Sibling("../bin"); }

}  // namespace support
