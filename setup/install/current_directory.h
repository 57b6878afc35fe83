// The setup program's current directory: as the DOS path that the DOS
// edition's records store (the Linux working directory mapped back through
// the drive roots of the file layer, QV_DRIVE_X; a drive without one is the
// root), and as the Linux path that the Linux edition stores.
#pragma once

#include <string>

namespace setup {

struct DosDirectory {
  char drive = 'C';
  std::string path;  // below the drive's root, upper-cased: "\QV"; empty at the root
  std::string linux_path;  // the working directory as it is: "/srv/bbs/qv"

  // Drive, colon and path without a trailing backslash: "C:\QV", "C:" at the root.
  std::string Full() const { return std::string(1, drive) + ":" + path; }
  // The path for a CD command: "\" at the root.
  std::string ForCd() const { return path.empty() ? std::string("\\") : path; }
};

// The drive whose root holds the working directory most closely (the
// longest root wins); false when the working directory cannot be read or
// lies below no drive.
bool CurrentDosDirectory(DosDirectory& out);

}  // namespace setup
