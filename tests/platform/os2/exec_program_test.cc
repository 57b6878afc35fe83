// Child programs: lookup, working directory, exit codes, descriptors.
#include "platform/os2/exec_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/os2/com_handle.h"
#include "tests/support/common/temp_dir.h"

namespace os2 {
namespace {

// Writes an executable shell script below `dir`; returns its path.
std::string WriteScript(const qvtest::TempDir& dir, const std::string& name, const std::string& body) {
  std::string path = dir.WriteFile(name, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A request as the runner builds one.
ExecRequest Request(std::vector<std::string> argv, std::string working_directory = "",
                    int comm_handle = -1, bool line_as_stdio = false) {
  ExecRequest request;
  request.argv = std::move(argv);
  request.working_directory = std::move(working_directory);
  request.comm_handle = comm_handle;
  request.line_as_stdio = line_as_stdio;
  return request;
}

TEST(ExecProgramTest, ExitCodes) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir here(dir.path());
  struct Case {
    const char* what;
    std::string body;
    int code;
  } cases[] = {
      {"normal end", "exit 0", 0},
      {"exit code", "exit 3", 3},
      {"high exit code", "exit 255", 255},
      {"ended by a signal", "kill -TERM $$", 128 + 15},
      {"killed", "kill -KILL $$", 128 + 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteScript(dir, "child.sh", c.body);
    EXPECT_EQ(ExecProgram(Request({"child.sh"})), c.code);
  }
}

TEST(ExecProgramTest, ChildStartsWithDefaultSignalHandling) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir here(dir.path());
  InstallComSignals();  // the door ignores SIGPIPE; its children must not
  WriteScript(dir, "pipe.sh", "kill -PIPE $$; exit 0");
  EXPECT_EQ(ExecProgram(Request({"pipe.sh"})), 128 + SIGPIPE);
}

TEST(ExecProgramTest, ProgramsThatCannotStart) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir here(dir.path());
  dir.WriteFile("plain.txt", "not a program\n");
  WriteScript(dir, "runs.sh", "touch ran");
  struct Case {
    const char* what;
    ExecRequest request;
    const char* why;
  } cases[] = {
      {"no words", Request({}), "no program named"},
      {"no such program", Request({"no-such-program-here"}), "not found"},
      {"not executable", Request({"plain.txt"}), "not executable"},
      {"missing working directory", Request({"runs.sh"}, "NOWHERE"), "cannot enter directory NOWHERE"},
      {"working directory is a file", Request({"runs.sh"}, "plain.txt"), "cannot enter directory plain.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_EQ(ExecProgram(c.request, &why), -1);
    EXPECT_EQ(why, c.why);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "ran")) << "a child ran although it should not start";
}

TEST(ExecProgramTest, CurrentDirectoryComesBeforePath) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_directories(dir / "door");
  std::string out = dir / "out";
  WriteScript(dir, "bin/tool", "echo path > " + out);
  WriteScript(dir, "door/TOOL", "echo here > " + out);
  qvtest::ScopedEnv path("PATH", (dir / "bin").c_str());
  qvtest::ScopedChdir here(dir / "door");

  // The name is matched case-blind in the current directory, as DOS would.
  EXPECT_EQ(FindProgram("tool"), dir / "door/TOOL");
  ASSERT_EQ(ExecProgram(Request({"tool"})), 0);
  EXPECT_EQ(Trimmed(dir.ReadFile("out")), "here");

  std::filesystem::remove(dir / "door/TOOL");
  EXPECT_EQ(FindProgram("tool"), dir / "bin/tool");
  ASSERT_EQ(ExecProgram(Request({"tool"})), 0);
  EXPECT_EQ(Trimmed(dir.ReadFile("out")), "path");

