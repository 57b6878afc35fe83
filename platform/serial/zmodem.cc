// The Zmodem engines. The sender streams ZCRCG subpackets and watches the
// reverse channel between them; a ZRPOS from the receiver discards what is
// queued and restarts from that offset with a smaller subpacket, growing
// again after clean runs. The receiver answers every error with ZRPOS and
// hunts for the matching ZDATA.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/serial/transfer_engine.h"
#include "platform/serial/zmodem_wire.h"

namespace serial {
namespace {

using zmodem::Header;
using zmodem::Wire;
using namespace zmodem;

constexpr int kSmallestBlock = 256;
constexpr std::size_t kLargestReceiveBlock = 8192;
constexpr std::size_t kFileInfoMax = 1024;
constexpr std::size_t kFileChunk = 256 * 1024;
// Clean subpackets after which a shrunken block size doubles again.
constexpr int kCleanRunToGrow = 32;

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
        window_ = h.p[0] | (h.p[1] << 8);
        // Without full duplex and overlapped I/O every subpacket waits.
        if (!(flags & CANFDX) || !(flags & CANOVIO)) window_ = window_ ? window_ : 1;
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
    std::snprintf(tail, sizeof tail, "%" PRId64 " %" PRIo64 " 0 0 %d %" PRId64, size,
                  mtime > 0 ? mtime : 0, files_left, size);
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
    if (window_ > 0 && static_cast<std::uint32_t>(block_) > window_)
      block_ = std::max<int>(kSmallestBlock, static_cast<int>(window_));
    max_block_ = block_;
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

  // An empty rest of file goes straight to ZEOF: a ZDATA header without a
  // subpacket would read the ZEOF as data.
  void Restart(std::int64_t position) {
    port_.PurgeOutput();
    if (position < e_.st.file_size)
      w_.SendBinaryHeader(Header::At(ZDATA, static_cast<std::uint32_t>(position)));
  }

  // Streams from `position` to the end and through ZEOF.
  SendOutcome Stream(std::int64_t position) {
    chunk_start_ = -1;
    chunk_.clear();
    int clean = 0;
    std::int64_t last_restart = -1;
    std::int64_t since_ack = 0;
    std::int64_t size = e_.st.file_size;
    e_.st.bytes_done = position;
    Restart(position);
    // A receiver that loses a frame may ask for the same offset many times
    // over while stale data drains; only a lack of progress for the whole
    // retry budget is a failure.
    long progress_deadline = SteadyMs() + static_cast<long>(e_.timing.retries) * e_.timing.response_ms;
    auto handle_rpos = [&](std::int64_t at) -> bool {
      if (at > last_restart) {
        progress_deadline = SteadyMs() + static_cast<long>(e_.timing.retries) * e_.timing.response_ms;
      } else if (SteadyMs() > progress_deadline) {
        e_.Message("Too many errors");
        fatal_ = kTransferFailed;
        return false;
      }
      last_restart = at;
      char text[64];
      std::snprintf(text, sizeof text, "Resending from %" PRId64, at);
      e_.Message(text);
      block_ = std::max(kSmallestBlock, block_ / 2);
      e_.st.zmodem_block_length = block_;
      clean = 0;
      position = std::min(at, size);
      e_.st.bytes_done = position;
      since_ack = 0;
      Restart(position);
      return true;
    };
    for (;;) {
      // Data until the end of the file.
      while (position < size) {
        if ((fatal_ = e_.Interrupted())) return SendOutcome::kFatal;
        std::size_t n = NextData(position, static_cast<std::size_t>(block_));
        if (n == 0) {
          e_.Message("Read error on " + e_.st.file_name);
          fatal_ = kTransferFileError;
          return SendOutcome::kFatal;
        }
        bool last = position + static_cast<std::int64_t>(n) >= size;
        since_ack += static_cast<std::int64_t>(n);
        bool wait_ack = window_ > 0 && since_ack + block_ > static_cast<std::int64_t>(window_);
        std::uint8_t end = last ? ZCRCE : wait_ack ? ZCRCW : ZCRCG;
        w_.SendData(data_, n, end);
        position += static_cast<std::int64_t>(n);
        e_.st.bytes_done = position;
        ++e_.st.block_number;
        e_.Status();
        if (++clean >= kCleanRunToGrow && block_ < max_block_) {
          block_ = std::min(max_block_, block_ * 2);
          e_.st.zmodem_block_length = block_;
          clean = 0;
        }
        if (end == ZCRCW) {
          since_ack = 0;
          port_.Flush();
          int t = AwaitAck(position);
          if (t == ZRPOS) {
            if (!handle_rpos(reply_.Position())) return SendOutcome::kFatal;
            continue;
          }
          if (t == ZSKIP) return SendOutcome::kSkipped;
          if (t < 0 && t != ZACK) return SendOutcome::kFatal;
          if (last) break;
          w_.SendBinaryHeader(Header::At(ZDATA, static_cast<std::uint32_t>(position)));
          continue;
        }
        if (last) break;
        // A header from the receiver while streaming is an interruption;
        // other bytes (the XON after a hex header, line noise) are dropped.
        if ((port_.InputSize() > 0 || port_.FillInput(0) > 0) && !HeaderMayFollow()) {
          port_.Consume(port_.InputSize());
        } else if (port_.InputSize() > 0) {
          Header h;
          int t = w_.ReadHeader(h, e_.timing.quiet_ms);
          if (IsFatalRead(t)) {
            fatal_ = ReadResultCode(t);
            return SendOutcome::kFatal;
          }
          if (t == ZRPOS && !handle_rpos(h.Position())) return SendOutcome::kFatal;
          if (t == ZSKIP) return SendOutcome::kSkipped;
          if (t == ZCAN || t == ZABORT || t == ZFERR) {
            fatal_ = ReadResultCode(kReadCancelled);
            return SendOutcome::kFatal;
          }
        }
      }
      // End of file: the receiver's ZRINIT says the file is complete.
      w_.SendBinaryHeader(Header::At(ZEOF, static_cast<std::uint32_t>(position)));
      port_.Flush();
      bool restarted = false;
      for (int tries = 0; !restarted;) {
        if ((fatal_ = e_.Interrupted())) return SendOutcome::kFatal;
        Header h;
        int t = w_.ReadHeader(h, e_.timing.response_ms);
        if (IsFatalRead(t)) {
          fatal_ = ReadResultCode(t);
          return SendOutcome::kFatal;
        }
        switch (t) {
          case ZRINIT:
            e_.EndOfFile();
            return SendOutcome::kDelivered;
          case ZRPOS:
            if (!handle_rpos(h.Position())) return SendOutcome::kFatal;
            restarted = true;
            break;
          case ZSKIP:
            return SendOutcome::kSkipped;
          case ZCRC:
            AnswerCrc(h);
            break;
          case ZACK:
          case kReadGarbage:
            break;
          case ZCAN:
          case ZABORT:
          case ZFERR:
            fatal_ = ReadResultCode(kReadCancelled);
            return SendOutcome::kFatal;
          default:
            if (++tries > e_.timing.retries) {
              fatal_ = kTransferTimeout;
              return SendOutcome::kFatal;
            }
            w_.SendBinaryHeader(Header::At(ZEOF, static_cast<std::uint32_t>(position)));
            port_.Flush();
        }
      }
    }
  }

