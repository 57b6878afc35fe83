// The COM handle: the line to the caller, an inherited file descriptor.
//
// The BBS passes the door a descriptor it has opened and set up; the door
// leaves its line settings alone. Three kinds are told apart:
//   - a serial tty: modem signals, queue counts and purges are the real ones;
//   - a pty: the carrier is present while the other side is open (no hang-up
//     reported by poll); there are no modem lines to drive;
//   - a socket: the carrier is present while the peer has not closed or
//     shut down (found without consuming data); dropping DTR shuts the
//     socket down, so the peer sees the end even while the BBS still holds
//     a copy of the descriptor.
// Anything else (a pipe, say) is treated like a pty where it can be.
//
// Writes are whole: a write either lands entirely or reports failure, and
// the bytes of one write are never interleaved with another thread's.
// A thread blocked reading the handle can be woken (ComWakeReader); closing
// the handle wakes every thread blocked on it.
//
// A SIGHUP counts as a lost carrier once InstallComSignals() has run.
//
// A line may be framed as telnet (ComSetTelnet): then every read, wait and
// count sees the caller's data only (commands and negotiation taken out and
// answered, see platform/telnet), and every write has its 0xFF doubled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os2/os2_error.h"
#include "platform/telnet/telnet_codec.h"

namespace os2 {

using HFile = int;  // the descriptor number, as "-P<n>" gives it

enum class ComKind { kSerial, kPty, kSocket, kOther };

// Modem input signals (ComGetModemInput).
inline constexpr std::uint8_t kModemCts = 0x10;
inline constexpr std::uint8_t kModemDsr = 0x20;
inline constexpr std::uint8_t kModemRi = 0x40;
inline constexpr std::uint8_t kModemDcd = 0x80;
// Modem control outputs (ComSetModemControl).
inline constexpr std::uint8_t kControlDtr = 0x01;
inline constexpr std::uint8_t kControlRts = 0x02;
// Transmit status (ComGetTransmitStatus): output still waiting to be sent.
inline constexpr std::uint8_t kTransmitQueued = 0x02;

// Ignores SIGPIPE (a vanished peer shows as a failed write) and makes SIGHUP
// set the hang-up flag that the carrier test reads. Call once at start-up.
void InstallComSignals();
// True once a SIGHUP has arrived (and not been cleared).
bool HangupSignalled();
// Forgets a SIGHUP that arrived.
void ClearHangupSignal();

// Frames the line as telnet from now on; with `open_negotiation` the
// opening offers go out at once (the door does this, a program that takes
// over a line already negotiated does not).
ApiRet ComSetTelnet(HFile h, bool open_negotiation);
// True when the line is framed as telnet.
bool ComIsTelnet(HFile h);
// Asks the telnet client for its terminal type (once; a line not framed as
// telnet is left alone).
ApiRet ComAskTerminalType(HFile h);
// Where that question stands and the name given, after taking in what has
// arrived; kNotAsked on a line not framed as telnet.
ApiRet ComTerminalType(HFile h, telnet::TerminalTypeAnswer* state, std::string* name);
// Moves the caller's data that the framing has decoded and no reader has
// taken yet to the end of `*out`, for a relay that takes the line over.
// kErrorInvalidHandle when `h` is not open; nothing is moved when the line
// is not framed.
ApiRet ComTakeDecodedInput(HFile h, std::vector<std::uint8_t>* out);

// Tells what kind of line `h` is into `*kind`: 0, or kErrorInvalidHandle
// when `h` is not an open descriptor.
ApiRet ComQueryKind(HFile h, ComKind* kind);

// Reads up to `size` bytes into `buffer`, blocking until at least one byte
// is there, the line has ended (`*actual` 0, result 0) or a wake-up comes
// (kErrorInterrupt). kErrorReadFault on a failed read, kErrorInvalidHandle
// for a closed handle.
ApiRet DosRead(HFile h, void* buffer, std::uint32_t size, std::uint32_t* actual);
// Writes all `size` bytes, retrying interrupted and partial writes and
// waiting while the line is full and still takes some of it. 0 with
// `*actual` == size, or kErrorBrokenPipe / kErrorWriteFault with the count
// that got out. A line that takes none of the bytes for 10 seconds of the
// active clock has stalled: the write fails, and from then on the carrier
// counts as lost and every write fails at once. A socket is written with
// MSG_DONTWAIT, a tty or pipe through a non-blocking description of its
// own (opened anew), so the inherited descriptor's flags never change; a
// line that cannot be opened anew is written once poll says it takes
// output, and such a write may still block in the kernel.
ApiRet DosWrite(HFile h, const void* buffer, std::uint32_t size, std::uint32_t* actual);
// Closes the handle after waking every thread blocked on it.
ApiRet DosClose(HFile h);

// Waits up to `timeout_ms` of real time (-1: no limit) for input: 0 when
// bytes are waiting or the line has ended, kErrorTimeout, kErrorInterrupt
// when woken, kErrorInvalidHandle for a closed handle.
ApiRet ComWaitInput(HFile h, std::int32_t timeout_ms);
// Wakes one thread blocked in DosRead or ComWaitInput on `h`, or the next
// one to block there.
ApiRet ComWakeReader(HFile h);

// Modem input signals (as category 1 function 0x67 gives them) into
// `*signals`. On a pty or socket DCD, DSR and CTS are on while the other
// side is there and DTR has not been dropped; after a SIGHUP or a stalled
// write (DosWrite) all are off.
ApiRet ComGetModemInput(HFile h, std::uint8_t* signals);
// Sets modem control outputs (category 1 function 0x46): bits of `on_mask`
// are raised, bits clear in `and_mask` are dropped (0x01, 0xFF raises DTR;
// 0x00, 0xFE drops it). `*com_error` (when given) gets 0. Dropping DTR on a
// socket shuts it down; on a pty it marks the carrier lost for this process.
ApiRet ComSetModemControl(HFile h, std::uint8_t on_mask, std::uint8_t and_mask,
                          std::uint16_t* com_error);
// Bytes received and not yet read (category 1 function 0x68).
ApiRet ComGetReceiveCount(HFile h, std::uint32_t* count);
// Bytes written and not yet sent (category 1 function 0x69); on a socket
// the bytes the peer has not yet taken.
ApiRet ComGetTransmitCount(HFile h, std::uint32_t* count);
// Transmit status byte (category 1 function 0x65): kTransmitQueued while
// output waits.
ApiRet ComGetTransmitStatus(HFile h, std::uint8_t* status);
// Discards received bytes not yet read (category 0x0B function 1).
ApiRet DevFlushInput(HFile h);
// Discards output not yet sent (category 0x0B function 2); a socket cannot
// take back what it was given, so there it does nothing.
ApiRet DevFlushOutput(HFile h);

}  // namespace os2
