// A door installed against a sample BBS in a temporary directory: the BBS
// below <root>/bbs, the door's own directory <root>/door with QVMAIL.PRM
// (pointing at the BBS) and the empty protocol-module file the door needs
// to start. Change `config` or `bbs` before Write().
//
// The root is drive C: (QV_DRIVE_C, set while the object lives and
// inherited by a door started meanwhile), so the records hold short DOS
// paths such as "C:\DOOR\WORK1\" that fit their 61-byte fields.
//
//   qvtest::DoorInstall install(dir.path());
//   install.config.options |= records::kOptionDashedLogStyle;
//   install.Write();
#pragma once

#include <string>
#include <vector>

#include "common/records/door_user.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"
#include "tests/support/records/records_fixtures.h"

namespace qvtest {

class DoorInstall {
 public:
  explicit DoorInstall(const std::string& root);

  // Writes the BBS, the configuration, QVMAIL2.OVR and, when `users` is not
  // empty, QVMAIL.USR.
  void Write();

  // The door's directory (its current directory when it runs).
  const std::string& door_dir() const { return door_dir_; }
  // A file below the door's directory, as a Linux path and as a DOS path.
  std::string DoorFile(const std::string& name) const { return door_dir_ + "/" + name; }
  static std::string DoorDos(const std::string& name) { return "C:\\DOOR\\" + name; }
  // The log of a task (the configured "QVMAX%N.LOG").
  std::string LogText(int task) const;
  // The records of QVMAIL.USR.
  std::vector<records::DoorUser> Users() const;
  // A shell command for a terminal test: `program` with `args` in the
  // door's directory, drive C: mapped to the root; then "door ended: <code>"
  // stays on the screen for the test to read.
  std::string LocalCommand(const std::string& program, const std::string& args) const;

  std::string root;
 private:
  ScopedEnv drive_;
 public:
  SampleBbs bbs;
  ConfigFields config;
  std::vector<DoorUserFields> users;

 private:
  std::string door_dir_;
};

// The configuration of a fresh installation: ZIP and LZH archivers, the
// eight built-in protocols on their default hotkeys, every log class on,
// per-node work, download and upload directories below `dos_door_dir`.
ConfigFields DefaultDoorConfig(const std::string& dos_door_dir, const std::string& max_prm);

// The class mark that begins the first line of a door log holding `text`;
// 0 when no line holds it.
char MarkOfLogLine(const std::string& log, const std::string& text);

}  // namespace qvtest
