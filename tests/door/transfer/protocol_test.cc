/*
 * Checks how a protocol is chosen and how that choice becomes a command line and a control file.
 * SelectProtocol stores the choice in the session, and the functions that build commands and write
 * the file take it from there, along with the task number, rates and comm handle, so a selection
 * comes first. A built-in protocol gets a fixed module command and a control file with header
 * lines ahead of the paths. An external one gets its own template filled in, and the same file
 * then serves as a bare list of paths. The files are written to the current directory, which the
 * first fixture moves to a temporary one.
 */
#include "door/transfer/protocols.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "door/state/session_state.h"
#include "door/transfer/control_file.h"
#include "door/transfer/protocol_command.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/live_comm.h"

namespace door {
namespace {

// The external entries are laid out to clash with built-in hotkeys: entry 1 asks for Z, whose
// built-in protocol is enabled, and entry 2 asks for G, whose built-in one is not. Entry 0 has a
// key of its own.
records::DoorConfig ProtocolConfig() {
  records::DoorConfig c;
  c.internal_protocols = 0x01 | 0x80 | 0x02;  // Zmodem, ZedZap, Ymodem
  // Disabled protocols have a hotkey here too, so a key found in this list does not by itself make
  // a protocol selectable.
  c.internal_hotkeys = {'Z', 'G', 'Y', 'K', '1', 'X', 'C', '8'};
  c.protocols[0].description = "Linux sz/rz, one file at a time or a batch";
  c.protocols[0].hotkey = 'L';
  c.protocols[0].send_command = "sz %F";
  c.protocols[0].receive_command = "rz";
  c.protocols[0].flags = records::kProtocolBatch;
  c.protocols[1].description = "Shadow of Zmodem";
  c.protocols[1].hotkey = 'Z';
  c.protocols[2].description = "Second G protocol";
  c.protocols[2].hotkey = 'G';
  c.protocols[2].send_command = "gsend %F";
  return c;
}

class ProtocolTest : public ::testing::Test {
 protected:
  ProtocolTest() : in_dir_(dir_.path()) {
    InitSessionState(25);
    InitGlobals();
  }
  ~ProtocolTest() override {
    // The session and the globals are shared by the whole process, so the selection, rates and
    // driver settings of one test are wiped before the next.
    InitSessionState(25);
    InitGlobals();
  }
  // Has to stay declared ahead of in_dir_, which is constructed from its path.
  qvtest::TempDir dir_;
  qvtest::ScopedChdir in_dir_;
  records::DoorConfig config_ = ProtocolConfig();
  records::DoorUser user_ = records::BlankDoorUser();
};

TEST_F(ProtocolTest, BuiltInProtocolsWinWhileEnabledAndExternalOnesTakeTheRest) {
  struct SelectCase {
    char key;
    bool selected;
    bool internal;
    const char* name;
    const char* send;
  };
  const SelectCase cases[] = {
      {'Z', true, true, "Zmodem", "sz"},        // the built-in one wins over entry 1
      {'8', true, true, "ZedZap (8k Zmodem)", "szap"},
      {'G', true, false, "Second G protocol", "gsend %F"},  // Ymodem-G is not enabled
      {'K', false, false, "", ""},                           // Ymodem-1k neither, and nobody else has K
      {'L', true, false, "Linux sz/rz, one fil", "sz %F"},   // the name is cut to 20 characters
      {0, false, false, "", ""},
  };
  for (const SelectCase& c : cases) {
    // A blank user for each case makes sure the hotkey and name checked below were stored by this
    // selection and not by an earlier one.
    user_ = records::BlankDoorUser();
    EXPECT_EQ(SelectProtocol(c.key, config_, user_), c.selected) << c.key;
    if (!c.selected) continue;
    EXPECT_EQ(Session().protocol_internal, c.internal) << c.key;
    EXPECT_EQ(Session().protocol_name, c.name);
    EXPECT_EQ(Session().send_command, c.send);
    EXPECT_EQ(user_.protocol_hotkey, c.key);
    EXPECT_EQ(user_.protocol_name, c.name);
  }
}

TEST_F(ProtocolTest, ControlFileNameAndModuleCommandFollowTheTask) {
  struct TaskCase {
    int task;
    const char* file;
    const char* command;
  };
  // The file extension is padded to three digits, so 7 gives .007, while the command carries the
  // plain number. A negative task counts as 0 in both.
  const TaskCase cases[] = {
      {7, "TWXYZCTL.007", "QVMAIL2.OVR TWCONTROLFILE 7"},
      {123, "TWXYZCTL.123", "QVMAIL2.OVR TWCONTROLFILE 123"},
      {0, "TWXYZCTL.000", "QVMAIL2.OVR TWCONTROLFILE 0"},
      {-1, "TWXYZCTL.000", "QVMAIL2.OVR TWCONTROLFILE 0"},
  };
  ASSERT_TRUE(SelectProtocol('Z', config_, user_));
  for (const TaskCase& c : cases) {
    Session().task_number = c.task;
    EXPECT_EQ(ProtocolControlFileName(), c.file);
    std::string command;
    // No packet or queue is passed: the module's command names no files, since the paths reach it
    // through the control file.
    ASSERT_TRUE(BuildProtocolCommand(command, nullptr, nullptr));
    EXPECT_EQ(command, c.command);
  }
}

TEST_F(ProtocolTest, InternalSendListsThePacketAndTheLiveQueueBehindThirteenLines) {
  ASSERT_TRUE(SelectProtocol('Z', config_, user_));
  SessionState& s = Session();
  s.remote = true;
  s.comm_kind = kCommKindOs2;
  s.comm_handle = 5;
  s.connect_rate = 28800;
  s.locked_rate = 38400;
  s.caller_name = "Bob Reader";
  Startup().driver_mode = kDriverFast;
  FileQueue queue;
  queue.entries.resize(2);
  queue.entries[0].full_path = "C:\\FILES\\FIRST.ZIP";
  queue.entries[1].full_path = "C:\\FILES\\SECOND.ZIP";
  queue.entries[1].flags = kQueueCancelled;
  const std::string packet = "DOWN\\HARBOUR.ZIP";
  // An older file is planted to show that writing replaces the contents and does not append to
  // them.
  dir_.WriteFile("TWXYZCTL.000", "an old control file\n1\n2\n3\n");
  ASSERT_TRUE(WriteProtocolControlFile(&packet, true, &queue));
  EXPECT_EQ(dir_.ReadFile("TWXYZCTL.000"),
            "5\n38400\n28800\n2\nsz\nBob Reader\n\n8\n\n\n\n\n\nDOWN\\HARBOUR.ZIP\nC:\\FILES\\FIRST.ZIP\n");

  // A receive names its target; a local caller's handle is "8", the DOS
  // port is counted from 1; no locked rate leaves its line empty.
  s.locked_rate = 0;
  s.comm_kind = kCommKindFossil;
  s.comm_handle = 1;
  Startup().driver_mode = kDriverDirect;
  const std::string target = "UP\\HARBOUR.NEW";
  // The queue still holds a live entry, but a receive lists its target alone.
  ASSERT_TRUE(WriteProtocolControlFile(&target, false, &queue));
  EXPECT_EQ(dir_.ReadFile("TWXYZCTL.000"), "2\n\n28800\n3\nrz\nBob Reader\n\n8\n\n\n\n\n\nUP\\HARBOUR.NEW\n");
  s.remote = false;
  ASSERT_TRUE(WriteProtocolControlFile(&target, false, nullptr));
  EXPECT_EQ(dir_.ReadFile("TWXYZCTL.000").substr(0, 2), "8\n");

  // A telnet line: the module frames it too, whatever the driver switch.
  s.remote = true;
  // The driver mode is still kDriverDirect, which gave 3 above; with framing on, the fourth line
  // has to be 5 instead.
  Startup().telnet_framed = true;
  ASSERT_TRUE(WriteProtocolControlFile(&target, false, nullptr));
  EXPECT_EQ(dir_.ReadFile("TWXYZCTL.000"), "2\n\n28800\n5\nrz\nBob Reader\n\n8\n\n\n\n\n\nUP\\HARBOUR.NEW\n");
  Startup().telnet_framed = false;

  DeleteProtocolControlFile();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TWXYZCTL.000"));
}

TEST_F(ProtocolTest, ExternalSendsGiveOnePathOrTheListFile) {
  ASSERT_TRUE(SelectProtocol('L', config_, user_));
  const std::string packet = "HARBOUR.ZIP";
  // Relative DOS paths are expected as absolute ones with forward slashes, so the working
  // directory is asked from the system for the comparison.
  const std::string here = std::filesystem::current_path().string();
  std::string command;

  ASSERT_TRUE(BuildProtocolCommand(command, &packet, nullptr));
  EXPECT_EQ(command, "sz " + here + "/HARBOUR.ZIP");

  FileQueue queue;
  queue.entries.resize(2);
  queue.entries[0].full_path = "FILES\\ONE.ZIP";
  queue.entries[0].flags = kQueueCancelled;
  queue.entries[1].full_path = "FILES\\TWO.ZIP";
  ASSERT_TRUE(BuildProtocolCommand(command, nullptr, &queue));
  EXPECT_EQ(command, "sz " + here + "/FILES/TWO.ZIP") << "one live entry alone is one file";

  ASSERT_TRUE(WriteProtocolControlFile(&packet, true, &queue));
  // The packet and one live entry make two files, so %F becomes an @ and the path of the list file
  // written just before.
  ASSERT_TRUE(BuildProtocolCommand(command, &packet, &queue));
  EXPECT_EQ(command, "sz @" + here + "/TWXYZCTL.000");
  EXPECT_EQ(dir_.ReadFile("TWXYZCTL.000"), here + "/HARBOUR.ZIP\n" + here + "/FILES/TWO.ZIP\n")
      << "the list file holds the paths alone";

  queue.entries[1].flags = kQueueCancelled;
  ASSERT_TRUE(BuildProtocolCommand(command, nullptr, &queue));
  // With nothing live left, %F expands to nothing; the build still succeeds and the blank ahead of
  // it stays.
  EXPECT_EQ(command, "sz ");
}

TEST_F(ProtocolTest, TemplatesAreExpandedInOnePass) {
  SessionState& s = Session();
  s.connect_rate = 14400;
  s.locked_rate = 57600;
  s.comm_kind = kCommKindOs2;
  s.comm_handle = 9;
  struct TemplateCase {
    const char* command_template;
    const char* file;
    const char* expected;
  };
  // %B is the connect rate and %L the locked one. A doubled percent sign, an unknown letter such
  // as %Q and a lone sign at the end pass through unchanged. In the third case a second pass would
  // turn the file name into /files//up/14400.
  const TemplateCase cases[] = {
      {"send -b %B -b %B %F", "X", "send -b 14400 -b 14400 X"},
      {"p%P l%L u%U", "", "p9 l57600 u/up/"},
      {"send %F", "/files/%U%B", "send /files/%U%B"},  // a value is never expanded again
      {"100%% %Q %", "", "100%% %Q %"},
  };
  for (const TemplateCase& c : cases) {
    EXPECT_EQ(ExpandProtocolTemplate(c.command_template, {c.file, "/up/"}), c.expected) << c.command_template;
  }
  s.comm_kind = kCommKindFossil;
  // The same handle 9 gave 9 as an OS/2 handle above; a FOSSIL port is counted from 1 and gives
  // 10.
  EXPECT_EQ(ExpandProtocolTemplate("%P", {}), "10");
}

TEST_F(ProtocolTest, PathsWithControlCharactersAreRefused) {
  // Written out as it is, the line feed would split this one path into two lines and so name a
  // second file to send.
  const std::string bad = "DOWN\\HARBOUR.ZIP\nC:\\SECRET\\FILE";
  std::string command;
  for (char key : {'Z', 'L'}) {
    ASSERT_TRUE(SelectProtocol(key, config_, user_));
    // The old file is there to show that a refusal also removes it, so that no transfer can pick
    // up an earlier list.
    dir_.WriteFile("TWXYZCTL.000", "old");
    EXPECT_FALSE(WriteProtocolControlFile(&bad, true, nullptr)) << key;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "TWXYZCTL.000")) << key;
  }
  // L was selected last, so this is the external command, which would carry the path on its
  // command line.
  EXPECT_FALSE(BuildProtocolCommand(command, &bad, nullptr));
  EXPECT_FALSE(BuildReceiveCommand(command, "UP\t\\", "HARBOUR"));
}

class ProtocolMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(live_.opened()); }
  qvtest::LiveComm live_;
  records::DoorConfig config_ = ProtocolConfig();
  records::DoorUser user_ = records::BlankDoorUser();
};

TEST_F(ProtocolMenuTest, OffersTheEnabledProtocolsInMenuOrderAndWaitsForAKnownKey) {
  qvtest::DoorLine& line = live_.line();
  std::atomic<bool> done{false};
  std::thread caller([&] {
    line.WaitFor("Select: ");
    while (!done.load()) line.SendUntil("K8", "never shown", 0, 1, 200);
  });
  // The caller types K and then 8. K belongs to a protocol that is not enabled, so the menu has to
  // keep waiting and take the 8.
  ProtocolMenu(config_, user_);
  done.store(true);
  caller.join();
  EXPECT_EQ(Session().protocol_name, "ZedZap (8k Zmodem)");
  EXPECT_EQ(user_.protocol_hotkey, '8');
  const std::string seen = line.Received();
  // The trailing blanks pick out the padded menu entry: in "ZedZap (8k Zmodem)" the word is
  // followed by a bracket and cannot match.
  const std::size_t zmodem = seen.find("Zmodem      ");
  const std::size_t zedzap = seen.find("ZedZap (8k Zmodem)");
  const std::size_t ymodem = seen.find("Ymodem      ");
  const std::size_t external = seen.find("Linux sz/rz");
  ASSERT_NE(zmodem, std::string::npos) << seen;
  EXPECT_LT(zmodem, zedzap);
  EXPECT_LT(zedzap, ymodem);
  EXPECT_LT(ymodem, external);
  EXPECT_EQ(seen.find("Ymodem-G"), std::string::npos) << "a disabled protocol is not offered";
  EXPECT_NE(seen.find("Protocol Description         Batch"), std::string::npos);
}

}  // namespace
}  // namespace door