  // A word with a separator names its file and is not searched for.
  EXPECT_EQ(FindProgram("sub\\tool"), "");
  EXPECT_EQ(FindProgram("..\\bin\\tool"), dir / "bin/tool");
}

TEST(ExecProgramTest, ArgumentsAndWorkingDirectoryReachOnlyTheChild) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "door");
  std::filesystem::create_directories(dir / "upload");
  std::string out = dir / "out";
  WriteScript(dir, "door/show.sh", "pwd > " + out + "; echo \"$#|$1|$2\" >> " + out);
  qvtest::ScopedChdir here(dir / "door");
  // The working directory comes as the records store it: a DOS path with
  // its trailing backslash.
  ASSERT_EQ(ExecProgram(Request({"show.sh", "one", "two"}, "..\\UPLOAD\\")), 0);
  std::string text = dir.ReadFile("out");
  std::string first_line = text.substr(0, text.find('\n'));
  EXPECT_EQ(std::filesystem::canonical(first_line), std::filesystem::canonical(dir / "upload"));
  EXPECT_EQ(Trimmed(text.substr(text.find('\n') + 1)), "2|one|two");
  EXPECT_EQ(std::filesystem::canonical(std::filesystem::current_path()),
            std::filesystem::canonical(dir / "door"))
      << "the door's own directory changed";
}

TEST(ExecProgramTest, OnlyTheCommHandleIsInherited) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir here(dir.path());
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  // The COM handle is close-on-exec in the door and the other descriptor
  // is not: the layer decides both ways.
  int other = ::dup(line[1]);
  ASSERT_EQ(::fcntl(other, F_GETFD) & FD_CLOEXEC, 0);
  std::string out = dir / "fds";
  WriteScript(dir, "fds.sh",
              "for fd in " + std::to_string(line[0]) + " " + std::to_string(other) +
                  "; do if [ -e /proc/$$/fd/$fd ]; then echo \"$fd open\"; else echo \"$fd closed\"; fi; done > " +
                  out);
  ASSERT_EQ(ExecProgram(Request({"fds.sh"}, "", line[0])), 0);
  EXPECT_EQ(dir.ReadFile("fds"),
            std::to_string(line[0]) + " open\n" + std::to_string(other) + " closed\n");
  ::close(line[0]);
  ::close(line[1]);
  ::close(other);
}

TEST(ExecProgramTest, LineAsStdinAndStdout) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir here(dir.path());
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  WriteScript(dir, "echo.sh", "read word; echo \"got $word\"");
  ASSERT_EQ(::write(line[1], "hello\n", 6), 6);
  ASSERT_EQ(ExecProgram(Request({"echo.sh"}, "", line[0], true)), 0);
  pollfd p{line[1], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  char buf[64];
  ssize_t n = ::read(line[1], buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "got hello\n");
  ::close(line[0]);
  ::close(line[1]);
}

}  // namespace
}  // namespace os2

namespace os2 {
namespace {

// A watched child is asked about while it runs and killed once the watch
// says no; an unwatched one, and one the watch lets finish, end as usual.
TEST(ExecProgramWatchTest, AWatchStopsAChildThatGoesTooFar) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir here(dir.path());
  WriteScript(dir, "grow.sh", "while :; do echo x >> grown.txt; done");
  int asked = 0;
  {
    ScopedChildWatch watch(
        [&] {
          ++asked;
          return !std::filesystem::exists("grown.txt") || std::filesystem::file_size("grown.txt") < 1000;
        },
        5);
    EXPECT_EQ(ExecProgram(Request({"grow.sh"})), 128 + 9);
    EXPECT_TRUE(watch.stopped());
  }
  EXPECT_GT(asked, 0);

  WriteScript(dir, "quick.sh", "sleep 0.2; exit 4");
  ScopedChildWatch patient([] { return true; }, 5);
  EXPECT_EQ(ExecProgram(Request({"quick.sh"})), 4);
  EXPECT_FALSE(patient.stopped());
}

// The child's end is seen when it comes, not at the next round of the
// watch: under a watch whose rounds are ten minutes apart, a child that
// ends at once is asked about once (before it ends) and then waited for.
TEST(ExecProgramWatchTest, AWatchedChildsEndIsSeenAtOnce) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir here(dir.path());
  WriteScript(dir, "quick.sh", "sleep 0.2; exit 3");
  int asked = 0;
  ScopedChildWatch slow(
      [&] {
        ++asked;
        return true;
      },
      600000);
  EXPECT_EQ(ExecProgram(Request({"quick.sh"})), 3);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace os2
