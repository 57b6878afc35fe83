// qv_door_listener: serves a door to remote callers the way a BBS hands it
// their line. It listens on 127.0.0.1:PORT; for each caller it starts the
// door program in DIRECTORY with the accepted socket as "-P<fd>" after the
// given arguments, and waits for that door to end before it takes the next
// caller (a sample system has one node), who waits in the queue meanwhile.
//
//   qv_door_listener PORT DIRECTORY PROGRAM [ARGUMENT...]
//
// PORT 0 takes a free port; the first line printed names the port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Listen(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Runs the door for one caller and waits for it; returns its exit status.
int ServeCaller(int line, const std::string& directory, const std::vector<std::string>& command) {
  std::vector<std::string> words = command;
  words.push_back("-P" + std::to_string(line));
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) _exit(126);
    ::signal(SIGINT, SIG_DFL);
    ::execv(argv[0], argv.data());
    std::fprintf(stderr, "qv_door_listener: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  ::close(line);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: qv_door_listener PORT DIRECTORY PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  char* end = nullptr;
  const long port = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || port < 0 || port > 65535) {
    std::fprintf(stderr, "qv_door_listener: %s is no port number\n", argv[1]);
    return 2;
  }
  const std::string directory = argv[2];
  const std::vector<std::string> command(argv + 3, argv + argc);
  // A caller who hangs up while we write must not end the listener.
  ::signal(SIGPIPE, SIG_IGN);
  const int listener = Listen(static_cast<int>(port));
  if (listener < 0) {
    std::fprintf(stderr, "qv_door_listener: cannot listen on 127.0.0.1:%ld: %s\n", port, std::strerror(errno));
    return 1;
  }
  sockaddr_in bound{};
  socklen_t bound_size = sizeof bound;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &bound_size);
  std::printf("Listening on 127.0.0.1:%u; one caller at a time (Ctrl-C ends).\n", ntohs(bound.sin_port));
  std::fflush(stdout);
  for (;;) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    // Without close-on-exec: the door inherits the caller's socket.
    const int line = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &size);
    if (line < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "qv_door_listener: accept: %s\n", std::strerror(errno));
      return 1;
    }
    char from[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, from, sizeof from);
    std::printf("Caller from %s:%u: starting the door on -P%d\n", from, ntohs(peer.sin_port), line);
    std::fflush(stdout);
    const int status = ServeCaller(line, directory, command);
    std::printf("The door ended with exit code %d; waiting for the next caller.\n", status);
    std::fflush(stdout);
  }
}
