// The Linux installation end to end, as a sysop and a BBS meet it: the
// setup program, driven through its screens in a real terminal, builds a
// new configuration in a door directory beside a sample BBS; then the door,
// started through the QVDOOR.CMD the installation wrote with a socketpair
// as the caller's line, packs the caller's mail with the preset archiver,
// sends it with the built-in Zmodem to Debian's rz, and tosses the reply
// packet the caller made with the same archiver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/records/door_config.h"
#include "tests/support/common/program_run.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_process.h"
#include "tests/support/door/transfer_caller.h"
#include "tests/support/reply/reply_packet.h"
#include "tests/support/term/tmux_session.h"
#include "tools/sample-bbs/sample_install.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A first setup in `tmux` that takes the offered MAX.PRM (`prm`), names the
// packet "harbour" and reaches the main menu.
void InstallToMainMenu(qvtest::TmuxSession& tmux, const std::string& prm) {
  ASSERT_TRUE(tmux.WaitFor("Do you wish to continue building a NEW configuration file?")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendText("y"));
  ASSERT_TRUE(tmux.WaitFor(prm)) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.WaitFor("Packet Name")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendText("harbour"));
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.WaitFor("Press Any Key To Continue")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.WaitFor("Fido->Internet Gateway")) << tmux.Capture();
}

// An archiver template with its "@F" and "@I" filled in.
std::string Expanded(const std::string& command, const std::string& archive, const std::string& input) {
  std::string out;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (command[i] == '@' && i + 1 < command.size() && (command[i + 1] == 'F' || command[i + 1] == 'I')) {
      out += command[i + 1] == 'F' ? archive : input;
      ++i;
    } else {
      out += command[i];
    }
  }
  return out;
}

std::size_t ArchiverWithHotkey(const records::DoorConfig& config, char hotkey) {
  std::size_t i = 0;
  while (i < config.archivers.size() && config.archivers[i].hotkey != hotkey) ++i;
  return i;
}

// One call as the BBS makes it: the door's command file started from
// another directory with a socketpair as the line, for node 1 in the
// automatic mode `mode`; once the door prompts, the transfer program runs
// on the caller's end in `dir`.
void CallThroughCommandFile(const std::string& root, const char* mode, const std::string& prompt,
                            const std::string& dir, const std::vector<std::string>& transfer) {
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  ::fcntl(line[1], F_SETFD, FD_CLOEXEC);
  qvtest::DoorProcess door = qvtest::DoorProcess::Spawn(root + "/QVDOOR.CMD", root + "/BBSRUN",
                                                        {"-P" + std::to_string(line[0]), "-T1", mode});
  ::close(line[0]);
  qvtest::TransferCaller caller(line[1]);
  if (!caller.ReadUntil(prompt)) {
    ::close(line[1]);
    FAIL() << "no prompt: " << caller.received() << door.Output();
  }
  EXPECT_EQ(caller.RunTransfer(dir, transfer), 0) << transfer[0];
  EXPECT_TRUE(caller.ReadToEnd()) << caller.received();
  EXPECT_EQ(door.Wait(60000), 0) << door.Output();
  ::close(line[1]);
}

struct InstallCase {
  char hotkey;
  const char* name;
  const char* compress;
  // A door directory too long for the configuration's 60-character path
  // fields, and $MAXIMUS as its Linux path: both are then stored relative
  // to the door directory.
  bool deep;
};

void PrintTo(const InstallCase& c, std::ostream* out) { *out << c.name; }

class LinuxInstallationTest : public ::testing::TestWithParam<InstallCase> {};

