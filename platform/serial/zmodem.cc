// The Zmodem engines. The sender streams ZCRCG subpackets, asks for a ZACK
// (ZCRCQ) every half window so that no more than a window is ever
// unacknowledged, and watches the reverse channel between them. A ZRPOS
// from the receiver discards what is queued and restarts from that offset
// once: repeats of it that the receiver sent before the resent data reached
// it are passed over. After an error the sender uses smaller subpackets and
// a small window, so the next error costs little; clean runs grow both back.
// The receiver answers every error with ZRPOS and hunts for the matching
// ZDATA, asking again at once when the sender shows it missed the ZRPOS.
// On a noisy line it keeps a sender that stops after each subpacket from
// streaming again until a long run arrives clean: every error in a stream
// costs all that was in flight when it happened.
// Either end that hears nothing acts after a short wait, and waits twice
// as long each time silence follows: a peer the machine is not running
// for a while is not flooded with repeats that it would count as errors.
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/serial/transfer_engine.h"
#include "platform/serial/zmodem_wire.h"

namespace serial {
namespace {

using zmodem::Header;
using zmodem::Wire;
using namespace zmodem;

constexpr int kSmallestBlock = 64;
constexpr std::size_t kLargestReceiveBlock = 8192;
constexpr std::size_t kFileInfoMax = 1024;
constexpr std::size_t kFileChunk = 256 * 1024;
// Good data after an error past which a receiver takes the line as clean
// again and lets a probing sender stream.
constexpr std::int64_t kCleanRunToStream = 32 * 1024;
// Clean subpackets after which a shrunken block size doubles again (or,
// at full size, the window).
constexpr int kCleanRunToGrow = 32;
// The window on a noisy line: a few subpackets, at least this many bytes;
// past the largest the line counts as clean and the sender streams.
constexpr int kSubpacketsPerWindow = 4;
constexpr std::int64_t kSmallestNoisyWindow = 1024;
constexpr std::int64_t kLargestNoisyWindow = 256 * 1024;
// Even a clean line keeps no more than this unacknowledged: what is in
// flight when the first error comes is what the receiver must read past,
// and a fast line's buffers would otherwise hold hundreds of kilobytes.
constexpr std::int64_t kCleanWindow = 256 * 1024;
// A sender on a clean line looks for the receiver's headers at least once
// per this many bytes of data.
constexpr std::int64_t kCleanLookEvery = 8192;
// Added to the round trip an idle sender waits out (scheduling, a busy
// receiver).
constexpr double kAnswerSlackMs = 20;
// Silences in a row after which an idle wait stops doubling (it is held to
// the engine's response time long before).
constexpr int kMostDoublings = 16;

// How one file of a send ended.
enum class SendOutcome { kDelivered, kAlreadyComplete, kSkipped, kFatal };

bool IsFatalRead(int r) { return r == kReadCancelled || r == kReadLost; }

// What both ends share: the engine, the line and its framing.
class ZmodemSide {
 protected:
  explicit ZmodemSide(TransferEngine& e) : e_(e), port_(e.port), w_(e.port) {}

  // The result for a reader failure.
  int ReadResultCode(int r) {
    if (r == kReadCancelled) {
      e_.Message("Cancelled by the remote");
      return kTransferCancelled;
    }
    return e_.LineFailure(r);
  }

  // A failure we decided on tells the peer; one it caused, or a dead
  // line, needs no cancel.
  void EndSession(int code) {
    if (code != kTransferLostCarrier && code != kTransferCancelled && code != kTransferAborted)
      e_.SendCancel();
  }

  TransferEngine& e_;
  GreenleafPort& port_;
  Wire w_;
};

class ZmodemSender : public ZmodemSide {
 public:
  explicit ZmodemSender(TransferEngine& e) : ZmodemSide(e) {}

  int Run(const std::string& list) {
    if (int r = Handshake(); r < 0) return Fail(r);
    std::vector<std::string> names = SplitFileList(list);
    int done = 0;
    bool all = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
      SendOutcome outcome = SendFile(names[i], static_cast<int>(names.size() - i));
      if (outcome == SendOutcome::kFatal) return Fail(fatal_);
      if (outcome == SendOutcome::kSkipped) all = false;
      else ++done;
    }
    Finish();
    return all ? done : kTransferIncomplete;
  }

 private:
  int Fail(int code) {
    EndSession(code);
    e_.EndFile();
    return code;
  }

