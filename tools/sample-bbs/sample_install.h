// A small, complete sample system in one directory, for trying the door by
// hand: the BBS (MAX.PRM, users, ACCESS.DAT, message areas of both base
// kinds holding messages, file areas) below the directory, and beside it the
// door's own files (QVMAIL.PRM with zip/unzip as the archiver, the caller's
// QVMAIL.USR record, QVMAIL2.OVR, a reader file, and the caller's help
// files and intro screens copied from the build). QVMAIL2.OVR is a copy of
// the protocol module named in protocol_module, or an empty file, which is
// enough for the door to start, when none is. The directory is drive C:
// (QV_DRIVE_C), which keeps every stored path short.
//
//   qvtool::SampleInstall sample("/home/me/sample");
//   sample.Write();   // then run qvmail2 -K there with QV_DRIVE_C set
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/maximus/sample_bbs.h"
#include "tests/support/records/records_fixtures.h"

namespace qvtool {

// The caller's files the door shows (help files, intro screens), copied
// into the sample from the build's shared directory.
inline constexpr const char* kSampleDoorFiles[] = {"QVMAIN.HLP",  "QVCONFIG.HLP", "QVBUNDLE.HLP", "QVSHORT.HLP",
                                                   "NEWUSER.HLP", "QVINTRO.ANS",  "QVINTRO.TXT"};
// Where the build puts them.
std::string BuiltDoorFilesDirectory();

// The drive the sample's stored paths name; QV_DRIVE_C maps it to the root.
inline constexpr char kSampleDrive[] = "C:";
inline constexpr char kSampleDriveVariable[] = "QV_DRIVE_C";

struct SampleMessage {
  std::string from{};
  std::string to{};
  std::string subject{};
  std::string text{};  // lines end in "\r"
  bool is_private = false;
};

// The messages of one message area of the BBS, and the caller's lastread
// entry there (a message number for *.MSG, a unique id for Squish; the
// messages are numbered, and their ids given, from 1).
struct SampleAreaMail {
  std::size_t area = 0;  // index into bbs.message_areas
  std::vector<SampleMessage> messages{};
  std::uint32_t caller_lastread = 0;
};

class SampleInstall {
 public:
  // `root` is an absolute Linux directory.
  explicit SampleInstall(const std::string& root);

  // Writes every file; missing directories are made. Throws when a file
  // cannot be written or a caller's file is missing from door_files.
  void Write() const;

  // The Linux directory (below the root) of a message area's *.MSG
  // directory, or of its Squish base's files (with the base's name last).
  std::string AreaLinuxPath(std::size_t area) const;
  // True when the area is a *.MSG directory.
  bool IsMsgDirectory(std::size_t area) const;
  // The caller's lastread slot, from the caller's BBS user record.
  int CallerSlot() const { return bbs.users[1].lastread_slot; }

  std::string root;
  qvtest::SampleBbs bbs;
  qvtest::ConfigFields config;
  qvtest::DoorUserFields caller;
  std::vector<SampleAreaMail> mail;
  std::string reader_file_text;  // the configured first reader file
  std::string protocol_module;   // Linux path of the module copied as QVMAIL2.OVR; empty: an empty file
  std::string door_files = BuiltDoorFilesDirectory();  // where the caller's files come from
};

}  // namespace qvtool
