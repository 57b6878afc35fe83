// The start-up steps and the exit handler, run in the test process against
// a sample BBS.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/records/door_config.h"
#include "common/records/door_user.h"
#include "common/support/text_helpers.h"
#include "door/bbs/maximus_data.h"
#include "door/log/door_log.h"
#include "door/session/command_line.h"
#include "door/session/door_records.h"
#include "door/session/exit_handler.h"
#include "door/state/session_state.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_install.h"
#include "tests/support/door/live_comm.h"
#include "tests/support/maximus/maximus_fixtures.h"

namespace door {
namespace {

using qvtest::DoorInstall;

// Joins the texts of a start-up failure, so that a test finds a message whichever piece holds it.
// A successful start-up is an empty result and gives an empty string, so a search in it fails
// cleanly and nothing is dereferenced.
std::string TextsOf(const StartupResult& result) {
  std::string all;
  if (result) {
    for (const LocalText& t : result->texts) all += t.text;
  }
  return all;
}

// Start-up works on process-wide state (session, flags, records, Maximus data, log), so every test
// has to begin from a reset. Tests change `install_.config` and `install_.bbs` first and then call
// Begin, which writes those settings to disk; a change made after that does not reach the files.
class StartupTest : public ::testing::Test {
 protected:
  StartupTest() : install_(dir_.path()) {
    qvtest::ResetDoorProcessState();
    ResetMaximusData();
    ResetLogForTests();
    Records() = DoorRecords{};
  }
  // This body runs before the members are destroyed, so the log and the Maximus data are reset
  // while the temporary directory still exists.
  ~StartupTest() override {
    ResetMaximusData();
    ResetLogForTests();
  }

  // Writes the installation, enters the door's directory and parses `args`.
  void Begin(const std::vector<std::string>& args) {
    install_.Write();
    // The old guard must go before the new one is made. A plain assignment would construct the new
    // guard first and run the old one's destructor afterwards, with the new directory already
    // entered. This matters to tests that call Begin more than once.
    chdir_.reset();
    chdir_ = std::make_unique<qvtest::ScopedChdir>(install_.door_dir());
    ParseCommandLine(args);
  }
  // The start-up steps up to the session set-up; the first failure.
  StartupResult RunStartup() {
    // A filled result means failure, so each `if` returns the first one and skips the later steps.
    // The order counts: the path of MAX.PRM is read from the configuration record only after
    // LoadDoorConfig has returned.
    if (auto f = LoadDoorConfig()) return f;
    if (auto f = LoadMaximusConfig(Records().config.max_prm_path)) return f;
    if (auto f = LoadBbsUser()) return f;
    ExpandNodeTokens();
    FindDoorUser();
    return SetupSession();
  }

  bool Started() {
    const StartupResult r = RunStartup();
    // ADD_FAILURE records the message but does not leave the test, so callers wrap Started in
    // ASSERT_TRUE to stop there.
    if (r) ADD_FAILURE() << "start-up failed: " << TextsOf(r);
    return !r;
  }