  int Handshake() {
    w_.SendHexHeader(Header::At(ZRQINIT, 0));
    port_.Flush();
    long give_up = SteadyMs() + e_.timing.start_ms;
    for (;;) {
      if (int r = e_.Interrupted()) return r;
      Header h;
      int t = w_.ReadHeader(h, std::min(e_.timing.response_ms, e_.timing.start_ms));
      if (IsFatalRead(t)) return ReadResultCode(t);
      if (t == ZRINIT) {
        std::uint8_t flags = h.Flag(0);
        bool crc32 = (flags & CANFC32) != 0;
        w_.SetSendCrc32(crc32);
        w_.SetEscapeControls((flags & ESCCTL) != 0);
        receiver_buffer_ = h.p[0] | (h.p[1] << 8);
        // Without full duplex and overlapped I/O every subpacket waits.
        receiver_must_answer_ = !(flags & CANFDX) || !(flags & CANOVIO);
        e_.st.crc_flags = crc32 ? kCrcFlag32 : kCrcFlag16;
        return 0;
      }
      if (t == ZCHALLENGE) {
        w_.SendHexHeader(Header{ZACK, h.p});
        port_.Flush();
        continue;
      }
      if (t == ZCAN || t == ZABORT) return ReadResultCode(kReadCancelled);
      if (SteadyMs() > give_up) {
        e_.Message("No answer from the receiver");
        return kTransferTimeout;
      }
      if (t == kReadTimeout || t == ZRQINIT) {
        w_.SendHexHeader(Header::At(ZRQINIT, 0));
        port_.Flush();
      }
    }
  }

  // ZFIN until the receiver answers it; ZRINITs still on their way (answers
  // to repeated ZEOFs) are passed over, not taken as a refusal.
  void Finish() {
    for (int sends = 0; sends < 3; ++sends) {
      w_.SendHexHeader(Header::At(ZFIN, 0));
      port_.Flush();
      Header h;
      int t = w_.ReadHeader(h, e_.timing.response_ms);
      for (int stale = 0; (t == ZRINIT || t == kReadGarbage) && stale < e_.timing.retries; ++stale)
        t = w_.ReadHeader(h, e_.timing.response_ms);
      if (t == ZFIN || t == kReadLost || t == kReadCancelled) break;
    }
    port_.Write("OO", 2);
    port_.Flush();
  }

  void SendFileInfo(const std::string& name, std::int64_t size, int files_left) {
    std::string info = BaseName(name);
    info.push_back('\0');
    char tail[96];
    std::int64_t mtime = dosfs::FileTime(name);
    // The file's mode goes as it is (type bits too), so the receiver keeps
    // its permissions.
    struct stat st {};
    const unsigned mode = fstat(e_.st.file.Descriptor(), &st) == 0 ? static_cast<unsigned>(st.st_mode) : 0;
    std::snprintf(tail, sizeof tail, "%" PRId64 " %" PRIo64 " %o 0 %d %" PRId64, size, mtime > 0 ? mtime : 0, mode,
                  files_left, size);
    info += tail;
    info.push_back('\0');
    w_.SendBinaryHeader(Header::Flags(ZFILE, ZCBIN));
    w_.SendData(reinterpret_cast<const std::uint8_t*>(info.data()), info.size(), ZCRCW);
    port_.Flush();
  }

  // Answers the receiver's file-CRC request; `full_` notes that it covered
  // the whole file, which makes a following ZSKIP an already complete file.
  void AnswerCrc(const Header& h) {
    std::int64_t length = h.Position();
    if (length == 0 || length >= e_.st.file_size) asked_whole_crc_ = true;
    std::uint32_t crc = FileCrc32(e_.st.file, length).value_or(0);
    w_.SendHexHeader(Header::At(ZCRC, crc));
    port_.Flush();
  }

  SendOutcome SendFile(const std::string& listed, int files_left) {
    std::string name = listed;
    dosfs::File file = e_.OpenFile(name, "RB");
    if (!file.IsOpen()) {
      e_.Message("Cannot open " + listed);
      return SendOutcome::kSkipped;
    }
    e_.StartFile(name, file.Size());
    e_.st.file = std::move(file);
    block_ = std::max(kSmallestBlock, std::min(e_.st.largest_zmodem_block, 8192));
    if (receiver_buffer_ > 0 && block_ > receiver_buffer_)
      block_ = std::max<int>(kSmallestBlock, static_cast<int>(receiver_buffer_));
    max_block_ = block_;
    noisy_window_ = 0;
    e_.st.zmodem_block_length = block_;
    asked_whole_crc_ = false;
    e_.Status();
    SendFileInfo(name, e_.st.file_size, files_left);
    SendOutcome outcome = SendOutcome::kFatal;
    for (int errors = 0;;) {
      if ((fatal_ = e_.Interrupted())) break;
      Header h;
      int t = w_.ReadHeader(h, e_.timing.response_ms);
      if (IsFatalRead(t)) {
        fatal_ = ReadResultCode(t);
        break;
      }
      if (t == ZRPOS) {
        outcome = Stream(h.Position());
        break;
      }
      if (t == ZSKIP) {
        e_.Message(asked_whole_crc_ ? "Already complete at the receiver" : "Skipped by the receiver");
        outcome = asked_whole_crc_ ? SendOutcome::kAlreadyComplete : SendOutcome::kSkipped;
        break;
      }
      if (t == ZCRC) {
        AnswerCrc(h);
        continue;
      }
      if (t == ZCAN || t == ZABORT || t == ZFERR || t == ZFIN) {
        fatal_ = ReadResultCode(kReadCancelled);
        break;
      }
      // A ZRINIT here answers one of our earlier ZRQINITs; repeating the
      // offer for it would make the receiver restart the file.
      if (t == ZRINIT) continue;
      if (++errors > e_.timing.retries) {
        fatal_ = kTransferTimeout;
        break;
      }
      SendFileInfo(name, e_.st.file_size, files_left);
    }
    e_.EndFile();
    return outcome;
  }

