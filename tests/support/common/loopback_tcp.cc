/*
 * Builds both ends of a TCP connection in one thread through a short-lived listener, closing
 * whatever is already open when a step fails.
 */
#include "tests/support/common/loopback_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvtest {

LoopbackTcp ConnectLoopbackTcp(int connecting_receive_buffer) {
  LoopbackTcp pair;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the zeroed address lets the kernel pick a free port; getsockname writes it back into
  // `address` for the connect below.
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) ::close(listener);
    return pair;
  }
  const int connecting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connecting >= 0 && connecting_receive_buffer > 0) {
    ::setsockopt(connecting, SOL_SOCKET, SO_RCVBUF, &connecting_receive_buffer, sizeof connecting_receive_buffer);
  }
  // This returns before accept is called, because the kernel completes the handshake in the
  // listener's backlog.
  if (connecting < 0 || ::connect(connecting, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (connecting >= 0) ::close(connecting);
    ::close(listener);
    return pair;
  }
  // Plain accept does not pass on the listener's close-on-exec flag, which keeps this end
  // inheritable.
  const int accepted = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  if (accepted < 0) {
    ::close(connecting);
    return pair;
  }
  pair.accepted = accepted;
  pair.connecting = connecting;
  return pair;
}

}  // namespace qvtest
