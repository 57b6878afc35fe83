// What a caller's terminal sends before it reaches the door's keys: the
// telnet framing (negotiation and a terminal-type answer taken out) and then
// the UTF-8 decoder. Every key that comes out is ASCII or a CP437 byte that
// goes back out as the same character, and the terminal type stays bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/charset/caller_charset.h"
#include "platform/telnet/telnet_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  telnet::TelnetCodec codec;
  std::vector<std::uint8_t> replies;
  codec.AppendOpeningOffers(replies);
  codec.AskTerminalType(replies);
  std::vector<std::uint8_t> decoded(data, data + size);
  decoded.resize(codec.Decode(decoded.data(), decoded.size(), decoded.data(), replies));
  if (codec.TerminalType().size() > telnet::kTerminalTypeMax) std::abort();

  charset::Utf8KeyDecoder keys;
  for (std::uint8_t byte : decoded) {
    const auto key = keys.Feed(byte);
    if (!key || *key < 0x80) continue;
    const std::string sent = charset::EncodeCallerText(std::string(1, static_cast<char>(*key)),
                                                       charset::CallerCharset::kUtf8);
    charset::Utf8KeyDecoder again;
    std::optional<std::uint8_t> back;
    for (char c : sent) back = again.Feed(static_cast<std::uint8_t>(c));
    if (back != key) std::abort();
  }
  return 0;
}