  // Next subpacket of the file from the read-ahead chunk; 0 at the end.
  std::size_t NextData(std::int64_t position, std::size_t want) {
    if (position < chunk_start_ || position >= chunk_start_ + static_cast<std::int64_t>(chunk_.size())) {
      chunk_.resize(kFileChunk);
      if (e_.st.file.Seek(position, SEEK_SET) != position) return 0;
      std::int64_t n = e_.st.file.Read(chunk_.data(), chunk_.size());
      chunk_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      chunk_start_ = position;
      if (n <= 0) return 0;
    }
    std::size_t offset = static_cast<std::size_t>(position - chunk_start_);
    data_ = chunk_.data() + offset;
    return std::min(want, chunk_.size() - offset);
  }

  // Data always restarts with ZDATA; an empty rest of file (an empty file,
  // a resume with nothing left) gets an empty end-of-frame subpacket, since
  // some receivers take a ZEOF only after a frame of data.
  void Restart(std::int64_t position) {
    port_.PurgeOutput();
    w_.SendBinaryHeader(Header::At(ZDATA, static_cast<std::uint32_t>(position)));
    if (position >= e_.st.file_size) w_.SendData(nullptr, 0, ZCRCE);
  }

  // What a header from the receiver did to the flow of data.
  enum class Reply { kNothing, kProgress, kRestarted, kRepeat, kFileDone, kSkipped, kFatal };

  // The bytes that may be on their way unacknowledged.
  std::int64_t Window() const {
    if (receiver_must_answer_) return 1;
    std::int64_t limit = noisy_window_ > 0 ? noisy_window_ : kCleanWindow;
    if (receiver_buffer_ > 0 && receiver_buffer_ < limit) limit = receiver_buffer_;
    return limit;
  }

  // A clean stretch of line: the subpacket grows back first, then the
  // window, until the sender streams freely again.
  void NoteClean() {
    if (++clean_ < kCleanRunToGrow) return;
    clean_ = 0;
    if (block_ < max_block_) {
      block_ = std::min(max_block_, block_ * 2);
      e_.st.zmodem_block_length = block_;
      if (noisy_window_ > 0) noisy_window_ = std::max(noisy_window_, NoisyWindowFor(block_));
    } else if (noisy_window_ > 0) {
      noisy_window_ *= 2;
      if (noisy_window_ > kLargestNoisyWindow) noisy_window_ = 0;
    }
  }

  // An error on the line: smaller subpackets, and at most a few of them in
  // flight, so that the next error costs little to resend.
  void NoteError() {
    clean_ = 0;
    block_ = std::max(kSmallestBlock, block_ / 2);
    e_.st.zmodem_block_length = block_;
    noisy_window_ = NoisyWindowFor(block_);
  }

  static std::int64_t NoisyWindowFor(int block) {
    return std::max<std::int64_t>(kSmallestNoisyWindow, std::int64_t{kSubpacketsPerWindow} * block);
  }

