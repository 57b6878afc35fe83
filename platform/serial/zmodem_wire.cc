// Escaping and unescaping run over whole buffers: a table marks the bytes
// that need attention and everything between them is copied as a block.
#include "platform/serial/zmodem_wire.h"

#include <chrono>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/serial/line_crc.h"
#include "platform/serial/transfer_engine.h"

namespace serial::zmodem {
namespace {

constexpr std::uint8_t ZPAD = '*';
constexpr std::uint8_t ZDLE = 0x18;
constexpr std::uint8_t ZBIN = 'A';
constexpr std::uint8_t ZHEX = 'B';
constexpr std::uint8_t ZBIN32 = 'C';
constexpr std::uint8_t XON = 0x11;
constexpr std::uint8_t ZRUB0 = 'l';
constexpr std::uint8_t ZRUB1 = 'm';

// Escape kinds of the sending table.
constexpr std::uint8_t kPlain = 0;
constexpr std::uint8_t kAlways = 1;
constexpr std::uint8_t kAfterAt = 2;  // CR after "@": a packet network's escape

bool IsFlowByte(int c) { return c == 0x11 || c == 0x13 || c == 0x91 || c == 0x93; }

// Bytes the reader must look at: ZDLE, and flow-control bytes that a line
// may insert and that are dropped.
struct ReceiveAttention {
  std::array<bool, 256> entry{};
  constexpr ReceiveAttention() {
    entry[ZDLE] = entry[0x11] = entry[0x13] = entry[0x91] = entry[0x93] = true;
  }
};
constexpr ReceiveAttention kReceiveAttention;

constexpr char kHexDigits[] = "0123456789abcdef";

// A read of the line below this many bytes in the middle of a subpacket is
// followed by a pause of kGatherUs before the next.
constexpr int kShortFill = 16 * 1024;
constexpr int kGatherUs = 300;

// A quick look ahead over whole runs of bytes: the length of the run from
// `d` in which no byte, bit 7 cleared, is one of `marks`. Every byte that
// needs attention is among the marks, so the run is plain; the byte it
// stops at may be plain too, which the caller's exact table decides.
// Sixteen bytes a step where the machine has the vector unit for it.
template <std::size_t N>
std::size_t MarkFreeRun(const std::uint8_t* d, std::size_t n, const std::array<std::uint8_t, N>& marks) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i low7 = _mm_set1_epi8(0x7F);
  while (i + 16 <= n) {
    __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)), low7);
    __m128i hit = _mm_setzero_si128();
    for (std::uint8_t m : marks) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(m))));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (bits != 0) return i + static_cast<std::size_t>(__builtin_ctz(bits));
    i += 16;
  }
#else
  (void)d;
  (void)n;
  (void)marks;
#endif
  return i;
}

