// tmux runs without a shell between (arguments as they are) and without
// any user configuration, on a socket in the test's own directory.
#include "tests/support/term/tmux_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

// Drives a program on a terminal by starting a short tmux command for each action. Run starts the
// process and collects its output; Tmux adds the session's socket and refuses when the session did
// not start or has been killed. Waiting is done by polling: the screen or a format is fetched,
// tested and fetched again after 20 ms. The last two functions are a pair, the second comparing
// the files that the first one's command writes, so it may run only once that command is through.
extern char** environ;

namespace qvtest {
namespace {

constexpr int kPollMs = 20;

// A tmux command never takes long; one that hangs is ended.
constexpr int kCommandTimeoutMs = 15000;

// Runs argv (searched on PATH) with standard output into *out (null: to
// /dev/null, which the server that new-session leaves behind must not
// hold open); true on exit 0.
bool Run(const std::vector<std::string>& argv, std::string* out) {
  int fds[2] = {-1, -1};
  if (out && pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    // The child keeps the pipe only as its standard output.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // A test run inside tmux must not talk to that server.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("TMUX=", 0) != 0) env_strings.push_back(*e);
  }
  std::vector<char*> env;
  // Filled only when env_strings is complete, because a growing vector moves its strings and would
  // leave these pointers dangling.
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // With this copy left open, the read below would never see the end of the output.
  if (out) close(fds[1]);
  std::string output;
  bool timed_out = false;
  // The output is read before the wait for the exit: a command that fills the pipe blocks until
  // someone reads. The time limit starts anew with each piece.
  if (rc == 0 && out) {
    char buf[4096];
    pollfd p{fds[0], POLLIN, 0};
    for (;;) {
      if (poll(&p, 1, kCommandTimeoutMs) <= 0) {
        timed_out = true;
        break;
      }
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      output.append(buf, static_cast<size_t>(n));
    }
  }
  if (out) close(fds[0]);
  if (rc != 0) return false;
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // Set also when the command failed or ran out of time; only a failed start leaves *out alone.
  if (out) *out = output;
  return !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Hex(unsigned char b) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", b);
  return text;
}

void SleepPoll() { std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs)); }

}  // namespace

bool TmuxAvailable() { return Run({"tmux", "-V"}, nullptr); }

TmuxSession::TmuxSession(const std::string& command, int columns, int rows)
    : socket_(dir_ / "tmux.sock") {
  const std::string conf = dir_.WriteFile("tmux.conf",
                                          "set -g remain-on-exit on\n"
                                          "set -g status off\n"
                                          "set -g history-limit 0\n");
  // Calls Run directly, since Tmux refuses while ok_ is false. The configuration is named only
  // here because the server reads it as it starts. Success means that the session exists, not that
  // the command in it works.
  ok_ = Run({"tmux", "-S", socket_, "-f", conf, "new-session", "-d", "-x", std::to_string(columns), "-y",
             std::to_string(rows), "sh", "-c", command},
            nullptr);
}

TmuxSession::~TmuxSession() { Kill(); }

void TmuxSession::Kill() {
  if (!ok_ || killed_) return;
  Tmux({"kill-server"});
  // Set after the call, because Tmux does nothing once killed_ is true.
  killed_ = true;
}

bool TmuxSession::Tmux(const std::vector<std::string>& args, std::string* out) {
  if (!ok_ || killed_) return false;
  std::vector<std::string> argv = {"tmux", "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, out);
}

bool TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "0"};
  args.insert(args.end(), keys.begin(), keys.end());
  return Tmux(args);
}

// With -l, "Enter" is typed as five letters and not pressed as a key.
bool TmuxSession::SendText(const std::string& text) { return Tmux({"send-keys", "-t", "0", "-l", text}); }

bool TmuxSession::SendBytes(const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "0", "-H"};
  // The cast keeps bytes from 0x80 up from turning negative; ESC goes out as "1b".
  for (char c : bytes) args.push_back(Hex(static_cast<unsigned char>(c)));
  return Tmux(args);
}

// When Tmux refuses the call, the result is empty and looks like a blank screen to the waiting
// methods.
std::string TmuxSession::Capture(bool with_escapes) {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", "0"};
  if (with_escapes) args.push_back("-e");
  std::string out;
  Tmux(args, &out);
  return out;
}

bool TmuxSession::WaitUntil(const std::function<bool(const std::string&)>& done, int timeout_ms,
                            bool with_escapes) {
  // Only the pauses are counted, so the real wait is longer by the time the captures take. A limit
  // of 0 still takes one look.
  for (int waited = 0; waited <= timeout_ms; waited += kPollMs) {
    if (done(Capture(with_escapes))) return true;
    SleepPoll();
  }
  return false;
}

bool TmuxSession::WaitFor(const std::string& text, int timeout_ms, bool with_escapes) {
  return WaitUntil([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, timeout_ms,
                   with_escapes);
}

bool TmuxSession::WaitForGone(const std::string& text, int timeout_ms) {
  return WaitUntil([&](const std::string& screen) { return screen.find(text) == std::string::npos; }, timeout_ms,
                   false);
}

// The newline that tmux adds is cut off, so that results compare equal to plain values such as
// "1".
std::string TmuxSession::Format(const std::string& format) {
  std::string out;
  Tmux({"display-message", "-p", "-t", "0", format}, &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool TmuxSession::WaitForExit(int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += kPollMs) {
    // Relies on remain-on-exit in the configuration, which keeps the dead pane there to be asked.
    if (Format("#{pane_dead}") == "1") return true;
    SleepPoll();
  }
  return false;
}

std::string CommandBetweenModeSnapshots(const TempDir& dir, const std::string& program,
                                        const std::string& label) {
  // The echo comes right after the program because $? holds the status of the last command only.
  // The closing sleep takes the shell's place for ten minutes, so the pane does not count as ended
  // and the screen stays as it was left.
  return "stty -g > '" + dir / "modes-before" + "'; " + program + "; echo \"" + label + " exit=$?\"; stty -g > '" +
         dir / "modes-after" + "'; echo 'shell done'; exec sleep 600";
}

void ExpectTerminalGivenBack(TmuxSession& tmux, const TempDir& dir) {
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0") << "alternate screen left on";
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1") << "cursor left hidden";
  EXPECT_EQ(tmux.Format("#{mouse_any_flag}#{mouse_sgr_flag}"), "00") << "mouse reports left on";
  const std::string before = dir.ReadFile("modes-before");
  // Without this check, two empty snapshots would pass as equal.
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(dir.ReadFile("modes-after"), before) << "tty modes not restored";
}

}  // namespace qvtest