  // Restarts the data at `at`. A repeat of the offset of the last restart,
  // asked for before the resent data can have arrived, is left alone.
  Reply Reposition(std::int64_t at) {
    at = std::clamp<std::int64_t>(at, 0, e_.st.file_size);
    if (at == restarted_at_ && resend_unconfirmed_) return Reply::kRepeat;
    long now = SteadyMs();
    if (at > restarted_at_) {
      progress_deadline_ = now + static_cast<long>(e_.timing.retries) * e_.timing.response_ms;
    } else if (now > progress_deadline_) {
      e_.Message("Too many errors");
      fatal_ = kTransferFailed;
      return Reply::kFatal;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Resending from %" PRId64, at);
    e_.Message(text);
    restarted_at_ = at;
    resend_unconfirmed_ = true;
    NoteError();
    position_ = acked_ = at;
    since_ack_request_ = 0;
    ack_request_at_ = -1;
    e_.st.bytes_done = at;
    Restart(at);
    return Reply::kRestarted;
  }

  // Takes one header from the receiver.
  Reply Take(int t, const Header& h) {
    if (t == ZACK || t == ZRPOS) silences_ = 0;  // the receiver is running
    if (IsFatalRead(t)) {
      fatal_ = ReadResultCode(t);
      return Reply::kFatal;
    }
    switch (t) {
      case ZACK: {
        std::int64_t at = h.Position();
        if (at <= acked_ || at > position_) return Reply::kNothing;
        acked_ = at;
        if (at > restarted_at_) resend_unconfirmed_ = false;
        if (ack_request_at_ >= 0 && at >= ack_request_at_) {
          NoteRoundTrip(static_cast<double>(std::max(1L, SteadyMs() - ack_request_ms_)));
          ack_request_at_ = -1;
        }
        return Reply::kProgress;
      }
      case ZRPOS:
        return Reposition(h.Position());
      case ZSKIP:
        return Reply::kSkipped;
      case ZCAN:
      case ZABORT:
      case ZFERR:
        fatal_ = ReadResultCode(kReadCancelled);
        return Reply::kFatal;
      default:
        return Reply::kNothing;
    }
  }

  // Follows the timed answers: a smoothed round trip and its mean
  // deviation, so that a line whose answers vary gets a wait that covers
  // them.
  void NoteRoundTrip(double sample) {
    if (round_trip_ms_ == 0) {
      round_trip_ms_ = sample;
      round_trip_spread_ms_ = sample / 2;
      return;
    }
    round_trip_spread_ms_ = (3 * round_trip_spread_ms_ + std::abs(sample - round_trip_ms_)) / 4;
    round_trip_ms_ = (7 * round_trip_ms_ + sample) / 8;
  }

  // How long an idle sender waits for an answer before it acts: the round
  // trip and four deviations of it once one has been timed, else the
  // engine's quiet time; doubled for each silence in a row.
  int AnswerWait() const {
    double wait = round_trip_ms_ > 0 ? round_trip_ms_ + 4 * round_trip_spread_ms_ + kAnswerSlackMs
                                     : e_.timing.quiet_ms;
    wait = std::ldexp(wait, std::min(silences_, kMostDoublings));
    return static_cast<int>(std::clamp<double>(wait, kAnswerSlackMs, e_.timing.response_ms));
  }

  // Waits, with nothing more to send for now, for a header that moves the
  // flow on. A repeat of the last restart's offset is held back: when
  // nothing else follows it in a few round trips, the resent data was lost
  // and the restart is made again. Silence restarts from what the receiver
  // has acknowledged; on a clean line it is waited out for the engine's
  // full time first.
  Reply AwaitAnswer(bool at_end_of_file) {
    bool repeat_pending = false;
    for (;;) {
      if ((fatal_ = e_.Interrupted())) return Reply::kFatal;
      Header h;
      const bool noisy = repeat_pending || noisy_window_ > 0;
      int t = w_.ReadHeader(h, noisy ? AnswerWait() : e_.timing.response_ms);
      if (t == kReadTimeout) {
        ++silences_;
        if (repeat_pending) {
          resend_unconfirmed_ = false;
          return Reposition(restarted_at_);
        }
        if (at_end_of_file) return Reply::kNothing;
        resend_unconfirmed_ = false;
        return Reposition(acked_);
      }
      if (at_end_of_file && t == ZRINIT) return Reply::kFileDone;
      if (at_end_of_file && t == ZCRC) {
        AnswerCrc(h);
        continue;
      }
      Reply r = Take(t, h);
      if (r == Reply::kRepeat) {
        repeat_pending = true;
        continue;
      }
      if (r != Reply::kNothing) return r;
    }
  }

  // Looks at the reverse channel without waiting. A header from the
  // receiver while streaming is an interruption; other bytes (the XON
  // after a hex header, line noise) are dropped.
  // On a clean line, while subpackets only go into the port's buffer, the
  // line is looked at once per kCleanLookEvery bytes or hand-over: small
  // subpackets would cost a system call each. After an error every
  // subpacket looks, so that a ZRPOS purges what is still queued.
  Reply PollReverse() {
    if (port_.InputSize() == 0) {
      const bool clean = noisy_window_ == 0 && block_ == max_block_;
      if (clean && port_.BytesHandedOut() == looked_after_ && position_ - looked_at_ < kCleanLookEvery)
        return Reply::kNothing;
      looked_after_ = port_.BytesHandedOut();
      looked_at_ = position_;
      if (port_.FillInput(0) <= 0) return Reply::kNothing;
    }
    Reply last = Reply::kNothing;
    while (port_.InputSize() > 0) {
      if (!HeaderMayFollow()) {
        port_.Consume(port_.InputSize());
        break;
      }
      Header h;
      Reply r = Take(w_.ReadHeader(h, e_.timing.quiet_ms), h);
      if (r == Reply::kFatal || r == Reply::kSkipped) return r;
      if (r == Reply::kRestarted) last = r;
    }
    return last;
  }

  // Streams from `position` to the end and through ZEOF.
  SendOutcome Stream(std::int64_t position) {
    chunk_start_ = -1;
    chunk_.clear();
    const std::int64_t size = e_.st.file_size;
    position_ = acked_ = position;
    restarted_at_ = -1;
    resend_unconfirmed_ = false;
    since_ack_request_ = 0;
    ack_request_at_ = -1;
    clean_ = 0;
    e_.st.bytes_done = position;
    progress_deadline_ = SteadyMs() + static_cast<long>(e_.timing.retries) * e_.timing.response_ms;
    Restart(position);
    for (;;) {
      while (position_ < size) {
        if ((fatal_ = e_.Interrupted())) return SendOutcome::kFatal;
        const std::int64_t window = Window();
        if (window > 0 && position_ - acked_ >= window) {
          port_.Flush();
          Reply r = AwaitAnswer(false);
          if (r == Reply::kFatal) return SendOutcome::kFatal;
          if (r == Reply::kSkipped) return SendOutcome::kSkipped;
          continue;
        }
        std::size_t n = NextData(position_, static_cast<std::size_t>(block_));
        if (n == 0) {
          e_.Message("Read error on " + e_.st.file_name);
          fatal_ = kTransferFileError;
          return SendOutcome::kFatal;
        }
        const bool last = position_ + static_cast<std::int64_t>(n) >= size;
        since_ack_request_ += static_cast<std::int64_t>(n);
        // Under a window, an acknowledgement is asked for every half window,
        // so that answers keep coming while the data flows.
        const bool ask = window > 0 && (since_ack_request_ * 2 >= window ||
                                        position_ + static_cast<std::int64_t>(n) - acked_ >= window);
        const std::uint8_t end = last ? ZCRCE : !ask ? ZCRCG : receiver_must_answer_ ? ZCRCW : ZCRCQ;
        w_.SendData(data_, n, end);
        position_ += static_cast<std::int64_t>(n);
        e_.st.bytes_done = position_;
        ++e_.st.block_number;
        if (end == ZCRCW) {
          // The frame ends here; the next one needs its own header.
          port_.Flush();
          since_ack_request_ = 0;
          ack_request_at_ = position_;
          ack_request_ms_ = SteadyMs();
          Reply r = AwaitAnswer(false);
          while (r == Reply::kProgress && acked_ < position_) r = AwaitAnswer(false);
          if (r == Reply::kFatal) return SendOutcome::kFatal;
          if (r == Reply::kSkipped) return SendOutcome::kSkipped;
          if (r == Reply::kProgress) {
            NoteClean();
            if (position_ < size) w_.SendBinaryHeader(Header::At(ZDATA, static_cast<std::uint32_t>(position_)));
          }
          e_.Status();
          continue;
        }
        if (end == ZCRCQ) {
          port_.Flush();
          since_ack_request_ = 0;
          if (ack_request_at_ < 0) {
            ack_request_at_ = position_;
            ack_request_ms_ = SteadyMs();
          }
        }
        if (last) break;
        e_.Status();
        Reply r = PollReverse();
        if (r == Reply::kFatal) return SendOutcome::kFatal;
        if (r == Reply::kSkipped) return SendOutcome::kSkipped;
        if (r != Reply::kRestarted) NoteClean();
      }
      // End of file: the receiver's ZRINIT says the file is complete. The
      // ZEOF leaves before the window is drawn.
      w_.SendBinaryHeader(Header::At(ZEOF, static_cast<std::uint32_t>(position_)));
      port_.Flush();
      e_.Status();
      for (int tries = 0;;) {
        Reply r = AwaitAnswer(true);
        if (r == Reply::kFatal) return SendOutcome::kFatal;
        if (r == Reply::kSkipped) return SendOutcome::kSkipped;
        if (r == Reply::kFileDone) {
          e_.EndOfFile();
          return SendOutcome::kDelivered;
        }
        if (r == Reply::kRestarted) break;
        if (r == Reply::kProgress) continue;  // a late ZACK for data
        // Silence: the ZEOF may have been lost, or the receiver's ZRPOS
        // for the last data. A receiver passes over a ZEOF at an offset it
        // does not expect and waits out its own time-out, which ZEOFs
        // arriving meanwhile would only renew; data at the wrong offset it
        // answers at once. So data not yet acknowledged is resent, and the
        // ZEOF alone goes again only when everything was.
        if (++tries > e_.timing.retries) {
          e_.Message("No answer to the end of file");
          fatal_ = kTransferTimeout;
          return SendOutcome::kFatal;
        }
        if (acked_ < position_) {
          resend_unconfirmed_ = false;
          if (Reposition(acked_) == Reply::kFatal) return SendOutcome::kFatal;
          break;
        }
        w_.SendBinaryHeader(Header::At(ZEOF, static_cast<std::uint32_t>(position_)));
        port_.Flush();
      }
    }
  }

  // Whether the input holds the start of a header or of a cancel.
  bool HeaderMayFollow() const {
    const std::uint8_t* d = port_.InputData();
    std::size_t n = port_.InputSize();
    return std::memchr(d, '*', n) != nullptr || std::memchr(d, 0x18, n) != nullptr;
  }

  // The receiver's buffer (0: none) and whether it must answer every
  // subpacket before the next (no overlapped I/O).
  std::int64_t receiver_buffer_ = 0;
  bool receiver_must_answer_ = false;
  int block_ = 1024;
  int max_block_ = 1024;
  bool asked_whole_crc_ = false;
  int fatal_ = 0;
  // The flow of the current file's data.
  std::int64_t position_ = 0;            // next byte to send
  std::int64_t acked_ = 0;               // the receiver has everything before it
  std::int64_t restarted_at_ = -1;       // offset of the last restart
  bool resend_unconfirmed_ = false;      // no answer yet beyond that restart
  std::int64_t since_ack_request_ = 0;   // bytes since the last ZCRCQ
  std::int64_t ack_request_at_ = -1;     // position whose ZACK times the round trip
  long ack_request_ms_ = 0;
  double round_trip_ms_ = 0;             // smoothed; 0 until one is timed
  double round_trip_spread_ms_ = 0;      // its mean deviation
  int silences_ = 0;                     // idle waits in a row that heard nothing
  long progress_deadline_ = 0;
  std::int64_t noisy_window_ = 0;        // 0 while the line is clean
  int clean_ = 0;                        // subpackets since the last error
  std::uint64_t looked_after_ = 0;       // bytes handed out at the last look back
  std::int64_t looked_at_ = 0;           // and the position then
  std::vector<std::uint8_t> chunk_;
  std::int64_t chunk_start_ = -1;
  const std::uint8_t* data_ = nullptr;
};

class ZmodemReceiver : public ZmodemSide {
 public:
  explicit ZmodemReceiver(TransferEngine& e) : ZmodemSide(e) {
    max_block_ = std::max<std::size_t>(kLargestReceiveBlock,
                                       static_cast<std::size_t>(e.st.largest_zmodem_block));
    // Subpackets are decoded straight into the buffer the file is written
    // from; a full chunk goes out before the next subpacket.
    write_buffer_ = std::make_unique<std::uint8_t[]>(kFileChunk + max_block_ + Wire::kDecodeSlack);
  }

