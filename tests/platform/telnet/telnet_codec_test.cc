/*
 * Checks the codec that separates Telnet commands from user data and doubles 0xFF bytes on the way
 * out. Client bytes go through DecodeInPieces in chunks of various sizes, because the codec must
 * remember a half-read command, a CR or an option's state between calls. Each run yields the data
 * left for the line and the replies owed to the client. Whether a request gets a reply depends on
 * what was offered or agreed earlier, so tests use a new codec for independent cases and keep one
 * where the history matters.
 */
#include "platform/telnet/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telnet {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Taking int lets character literals, hex values and named constants mix in one list; each is cut
// to its low eight bits.
Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

struct Decoded {
  Bytes data;
  Bytes replies;
};

// Decodes `in` in pieces of `piece` bytes, as reads would split it.
Decoded DecodeInPieces(TelnetCodec& codec, const Bytes& in, std::size_t piece) {
  Decoded result;
  // The codec is passed by reference, so its state runs on from piece to piece and from call to
  // call. A piece of zero would never advance.
  for (std::size_t at = 0; at < in.size(); at += piece) {
    Bytes chunk(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(std::min(in.size(), at + piece)));
    // Input and output are the same buffer, so decoding may never write more than it has read;
    // only the first n bytes are valid afterwards. In pieces of two, 'a' FF FF 'b' gives one byte
    // from the first piece and two from the second.
    const std::size_t n = codec.Decode(chunk.data(), chunk.size(), chunk.data(), result.replies);
    result.data.insert(result.data.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
  }
  return result;
}

TEST(TelnetCodecTest, OutputDoublesEveryIac) {
  const Bytes data = B({'A', 0xFF, 0xFF, 0x00, 0xFE, 'z'});
  Bytes out;
  TelnetCodec::AppendEscaped(data.data(), data.size(), out);
  EXPECT_EQ(out, B({'A', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFE, 'z'}));
  // Of the eight bytes, a write that got five out carried three source bytes
  // whole (the second 0xFF only half).
  EXPECT_EQ(TelnetCodec::SourceBytesSent(data.data(), data.size(), 4), 2u);
  // Four bytes on the wire are 'A', FF FF and a lone FF, so only two source bytes are complete.
  // The fifth byte completes the second 0xFF and makes it three.
  EXPECT_EQ(TelnetCodec::SourceBytesSent(data.data(), data.size(), 5), 3u);
  EXPECT_EQ(TelnetCodec::SourceBytesSent(data.data(), data.size(), out.size()), data.size());
}

TEST(TelnetCodecTest, OpeningOffersAndTheirAnswersNeedNoReply) {
  TelnetCodec codec;
  Bytes offers;
  // Has to come before the decoding: it is what makes the client's DO and WILL count as answers. A
  // codec that offered nothing replies to the same DO 1 and DO 3, as the table in the next test
  // shows.
  codec.AppendOpeningOffers(offers);
  EXPECT_EQ(offers, B({0xFF, kWill, kOptionEcho, 0xFF, kWill, kOptionSuppressGoAhead, 0xFF, kWill, kOptionBinary,
                       0xFF, kDo, kOptionBinary}));
  const Decoded d = DecodeInPieces(codec, B({0xFF, kDo, 1, 0xFF, kDo, 3, 0xFF, kDo, 0, 0xFF, kWill, 0, 'x'}), 64);
  EXPECT_EQ(d.data, B({'x'}));
  EXPECT_TRUE(d.replies.empty());
  for (std::uint8_t option : {kOptionEcho, kOptionSuppressGoAhead, kOptionBinary})
    EXPECT_TRUE(codec.LocalEnabled(option)) << int(option);
  // Local options are those we perform, switched on by the client's DO; remote ones are the
  // client's own, switched on by its WILL.
  EXPECT_TRUE(codec.RemoteEnabled(kOptionBinary));
}

// What a client sends, what the line layer gets and what is answered.
struct DecodeCase {
  const char* what;
  Bytes in;
  Bytes data;
  Bytes replies;
};

TEST(TelnetCodecTest, InputIsFreedOfCommandsInEveryPieceSize) {
  // Replies mirror the request: DO is answered with WILL, and WILL with DO or DONT. A CR swallows
  // one NUL or LF right after it, so CR LF CR 'x' becomes CR CR 'x', while a NUL or LF without a
  // CR before it is kept.
  const std::vector<DecodeCase> cases = {
      {"doubled IAC is one byte", B({'a', 0xFF, 0xFF, 'b'}), B({'a', 0xFF, 'b'}), {}},
      {"two-byte commands vanish", B({'a', 0xFF, 0xF1, 0xFF, 0xF9, 0xFF, 0xF6, 'b'}), B({'a', 'b'}), {}},
      {"client offers terminal type and window size: refused",
       B({0xFF, kWill, 24, 0xFF, kWill, 31, 'k'}), B({'k'}), B({0xFF, kDont, 24, 0xFF, kDont, 31})},
      {"client asks us to suppress go-ahead and echo: granted",
       B({0xFF, kDo, 3, 0xFF, kDo, 1}), {}, B({0xFF, kWill, 3, 0xFF, kWill, 1})},
      {"client offers binary and go-ahead suppression: accepted",
       B({0xFF, kWill, 0, 0xFF, kWill, 3}), {}, B({0xFF, kDo, 0, 0xFF, kDo, 3})},
      {"client wants to echo: refused", B({0xFF, kWill, 1}), {}, B({0xFF, kDont, 1})},
      {"subnegotiation with a doubled IAC inside is dropped whole",
       B({'a', 0xFF, kSb, 31, 0, 80, 0xFF, 0xFF, 0, 24, 0xFF, kSe, 'b'}), B({'a', 'b'}), {}},
      {"a refusal of what is off needs no answer", B({0xFF, kWont, 5, 0xFF, kDont, 5}), {}, {}},
      {"CR NUL and CR LF are one CR", B({'y', 0x0D, 0x00, 'n', 0x0D, 0x0A, 0x0D, 'x'}),
       B({'y', 0x0D, 'n', 0x0D, 0x0D, 'x'}), {}},
      {"LF alone and NUL alone stay", B({0x0A, 0x00}), B({0x0A, 0x00}), {}},
  };
  for (const DecodeCase& c : cases) {
    // Pieces of one byte split each command at every possible place; 64 is longer than any input
    // here, so it arrives whole.
    for (std::size_t piece : {1u, 2u, 3u, 64u}) {
      // A new codec for each size, since an option granted in one run would be on already in the
      // next and draw no reply.
      TelnetCodec codec;
      const Decoded d = DecodeInPieces(codec, c.in, piece);
      EXPECT_EQ(d.data, c.data) << c.what << ", pieces of " << piece;
      EXPECT_EQ(d.replies, c.replies) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(TelnetCodecTest, RepeatedRequestsAreAnsweredOnceAndRefusalsAccepted) {
  TelnetCodec codec;
  // The first DO 0 switches the option on and earns a WILL; the second changes nothing and stays
  // unanswered. Replying to repeats could keep two ends answering each other without end.
  Decoded d = DecodeInPieces(codec, B({0xFF, kDo, 0, 0xFF, kDo, 0, 0xFF, kWill, 0, 0xFF, kWill, 0}), 64);
  EXPECT_EQ(d.replies, B({0xFF, kWill, 0, 0xFF, kDo, 0}));
  // Needs the same codec: a refusal is acknowledged only because both directions are on at this
  // point.
  d = DecodeInPieces(codec, B({0xFF, kDont, 0, 0xFF, kWont, 0}), 64);
  EXPECT_EQ(d.replies, B({0xFF, kWont, 0, 0xFF, kDont, 0}));
  EXPECT_FALSE(codec.LocalEnabled(kOptionBinary));
  EXPECT_FALSE(codec.RemoteEnabled(kOptionBinary));
}

TEST(TelnetCodecTest, DataInBinaryModeKeepsItsLineEnds) {
  // Ends with a bare CR, which must come out although nothing follows it: the codec may not hold
  // it back to wait for a NUL or LF.
  const Bytes in = B({0x0D, 0x00, 0x0D, 0x0A, 0xFF, 0xFF, 0x0D});
  TelnetCodec data(LineEnds::kData);
  data.AssumeNegotiated();
  // Seven bytes become six: the line ends pass untouched, but a doubled 0xFF still shrinks to one
  // even in binary mode.
  EXPECT_EQ(DecodeInPieces(data, in, 1).data, B({0x0D, 0x00, 0x0D, 0x0A, 0xFF, 0x0D}));
  // A client outside binary mode sends a bare CR as CR NUL.
  TelnetCodec text_client(LineEnds::kData);
  EXPECT_EQ(DecodeInPieces(text_client, in, 1).data, B({0x0D, 0x0D, 0xFF, 0x0D}));
  // Keys collapse in binary mode too.
  TelnetCodec keys(LineEnds::kKeys);
  keys.AssumeNegotiated();
  EXPECT_EQ(DecodeInPieces(keys, in, 1).data, B({0x0D, 0x0D, 0xFF, 0x0D}));
}

TEST(TelnetCodecTest, TerminalTypeIsAskedForAndKept) {
  struct Case {
    const char* what;
    Bytes answer;
    Bytes replies;
    TerminalTypeAnswer state;
    std::string name;
  };
  // The request for the name follows only once the client has agreed with WILL 24, so each case
  // except the refusal expects it as the sole reply.
  const Bytes send = B({0xFF, kSb, 24, kTerminalTypeSend, 0xFF, kSe});
  Bytes agree_and_name = B({0xFF, kWill, 24, 0xFF, kSb, 24, kTerminalTypeIs});
  for (char c : std::string("XTERM-256COLOR")) agree_and_name.push_back(static_cast<std::uint8_t>(c));
  for (std::uint8_t b : B({0xFF, kSe, 'q'})) agree_and_name.push_back(b);
  Bytes long_name = B({0xFF, kWill, 24, 0xFF, kSb, 24, kTerminalTypeIs});
  // 100 letters exceed the limit; the name is cut to kTerminalTypeMax and still counts as given.
  long_name.insert(long_name.end(), 100, 'A');
  for (std::uint8_t b : B({0xFF, kSe})) long_name.push_back(b);
  const std::vector<Case> cases = {
      {"agrees and names its terminal", agree_and_name, send, TerminalTypeAnswer::kGiven, "XTERM-256COLOR"},
      {"agrees and has not answered yet", B({0xFF, kWill, 24}), send, TerminalTypeAnswer::kAwaited, ""},
      {"refuses", B({0xFF, kWont, 24, 'q'}), {}, TerminalTypeAnswer::kRefused, ""},
      {"a name that is too long is cut", long_name, send, TerminalTypeAnswer::kGiven,
       std::string(kTerminalTypeMax, 'A')},
      {"another option's subnegotiation names nothing",
       B({0xFF, kWill, 24, 0xFF, kSb, 31, kTerminalTypeIs, 'X', 0xFF, kSe}), send, TerminalTypeAnswer::kAwaited, ""},
  };
  for (const Case& c : cases) {
    // 200 is more than the longest answer, which has 109 bytes, so that size delivers each answer
    // in one call.
    for (std::size_t piece : {1u, 5u, 200u}) {
      TelnetCodec codec;
      Bytes question;
      // Asking first is what makes WILL 24 welcome; a codec that has not asked refuses it with
      // DONT. The question goes to its own buffer, so the replies compared below come from
      // decoding alone.
      codec.AskTerminalType(question);
      EXPECT_EQ(question, B({0xFF, kDo, 24})) << c.what;
      EXPECT_EQ(codec.TerminalTypeState(), TerminalTypeAnswer::kAwaited) << c.what;
      const Decoded d = DecodeInPieces(codec, c.answer, piece);
      EXPECT_EQ(d.replies, c.replies) << c.what << ", pieces of " << piece;
      EXPECT_EQ(codec.TerminalTypeState(), c.state) << c.what << ", pieces of " << piece;
      EXPECT_EQ(codec.TerminalType(), c.name) << c.what << ", pieces of " << piece;
      // A closing 'q' stands for a key typed after the negotiation and must get through. In the
      // other cases no data may appear, so the letters of a name never end up as input.
      EXPECT_EQ(d.data, c.answer.back() == 'q' ? B({'q'}) : Bytes{}) << c.what;
    }
  }
}

}  // namespace
}  // namespace telnet