  // Declaration order matters: `install_` is built from the path of `dir_`, and `chdir_`, being
  // last, is destroyed first, before the directory it entered.
  qvtest::TempDir dir_;
  DoorInstall install_;
  std::unique_ptr<qvtest::ScopedChdir> chdir_;
};

// Several switches share a first letter, so the longer words must be tested before the one-letter
// switches. -count picks the countdown and -CTS the flow control, while -Cother.prm falls through
// to C and names a configuration file. Both - and / introduce a switch, and a word with neither
// changes nothing here.
TEST_F(StartupTest, CommandLineSwitchesAreTestedInPrefixOrder) {
  const CommandLineResult r =
      ParseCommandLine({"-down=c:\\dl\\", "/Direct", "-count", "-CTS", "-Cother.prm", "-T12", "-P5", "-L-9600",
                        "ignored", "-Mmax.prm", "-NOR", "-KJohn_Smith"});
  const StartupFlags& f = Startup();
  EXPECT_EQ(f.download_dir, "C:\\DL\\");
  EXPECT_TRUE(f.download_given);
  EXPECT_FALSE(f.auto_download) << "DOWN= is not the D switch";
  EXPECT_EQ(f.driver_mode, kDriverDirect) << "DIRECT is not the D switch";
  EXPECT_EQ(f.logoff_choice, kLogoffCountdown) << "COUNT is not the C switch";
  EXPECT_EQ(Session().flow_switches, 0x02);
  EXPECT_EQ(f.config_file, "OTHER.PRM");
  EXPECT_EQ(Session().task_number, 12);
  EXPECT_EQ(Session().comm_handle, 5);
  EXPECT_TRUE(f.handle_given);
  EXPECT_EQ(Session().locked_rate, 0) << "a negative locked rate becomes 0";
  EXPECT_EQ(f.maximus_config, "MAX.PRM");
  EXPECT_FALSE(Session().mark_personal_received);
  EXPECT_TRUE(f.local_logon);
  EXPECT_TRUE(f.local_by_name);
  EXPECT_EQ(f.local_name, "JOHN_SMITH");
  EXPECT_TRUE(r.local_notices.empty());

  // The second parse starts from fresh globals, so that switches left by the first line cannot
  // account for its results.
  InitGlobals();
  // Digits after K select a user number, where -KJohn_Smith above selected a name.
  const CommandLineResult d = ParseCommandLine({"-D", "/u", "-K12"});
  EXPECT_TRUE(Startup().auto_download);
  EXPECT_TRUE(Startup().auto_upload);
  EXPECT_EQ(Startup().user_number, 12);
  EXPECT_EQ(d.local_notices, (std::vector<std::string>{kAutoDownloadNotice, kAutoUploadNotice}));
  // Twenty nines exceed even an unsigned 64-bit integer, so the number has to be reported as
  // invalid and not wrapped into some other user's.
  EXPECT_TRUE(ParseCommandLine({"-K99999999999999999999"}).invalid_user_number);
}

TEST_F(StartupTest, TelnetIsAWholeWordBeforeTheTaskNumber) {
  struct Case {
    const char* arg;
    bool telnet;
    int task;
  };
  // -TELNETS is not the whole word, so it must not switch telnet on; it carries no digits for T
  // either, and the task stays 0. -T7 gives task 7.
  const Case cases[] = {{"-TELNET", true, 0}, {"/telnet", true, 0}, {"-TELNETS", false, 0}, {"-T7", false, 7}};
  for (const Case& c : cases) {
    InitGlobals();
    // Cleared by hand, so that a case expecting task 0 does not depend on what an earlier parse
    // stored.
    Session().task_number = 0;
    ParseCommandLine({c.arg});
    EXPECT_EQ(Startup().telnet_line, c.telnet) << c.arg;
    EXPECT_EQ(Session().task_number, c.task) << c.arg;
  }
}

TEST_F(StartupTest, TheConfigurationCanChooseTheTelnetLine) {
  install_.config.line_mode = records::kLineModeTelnet;  // the fixture writes it at 4700
  InitGlobals();
  Begin({});
  // False is the good outcome here, since an empty result means the configuration loaded. No
  // switch was given, so the telnet flag can only come from the file.
  ASSERT_FALSE(LoadDoorConfig());
  EXPECT_TRUE(Startup().telnet_line);
}

// One way to spoil an installation and the message it must give. `damage` changes the settings the
// files are written from; `after` alters the finished files, for faults such as a truncated file.
// `logged` says whether the failure also carries text for the log. `what` is more than a label:
// the test compares it with "no handle" to choose the arguments.
struct FailureCase {
  const char* what;
  std::function<void(DoorInstall&)> damage;  // before the files are written
  std::vector<std::string> args;
  const char* text;
  bool logged;
  std::function<void(DoorInstall&)> after = nullptr;  // on the written files
};

TEST_F(StartupTest, EveryStartupFailureGivesItsMessage) {
  const std::string prm_path = install_.bbs.Linux("MAX/MAX.PRM");
  const FailureCase cases[] = {
      {"no configuration", [](DoorInstall& i) { i.config.bbs_type = ""; }, {"-Cnone.prm"},
       "Unable to open 'NONE.PRM'; aborting.", true},
      {"wrong BBS type", [](DoorInstall& i) { i.config.bbs_type = "RemoteAccess"; }, {},
       "You cannot use the RemoteAccess configuration file with this door.\r\n", false},
      {"MAX.PRM version 8", [&](DoorInstall& i) { i.bbs.prm.version = 8; }, {},
       "not compatible with this release of Maximus!", false},
      {"no such user number", [](DoorInstall&) {}, {"-K2"}, "There is no user number 2; aborting.", true},
      {"unknown name", [](DoorInstall&) {}, {"-KNobody_Here"}, "User not found in User File [NOBODY HERE].\r\n",
       false},
      {"no handle", [](DoorInstall&) {}, {"-T1"}, "start it with -P<fd>", false},
      {"MAX.PRM heap offset past its end", [](DoorInstall&) {}, {}, "Either ", false,
       [](DoorInstall& i) {
         // Heap offset 0xFFF0 is 65520, which lies past the end of the file, so following it
         // unchecked would read outside the data.
         qvtest::PatchFixtureFile(i.bbs.Linux("MAX/MAX.PRM"), qvtest::kPrmFixtureHeapOffsetField,
                                  qvtest::U16Bytes(0xFFF0));
       }},
      {"MAX.PRM cut inside its header", [](DoorInstall&) {}, {}, "Either ", false,
       [](DoorInstall& i) {
         const std::string path = i.bbs.Linux("MAX/MAX.PRM");
         qvtest::WriteFixtureFile(path, qvtest::ReadFixtureFile(path).substr(0, 300));
       }},
      {"ACCESS.DAT cut short", [](DoorInstall&) {}, {}, "Error reading ACCESS.DAT; corrupted?", true,
       [](DoorInstall& i) {
         const std::string path = i.bbs.Linux("MAX/ACCESS.DAT");
         qvtest::WriteFixtureFile(path, qvtest::ReadFixtureFile(path).substr(0, 40));
       }},
      {"no message-area index", [](DoorInstall&) {}, {}, "MAREA.IDX'; aborting.", true,
       [](DoorInstall& i) { std::filesystem::remove(i.bbs.Linux("MAX/MAREA.IDX")); }},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::ResetDoorProcessState();
    ResetMaximusData();
    DoorInstall install(dir_.path());
    c.damage(install);
    install.Write();
    // Has to follow Write, which would otherwise overwrite the damaged file.
    if (c.after) c.after(install);
    qvtest::ScopedChdir in(install.door_dir());
    std::vector<std::string> args = c.args;
    // The other cases get a handle, so that a missing one cannot stop start-up before or instead
    // of the failure they are about.
    if (std::string(c.what) != "no handle") args.push_back("-P7");
    ParseCommandLine(args);
    StartupResult r = RunStartup();
    // A failed ASSERT leaves the whole test, so the remaining cases are not run after it.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->exit_code, 1);
    EXPECT_NE(TextsOf(r).find(c.text), std::string::npos) << TextsOf(r);
    EXPECT_EQ(!r->log_text.empty(), c.logged);
  }
}

TEST_F(StartupTest, ConfigurationSizeAndProtocolModuleAreChecked) {
  install_.Write();
  qvtest::ScopedChdir in(install_.door_dir());
  const std::string config = install_.DoorFile("QVMAIL.PRM");
  const std::string image = qvtest::ReadFixtureFile(config);
  // One byte under and one byte over 8192: the size must match exactly, so a longer file is
  // refused as well as a short one.
  for (std::size_t size : {8191u, 8193u}) {
    std::string bytes = image;
    bytes.resize(size, '\0');
    qvtest::WriteFixtureFile(config, bytes);
    EXPECT_NE(TextsOf(LoadDoorConfig()).find("Configuration file is not the proper size.\r\nPlease run qvsetup2 "),
              std::string::npos);
  }
  // The full image goes back first, because the size failure would otherwise hide the one for the
  // missing module.
  qvtest::WriteFixtureFile(config, image);
  std::filesystem::remove("QVMAIL2.OVR");
  EXPECT_NE(TextsOf(LoadDoorConfig()).find("Unable to locate 'QVMAIL2.OVR'; aborting."), std::string::npos);
}

TEST_F(StartupTest, NodeTokensAndLocalDirectories) {
  install_.config.local_download_directory = DoorInstall::DoorDos("READER\\");
  install_.config.local_work_directory = DoorInstall::DoorDos("LTMP%T");
  install_.config.echo_flag_file = "ECHO%N.FLG";
  // Task 10 shows the two tokens apart: %T becomes two hexadecimal digits, so LTMP%T gives LTMP0A,
  // while %N is decimal and ECHO%N.FLG gives ECHO10.FLG.
  install_.bbs.prm.task = 10;
  // A bare -K logs on locally without naming a user. The local directories of the configuration
  // then replace the ordinary ones, except that -UPLOAD= on the command line wins for uploads.
  Begin({"-T10", "-K", "-UPLOAD=" + DoorInstall::DoorDos("MINE")});
  ASSERT_TRUE(Started());
  const records::DoorConfig& c = Records().config;
  EXPECT_EQ(c.download_directory, "C:\\DOOR\\READER\\");
  EXPECT_EQ(c.upload_directory, "C:\\DOOR\\MINE\\") << "the command line's, upper-cased, with its backslash";
  EXPECT_EQ(c.work_directory, "C:\\DOOR\\LTMP0A\\");
  EXPECT_EQ(c.echo_flag_file, "ECHO10.FLG");
  EXPECT_EQ(c.log_file, "C:\\DOOR\\QVMAX10.LOG");
  EXPECT_TRUE(std::filesystem::is_directory(install_.door_dir() + "/LTMP0A")) << "made at set-up";
  EXPECT_FALSE(Session().remote);
}

TEST_F(StartupTest, LastCallerFileOfTheTaskAndTheIpcStatus) {
  // The command line has no -T, so the task number must come from MAX.PRM. Eleven is 0B in the
  // names LASTUS0B.BBS and IPC0B.BBS.
  install_.bbs.prm.task = 11;
  Begin({"-P9"});
  ASSERT_TRUE(Started());
  EXPECT_EQ(Maximus().caller.path, install_.bbs.Dos("MAX\\LASTUS0B.BBS"));
  const std::string ipc = qvtest::ReadFixtureFile(install_.bbs.Linux("MAX/IPC/IPC0B.BBS"));
  ASSERT_EQ(ipc.size(), qvtest::kSampleIpcSize);
  // The status is 24 characters and a closing NUL, 25 bytes from offset 38. The byte before it
  // must keep its fill value, which shows that the write does not start early.
  EXPECT_EQ(ipc.substr(38, 25), std::string("Using Quorvane Mail Door") + '\0');
  EXPECT_EQ(ipc[37], qvtest::kSampleIpcFill);
  EXPECT_EQ(Session().task_number, 11);
  EXPECT_TRUE(Session().remote);
  EXPECT_EQ(Session().connect_rate, 9600);
  EXPECT_EQ(Session().locked_rate, 38400);
  EXPECT_EQ(Session().graphics_kind, kGraphicsAnsi);
  EXPECT_EQ(Session().caller_alias, "JS");
  EXPECT_EQ(Maximus().time_limit_minutes, 45);
  // The limit of 45 minutes is 2700 seconds, counted from the last activity.
  EXPECT_EQ(Session().session_end.load() - Session().last_activity.load(), 45 * 60);
  EXPECT_EQ(Session().protocol_name, "Zmodem");
  EXPECT_EQ(Records().user.archiver_name, "ZIP");
}

TEST_F(StartupTest, LocalLogonByNameAndByNumberUseTheUserFileStride) {
  // Records are found by the stride the BBS uses and not by a fixed size: user 1 sits at offset
  // 460 in the first pass and 180 in the second.
  for (std::size_t stride : {460u, 180u}) {
    SCOPED_TRACE(stride);
    qvtest::ResetDoorProcessState();
    ResetMaximusData();
    install_.bbs.user_stride = stride;
    Begin({"-Kjohn_smith"});
    ASSERT_TRUE(Started());
    EXPECT_EQ(Maximus().caller.number, 1);
    EXPECT_EQ(Maximus().caller.offset, static_cast<std::int64_t>(stride));
    EXPECT_EQ(Session().caller_name, "John Smith");
    EXPECT_EQ(Maximus().time_limit_minutes, 60) << "a local logon gets the default hour";
    ResetMaximusData();
    // Only the state in memory is reset; the files and the current directory from Begin serve the
    // second logon too.
    qvtest::ResetDoorProcessState();
    ParseCommandLine({"-K0"});
    ASSERT_TRUE(Started());
    EXPECT_EQ(Session().caller_name, "Ada Sysop");
    EXPECT_EQ(Maximus().lastread_kind, 0) << "the sysop";
  }
}

TEST_F(StartupTest, ReturningCallerIsFoundCaseBlindAndNewCallerGetsTheLastDefaultArchiver) {
  // With two archivers marked as default the later one wins, so the new caller further down gets
  // LZH.
  install_.config.archivers[0].default_flag = 1;
  install_.config.archivers[1].default_flag = 1;
  Begin({"-P9"});
  records::DoorUser other = records::BlankDoorUser();
  other.login_name = "Someone Else";
  records::DoorUser old = records::BlankDoorUser();
  old.login_name = "JOHN SMITH";
  // A time of 1000 is seconds after the 1970 epoch, far outside the window. Start-up must move it
  // to no earlier than 30 days, or 2592000 seconds, before the last activity.
  old.last_download = 1000;
  old.protocol_hotkey = 'X';
  // The user file name is relative, so the files can be made only after Begin has entered the
  // door's directory. The caller's record goes second, at offset 4096, which shows that the search
  // goes past the first record; its capitals show that case is ignored.
  ASSERT_TRUE(records::CreateDoorUserFile(records::kUserFileName, other));
  ASSERT_EQ(records::AppendDoorUser(records::kUserFileName, old), 4096);
  ASSERT_TRUE(Started());
  EXPECT_FALSE(Startup().new_caller);
  EXPECT_EQ(Records().user_offset, 4096);
  EXPECT_GE(Records().user.last_download, Session().last_activity.load() - 30 * 86400)
      << "moved into the new-files window";
  EXPECT_EQ(Session().protocol_name, "Xmodem-CRC");

  qvtest::ResetDoorProcessState();
  ResetMaximusData();
  // This file holds only the other user, so the caller counts as new and start-up appends a second
  // record.
  std::filesystem::remove(records::kUserFileName);
  records::CreateDoorUserFile(records::kUserFileName, other);
  ParseCommandLine({"-P9"});
  ASSERT_TRUE(Started());
  EXPECT_TRUE(Startup().new_caller);
  EXPECT_EQ(Records().user.archiver_name, "LZH");
  EXPECT_EQ(install_.Users().size(), 2u);
  EXPECT_NE(install_.LogText(1).find("Adding new user"), std::string::npos);
}

// The fields up to `bytes` are what the session did; the rest is what the files must show
// afterwards. `flags` runs in the order local, net, echo.
struct ExitCase {
  const char* what;
  bool remote;
  long local_tossed, netmail, echomail, cost, bytes;
  bool flags[3];
  std::uint8_t restart_echo, restart_net;
  std::uint16_t debit;
  std::uint32_t kb_downloaded;
  bool packets_deleted;
};

TEST_F(StartupTest, ExitHandlerLeavesTheFilesAsTheSessionSays) {
  const ExitCase cases[] = {
      {"remote, echomail only", true, 0, 0, 3, 0, 0, {false, false, true}, 8, 250, 10, 3400, true},
      {"remote, netmail with cost", true, 0, 10, 0, 25, 4096, {false, true, false}, 5, 4, 35, 3404, true},
      {"local, local mail", false, 2, 0, 0, 0, 0, {true, false, false}, 5, 250, 10, 3400, false},
  };
  // The second row traces as follows: a debit of 10 plus a cost of 25 gives 35, and 4096 bytes are
  // 4 KB, so 3400 becomes 3404. Restart byte 23 becomes 8 only with echomail and byte 24 becomes 4
  // only with netmail; otherwise they read 5 and 250.
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::ResetDoorProcessState();
    ResetMaximusData();
    ResetLogForTests();
    // Each case gets a numbered directory of its own, so a flag file from one case cannot satisfy
    // or spoil the next.
    DoorInstall install(dir_.path() + "/" + std::to_string(&c - cases));
    install.config.local_flag_file = "LOCAL.FLG";
    install.config.net_flag_file = "NET.FLG";
    install.config.echo_flag_file = "ECHO.FLG";
    install.Write();
    qvtest::ScopedChdir in(install.door_dir());
    ParseCommandLine(c.remote ? std::vector<std::string>{"-P9"} : std::vector<std::string>{"-K1"});
    ASSERT_TRUE(Started());
    // Each directory gets a packet and an unrelated file, to tell deleting packets apart from
    // emptying the directory.
    for (const char* dir : {"DOWN1", "UP1", "WORK1"}) {
      qvtest::WriteFixtureFile(install.DoorFile(std::string(dir) + "/QHARBOR.QWX"), "x");
      qvtest::WriteFixtureFile(install.DoorFile(std::string(dir) + "/KEEP.TXT"), "x");
    }
    qvtest::WriteFixtureFile(install.DoorFile("TWXYZCTL.001"), "8\n");
    StartupFlags& f = Startup();
    f.local_tossed.store(c.local_tossed);
    f.netmail_tossed.store(c.netmail);
    f.echomail_tossed.store(c.echomail);
    f.netmail_cost.store(c.cost);
    f.bytes_downloaded.store(c.bytes);
    ExitHandler();
    CloseLog();
    EXPECT_EQ(std::filesystem::exists("LOCAL.FLG"), c.flags[0]);
    EXPECT_EQ(std::filesystem::exists("NET.FLG"), c.flags[1]);
    EXPECT_EQ(std::filesystem::exists("ECHO.FLG"), c.flags[2]);
    EXPECT_FALSE(std::filesystem::exists("TWXYZCTL.001"));
    const std::string restart = qvtest::ReadFixtureFile(install.bbs.Linux("MAX/RESTAR01.BBS"));
    ASSERT_EQ(restart.size(), qvtest::kSampleRestartSize);
    EXPECT_EQ(static_cast<std::uint8_t>(restart[23]), c.restart_echo);
    EXPECT_EQ(static_cast<std::uint8_t>(restart[24]), c.restart_net);
    // The byte just before the two restart values must keep its fill.
    EXPECT_EQ(restart[22], qvtest::kSampleRestartFill);
    maximus::BbsUserRecord record;
    // A remote caller's totals go to the last-caller file of the task, a local caller's to record
    // 1 of the user file.
    const std::string caller_file = c.remote ? install.bbs.LastCallerPath() : install.bbs.UserFilePath();
    ASSERT_EQ(c.remote ? maximus::LoadLastCaller(caller_file, record)
                       : maximus::LoadBbsUserByNumber(caller_file, 1, record),
              maximus::UserStatus::kOk);
    EXPECT_EQ(record.user.debit, c.debit);
    EXPECT_EQ(record.user.kb_downloaded, c.kb_downloaded);
    // Packets are cleared only after a remote session; a local user keeps them in both
    // directories.
    EXPECT_EQ(std::filesystem::exists(install.DoorFile("DOWN1/QHARBOR.QWX")), !c.packets_deleted);
    EXPECT_EQ(std::filesystem::exists(install.DoorFile("UP1/QHARBOR.QWX")), !c.packets_deleted);
    EXPECT_TRUE(std::filesystem::exists(install.DoorFile("DOWN1/KEEP.TXT")));
    EXPECT_FALSE(std::filesystem::exists(install.DoorFile("WORK1/KEEP.TXT"))) << "work is always emptied";
    const auto users = install.Users();
    // Saving at exit must not add a second record for the same caller.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_GT(users[0].last_session, 0);
    EXPECT_NE(install.LogText(1).find("John Smith logging out."), std::string::npos);
  }
}

TEST_F(StartupTest, ExitHandlerRefindsAMovedRecordAndRefusesToEmptyTheDoorsOwnDirectory) {
  // The work directory is the door's own, so the usual emptying at exit would delete the
  // configuration and the user file.
  install_.config.work_directory = "C:\\DOOR\\";
  Begin({"-P9"});
  ASSERT_TRUE(Started());
  // Another node repacked the file: the caller now sits behind a new record.
  records::DoorUser first = records::BlankDoorUser();
  first.login_name = "Someone Else";
  records::DoorUser mine = Records().user;
  records::CreateDoorUserFile(records::kUserFileName, first);
  records::AppendDoorUser(records::kUserFileName, mine);
  // The stale offset now points at Someone Else. Saving there would overwrite that user, so the
  // handler has to find the caller by name again.
  Records().user_offset = 0;
  // A change made in memory marks the record, so the test can see which place in the file was
  // written.
  Records().user.expert = 1;
  ExitHandler();
  CloseLog();
  const auto users = install_.Users();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].login_name, "Someone Else");
  EXPECT_EQ(users[1].expert, 1);
  EXPECT_TRUE(std::filesystem::exists(install_.DoorFile("QVMAIL.PRM")));
  EXPECT_NE(install_.LogText(1).find("! "), std::string::npos);
  EXPECT_NE(install_.LogText(1).find("Refusing to empty the work directory"), std::string::npos);
}