  int Run() {
    SendInit();
    long give_up = SteadyMs() + e_.timing.start_ms;
    int errors = 0;
    for (;;) {
      if (int r = e_.Interrupted()) return Fail(r);
      Header h;
      int t = w_.ReadHeader(h, std::min(e_.timing.response_ms, e_.timing.start_ms));
      if (IsFatalRead(t)) return Fail(ReadResultCode(t));
      switch (t) {
        case ZRQINIT:
        case ZEOF:
        case ZDATA:
          SendInit();
          break;
        case ZSINIT: {
          std::uint8_t end;
          if (w_.ReadData(data_, kFileInfoMax, end, e_.timing.response_ms) == 0) {
            if (h.Flag(0) & TESCCTL) w_.SetEscapeControls(true);
            w_.SendHexHeader(Header::At(ZACK, 1));
          } else {
            w_.SendHexHeader(Header::At(ZNAK, 0));
          }
          port_.Flush();
          break;
        }
        case ZFILE: {
          std::uint8_t end;
          if (w_.ReadData(data_, kFileInfoMax, end, e_.timing.response_ms) != 0) {
            w_.SendHexHeader(Header::At(ZNAK, 0));
            port_.Flush();
            break;
          }
          int r = ReceiveFile(data_);
          if (r < 0) return Fail(r);
          errors = 0;
          give_up = SteadyMs() + e_.timing.start_ms;
          if (r == 0) SendInit();
          break;
        }
        case ZFIN:
          w_.SendHexHeader(Header::At(ZFIN, 0));
          port_.Flush();
          // The sender's "OO" closes the session; it may never come.
          for (int i = 0; i < 2 && port_.ReadByte(e_.timing.quiet_ms) == 'O'; ++i) {
          }
          return refused_ ? kTransferFileError : done_;
        case ZCOMMAND: {
          // Commands from the peer are never run.
          std::uint8_t end;
          w_.ReadData(data_, kFileInfoMax, end, e_.timing.response_ms);
          e_.Message("Remote command refused");
          w_.SendHexHeader(Header::At(ZCOMPL, 1));
          port_.Flush();
          break;
        }
        case ZFREECNT:
          w_.SendHexHeader(Header::At(ZACK, 0));
          port_.Flush();
          break;
        case ZCAN:
        case ZABORT:
          return Fail(ReadResultCode(kReadCancelled));
        default:
          if (SteadyMs() > give_up || ++errors > e_.timing.retries * 2) {
            e_.Message("No answer from the sender");
            return Fail(kTransferTimeout);
          }
          // A damaged header (a ZFILE, most likely) is asked for again; a
          // sender that waits for its answer takes a ZRINIT as a repeat of
          // one it has already answered.
          if (t == kReadGarbage)
            w_.SendHexHeader(Header::At(ZNAK, 0));
          else
            SendInit();
          port_.Flush();
      }
    }
  }

