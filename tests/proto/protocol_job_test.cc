// The job from the command line and from the door's control file.
#include <gtest/gtest.h>

#include <filesystem>

#include "proto/command_line.h"
#include "proto/control_file.h"
#include "tests/proto/proto_fixture.h"
#include "tests/support/common/temp_dir.h"

namespace {

using proto::ProtocolJob;
using qvtest::TempDir;

// Protocol letters and the three job fields they must set; `send` is 1 for sending and 0 for
// receiving.
struct LettersCase {
  const char* text;
  int send;
  int protocol;
  int checksum;
};

// Letters are read without regard to case, and "1K" may stand before or after the family letter:
// RX1K and S1KX both mean Xmodem-1k, in opposite directions.
TEST(ProtocolLetters, NameProtocolAndDirection) {
  const LettersCase cases[] = {
      {"SX", 1, proto::kXmodem, 0},         {"rxcrc", 0, proto::kXmodem, 0},
      {"SXCHK", 1, proto::kXmodem, 1008},   {"RX1K", 0, proto::kXmodem1k, 0},
      {"S1KX", 1, proto::kXmodem1k, 0},     {"SYG", 1, proto::kYmodemG, 0},
      {"ry1k", 0, proto::kYmodem1k, 0},     {"R1KY", 0, proto::kYmodem1k, 0},
      {"SY", 1, proto::kYmodem, 0},         {"SZAP", 1, proto::kZedZap, 0},
      {"rz", 0, proto::kZmodem, 0},         {"SZMODEM", 1, proto::kZmodem, 0},
      {"QZ", 0, proto::kZmodem, 0},  // anything but S receives
  };
  for (const LettersCase& c : cases) {
    ProtocolJob job;
    ASSERT_TRUE(proto::ParseProtocolLetters(c.text, job)) << c.text;
    EXPECT_EQ(job.send, c.send) << c.text;
    EXPECT_EQ(job.protocol, c.protocol) << c.text;
    EXPECT_EQ(job.xmodem_checksum, c.checksum) << c.text;
  }
  // A direction followed by no known family is refused, and so is an empty text.
  ProtocolJob job;
  EXPECT_FALSE(proto::ParseProtocolLetters("SK", job));
  EXPECT_FALSE(proto::ParseProtocolLetters("", job));
}

// The refusal follows the direction asked for: /RQ lists the receive switches and /SQ the send
// ones. A UsageError that tests true holds the message, and rfind with position 0 checks that the
// message starts with the given text.
TEST(ProtocolLetters, UnknownLettersListTheAcceptedOnes) {
  ProtocolJob job;
  proto::UsageError error = proto::ParseCommandLine({"qvproto", "/RQ"}, job);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind("/Rxxx:\n\n\tProtocol requested is not recognized.  Use one of the below:\n\n", 0), 0u);
  EXPECT_NE(error->find("\t/RX    - Receive file with Xmodem-CRC or fallback to Xmodem-CheckSum\n"), std::string::npos);
  EXPECT_NE(error->find("\t/RZ    - Receive file with Zmodem-32\n"), std::string::npos);
  error = proto::ParseCommandLine({"qvproto", "/SQ"}, job);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("\t/SY1K  - Send file with Ymodem-Batch (1024 byte blocks)\n"), std::string::npos);
}

// Gives each test a working directory of its own with a few known files, so that relative names,
// wildcards and directories on the command line resolve the same way every time.
class CommandLine : public ::testing::Test {
 protected:
  CommandLine() : cd_(dir_.path()) {
    dir_.WriteFile("a.pkt", "aaaa");
    dir_.WriteFile("Mixed Case.Zip", "bbbb");
    dir_.WriteFile("sub/one.txt", "1");
    dir_.WriteFile("sub/two.txt", "2");
    dir_.WriteFile("sub/three.dat", "3");
    dir_.WriteFile("old.NEW", "an earlier upload");
  }
  // The order of these two matters. `cd_` is built from the path of `dir_`, so it must come
  // second, and it is then also destroyed first, before the directory it refers to.
  TempDir dir_;
  qvtest::ScopedChdir cd_;
};

// A refused command line with its complete message; args[0] is the program's name and args[1]
// labels a failure.
struct ErrorCase {
  std::vector<std::string> args;
  const char* message;
};

