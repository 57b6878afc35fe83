// Negotiation follows the usual rules that keep two ends from looping: a
// request already in effect is not answered, an answer to our own request
// is taken without a reply, and a refusal is always accepted.
#include "platform/telnet/telnet_codec.h"

namespace telnet {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kNul = 0x00;

// The options this side takes on and those it lets the client take on.
bool WeAccept(std::uint8_t option) {
  return option == kOptionBinary || option == kOptionEcho || option == kOptionSuppressGoAhead;
}
// The terminal type is taken only when this side asked for it.
bool ClientMay(std::uint8_t option) { return option == kOptionBinary || option == kOptionSuppressGoAhead; }

void Append(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
  out.push_back(kIac);
  out.push_back(verb);
  out.push_back(option);
}

}  // namespace

TelnetCodec::TelnetCodec(LineEnds line_ends) : line_ends_(line_ends) {}

// Marks each offer as asked, which is what lets Negotiate take the client's answer without
// replying to it. Options already on or still awaiting an answer are skipped, so a second call
// straight after the first appends nothing.
void TelnetCodec::AppendOpeningOffers(std::vector<std::uint8_t>& out) {
  for (std::uint8_t option : {kOptionEcho, kOptionSuppressGoAhead, kOptionBinary}) {
    if (local_[option].enabled || local_[option].asked) continue;
    local_[option].asked = true;
    Append(out, kWill, option);
  }
  if (!remote_[kOptionBinary].enabled && !remote_[kOptionBinary].asked) {
    remote_[kOptionBinary].asked = true;
    Append(out, kDo, kOptionBinary);
  }
}

// Acts only in the kNotAsked state, so repeated calls send at most one request. The type itself is
// requested later, by Negotiate, once the client answers kWill.
void TelnetCodec::AskTerminalType(std::vector<std::uint8_t>& out) {
  if (terminal_type_state_ != TerminalTypeAnswer::kNotAsked) return;
  terminal_type_state_ = TerminalTypeAnswer::kAwaited;
  if (remote_[kOptionTerminalType].enabled || remote_[kOptionTerminalType].asked) return;
  remote_[kOptionTerminalType].asked = true;
  Append(out, kDo, kOptionTerminalType);
}

// Sets the state a fully accepted opening would leave, without sending anything. A later
// AppendOpeningOffers then finds every option on and appends nothing.
void TelnetCodec::AssumeNegotiated() {
  for (std::uint8_t option : {kOptionEcho, kOptionSuppressGoAhead, kOptionBinary}) local_[option] = {true, false};
  remote_[kOptionBinary] = {true, false};
}

// Doubles each kIac so the receiver reads it as data. The reserve is only an estimate, and the
// vector still grows when more bytes need doubling. Since it may reallocate, data must not point
// into out.
void TelnetCodec::AppendEscaped(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
  out.reserve(out.size() + size + size / 8);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(data[i]);
    if (data[i] == kIac) out.push_back(kIac);
  }
}

// Walks the source with the same widths AppendEscaped produces, counting only bytes whose whole
// escaped form fits in sent. For a, kIac, b the escaped size is 4: sent = 2 returns 1, because
// half a pair does not count, and sent = 3 returns 2.
std::size_t TelnetCodec::SourceBytesSent(const std::uint8_t* data, std::size_t size, std::size_t sent) {
  std::size_t source = 0;
  std::size_t escaped = 0;
  while (source < size) {
    const std::size_t width = data[source] == kIac ? 2 : 1;
    if (escaped + width > sent) break;
    escaped += width;
    ++source;
  }
  return source;
}

bool TelnetCodec::CollapsesLineEnds() const {
  return line_ends_ == LineEnds::kKeys || !remote_[kOptionBinary].enabled;
}

