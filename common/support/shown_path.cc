/*
 * Turns paths into the text shown to people, according to one process-wide style held in an
 * atomic. In DOS style paths pass through unchanged and hints are empty. In Linux style the file
 * layer resolves the path, and a drive path that does not exist gains a note naming the
 * environment variable for its drive.
 */
#include "common/support/shown_path.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/fs/dos_fs.h"

namespace support {

namespace {

std::atomic<PathStyle>& Style() {
  static std::atomic<PathStyle> style{PathStyle::kDos};
  return style;
}

}  // namespace

void SetPathStyle(PathStyle style) { Style().store(style); }

PathStyle CurrentPathStyle() { return Style().load(); }

std::string ShownPath(std::string_view path) {
  if (!KeepsPathsAsTyped() || path.empty()) return std::string(path);
  std::string shown = dosfs::ResolveDosPath(path);
  // A relative path is shown from the directory it is taken in.
  if (!shown.empty() && shown.front() != '/') {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    // The dots are folded in the text alone: a resolved "../x" seen from /srv/bbs shows as /srv/x.
    if (!ec) shown = (here / shown).lexically_normal().string();
  }
  // A directory keeps the trailing separator it was given with.
  if (dosfs::IsDosSeparator(path.back()) && !shown.empty() && shown.back() != '/') shown += '/';
  return shown;
}

std::string DriveHintText(std::string_view path) {
  if (!KeepsPathsAsTyped() || !dosfs::HasDrivePrefix(path) || dosfs::Exists(path)) return "";
  char letter = path[0];
  // "c:" and "C:" must both lead to QV_DRIVE_C, as environment names are case-sensitive.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const std::string variable = std::string("QV_DRIVE_") + letter;
  const char* value = std::getenv(variable.c_str());
  std::string hint = std::string(path) + "; drive " + letter + ": is " + variable;
  if (value == nullptr || *value == '\0') return hint + ", which is not set";
  return hint + "=" + value;
}

std::string DriveHint(std::string_view path) {
  const std::string text = DriveHintText(path);
  // Brings its own leading blank, so callers can append the result without testing it.
  return text.empty() ? text : " (" + text + ")";
}

std::string ShownPathWithHint(std::string_view path) { return ShownPath(path) + DriveHint(path); }

std::string QuotedPathWithHint(std::string_view path) { return "'" + ShownPath(path) + "'" + DriveHint(path); }

}  // namespace support