// The messages are compared whole, line breaks included. A locked rate out of range is reported
// under the /B heading too, and a file that does not exist counts as no file at all. Xmodem
// refuses a directory written with either separator.
TEST_F(CommandLine, UsageErrors) {
  const ErrorCase cases[] = {
      {{"qvproto", "/B299", "/SZ", "a.pkt"}, "/B:\n\tConnect BPS must be a number between 300 and 115,200."},
      {{"qvproto", "/Bfast", "/SZ", "a.pkt"}, "/B:\n\tConnect BPS must be a number between 300 and 115,200."},
      {{"qvproto", "/L115201", "/SZ", "a.pkt"}, "/B:\n\tConnect BPS must be a number between 300 and 115,200."},
      {{"qvproto", "/UX", "/SZ", "a.pkt"},
       "/U:\n\tCommunications driver type must be one of the following:\n\tFOSSIL, DIGIBOARD, FAST, or STANDARD."},
      {{"qvproto", "a.pkt"}, "\n/Sxxx or /Rxxx command not specified."},
      {{"qvproto", "/SZ"}, "\nNo files specified on command line."},
      {{"qvproto", "/SZ", "missing.pkt"}, "\nNo files specified on command line."},
      {{"qvproto", "/RZ", "@list"}, "\nInvalid receive directory specified."},
      {{"qvproto", "/RZ", "in*"}, "\nWildcards not allowed in receive directory."},
      {{"qvproto", "/RX", "sub\\"}, "\nXmodem transfers require a full file name to be specified."},
      {{"qvproto", "/RX1K", "sub/"}, "\nXmodem transfers require a full file name to be specified."},
  };
  for (const ErrorCase& c : cases) {
    ProtocolJob job;
    proto::UsageError error = proto::ParseCommandLine(c.args, job);
    // Must stop the test when no error came back, since the next line reads the message.
    ASSERT_TRUE(error) << c.args[1];
    EXPECT_EQ(*error, c.message) << c.args[1];
  }
}

// Here a false result means the line was accepted. The first job takes the highest rate, 115200,
// and the second the lowest, 300. Without an /L switch the locked rate stays -1.
TEST_F(CommandLine, SwitchesFillTheJob) {
  ProtocolJob job;
  // The program's own name may start with a separator; it is no switch.
  ASSERT_FALSE(proto::ParseCommandLine({"/bin/qvproto", "/B115200", "/P7", "/T0", "/nJohn_Q_Public", "/UDIGI",
                                        "-Q", "/SZAP", "a.pkt"},
                                       job));
  EXPECT_EQ(job.connect_rate, 115200);
  EXPECT_EQ(job.locked_rate, -1);
  EXPECT_EQ(job.port_handle, 7);
  // The window's row is held between 1 and 8: /T0 becomes 1 here and /T12 becomes 8 below.
  EXPECT_EQ(job.top_row, 1);
  // Underscores stand for blanks, since a switch ends at a blank.
  EXPECT_EQ(job.user_name, "John Q Public");
  EXPECT_EQ(job.driver_type, proto::kDriverDigiboard);
  EXPECT_EQ(job.protocol, proto::kZedZap);
  EXPECT_EQ(job.send, 1);
  EXPECT_EQ(job.send_files, std::vector<std::string>{"a.pkt"});

  ProtocolJob high;
  ASSERT_FALSE(proto::ParseCommandLine({"qvproto", "/T12", "/B300", "/SY", "a.pkt"}, high));
  EXPECT_EQ(high.top_row, 8);
  EXPECT_EQ(high.connect_rate, 300);

  ProtocolJob long_name;
  ASSERT_FALSE(proto::ParseCommandLine({"qvproto", "/N" + std::string(90, 'x'), "/SY", "a.pkt"}, long_name));
  // A name of 90 characters is cut to 70 and is not an error.
  EXPECT_EQ(long_name.user_name.size(), 70u);

  // Every name the /U refusal offers is taken, and TELNET.
  const struct {
    const char* name;
    int type;
  } drivers[] = {{"FOSSIL", proto::kDriverFossil},
                 {"DIGIBOARD", proto::kDriverDigiboard},
                 {"FAST", proto::kDriverFast},
                 {"STANDARD", proto::kDriverDirect},
                 {"direct", proto::kDriverDirect},
                 {"telnet", proto::kDriverTelnet}};
  for (const auto& d : drivers) {
    ProtocolJob driven;
    ASSERT_FALSE(proto::ParseCommandLine({"qvproto", std::string("/U") + d.name, "/SZ", "a.pkt"}, driven)) << d.name;
    EXPECT_EQ(driven.driver_type, d.type) << d.name;
  }
}

