// A small sample BBS written into a directory: MAX.PRM naming everything
// else, a user file with a sysop and a caller, the last-caller, IPC and
// restart files of the task, ACCESS.DAT with two classes, message areas of
// both base kinds (one behind an access file) and two file areas with their
// file lists and MAXFILES.IDX. Change the members before Write() to vary it.
//
//   SampleBbs bbs(dir.path());
//   bbs.message_areas[1].acs = ">=100";
//   bbs.Write();
//   maximus::LoadMaxPrm(bbs.PrmPath(), prm);
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/maximus/maximus_fixtures.h"

namespace qvtest {

struct SampleFileArea {
  FileAreaFields area{};
  std::string list_dir{};   // Linux directory below the root of the .DAT/.DMP pair
  std::string list_base{};  // "FILES", or the base name of the area's own list
  std::vector<FileEntryFields> files{};
  std::string files_dir{};  // Linux directory below the root holding the files themselves
};

class SampleBbs {
 public:
  // The BBS lives below `root` (a Linux directory). The DOS paths that its
  // files name are `dos_root` (default: `root` itself; "C:" with QV_DRIVE_C
  // set to `root` works as well) + a backslash-separated path below it.
  explicit SampleBbs(std::string root, std::string dos_root = "");

  // The DOS path of `relative` ("MAX\\USER.BBS") below the root.
  std::string Dos(const std::string& relative) const;
  // The Linux path of `relative` ("MAX/USER.BBS") below the root.
  std::string Linux(const std::string& relative) const;

  // Writes every file; missing directories are made.
  void Write() const;

  std::string PrmPath() const { return Dos("MAX\\MAX.PRM"); }
  std::string UserFilePath() const { return Dos("MAX\\USER.BBS"); }
  std::string LastCallerPath() const;  // the task's last-caller file
  std::string IpcPath() const;         // the task's IPC file
  std::string RestartPath() const;     // the task's restart file
  std::string AccessDatPath() const { return Dos("MAX\\ACCESS.DAT"); }
  std::string MessageAreaBase() const { return Dos("MAX\\MAREA"); }
  std::string FileAreaBase() const { return Dos("MAX\\FAREA"); }
  std::string MaxFilesIndexPath() const { return Dos("MAX\\MAXFILES.IDX"); }

  std::string root;
  std::string dos_root;
  PrmFields prm;                     // its paths filled by the constructor
  std::vector<UserFields> users;     // [0] the sysop, [1] the caller
  std::size_t user_stride = 460;     // also sets each record's length byte
  UserFields last_caller;            // the caller, online at 9600 for 45 minutes
  std::vector<ClassFields> classes;  // "Normal" (30) and "Sysop" (100)
  std::vector<MessageAreaFields> message_areas;
  std::map<std::string, std::string> access_files;  // Linux path below the root -> text
  std::vector<SampleFileArea> file_areas;
  bool write_ipc = true;
  bool write_restart = true;
  std::uint8_t restart_echomail = 5;
  std::uint8_t restart_netmail = 250;
};

// Byte values of the sample's IPC and restart files around the fields the
// door writes, so tests can see that nothing else changed.
inline constexpr char kSampleIpcFill = '\x11';
inline constexpr std::size_t kSampleIpcSize = 128;
inline constexpr char kSampleRestartFill = '\x22';
inline constexpr std::size_t kSampleRestartSize = 2745;

}  // namespace qvtest