 private:
  int Fail(int code) {
    EndSession(code);
    FlushFile();
    e_.EndFile();
    return code;
  }

  void SendInit() {
    w_.SendHexHeader(Header::Flags(ZRINIT, CANFDX | CANOVIO | CANFC32));
    port_.Flush();
  }

  void SendPosition(std::int64_t position) {
    w_.SendHexHeader(Header::At(ZRPOS, static_cast<std::uint32_t>(position)));
    port_.Flush();
  }

  bool FlushFile() {
    // Emptied even without a file, so that decoding never runs past it.
    const std::size_t fill = std::exchange(write_fill_, 0);
    if (fill == 0 || !e_.st.file.IsOpen()) return true;
    return e_.st.file.Write(write_buffer_.get(), fill);
  }

  // The file-CRC exchange for the hook: asks the sender for the CRC of the
  // first `length` bytes of its file.
  std::optional<std::uint32_t> AskFileCrc(std::int64_t length) {
    for (int tries = 0; tries < 3; ++tries) {
      w_.SendHexHeader(Header::At(ZCRC, static_cast<std::uint32_t>(length)));
      port_.Flush();
      Header h;
      int t = w_.ReadHeader(h, e_.timing.response_ms);
      if (t == ZCRC) return h.Position();
      if (t == ZFILE) {  // the sender repeated its offer meanwhile
        std::uint8_t end;
        w_.ReadData(data_, kFileInfoMax, end, e_.timing.response_ms);
        continue;
      }
      if (t != kReadTimeout && t != kReadGarbage) break;
    }
    return std::nullopt;
  }