// Names from the list come first, in list order, with CR endings removed and empty lines and
// missing files dropped. Each pattern then expands in sorted order and keeps the separator it was
// typed with. That is why two.txt appears twice, as sub/two.txt and as sub\two.txt: duplicates are
// not merged. A pattern that matches nothing is passed over.
TEST_F(CommandLine, SendNamesKeepTheirCaseAndBlanks) {
  dir_.WriteFile("list.txt", "a.pkt\nMixed Case.Zip\r\nmissing.file\n\n" + dir_.path() + "/sub/one.txt\n");
  ProtocolJob job;
  ASSERT_FALSE(proto::ParseCommandLine({"qvproto", "@list.txt", "/SZ", "sub/t*.*", "sub\\*.txt", "nothing*"}, job));
  std::vector<std::string> expected = {"a.pkt",       "Mixed Case.Zip", dir_.path() + "/sub/one.txt",
                                       "sub/three.dat", "sub/two.txt",  "sub\\one.txt", "sub\\two.txt"};
  EXPECT_EQ(job.send_files, expected);
}

// These paths begin with the same slash as a switch, yet must be taken as names, both plain and
// with a wildcard.
TEST_F(CommandLine, PathsFromTheRootAreNamesNotSwitches) {
  const std::string one = dir_.path() + "/sub/one.txt";
  ProtocolJob send;
  ASSERT_FALSE(proto::ParseCommandLine({"qvproto", "/SZ", one, dir_.path() + "/sub/t*.*"}, send));
  EXPECT_EQ(send.send_files, (std::vector<std::string>{one, dir_.path() + "/sub/three.dat", dir_.path() + "/sub/two.txt"}));
  ProtocolJob receive;
  ASSERT_FALSE(proto::ParseCommandLine({"qvproto", "/RZ", dir_.path() + "/sub"}, receive));
  // The completed path may mix separators: a backslash is added to a directory given with slashes.
  EXPECT_EQ(receive.receive_path, dir_.path() + "/sub\\");
}

// Xmodem moves a single file, so further names are dropped without an error.
TEST_F(CommandLine, XmodemSendsOnlyTheFirstName) {
  ProtocolJob job;
  ASSERT_FALSE(proto::ParseCommandLine({"qvproto", "/SX1K", "a.pkt", "Mixed Case.Zip"}, job));
  EXPECT_EQ(job.send_files, std::vector<std::string>{"a.pkt"});
}

// A separator at the end marks a directory to receive into; a path without one is the target file
// itself. The completion therefore decides whether the sender's names are used at all. With no
// name given, the current directory is taken.
TEST_F(CommandLine, ReceivePathCompletion) {
  struct PathCase {
    std::vector<std::string> args;
    std::string path;
  };
  const PathCase cases[] = {
      {{"qvproto", "/RZ", "sub"}, "sub\\"},            // a directory gets its separator
      {{"qvproto", "/RY", "old.NEW"}, "old.NEW"},      // a file of that name stays a file name
      {{"qvproto", "/RZ", "fresh.new"}, "fresh.new"},  // so does a name that does not exist
      {{"qvproto", "/RX", "sub"}, "sub"},              // Xmodem never adds one
      {{"qvproto", "/RZ", "x", "Sub/"}, "Sub/"},       // the last name wins
      {{"qvproto", "/RZ"}, std::filesystem::current_path().string() + "\\"},
  };
  for (const PathCase& c : cases) {
    ProtocolJob job;
    ASSERT_FALSE(proto::ParseCommandLine(c.args, job)) << c.args.back();
    EXPECT_EQ(job.receive_path, c.path) << c.args.back();
  }
}

// Shares the files and the working directory of CommandLine, because a control file is found by
// its number in the current directory and may name those files.
class ControlFile : public CommandLine {};

// Covers CR LF line ends, a lower-case keyword and a target that does not exist yet, which
// therefore stays a file name. Underscores in the user's name turn into blanks as they do for /N.
TEST_F(ControlFile, DoorsReceiveFileTakesTheTargetOfLine14) {
  qvtest::DoorControl c;
  c.handle = 5;
  c.locked_rate = "57600";
  c.connect_rate = 28800;
  c.driver = "3";
  c.verb = "rzap";
  c.user = "Sysop_Two";
  c.paths = {"upload\\BBS.NEW"};
  c.line_end = "\r\n";
  qvtest::WriteDoorControlFile(dir_.path(), 7, c);
  ProtocolJob job;
  ASSERT_FALSE(proto::ParseCommandLine({"QVMAIL2.OVR", "twcontrolfile", "7"}, job));
  EXPECT_EQ(job.port_handle, 5);
  EXPECT_EQ(job.locked_rate, 57600);
  EXPECT_EQ(job.connect_rate, 28800);
  EXPECT_EQ(job.driver_type, 3);
  EXPECT_EQ(job.send, 0);
  EXPECT_EQ(job.protocol, proto::kZedZap);
  EXPECT_EQ(job.user_name, "Sysop Two");
  EXPECT_EQ(job.top_row, 8);
  EXPECT_EQ(job.receive_path, "upload\\BBS.NEW");
}