TEST_F(StartupTest, ShortUserRecordsAreWrittenBackWithinTheirStride) {
  // Two records of 180 bytes make a file of 360. The caller's is the last, so writing a
  // full-length record would make the file grow.
  install_.bbs.user_stride = 180;
  Begin({"-K1"});
  ASSERT_TRUE(Started());
  const std::string user_file = install_.bbs.Linux("MAX/USER.BBS");
  const std::string before = qvtest::ReadFixtureFile(user_file);
  ASSERT_EQ(before.size(), 360u);
  Startup().netmail_cost.store(5);
  Startup().bytes_downloaded.store(10240);
  ExitHandler();
  const std::string after = qvtest::ReadFixtureFile(user_file);
  ASSERT_EQ(after.size(), 360u) << "nothing written past the caller's record";
  EXPECT_EQ(after.substr(0, 180), before.substr(0, 180)) << "the sysop's record is untouched";
  maximus::BbsUserRecord record;
  ASSERT_EQ(maximus::LoadBbsUserByNumber(install_.bbs.UserFilePath(), 1, record), maximus::UserStatus::kOk);
  // The starting debit of 10 plus the netmail cost of 5.
  EXPECT_EQ(record.user.debit, 15);
}

// The second argument is the present DTR setting and the third the option bits. A normal exit
// passes the setting through; a time-limit or inactivity exit keeps the line only if its own
// option bit is set.
TEST(KeepDtrTest, ExitReasonChoosesTheHangup) {
  EXPECT_EQ(KeepDtrForExit(kExitTimeLimit, 1, records::kOptionKeepLineOnTimeLimit), 1);
  EXPECT_EQ(KeepDtrForExit(kExitTimeLimit, 1, 0), 0);
  EXPECT_EQ(KeepDtrForExit(kExitInactivity, 1, records::kOptionKeepLineOnInactivity), 1);
  EXPECT_EQ(KeepDtrForExit(kExitInactivity, 1, records::kOptionKeepLineOnTimeLimit), 0);
  // With the carrier gone, no option keeps the line, even with all bits set.
  EXPECT_EQ(KeepDtrForExit(kExitCarrierLost, 1, 0xFF), 0);
  EXPECT_EQ(KeepDtrForExit(kExitNormal, 1, 0), 1);
  EXPECT_EQ(KeepDtrForExit(kExitNormal, 0, 0xFF), 0);
}

}  // namespace
}  // namespace door