// The parser state lives in members, so a command or line end split between two calls resumes
// where it stopped. Each input byte writes at most one output byte, so out needs room for size
// bytes. Answers to negotiation are appended to replies.
std::size_t TelnetCodec::Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                std::vector<std::uint8_t>& replies) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = in[i];
    switch (state_) {
      case State::kCarriageReturn:
        state_ = State::kData;
        // The CR itself was already written, so CR LF and CR NUL both come out as a lone CR. Any
        // other byte falls through and is handled as ordinary data, so CR CR gives two.
        if (byte == kNul || byte == kLineFeed) break;  // the CR's partner
        [[fallthrough]];
      case State::kData:
        if (byte == kIac) {
          state_ = State::kCommand;
        } else {
          out[written++] = byte;
          if (byte == kCarriageReturn && CollapsesLineEnds()) state_ = State::kCarriageReturn;
        }
        break;
      case State::kCommand:
        if (byte == kIac) {
          out[written++] = kIac;
          state_ = State::kData;
        } else if (byte == kWill || byte == kWont || byte == kDo || byte == kDont) {
          verb_ = byte;
          state_ = State::kOption;
        } else if (byte == kSb) {
          sub_.clear();
          state_ = State::kSub;
        } else {
          state_ = State::kData;  // a command of two bytes: nothing to keep
        }
        break;
      case State::kOption:
        Negotiate(verb_, byte, replies);
        state_ = State::kData;
        break;
      case State::kSub:
        if (byte == kIac) {
          state_ = State::kSubCommand;
        } else if (sub_.size() < 2 + kTerminalTypeMax) {
          // Bytes past the limit are dropped, but parsing continues to the closing kSe, so an
          // overlong answer is cut and cannot grow the buffer. The extra 2 covers the option and
          // the kTerminalTypeIs byte.
          sub_.push_back(static_cast<char>(byte));
        }
        break;
      case State::kSubCommand:
        // IAC SE ends the subnegotiation; IAC IAC is a data byte inside it.
        if (byte == kSe) {
          EndSubnegotiation();
          state_ = State::kData;
        } else {
          if (byte == kIac && sub_.size() < 2 + kTerminalTypeMax) sub_.push_back(static_cast<char>(byte));
          state_ = State::kSub;
        }
        break;
    }
  }
  return written;
}

void TelnetCodec::EndSubnegotiation() {
  // The size test must come first, as it guards both index reads. Once a type is given, later
  // answers are ignored.
  if (sub_.size() < 2 || static_cast<std::uint8_t>(sub_[0]) != kOptionTerminalType ||
      static_cast<std::uint8_t>(sub_[1]) != kTerminalTypeIs || terminal_type_state_ == TerminalTypeAnswer::kGiven) {
    return;
  }
  terminal_type_ = sub_.substr(2);
  terminal_type_state_ = TerminalTypeAnswer::kGiven;
}

void TelnetCodec::Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& replies) {
  const bool about_us = verb == kDo || verb == kDont;
  OptionState& state = about_us ? local_[option] : remote_[option];
  const bool wants_on = verb == kDo || verb == kWill;
  const std::uint8_t yes = about_us ? kWill : kDo;
  const std::uint8_t no = about_us ? kWont : kDont;
  const bool terminal_type = !about_us && option == kOptionTerminalType;
  if (wants_on) {
    if (state.enabled) return;
    if (state.asked) {
      // An answer to our own request skips the acceptance checks. That is how the terminal type
      // can be turned on although ClientMay refuses it when the client offers it unasked.
      state = {true, false};
    } else if (about_us ? WeAccept(option) : ClientMay(option)) {
      state.enabled = true;
      Append(replies, yes, option);
    } else {
      Append(replies, no, option);
      return;
    }
    // The client sends its terminal type only when asked for it.
    if (terminal_type && terminal_type_state_ != TerminalTypeAnswer::kGiven) {
      terminal_type_state_ = TerminalTypeAnswer::kAwaited;
      for (std::uint8_t b : {kIac, kSb, kOptionTerminalType, kTerminalTypeSend, kIac, kSe}) replies.push_back(b);
    }
    return;
  }
  const bool was_on = state.enabled;
  const bool was_asked = state.asked;
  state = {false, false};
  // Only switching off an option that was on is confirmed. A kDont for echo after it was enabled
  // gets kWont, while the same kDont refusing our offer gets nothing.
  if (was_on && !was_asked) Append(replies, no, option);
  if (terminal_type && terminal_type_state_ != TerminalTypeAnswer::kGiven) {
    terminal_type_state_ = TerminalTypeAnswer::kRefused;
  }
}

}  // namespace telnet
