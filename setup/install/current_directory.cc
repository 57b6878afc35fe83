/*
 * Maps the Linux working directory to a drive letter and a DOS path. Each letter's root comes from
 * the environment, or is "/" when unset, and the longest root that contains the directory wins.
 * The result is filled in only after a drive is found, so on failure the caller's record is
 * untouched.
 */
#include "setup/install/current_directory.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "common/support/text_helpers.h"

namespace setup {

namespace {

// The Linux directory a drive letter stands for, as the file layer maps it.
std::string DriveRoot(char letter, bool& configured) {
  const std::string var = std::string("QV_DRIVE_") + letter;
  const char* value = std::getenv(var.c_str());
  configured = value != nullptr && *value != '\0';
  std::string root = configured ? value : "/";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

bool IsBelow(const std::string& dir, const std::string& root) {
  if (root == "/") return !dir.empty() && dir.front() == '/';
  // The slash test stops a partial name from matching: root "/srv/bbs" holds "/srv/bbs/qv" but not
  // "/srv/bbs2".
  return dir == root || (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0 &&
                         dir[root.size()] == '/');
}

}  // namespace

bool CurrentDosDirectory(DosDirectory& out) {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return false;
  const std::string cwd = buffer;
  // C first: it is the drive a DOS system runs from when nothing says otherwise.
  static constexpr char kLetters[] = "CDEFGHIJKLMNOPQRSTUVWXYZAB";
  char best = 0;
  std::string best_root;
  for (const char* p = kLetters; *p != '\0'; ++p) {
    bool configured = false;
    const std::string root = DriveRoot(*p, configured);
    if (!IsBelow(cwd, root)) continue;
    // Only a strictly longer root replaces the choice, so equal roots go to the letter earlier in
    // kLetters.
    const bool longer = best == 0 || (root != "/" && (best_root == "/" || root.size() > best_root.size()));
    if (longer) {
      best = *p;
      best_root = root;
    }
  }
  if (best == 0) return false;
  // Cutting "/srv/bbs" off "/srv/bbs/qv" leaves "/qv", later "\QV"; under "/" nothing is cut,
  // which keeps the leading slash.
  std::string rest = best_root == "/" ? cwd : cwd.substr(best_root.size());
  if (rest == "/") rest.clear();
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  out.linux_path = cwd;
  out.drive = best;
  out.path = support::UpperCased(rest);
  return true;
}

}  // namespace setup