// The names must come out as written and in the same order.
TEST_F(ControlFile, DoorsSendFileListsThePacketAndTheQueue) {
  qvtest::DoorControl c;
  c.verb = "sz";
  c.paths = {"a.pkt", "Mixed Case.Zip", dir_ / "sub/two.txt"};
  qvtest::WriteDoorControlFile(dir_.path(), 0, c);
  ProtocolJob job;
  ASSERT_FALSE(proto::ReadProtocolControlFile(0, job));
  EXPECT_EQ(job.send_files, c.paths);
  EXPECT_EQ(job.locked_rate, -1);  // empty line 2
}

TEST_F(ControlFile, LineSevenMovesTheWindow) {
  for (auto [line7, row] : std::vector<std::pair<std::string, int>>{{"9", 8}, {"0", 1}, {"-3", 1}, {"4", 4}, {"", 8}}) {
    std::string text = "0\n\n2400\n0\nsy\nname\n" + line7 + "\n\n\n\n\n\n\na.pkt\n";
    dir_.WriteFile("TWXYZCTL.001", text);
    ProtocolJob job;
    ASSERT_FALSE(proto::ReadProtocolControlFile(1, job)) << line7;
    EXPECT_EQ(job.top_row, row) << line7;
  }
}

TEST_F(ControlFile, Errors) {
  ProtocolJob job;
  // The number becomes a three-digit extension, so 1000 and -1 are refused outright, while 12 is a
  // good number whose file is absent.
  EXPECT_EQ(proto::ReadProtocolControlFile(1000, job), "-- Invalid Control File Number Requested.");
  EXPECT_EQ(proto::ReadProtocolControlFile(-1, job), "-- Invalid Control File Number Requested.");
  EXPECT_EQ(proto::ReadProtocolControlFile(12, job), "-- Control file number specified was not found.");
  qvtest::DoorControl c;
  c.verb = "sz";
  // A list file that yields no existing name ends in the same error as no names at all.
  c.paths = {"@" + dir_.WriteFile("only.lst", "missing.pkt\n")};
  qvtest::WriteDoorControlFile(dir_.path(), 3, c);
  EXPECT_EQ(proto::ReadProtocolControlFile(3, job), "\nNo files specified on command line.");
  c.verb = "rz";
  c.paths = {"in?"};
  qvtest::WriteDoorControlFile(dir_.path(), 4, c);
  // A new job for each further file keeps what was read before from mixing into the result.
  ProtocolJob receive;
  EXPECT_EQ(proto::ReadProtocolControlFile(4, receive), "\nWildcards not allowed in receive directory.");
  c.verb = "sq";
  qvtest::WriteDoorControlFile(dir_.path(), 5, c);
  ProtocolJob unknown;
  proto::UsageError error = proto::ReadProtocolControlFile(5, unknown);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind("/Sxxx:", 0), 0u);
}

// Compares the whole console text, banner included, so any change of wording must be made here
// too. The empty screen output shows that the run ended before the transfer window was drawn.
TEST_F(ControlFile, UsageErrorsEndTheRunBeforeThePort) {
  qvtest::ModuleRun run = qvtest::RunModule({"QVMAIL2.OVR", "TWCONTROLFILE", "44"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.console,
            "\nQuorvane Protocol Module/2 v1.02\n"
            "The Quorvane Mail Door's own file transfers over the caller's line.\n"
            "Xmodem, Ymodem and Zmodem for any caller's transfer program.\n\n"
            "Invalid command line -- Control file number specified was not found.\n\n");
  EXPECT_TRUE(run.screen->output().empty());
}

// The control file itself is good, so the run gets as far as opening the port and fails there. The
// exit code is 1, as for a usage error; the console text tells the two apart.
TEST_F(ControlFile, PortThatDoesNotOpenIsReported) {
  qvtest::DoorControl c;
  c.handle = 999;  // no such descriptor
  c.verb = "sz";
  c.paths = {"a.pkt"};
  qvtest::WriteDoorControlFile(dir_.path(), 9, c);
  qvtest::ModuleRun run = qvtest::RunControlFile(9);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.console.find("Request to open port failed!\nCom port requested is invalid.\n"), std::string::npos)
      << run.console;
  EXPECT_TRUE(run.screen->output().empty());
}

}  // namespace