  // Whether the input holds the start of a header or of a cancel.
  bool HeaderMayFollow() const {
    const std::uint8_t* d = port_.InputData();
    std::size_t n = port_.InputSize();
    return std::memchr(d, '*', n) != nullptr || std::memchr(d, 0x18, n) != nullptr;
  }

  // Waits for the ZACK of a ZCRCW subpacket; returns ZACK, ZRPOS (reply_
  // holds it), ZSKIP, or below 0 with fatal_ set.
  int AwaitAck(std::int64_t position) {
    for (int tries = 0; tries <= e_.timing.retries; ++tries) {
      if ((fatal_ = e_.Interrupted())) return -1;
      int t = w_.ReadHeader(reply_, e_.timing.response_ms);
      if (IsFatalRead(t)) {
        fatal_ = ReadResultCode(t);
        return -1;
      }
      if (t == ZACK || t == ZRPOS || t == ZSKIP) return t;
      if (t == ZCAN || t == ZABORT || t == ZFERR) {
        fatal_ = ReadResultCode(kReadCancelled);
        return -1;
      }
      if (t == kReadTimeout) {
        // The ZACK may have been lost: ask for the position again.
        reply_ = Header::At(ZRPOS, static_cast<std::uint32_t>(position));
        return ZRPOS;
      }
    }
    fatal_ = kTransferTimeout;
    return -1;
  }

  std::uint32_t window_ = 0;
  int block_ = 1024;
  int max_block_ = 1024;
  bool asked_whole_crc_ = false;
  int fatal_ = 0;
  Header reply_;
  std::vector<std::uint8_t> chunk_;
  std::int64_t chunk_start_ = -1;
  const std::uint8_t* data_ = nullptr;
};

class ZmodemReceiver : public ZmodemSide {
 public:
  explicit ZmodemReceiver(TransferEngine& e) : ZmodemSide(e) {
    max_block_ = std::max<std::size_t>(kLargestReceiveBlock,
                                       static_cast<std::size_t>(e.st.largest_zmodem_block));
    write_buffer_.reserve(kFileChunk + max_block_);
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
          SendInit();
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
    if (write_buffer_.empty() || !e_.st.file.IsOpen()) return true;
    bool ok = e_.st.file.Write(write_buffer_.data(), write_buffer_.size());
    write_buffer_.clear();
    return ok;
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
    bool hunting = true;  // a ZRPOS is out: stale data and headers follow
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
      return 0;
    };
    for (;;) {
      if (int r = e_.Interrupted()) return r;
      Header h;
      int t = w_.ReadHeader(h, e_.timing.response_ms);
      if (IsFatalRead(t)) return ReadResultCode(t);
      if (t == ZDATA) {
        if (h.Position() != static_cast<std::uint32_t>(position)) {
          if (!hunting)
            if (int r = recover("Bad position"); r < 0) return r;
          continue;
        }
        hunting = false;
        for (;;) {
          std::uint8_t end = 0;
          int r = w_.ReadData(data_, max_block_, end, e_.timing.response_ms);
          if (IsFatalRead(r)) return ReadResultCode(r);
          if (r < 0) {
            if (int f = recover(r == kReadTimeout ? "Time-out" : "CRC error"); f < 0) return f;
            break;
          }
          write_buffer_.insert(write_buffer_.end(), data_.begin(), data_.end());
          if (write_buffer_.size() >= kFileChunk && !FlushFile()) {
            e_.Message("Write error on " + e_.st.file_name);
            return kTransferFileError;
          }
          position += static_cast<std::int64_t>(data_.size());
          if (!data_.empty()) errors = 0;
          e_.st.bytes_done = position;
          e_.st.zmodem_block_length = static_cast<int>(data_.size());
          ++e_.st.block_number;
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
          if (h.Position() != static_cast<std::uint32_t>(position)) break;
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

  std::size_t max_block_;
  std::vector<std::uint8_t> data_;
  std::vector<std::uint8_t> write_buffer_;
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