TEST_P(LinuxInstallationTest, TheInstalledDoorServesARemoteCaller) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const InstallCase& archiver = GetParam();
  // The short door directory lies in /tmp, whose paths are short wherever
  // the build tree is.
  qvtest::ScopedEnv short_temp("QV_TEST_TMP", "/tmp");
  qvtest::TempDir dir;
  const std::string sub = archiver.deep ? "a-door-directory-whose-name-leaves-no-room-in-a-path-field" : "";
  const std::string root = sub.empty() ? dir.path() : dir.path() + "/" + sub;
  fs::create_directories(root);
  qvtest::ScopedEnv drive("QV_DRIVE_C", root.c_str());
  // The sample BBS with its caller, who uses this archiver and the
  // built-in Zmodem; the door's directory is the sample's root, which
  // holds no configuration yet and only an empty protocol-module file.
  qvtool::SampleInstall sample(root);
  sample.caller.archiver_hotkey = archiver.hotkey;
  sample.caller.archiver_name = archiver.name;
  sample.caller.protocol_hotkey = 'Z';
  sample.caller.protocol_name = "Zmodem";
  sample.Write();
  fs::remove(root + "/QVMAIL.PRM");
  fs::create_directories(root + "/CALLER");
  fs::create_directories(root + "/BBSRUN");

  // The first run of the setup program: the installation's screens.
  const std::string maximus = archiver.deep ? sample.bbs.Linux("MAX/MAX.PRM") : sample.bbs.PrmPath();
  const std::string command = "cd " + Quoted(root) + " && QV_DRIVE_C=" + Quoted(root) +
                              " MAXIMUS=" + Quoted(maximus) + " " +
                              Quoted(std::string(QV_BUILD_BIN) + "/qvsetup2") +
                              "; echo setup-exit=$?; sleep 60";
  {
    // The common terminal default, 80 x 24.
    qvtest::TmuxSession tmux(command, 80, 24);
    ASSERT_TRUE(tmux.ok());
    ASSERT_NO_FATAL_FAILURE(InstallToMainMenu(tmux, archiver.deep ? "MAX/MAX.PRM" : maximus));
    // A download directory typed in lower case, relative to the door
    // directory, over the preset (whole in its field however long);
    // Ctrl-U deletes the rest of it.
    ASSERT_TRUE(tmux.SendText("d"));
    ASSERT_TRUE(tmux.WaitFor("Directories and File Paths Editor")) << tmux.Capture();
    ASSERT_TRUE(tmux.SendText("D"));
    ASSERT_TRUE(tmux.SendText("newdl/%N"));
    ASSERT_TRUE(tmux.SendKeys({"C-u", "Enter"}));
    ASSERT_TRUE(tmux.WaitFor("newdl/%N/")) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Escape"}));
    ASSERT_TRUE(tmux.WaitFor("Fido->Internet Gateway")) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Escape"}));
    ASSERT_TRUE(tmux.WaitFor("Write Current Settings to Disk?")) << tmux.Capture();
    ASSERT_TRUE(tmux.SendText("y"));
    ASSERT_TRUE(tmux.WaitFor("setup-exit=0")) << tmux.Capture();
  }

  records::DoorConfig config;
  ASSERT_EQ(records::LoadDoorConfigFile(root + "/QVMAIL.PRM", config), records::ConfigLoad::kOk);
  EXPECT_EQ(config.packet_id, "HARBOUR");
  // Paths as typed and the door directory as the Linux path it is.
  EXPECT_EQ(config.download_directory, "newdl/%N/");
  EXPECT_EQ(config.work_directory, archiver.deep ? "WORK%N/" : fs::canonical(root).string() + "/WORK%N/");
  EXPECT_EQ(config.max_prm_path, archiver.deep ? "MAX/MAX.PRM" : maximus);
  const std::size_t index = ArchiverWithHotkey(config, archiver.hotkey);
  ASSERT_LT(index, config.archivers.size());
  EXPECT_EQ(config.archivers[index].compress_command, archiver.compress);
  EXPECT_TRUE(fs::is_symlink(root + "/QVMAIL2.OVR")) << "the placeholder became the real module";
  struct stat st;
  ASSERT_EQ(::stat((root + "/QVDOOR.CMD").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  for (const char* sub : {"/WORK1", "/UP1"}) EXPECT_TRUE(fs::is_directory(root + sub)) << sub;

  // First the automatic download, received by rz.
  CallThroughCommandFile(root, "-D", "Please begin your download of ", root + "/CALLER", {"rz", "-q"});
  // The door made and used exactly the directory typed, and no other.
  EXPECT_TRUE(fs::is_directory(root + "/newdl/1"));
  EXPECT_FALSE(fs::exists(root + "/NEWDL"));
  // What rz received is the packet, in the preset archiver's format.
  std::vector<fs::path> got;
  for (const fs::directory_entry& e : fs::directory_iterator(root + "/CALLER")) got.push_back(e.path());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].filename().string().rfind("HARBOUR.", 0), 0u) << got[0];
  fs::create_directories(root + "/UNPACKED");
  const std::string unpack = Expanded(config.archivers[index].decompress_command, got[0].string(), root + "/UNPACKED/");
  const qvtest::ProgramRun unpacked = qvtest::RunToCompletion({"/bin/sh", "-c", unpack}, root + "/UNPACKED");
  ASSERT_EQ(unpacked.exit_code, 0) << unpack << unpacked.err;
  for (const char* file : {"HARBOUR.INF", "HARBOUR.MIX", "HARBOUR.FTI", "HARBOUR.DAT"}) {
    EXPECT_TRUE(fs::is_regular_file(root + "/UNPACKED/" + file)) << file;
  }

  // Then the caller's reply packet, made with the same archiver, comes back
  // in an automatic upload, sent by sz.
  qvtest::ReplyPacket replies(config.packet_id);
  replies.replies.push_back({.to = "Ada Sysop",
                             .subject = "Installed and working",
                             .text_file = "MSG1.TXT",
                             .area_tag = "LOCAL",
                             .text = "The reply came through the preset archiver.\r\n"});
  const std::string scratch = root + "/REPLY";
  std::string files;
  for (const std::string& name : replies.WriteFiles(scratch)) files += (files.empty() ? "" : " ") + scratch + "/" + name;
  const std::string reply = root + "/OUTBOX/" + config.packet_id + ".NEW";
  fs::create_directories(root + "/OUTBOX");
  const std::string pack = Expanded(config.archivers[index].compress_command, reply, files);
  const qvtest::ProgramRun packed = qvtest::RunToCompletion({"/bin/sh", "-c", pack}, root);
  ASSERT_EQ(packed.exit_code, 0) << pack << packed.err;
  CallThroughCommandFile(root, "-U", "Please begin your upload of ", root + "/OUTBOX", {"sz", "-q", reply});

  const std::string log = dir.ReadFile(sub.empty() ? "QVMAX1.LOG" : sub + "/QVMAX1.LOG");
  EXPECT_EQ(log.find("Unable to start"), std::string::npos) << log;
  // The log names Linux paths and Linux words.
  EXPECT_NE(log.find("Deleting '" + fs::canonical(root).string() + "/WORK1/"), std::string::npos) << log;
  for (const char* foreign : {"C:\\", "D:\\", "OS/2"}) EXPECT_EQ(log.find(foreign), std::string::npos) << foreign << log;
  EXPECT_NE(log.find("NEW message in area LOCAL"), std::string::npos) << log;
  EXPECT_NE(log.find("Subj: Installed and working"), std::string::npos) << log;
}