  // One offered file: 1 when it arrived (and ZRINIT is out), 0 when it was
  // skipped, below 0 on failure.
  int ReceiveFile(const std::vector<std::uint8_t>& info) {
    OfferedFile offer = ParseFileOffer(info.data(), info.size());
    const std::string& offered = offer.name;
    std::int64_t size = offer.size;
    e_.StartFile(offered, size);
    e_.st.receive_crc = w_.last_header_crc32() ? 'C' : 0;
    e_.st.crc_flags = w_.last_header_crc32() ? kCrcFlag32 : kCrcFlag16;
    e_.Status();
    std::string name = offered;
    e_.st.peer_file_crc = [this](std::int64_t length) { return AskFileCrc(length); };
    dosfs::File file = e_.OpenFile(name, e_.resume ? "AB" : "WB");
    e_.st.peer_file_crc = nullptr;
    if (e_.st.status_code == kTransferSkipFile || !file.IsOpen()) {
      if (e_.st.status_code != kTransferSkipFile) {
        e_.Message("Cannot create " + offered);
        refused_ = true;
      }
      w_.SendHexHeader(Header::At(ZSKIP, 0));
      port_.Flush();
      e_.EndFile();
      return 0;
    }
    e_.st.file = std::move(file);
    e_.NoteWritten();
    std::int64_t position = e_.st.bytes_done;
    SendPosition(position);
    int errors = 0;
    int silences = 0;     // hunts in a row that found nothing
    bool hunting = true;  // a ZRPOS is out: stale data and headers follow
    // Where the run of good data since the last error began; -1 while the
    // line counts as clean.
    std::int64_t noisy_from = -1;
    bool probing = false;  // the sender waits for our answer to each subpacket
    auto recover = [&](const char* why) -> int {
      if (++errors > e_.timing.retries) {
        e_.Message("Too many errors");
        return kTransferFailed;
      }
      char text[80];
      std::snprintf(text, sizeof text, "%s at %" PRId64, why, position);
      e_.Message(text);
      port_.PurgeInput();
      SendPosition(position);
      hunting = true;
      // Once the line is noisy the sender probes, and a probe lost on the
      // line leaves it silent: the hunt asks again sooner.
      probing = noisy_from >= 0;
      noisy_from = position;
      return 0;
    };
    // A ZDATA or ZEOF for another offset while we hunt: the sender has not
    // seen our ZRPOS (it was lost on the line), so it is asked again at
    // once rather than after a time-out.
    int asked_again = 0;
    auto wrong_position = [&]() -> int {
      if (!hunting || ++asked_again > 4 * e_.timing.retries) return recover("Bad position");
      SendPosition(position);
      return 0;
    };
    for (;;) {
      if (int r = e_.Interrupted()) return r;
      Header h;
      // A hunt that finds no header for a while asks again: the ZRPOS, or
      // the sender's answer to it, may have been lost on the line.
      int t = w_.ReadHeader(h, hunting ? HuntWait(silences, probing) : e_.timing.response_ms);
      if (IsFatalRead(t)) return ReadResultCode(t);
      silences = t == kReadTimeout ? silences + 1 : 0;
      if (t == ZDATA) {
        if (h.Position() != static_cast<std::uint32_t>(position)) {
          if (int r = wrong_position(); r < 0) return r;
          continue;
        }
        hunting = false;
        asked_again = 0;
        for (;;) {
          std::uint8_t end = 0;
          std::size_t got = 0;
          // A probing sender that goes silent within a subpacket has lost
          // its end on the line and waits for us.
          const int silence = probing && noisy_from >= 0 ? HuntWait(0, true) : e_.timing.response_ms;
          int r = w_.ReadData(write_buffer_.get() + write_fill_, max_block_, got, end, silence);
          if (IsFatalRead(r)) return ReadResultCode(r);
          if (r < 0) {
            if (int f = recover(r == kReadTimeout ? "Time-out" : "CRC error"); f < 0) return f;
            break;
          }
          write_fill_ += got;
          if (write_fill_ >= kFileChunk && !FlushFile()) {
            e_.Message("Write error on " + e_.st.file_name);
            return kTransferFileError;
          }
          position += static_cast<std::int64_t>(got);
          if (got > 0) errors = 0;
          e_.st.bytes_done = position;
          e_.st.zmodem_block_length = static_cast<int>(got);
          ++e_.st.block_number;
          if (noisy_from >= 0 && position - noisy_from >= kCleanRunToStream) noisy_from = -1;
          // A sender that stops for an answer after an error is probing the
          // line. While it is noisy, the probe is answered with the position
          // it reached rather than an acknowledgement: the sender then
          // probes again instead of streaming, and an error costs it one
          // subpacket, not everything it streamed before our ZRPOS reached
          // it.
          if (end == ZCRCW && noisy_from >= 0) {
            SendPosition(position);
            hunting = true;
            probing = true;
            e_.Status();
            break;
          }
          // The sender waits for the answer; the window can wait for it.
          if (end == ZCRCW || end == ZCRCQ) {
            w_.SendHexHeader(Header::At(ZACK, static_cast<std::uint32_t>(position)));
            port_.Flush();
          }
          e_.Status();
          if (end == ZCRCW || end == ZCRCE) break;
        }
        continue;
      }
      switch (t) {
        case ZEOF:
          if (h.Position() != static_cast<std::uint32_t>(position)) {
            if (int r = wrong_position(); r < 0) return r;
            break;
          }
          if (!FlushFile()) {
            e_.Message("Write error on " + e_.st.file_name);
            return kTransferFileError;
          }
          // The sender waits for the ZRINIT; the callbacks come after it.
          SendInit();
          e_.EndOfFile();
          ++done_;
          e_.EndFile();
          return 1;
        case ZFILE: {
          std::uint8_t end;
          w_.ReadData(data_, kFileInfoMax, end, e_.timing.response_ms);
          SendPosition(position);
          break;
        }
        case ZCAN:
        case ZABORT:
        case ZFIN:
          return ReadResultCode(kReadCancelled);
        case kReadGarbage:
          if (!hunting)
            if (int r = recover("Bad header"); r < 0) return r;
          break;
        default:
          if (int r = recover("Time-out"); r < 0) return r;
      }
    }
  }

