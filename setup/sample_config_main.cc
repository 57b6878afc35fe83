// qv_sample_config: writes the sample configuration that is installed with
// the shared files: QVMAIL.PRM as the Linux installation would make it for
// a door in /srv/bbs/door on a BBS in /srv/bbs/max, and its QVDOOR.CMD.
//
//   qv_sample_config OUTPUT-DIRECTORY INSTALLED-PROGRAM-DIRECTORY
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "setup/install/door_command_file.h"
#include "setup/install/new_config.h"

namespace {

constexpr char kDoorDirectory[] = "/srv/bbs/door";
constexpr char kMaxPrmPath[] = "/srv/bbs/max/MAX.PRM";

// The BBS values are made up in memory, so no MAX.PRM is read here; its path is only handed on to
// the import step.
records::DoorConfig SampleConfig() {
  maximus::MaxPrm prm;
  prm.system_name = "Sample Harbour BBS";
  prm.sysop_name = "Sample Sysop";
  prm.addresses[0] = {1, 1, 1, 0};
  prm.echotoss_log = "C:\\SRV\\BBS\\MAX\\ECHOTOSS.LOG";
  records::DoorConfig config;
  setup::StoreImportedSettings(config, prm, kMaxPrmPath);
  // The same door directory goes in twice, as a drive letter with a backslash path and as the
  // Linux path.
  setup::StoreInstallPresets(config, setup::Os2Edition(), {'C', "\\SRV\\BBS\\DOOR", kDoorDirectory});
  // Set after both Store calls, so neither of them can replace it.
  config.packet_id = "SAMPLE";
  return config;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qv_sample_config OUTPUT-DIRECTORY INSTALLED-PROGRAM-DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code error;
  std::filesystem::create_directories(out, error);
  records::DoorConfig config = SampleConfig();
  if (!records::SaveConfigFile((out / "QVMAIL.PRM").string(), config)) {
    std::fprintf(stderr, "qv_sample_config: cannot write %s\n", (out / "QVMAIL.PRM").c_str());
    return 1;
  }
  const std::string door = std::string(argv[2]) + "/" + setup::Os2Edition().installed_door;
  // Binary mode keeps the line ends as DoorScriptText made them.
  std::ofstream script(out / "QVDOOR.CMD", std::ios::binary | std::ios::trunc);
  script << setup::DoorScriptText(kDoorDirectory, door);
  // Closing before the test flushes the buffer, so a write error that shows up only then, such as
  // a full disk, still ends in exit code 1.
  script.close();
  if (!script) {
    std::fprintf(stderr, "qv_sample_config: cannot write %s\n", (out / "QVDOOR.CMD").c_str());
    return 1;
  }
  // Gives mode 0755, so everyone can read and run the script but only its owner can change it.
  std::filesystem::permissions(out / "QVDOOR.CMD", std::filesystem::perms::owner_all |
                                   std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                               error);
  return 0;
}