// Copies `n` bytes. Runs here are short, so a call per run would cost more
// than the copy: sixteen bytes a step while the source has `src_room`
// readable bytes and the destination room for the last step's overrun.
inline void CopyRun(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::size_t src_room) {
#if defined(__SSE2__)
  if (n <= src_room && ((n + 15) & ~std::size_t{15}) <= src_room) {
    for (std::size_t k = 0; k < n; k += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
    return;
  }
#else
  (void)src_room;
#endif
  std::memcpy(dst, src, n);
}

// Bytes a sender may have to escape (without control escaping), and bytes
// a reader must look at, both with bit 7 cleared.
constexpr std::array<std::uint8_t, 5> kSendMarks = {ZDLE, 0x10, 0x11, 0x13, 0x0D};
constexpr std::array<std::uint8_t, 3> kReceiveMarks = {ZDLE, 0x11, 0x13};

int HexValue(int c) {
  c &= 0x7F;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Wire::Wire(GreenleafPort& port) : port_(port) {
  tx_.reserve(20 * 1024);
  SetEscapeControls(false);
}

void Wire::SetEscapeControls(bool on) {
  escape_controls_ = on;
  escape_.fill(kPlain);
  if (on)
    for (int c = 0; c < 256; ++c)
      if ((c & 0x60) == 0) escape_[c] = kAlways;
  for (int c : {int{ZDLE}, 0x10, 0x90, 0x11, 0x91, 0x13, 0x93}) escape_[c] = kAlways;
  if (!on) escape_[0x0D] = escape_[0x8D] = kAfterAt;
}

void Wire::AppendEscaped(const std::uint8_t* data, std::size_t size) {
  // Room for the worst case up front, so that runs are copied with memcpy
  // and escapes stored without a check for room each.
  const std::size_t start = tx_.size();
  tx_.resize(start + 2 * size + 16);
  std::uint8_t* out = tx_.data() + start;
  std::size_t i = 0;
  while (i < size) {
    std::size_t run = i;
    for (;;) {
      if (!escape_controls_) run += MarkFreeRun(data + run, size - run, kSendMarks);
      if (run >= size || escape_[data[run]] != kPlain) break;
      ++run;
    }
    CopyRun(out, data + i, run - i, size - i);
    out += run - i;
    i = run;
    if (i == size) break;
    std::uint8_t c = data[i];
    std::uint8_t previous = i > 0 ? data[i - 1] : last_sent_;
    if (escape_[c] == kAfterAt && (previous & 0x7F) != '@') {
      *out++ = c;
    } else {
      *out++ = ZDLE;
      *out++ = static_cast<std::uint8_t>(c ^ 0x40);
    }
    ++i;
  }
  tx_.resize(static_cast<std::size_t>(out - tx_.data()));
  if (size > 0) last_sent_ = data[size - 1];
}

void Wire::SendHexHeader(const Header& h) {
  std::uint8_t raw[7] = {static_cast<std::uint8_t>(h.type), h.p[0], h.p[1], h.p[2], h.p[3]};
  std::uint16_t crc = UpdateCrc16(0, raw, 5);
  raw[5] = static_cast<std::uint8_t>(crc >> 8);
  raw[6] = static_cast<std::uint8_t>(crc);
  tx_.clear();
  tx_.insert(tx_.end(), {ZPAD, ZPAD, ZDLE, ZHEX});
  for (std::uint8_t b : raw) {
    tx_.push_back(static_cast<std::uint8_t>(kHexDigits[b >> 4]));
    tx_.push_back(static_cast<std::uint8_t>(kHexDigits[b & 15]));
  }
  tx_.push_back('\r');
  tx_.push_back(0x8A);
  // The XON restarts a sender that a stray XOFF stopped; ZACK and ZFIN
  // answers go without it.
  if (h.type != ZACK && h.type != ZFIN) tx_.push_back(XON);
  last_sent_ = 0;
  port_.Write(tx_.data(), tx_.size());
}

void Wire::SendBinaryHeader(const Header& h) {
  std::uint8_t raw[9] = {static_cast<std::uint8_t>(h.type), h.p[0], h.p[1], h.p[2], h.p[3]};
  std::size_t length = 5;
  if (send_crc32_) {
    std::uint32_t crc = Crc32Of(raw, 5);
    for (int i = 0; i < 4; ++i) raw[length++] = static_cast<std::uint8_t>(crc >> (8 * i));
  } else {
    std::uint16_t crc = UpdateCrc16(0, raw, 5);
    raw[length++] = static_cast<std::uint8_t>(crc >> 8);
    raw[length++] = static_cast<std::uint8_t>(crc);
  }
  tx_.clear();
  tx_.insert(tx_.end(), {ZPAD, ZDLE, send_crc32_ ? ZBIN32 : ZBIN});
  last_sent_ = 0;
  AppendEscaped(raw, length);
  port_.Write(tx_.data(), tx_.size());
}

void Wire::SendData(const std::uint8_t* data, std::size_t size, std::uint8_t frame_end) {
  tx_.clear();
  AppendEscaped(data, size);
  tx_.push_back(ZDLE);
  tx_.push_back(frame_end);
  std::uint8_t trailer[4];
  std::size_t length = 0;
  if (send_crc32_) {
    std::uint32_t crc = ~UpdateCrc32(UpdateCrc32(0xFFFFFFFFu, data, size), &frame_end, 1);
    for (int i = 0; i < 4; ++i) trailer[length++] = static_cast<std::uint8_t>(crc >> (8 * i));
  } else {
    std::uint16_t crc = UpdateCrc16(UpdateCrc16(0, data, size), &frame_end, 1);
    trailer[length++] = static_cast<std::uint8_t>(crc >> 8);
    trailer[length++] = static_cast<std::uint8_t>(crc);
  }
  AppendEscaped(trailer, length);
  if (frame_end == ZCRCW) tx_.push_back(XON);
  port_.Write(tx_.data(), tx_.size());
}

int Wire::ReadEscaped(int timeout_ms) {
  for (;;) {
    int c = port_.ReadByte(timeout_ms);
    if (c < 0) return c;
    if (IsFlowByte(c)) continue;
    if (c != ZDLE) return c;
    int cancels = 1;
    for (;;) {
      c = port_.ReadByte(timeout_ms);
      if (c < 0) return c;
      if (IsFlowByte(c)) continue;
      if (c == ZDLE) {
        if (++cancels >= 5) return kReadCancelled;
        continue;
      }
      if (cancels > 1) return kReadGarbage;
      if (c >= ZCRCE && c <= ZCRCW) return 0x100 | c;
      if (c == ZRUB0) return 0x7F;
      if (c == ZRUB1) return 0xFF;
      if ((c & 0x60) == 0x40) return c ^ 0x40;
      return kReadGarbage;
    }
  }
}

int Wire::ReadHexByte(int timeout_ms) {
  int value = 0;
  for (int i = 0; i < 2; ++i) {
    int c;
    do {
      c = port_.ReadByte(timeout_ms);
    } while (c >= 0 && IsFlowByte(c));
    if (c < 0) return c;
    int v = HexValue(c);
    if (v < 0) return kReadGarbage;
    value = value * 16 + v;
  }
  return value;
}

int Wire::ReadHeader(Header& h, int timeout_ms) {
  long deadline = SteadyMs() + timeout_ms;
  long hunted = 0;
  auto next = [&]() -> int {
    if (port_.InputSize() > 0 && (++hunted & 0xFFF) != 0) {
      int c = *port_.InputData();
      port_.Consume(1);
      return c;
    }
    long left = deadline - SteadyMs();
    if (left < 0) return kReadTimeout;
    return port_.ReadByte(static_cast<int>(left));
  };
  int cancels = 0;
  for (;;) {
    int c = next();
    if (c < 0) return c;
    if (c == ZDLE) {
      if (++cancels >= 5) return kReadCancelled;
      continue;
    }
    cancels = 0;
    if (c != ZPAD) continue;
    do c = next();
    while (c == ZPAD);
    if (c < 0) return c;
    if (c != ZDLE) continue;
    c = next();
    if (c < 0) return c;
    if (c == ZDLE) {
      cancels = 2;
      continue;
    }
    if (c != ZBIN && c != ZBIN32 && c != ZHEX) continue;
    int wait = static_cast<int>(std::max<long>(deadline - SteadyMs(), 1000));
    std::uint8_t raw[9];
    if (c == ZHEX) {
      for (int i = 0; i < 7; ++i) {
        int b = ReadHexByte(wait);
        if (b < 0) return b;
        raw[i] = static_cast<std::uint8_t>(b);
      }
      if (UpdateCrc16(0, raw, 7) != 0) return kReadGarbage;
      // Drop the CR LF that ends a hex header when it is already here.
      for (int i = 0; i < 2 && port_.InputSize() > 0; ++i) {
        std::uint8_t b = *port_.InputData() & 0x7F;
        if (b != '\r' && b != '\n') break;
        port_.Consume(1);
      }
      rx_crc32_ = false;
    } else {
      bool crc32 = c == ZBIN32;
      int length = crc32 ? 9 : 7;
      for (int i = 0; i < length; ++i) {
        int b = ReadEscaped(wait);
        if (b == kReadCancelled || b == kReadLost || b == kReadTimeout) return b;
        if (b < 0 || b > 0xFF) return kReadGarbage;
        raw[i] = static_cast<std::uint8_t>(b);
      }
      if (crc32 ? Crc32Of(raw, 5) != (raw[5] | (raw[6] << 8) | (raw[7] << 16) |
                                      (static_cast<std::uint32_t>(raw[8]) << 24))
                : UpdateCrc16(0, raw, 7) != 0)
        return kReadGarbage;
      rx_crc32_ = crc32;
    }
    h.type = raw[0];
    for (int i = 0; i < 4; ++i) h.p[i] = raw[1 + i];
    return h.type;
  }
}

int Wire::ReadData(std::vector<std::uint8_t>& out, std::size_t max, std::uint8_t& frame_end, int timeout_ms) {
  out.resize(max + kDecodeSlack);
  std::size_t size = 0;
  const int result = ReadData(out.data(), max, size, frame_end, timeout_ms);
  out.resize(size);
  return result;
}

int Wire::ReadData(std::uint8_t* out, std::size_t max, std::size_t& size, std::uint8_t& frame_end,
                   int timeout_ms) {
  std::size_t have = 0;
  auto finish = [&](int result) {
    size = have;
    return result;
  };
  for (;;) {
    if (port_.InputSize() == 0) {
      // Mid-subpacket the sender is streaming: after a short read, a pause
      // lets more gather, so the line is read in fewer, larger pieces.
      if (last_fill_ > 0 && last_fill_ < kShortFill) std::this_thread::sleep_for(std::chrono::microseconds(kGatherUs));
      int n = port_.FillInput(timeout_ms);
      last_fill_ = n;
      if (n == 0) return finish(kReadTimeout);
      if (n < 0) return finish(kReadLost);
    }
    const std::uint8_t* d = port_.InputData();
    std::size_t n = port_.InputSize();
    std::size_t run = 0;
    for (;;) {
      run += MarkFreeRun(d + run, n - run, kReceiveMarks);
      if (run >= n || kReceiveAttention.entry[d[run]]) break;
      ++run;
    }
    if (have + run > max) return finish(kReadGarbage);
    CopyRun(out + have, d, run, n);
    have += run;
    port_.Consume(run);
    if (run == n) continue;
    if (d[run] != ZDLE) {  // a flow-control byte the line added
      port_.Consume(1);
      continue;
    }
    // The common escape, whole in the buffer, is decoded here.
    // (Frame ends, ZRUB0/1, flow bytes and ZDLE all fail the test.)
    if (run + 1 < n && (d[run + 1] & 0x60) == 0x40) {
      if (have >= max) return finish(kReadGarbage);
      out[have++] = static_cast<std::uint8_t>(d[run + 1] ^ 0x40);
      port_.Consume(2);
      continue;
    }
    int c = ReadEscaped(timeout_ms);
    if (c < 0) return finish(c);
    if (c > 0xFF) {
      frame_end = static_cast<std::uint8_t>(c);
      break;
    }
    if (have >= max) return finish(kReadGarbage);
    out[have++] = static_cast<std::uint8_t>(c);
  }
  size = have;
  bool crc32 = rx_crc32_;
  std::uint8_t trailer[4];
  for (int i = 0; i < (crc32 ? 4 : 2); ++i) {
    int c = ReadEscaped(timeout_ms);
    if (c == kReadCancelled || c == kReadLost || c == kReadTimeout) return c;
    if (c < 0 || c > 0xFF) return kReadGarbage;
    trailer[i] = static_cast<std::uint8_t>(c);
  }
  if (crc32) {
    std::uint32_t crc = ~UpdateCrc32(UpdateCrc32(0xFFFFFFFFu, out, have), &frame_end, 1);
    std::uint32_t got = trailer[0] | (trailer[1] << 8) | (trailer[2] << 16) |
                        (static_cast<std::uint32_t>(trailer[3]) << 24);
    if (crc != got) return kReadGarbage;
  } else {
    std::uint16_t crc = UpdateCrc16(UpdateCrc16(0, out, have), &frame_end, 1);
    if (crc != ((trailer[0] << 8) | trailer[1])) return kReadGarbage;
  }
  return 0;
}

}  // namespace serial::zmodem
