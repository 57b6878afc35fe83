// The real device on a pseudo terminal: raw mode, drawing, key decoding and
// the restore at close and on signals.
#include "platform/term/real_terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/term/tty_mode.h"

namespace term {
namespace {

class Pty {
 public:
  Pty() {
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) master_ = slave_ = -1;
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  int master() const { return master_; }
  int slave() const { return slave_; }

  // Everything the terminal side wrote, until it is quiet for quiet_ms.
  std::string Drain(int quiet_ms = 100) {
    std::string out;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, quiet_ms) > 0) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

 private:
  int master_ = -1;
  int slave_ = -1;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

TEST(RealTerminal, RefusesWhatIsNotATty) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(RealTerminal::Open(fds[0], fds[1]), nullptr);
  close(fds[0]);
  close(fds[1]);
}

TEST(RealTerminal, DrawsDecodesAndRestores) {
  Pty pty;
  ASSERT_GE(pty.master(), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  auto t = RealTerminal::Open(pty.slave(), pty.slave());
  ASSERT_NE(t, nullptr);
  termios raw{};
  tcgetattr(pty.slave(), &raw);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t->QuerySize(), (TerminalSize{100, 30}));

  t->Flush();
  EXPECT_EQ(pty.Drain().substr(0, 8), "\x1b[?1049h");
  t->screen().SetCursorVisible(false);
  t->screen().PutText(1, 2, "\xDA\xC4\xBF", 0x1E);
  t->Flush();
  EXPECT_EQ(pty.Drain(), "\x1b[?25l\x1b[2;3H\x1b[0;93;44m\u250C\u2500\u2510");
  t->Flush();
  EXPECT_EQ(pty.Drain(20), "");  // nothing changed, nothing written

  pty.Type("\x1b[A" "\x1b" "x" "\x1b[<0;3;2M");
  EXPECT_EQ(t->ReadKey(2000), kKeyUp);
  EXPECT_EQ(t->ReadKey(2000), 0x2D00);  // Alt-X
  MouseEvent e;
  ASSERT_TRUE(t->NextMouseEvent(&e));
  EXPECT_EQ(e, (MouseEvent{kMouseLeft, 2, 1}));
  pty.Type("\x1b");
  EXPECT_EQ(t->ReadKey(2000), kKeyEsc);  // alone, after the short wait
  EXPECT_EQ(t->ReadKey(0), kNoKey);

  t->SetMouseReporting(true);
  EXPECT_EQ(pty.Drain(), "\x1b[?1000h\x1b[?1002h\x1b[?1006h");
  t->Close();
  EXPECT_EQ(pty.Drain(), kTerminalResetBytes);
  termios after{};
  tcgetattr(pty.slave(), &after);
  EXPECT_TRUE(SameModes(before, after));
  t.reset();  // a second restore does nothing
  EXPECT_EQ(pty.Drain(20), "");
}

// The door reads local keys on one thread and draws on another: a reader
// waiting for a key must not hold up the drawing.
TEST(RealTerminal, DrawingGoesOnWhileAnotherThreadWaitsForKeys) {
  Pty pty;
  ASSERT_GE(pty.master(), 0);
  auto t = RealTerminal::Open(pty.slave(), pty.slave());
  ASSERT_NE(t, nullptr);
  t->Flush();
  pty.Drain(20);
  std::atomic<KeyCode> got{kNoKey};
  std::thread reader([&] { got = t->ReadKey(5000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    auto lock = t->Lock();
    t->screen().PutText(0, 0, "drawn", 0x07);
    t->Flush();
  }
  EXPECT_NE(pty.Drain(50).find("drawn"), std::string::npos);
  EXPECT_EQ(got.load(), kNoKey);  // still waiting
  pty.Type("k");
  reader.join();
  EXPECT_EQ(got.load(), 0x256B);
}

// A program ended by a signal gives the terminal back; a handler the
// program had runs after the restore.
TEST(RealTerminal, SignalsRestoreTheTerminal) {
  const struct {
    int sig;
    bool own_handler;
  } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const auto& c : cases) {
    Pty pty;
    ASSERT_GE(pty.master(), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.own_handler) signal(c.sig, [](int) { _exit(7); });
      auto t = RealTerminal::Open(pty.slave(), pty.slave());
      if (!t) _exit(2);
      t->screen().PutText(0, 0, "busy", 0x07);
      t->Flush();
      raise(c.sig);
      _exit(3);
    }
    // What the child wrote waits in the pty until it has ended, however
    // slowly it ran.
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string out = pty.Drain();
    if (c.own_handler) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 7);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.sig);
    }
    ASSERT_GE(out.size(), kTerminalResetBytes.size());
    EXPECT_EQ(out.substr(out.size() - kTerminalResetBytes.size()), kTerminalResetBytes) << c.sig;
    termios after{};
    tcgetattr(pty.slave(), &after);
    EXPECT_TRUE(SameModes(before, after)) << c.sig;
  }
}

}  // namespace
}  // namespace term
