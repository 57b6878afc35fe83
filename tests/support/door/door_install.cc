/*
 * Builds a door directory beside a sample BBS and reads back what a door leaves there. The
 * configuration is filled in by the constructor but reaches the disk only in Write(), so changes
 * made after it need another Write(). Paths inside the configuration are DOS paths on C:, while
 * the file helpers here use Linux paths below root.
 */
#include "tests/support/door/door_install.h"

#include <filesystem>

#include "tests/support/maximus/maximus_fixtures.h"

namespace qvtest {

ConfigFields DefaultDoorConfig(const std::string& door_dir, const std::string& max_prm) {
  // door_dir is a DOS directory without its trailing backslash.
  ConfigFields c;
  c.packet_id = "QHARBOR";
  // LogText expects %N to become the task number: task 1 logs to QVMAX1.LOG.
  c.log_file = door_dir + "\\QVMAX%N.LOG";
  c.work_directory = door_dir + "\\WORK%N\\";
  c.download_directory = door_dir + "\\DOWN%N\\";
  c.upload_directory = door_dir + "\\UP%N\\";
  c.swap_directory = door_dir + "\\";
  c.archivers[0] = {"ZIP", "Zip archives", 'Z', "zip -j @F @I", "unzip -o @F -d @I", 0};
  c.archivers[1] = {"LZH", "Lharc archives", 'L', "lha a @F @I", "lha e @F @I", 0};
  c.max_prm_path = max_prm;
  return c;
}

// Members are built in the order the class declares them, so QV_DRIVE_C is set before bbs exists
// and restored only after bbs is destroyed. Moving drive_ in the class changes that.
DoorInstall::DoorInstall(const std::string& root_dir)
    : root(root_dir), drive_("QV_DRIVE_C", root_dir.c_str()), bbs(root_dir + "/bbs", "C:\\BBS"),
      door_dir_(root_dir + "/door") {
  config = DefaultDoorConfig("C:\\DOOR", bbs.PrmPath());
}

void DoorInstall::Write() {
  bbs.Write();
  std::filesystem::create_directories(door_dir_);
  WriteFixtureFile(DoorFile("QVMAIL.PRM"), BuildDoorConfig(config));
  WriteFixtureFile(DoorFile("QVMAIL2.OVR"), "");
  // With no users nothing is written, and a user file already there stays as it is.
  if (!users.empty()) WriteFixtureFile(DoorFile(records::kUserFileName), BuildDoorUserFile(users));
}

std::string DoorInstall::LogText(int task) const {
  return ReadFixtureFile(DoorFile("QVMAX" + std::to_string(task) + ".LOG"));
}

std::vector<records::DoorUser> DoorInstall::Users() const {
  const std::string bytes = ReadFixtureFile(DoorFile(records::kUserFileName));
  std::vector<records::DoorUser> users;
  // Only whole records are decoded; a shorter tail is ignored, and a file without a full record
  // gives an empty list.
  for (std::size_t at = 0; at + records::kDoorUserSize <= bytes.size(); at += records::kDoorUserSize) {
    records::DoorUser user;
    records::DecodeDoorUser(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), user);
    users.push_back(user);
  }
  return users;
}

// The paths stand in single quotes, so they must not contain one. The program runs only if cd
// succeeds; the echo comes either way and shows the status of whichever ran last.
std::string DoorInstall::LocalCommand(const std::string& program, const std::string& args) const {
  return "cd '" + door_dir_ + "' && QV_DRIVE_C='" + root + "' " + program + " " + args +
         "; echo \"door ended: $?\"; sleep 30";
}

char MarkOfLogLine(const std::string& log, const std::string& text) {
  const std::size_t at = log.find(text);
  if (at == std::string::npos) return 0;
  const std::size_t start = log.rfind('\n', at);
  // The mark is the character after the newline before the match, or the first of the log when
  // there is none. In "+ a\n! b", "b" is at 6 and the newline at 3, so the result is '!'.
  return log[start == std::string::npos ? 0 : start + 1];
}

}  // namespace qvtest