// The first setup checks what MAX.PRM names before it says it succeeded:
// without the drive variable its DOS paths name nothing, and the sysop is
// told which and what to set; with it the installation goes through and
// the override editor lists the BBS's areas.
TEST(FirstSetupTest, NamesTheMaxPrmPathsThatDoNotResolveAndTheVariableToSet) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  // Paths offered and stored whole: /tmp is short wherever the build is.
  qvtest::ScopedEnv short_temp("QV_TEST_TMP", "/tmp");
  qvtest::TempDir dir;
  const std::string root = dir.path();
  qvtool::SampleInstall sample(root);
  sample.Write();
  fs::remove(root + "/QVMAIL.PRM");
  const std::string prm = sample.bbs.Linux("MAX/MAX.PRM");
  const auto setup = [&](const std::string& drive) {
    return "cd " + Quoted(root) + " && env -u QV_DRIVE_C " + drive + " MAXIMUS=" + Quoted(prm) + " " +
           Quoted(std::string(QV_BUILD_BIN) + "/qvsetup2") + "; echo setup-exit=$?; sleep 60";
  };
  {
    qvtest::TmuxSession tmux(setup(""), 80, 24);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Do you wish to continue building a NEW configuration file?")) << tmux.Capture();
    ASSERT_TRUE(tmux.SendText("y"));
    ASSERT_TRUE(tmux.WaitFor(prm)) << tmux.Capture();
    // F1 at the prompt shows the field's topic; Esc comes back to it.
    ASSERT_TRUE(tmux.SendKeys({"F1"}));
    ASSERT_TRUE(tmux.WaitFor("The full path and name of the BBS's compiled configuration")) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Escape"}));
    ASSERT_TRUE(tmux.WaitFor("Path and file name of your Maximus configuration file")) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(tmux.WaitFor("Go on with the installation all the same?")) << tmux.Capture();
    const std::string screen = tmux.Capture();
    for (const char* named : {"User file: /", "Message area data: /", "QV_DRIVE_C, which is not set"}) {
      EXPECT_NE(screen.find(named), std::string::npos) << named << "\n" << screen;
    }
    EXPECT_EQ(screen.find("Install Successful!"), std::string::npos) << screen;
    ASSERT_TRUE(tmux.SendText("n"));
    ASSERT_TRUE(tmux.WaitFor("setup-exit=")) << tmux.Capture();
  }
  EXPECT_FALSE(fs::exists(root + "/QVMAIL.PRM")) << "No writes nothing";

  qvtest::TmuxSession tmux(setup("QV_DRIVE_C=" + Quoted(root)), 80, 24);
  ASSERT_TRUE(tmux.ok());
  ASSERT_NO_FATAL_FAILURE(InstallToMainMenu(tmux, prm));
  ASSERT_TRUE(tmux.SendText("m"));
  ASSERT_TRUE(tmux.WaitFor("FIDOTECH")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("OS/2"), std::string::npos) << tmux.Capture();
}

INSTANTIATE_TEST_SUITE_P(PresetArchivers, LinuxInstallationTest,
                         ::testing::Values(InstallCase{'Z', "ZIP", "zip -j -q @F @I", false},
                                           InstallCase{'J', "ARJ", "arj a -e -y @F @I", true}),
                         [](const ::testing::TestParamInfo<InstallCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
