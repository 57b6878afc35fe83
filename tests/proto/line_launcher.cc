// Runs the protocol module on a line to a caller's transfer program, as
// the door would: qvproto_line_launcher <fd> <peer dir> <peer argv...> --
// <module argv...>. The module inherits its end of a socketpair as
// descriptor <fd>; the peer runs in <peer dir>. The caller's end stays up
// until the module has ended. Prints "module=<code> peer=<code>" and exits
// with the module's code.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/line/caller_line.h"

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  int wanted_fd = std::atoi(argv[1]);
  std::string peer_dir = argv[2];
  std::vector<std::string> peer, module;
  int i = 3;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) peer.push_back(argv[i]);
  for (++i; i < argc; ++i) module.push_back(argv[i]);
  if (peer.empty() || module.empty()) return 2;
  qvtest::CallerLine line(qvtest::LineKind::kSocketPair, peer, peer_dir, "/dev/null");
  if (line.module_fd() < 0) return 3;
  pid_t child = fork();
  if (child == 0) {
    if (line.module_fd() != wanted_fd && dup2(line.module_fd(), wanted_fd) < 0) _exit(4);
    std::vector<char*> args;
    for (auto& a : module) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  int module_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int peer_code = line.EndCall();
  std::printf("module=%d peer=%d\n", module_code, peer_code);
  return module_code;
}