  // A hunt's wait: a few quiet times (one while the sender probes),
  // doubled for each silent hunt in a row.
  int HuntWait(int silences, bool probing) const {
    const double base = (probing ? 1.0 : 4.0) * e_.timing.quiet_ms;
    const double wait = std::ldexp(base, std::min(silences, kMostDoublings));
    return static_cast<int>(std::clamp<double>(wait, 1, e_.timing.response_ms));
  }

  std::size_t max_block_;
  std::vector<std::uint8_t> data_;
  std::unique_ptr<std::uint8_t[]> write_buffer_;
  std::size_t write_fill_ = 0;
  int done_ = 0;
  bool refused_ = false;
};

}  // namespace

int ZmodemSend(GreenleafPort& port, const std::string& file_list, MessageCallback message,
               StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options) {
  TransferEngine e(port, std::move(message), std::move(status), std::move(end_of_file), options,
                   TransferProtocol::kZmodem, true);
  return ZmodemSender(e).Run(file_list);
}

int ZmodemReceive(GreenleafPort& port, MessageCallback message, StatusCallback status,
                  EndOfFileCallback end_of_file, TransferOptions options) {
  TransferEngine e(port, std::move(message), std::move(status), std::move(end_of_file), options,
                   TransferProtocol::kZmodem, false);
  return ZmodemReceiver(e).Run();
}

}  // namespace serial
