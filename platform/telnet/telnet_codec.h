// The telnet framing of a caller's line: for a BBS that hands its program
// the TCP socket on which the caller's telnet client is still talking
// telnet. Every 0xFF sent is doubled; the client's commands and option
// negotiation are taken out of what it sends and answered, so that the
// client keeps binary mode both ways, suppress-go-ahead and the far end's
// echo; a doubled 0xFF gives one byte.
//
// One codec serves one direction pair of one line; it keeps no descriptor
// and does no I/O: the line layers (the door's COM handle, the protocol
// module's port) read and write through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telnet {

inline constexpr std::uint8_t kIac = 0xFF;
inline constexpr std::uint8_t kDont = 0xFE;
inline constexpr std::uint8_t kDo = 0xFD;
inline constexpr std::uint8_t kWont = 0xFC;
inline constexpr std::uint8_t kWill = 0xFB;
inline constexpr std::uint8_t kSb = 0xFA;
inline constexpr std::uint8_t kSe = 0xF0;

inline constexpr std::uint8_t kOptionBinary = 0;
inline constexpr std::uint8_t kOptionEcho = 1;
inline constexpr std::uint8_t kOptionSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptionTerminalType = 24;
// The two verbs of a terminal-type subnegotiation.
inline constexpr std::uint8_t kTerminalTypeIs = 0;
inline constexpr std::uint8_t kTerminalTypeSend = 1;
// A longer name is cut to this many bytes.
inline constexpr std::size_t kTerminalTypeMax = 40;

// Where the question for the client's terminal type stands.
enum class TerminalTypeAnswer {
  kNotAsked,
  kAwaited,  // DO sent, or SEND after the client's WILL
  kGiven,    // the client named its terminal
  kRefused,  // the client will not say
};

// What the codec makes of a CR from the client.
enum class LineEnds {
  // Keys typed at a terminal: CR NUL and CR LF give one CR, in either mode
  // (a client may send CR LF for Enter even in binary mode).
  kKeys,
  // A transfer's data: only a client outside binary mode has its CR NUL and
  // CR LF turned into one CR; in binary mode every byte counts.
  kData,
};

class TelnetCodec {
 public:
  explicit TelnetCodec(LineEnds line_ends = LineEnds::kKeys);

  // The door's opening: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY and
  // DO BINARY, appended to `out` (the answers are then expected, not
  // answered again).
  void AppendOpeningOffers(std::vector<std::uint8_t>& out);
  // Asks the client for its terminal type (DO TERMINAL-TYPE), appended to
  // `out`; once the client agrees, the codec sends the SEND request itself
  // and keeps the name the client gives (only its first answer).
  void AskTerminalType(std::vector<std::uint8_t>& out);
  TerminalTypeAnswer TerminalTypeState() const { return terminal_type_state_; }
  // The name as the client sent it; empty until given.
  const std::string& TerminalType() const { return terminal_type_; }

  // For a program that takes over a line already negotiated: both sides in
  // binary mode, this side echoing and without go-aheads.
  void AssumeNegotiated();

  // Appends `data` to `out` with every 0xFF doubled.
  static void AppendEscaped(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
  // How many bytes of a source of `size` bytes went out when `sent` of its
  // escaped form did (whole bytes only).
  static std::size_t SourceBytesSent(const std::uint8_t* data, std::size_t size, std::size_t sent);

  // Decodes `size` received bytes into `out` (which may be `in` itself: the
  // output is never longer than the input) and returns the data bytes
  // written. Answers to the client's negotiation are appended to `replies`.
  // State carries across calls, so a command may be split anywhere.
  std::size_t Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                     std::vector<std::uint8_t>& replies);

  // Whether an option is in effect: on this side (WILL) or the client's (DO).
  bool LocalEnabled(std::uint8_t option) const { return local_[option].enabled; }
  bool RemoteEnabled(std::uint8_t option) const { return remote_[option].enabled; }

 private:
  enum class State { kData, kCarriageReturn, kCommand, kOption, kSub, kSubCommand };
  struct OptionState {
    bool enabled = false;
    bool asked = false;  // we sent the request and wait for its answer
  };

  void Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& replies);
  void EndSubnegotiation();
  bool CollapsesLineEnds() const;

  LineEnds line_ends_;
  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  std::array<OptionState, 256> local_{};
  std::array<OptionState, 256> remote_{};
  // The subnegotiation under way: its first bytes (option, verb, name).
  std::string sub_;
  TerminalTypeAnswer terminal_type_state_ = TerminalTypeAnswer::kNotAsked;
  std::string terminal_type_;
};

}  // namespace telnet
