// The Xmodem and Ymodem engines: 128- and 1024-byte blocks with a block
// number, its complement and a CRC-16 or an 8-bit checksum; Ymodem adds
// block 0 (name and size) for batches, Ymodem-G streams without answers
// and gives up on the first error, since it relies on an error-free line.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/serial/line_crc.h"
#include "platform/serial/transfer_engine.h"

namespace serial {
namespace {

constexpr int SOH = 0x01;
constexpr int STX = 0x02;
constexpr int EOT = 0x04;
constexpr int ACK = 0x06;
constexpr int NAK = 0x15;
constexpr int CAN = 0x18;
constexpr int kCrcRequest = 'C';
constexpr int kStreamRequest = 'G';
// Fills up the last block of a file. A receiver that does not know the size cannot tell it from
// data.
constexpr std::uint8_t kPadding = 0x1A;
constexpr std::size_t kShortBlock = 128;
constexpr std::size_t kLongBlock = 1024;
// 'C' requests before a receiver falls back to the checksum.
constexpr int kCrcTries = 3;

// What reading a block gave besides a LineResult.
enum BlockResult : int { kBlockOk = 0, kBlockEot = 1, kBlockBad = -10, kBlockCancelled = -11 };

// Runs one Xmodem or Ymodem transfer on the engine's port and record. A sender learns crc_ and
// stream_ from the receiver's request byte, so AwaitStart must come before SendBlock; a receiver
// chooses crc_ itself and asks for it with Request. ReadBlock and AwaitReply give BlockResult or
// LineResult codes, which their callers turn into a TransferResult below 0; the four top-level
// methods pass that through Fail.
class XYEngine {
 public:
  explicit XYEngine(TransferEngine& e) : e_(e), port_(e.port) {}

  // ---- sending ----

  // Waits for the receiver's 'C', NAK or (Ymodem-G) 'G'.
  int AwaitStart() {
    long give_up = SteadyMs() + e_.timing.start_ms;
    int cans = 0;
    for (;;) {
      if (int r = e_.Interrupted()) return r;
      // Waits only poll_ms at a time, so the abort key works while the receiver is silent.
      int c = port_.ReadByte(e_.timing.poll_ms);
      if (c == kLineLost) return e_.LineFailure(c);
      if (c == kCrcRequest || c == NAK || (c == kStreamRequest && e_.streaming)) {
        // NAK asks for the checksum, 'C' and 'G' for the CRC-16. 'G' counts only with
        // kOptionStreaming, and a streaming sender that gets 'C' goes back to waiting for an ACK
        // after each block.
        crc_ = c != NAK;
        stream_ = c == kStreamRequest;
        e_.st.crc_flags = crc_ ? kCrcFlag16 : 0;
        return 0;
      }
      // One CAN may be noise, so two are needed; another byte or a quiet poll between them
      // restarts the count.
      if (c == CAN && ++cans >= 2) return Cancelled();
      if (c != CAN) cans = 0;
      if (SteadyMs() > give_up) {
        e_.Message("No answer from the receiver");
        return kTransferTimeout;
      }
    }
  }

  // Sends a block and, unless streaming, repeats it until it is acknowledged. The number travels
  // with its complement, 5 with 0xFA for example, so that damage to it shows. With 10 retries a
  // block goes out at most 11 times.
  int SendBlock(std::uint8_t number, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[3] = {static_cast<std::uint8_t>(size == kLongBlock ? STX : SOH), number,
                            static_cast<std::uint8_t>(~number)};
    std::uint8_t tail[2];
    std::size_t tail_size = 1;
    if (crc_) {
      std::uint16_t crc = UpdateCrc16(0, data, size);
      tail[0] = static_cast<std::uint8_t>(crc >> 8);
      tail[1] = static_cast<std::uint8_t>(crc);
      tail_size = 2;
    } else {
      tail[0] = Checksum8(data, size);
    }
    for (int tries = 0; tries <= e_.timing.retries; ++tries) {
      if (int r = e_.Interrupted()) return r;
      port_.Write(head, 3);
      port_.Write(data, size);
      if (!port_.Write(tail, tail_size)) return e_.LineFailure(kLineLost);
      if (stream_) return CheckStreamCancel();
      port_.Flush();
      int reply = AwaitReply();
      if (reply == ACK) return 0;
      if (reply < 0 && reply != kLineTimeout) return reply == kBlockCancelled ? Cancelled() : e_.LineFailure(reply);
    }
    e_.Message("Too many errors");
    return kTransferFailed;
  }

  // A streaming receiver's only word is a cancel: look for it between
  // blocks without waiting.
  int CheckStreamCancel() {
    if (port_.InputSize() == 0 && port_.FillInput(0) <= 0) return 0;
    while (port_.InputSize() > 0) {
      int c = port_.ReadByte(0);
      if (c == CAN && port_.ReadByte(e_.timing.quiet_ms) == CAN) return Cancelled();
    }
    return 0;
  }

  // ACK, NAK, a request byte, kBlockCancelled, or a LineResult.
  int AwaitReply() {
    long give_up = SteadyMs() + e_.timing.response_ms;
    for (;;) {
      // The deadline is fixed, so stray bytes cannot stretch the wait.
      long left = give_up - SteadyMs();
      if (left <= 0) return kLineTimeout;
      int c = port_.ReadByte(static_cast<int>(left));
      if (c < 0) return c;
      if (c == ACK || c == NAK || c == kCrcRequest) return c;
      if (c == CAN && port_.ReadByte(e_.timing.quiet_ms) == CAN) return kBlockCancelled;
    }
  }

  // Sends the open file from its start in numbered blocks.
  int SendData() {
    std::vector<std::uint8_t> block(kLongBlock);
    // Eight bits wide, so 0 follows 255, as the receiver expects; st.block_number does not wrap
    // with it.
    std::uint8_t number = 1;
    e_.st.bytes_done = 0;
    for (;;) {
      std::size_t want = e_.one_k ? kLongBlock : kShortBlock;
      std::int64_t n = e_.st.file.Read(block.data(), want);
      if (n < 0) {
        e_.Message("Read error on " + e_.st.file_name);
        return kTransferFileError;
      }
      if (n == 0) break;
      // With long blocks on, a tail of 128 bytes or less goes into a short block: 1100 bytes make
      // one block of 1024 and one of 128, holding 76 bytes of data and 52 of padding.
      std::size_t size = (e_.one_k && n > static_cast<std::int64_t>(kShortBlock)) ? kLongBlock : kShortBlock;
      std::memset(block.data() + n, kPadding, size - static_cast<std::size_t>(n));
      if (int r = SendBlock(number++, block.data(), size); r < 0) return r;
      e_.st.bytes_done += n;
      ++e_.st.block_number;
      e_.Status();
      if (n < static_cast<std::int64_t>(want)) break;
    }
    // A receiver may answer the first EOT with NAK to check that it is real, as ReceiveData does,
    // so EOT is repeated until an ACK comes. The end-of-file callback runs only after that ACK,
    // with the file still open.
    for (int tries = 0; tries <= e_.timing.retries; ++tries) {
      port_.WriteByte(EOT);
      port_.Flush();
      int reply = AwaitReply();
      if (reply == ACK) {
        e_.EndOfFile();
        return 0;
      }
      if (reply == kBlockCancelled) return Cancelled();
      if (reply == kLineLost) return e_.LineFailure(reply);
    }
    return kTransferTimeout;
  }

  int SendOneFile(const std::string& listed) {
    std::string name = listed;
    dosfs::File file = e_.OpenFile(name, "RB");
    if (!file.IsOpen()) {
      e_.Message("Cannot open " + listed);
      // Fail sends no cancel for kTransferFileError, so the waiting receiver is told here.
      e_.SendCancel();
      return kTransferFileError;
    }
    // Gets the name as the hook left it, which may differ from the listed one.
    e_.StartFile(name, file.Size());
    e_.st.file = std::move(file);
    e_.Status();
    return 0;
  }

  // Block 0 of a Ymodem batch: name and size, or an empty name at the end.
  int SendHeaderBlock(const std::string& name) {
    std::vector<std::uint8_t> block(kShortBlock, 0);
    if (!name.empty()) {
      std::string info = BaseName(name);
      info.push_back('\0');
      char tail[64];
      std::int64_t mtime = dosfs::FileTime(name);
      std::snprintf(tail, sizeof tail, "%" PRId64 " %" PRIo64 " 0", e_.st.file_size,
                    mtime > 0 ? mtime : 0);
      info += tail;
      // At least one zero must follow the fields. A name of 110 characters, its NUL and a tail of
      // 20 make 131 bytes and need the long block; text beyond 1023 bytes is cut.
      if (info.size() >= kShortBlock) block.assign(kLongBlock, 0);
      std::memcpy(block.data(), info.data(), std::min(info.size(), block.size() - 1));
    }
    return SendBlock(0, block.data(), block.size());
  }

  int XmodemSend(const std::string& name) {
    if (int r = AwaitStart(); r < 0) return Fail(r);
    if (int r = SendOneFile(name); r < 0) return Fail(r);
    if (int r = SendData(); r < 0) return Fail(r);
    e_.EndFile();
    return 1;
  }

  int YmodemSend(const std::string& list) {
    int done = 0;
    // Each file takes two requests from the receiver, one for block 0 and one for the data; the
    // closing block takes one more. An error returns its code in place of the count of files
    // already sent.
    for (const std::string& name : SplitFileList(list)) {
      if (int r = AwaitStart(); r < 0) return Fail(r);
      if (int r = SendOneFile(name); r < 0) return Fail(r);
      if (int r = SendHeaderBlock(name); r < 0) return Fail(r);
      if (int r = AwaitStart(); r < 0) return Fail(r);
      if (int r = SendData(); r < 0) return Fail(r);
      e_.EndFile();
      ++done;
    }
    if (int r = AwaitStart(); r < 0) return Fail(r);
    if (int r = SendHeaderBlock(""); r < 0) return Fail(r);
    // When streaming, SendBlock neither flushes nor waits, so the last block is pushed out here.
    port_.Flush();
    return done;
  }

  // ---- receiving ----

  int Request() const { return e_.streaming ? kStreamRequest : crc_ ? kCrcRequest : NAK; }

  // Reads one block; number_ and block_ get it.
  int ReadBlock(int timeout_ms) {
    // The deadline covers the hunt for a start byte; once a block has begun, each gap in it may
    // last response_ms.
    long give_up = SteadyMs() + timeout_ms;
    for (;;) {
      long left = give_up - SteadyMs();
      if (left <= 0) return kLineTimeout;
      int c = port_.ReadByte(static_cast<int>(left));
      if (c < 0) return c;
      if (c == EOT) return kBlockEot;
      if (c == CAN) {
        if (port_.ReadByte(e_.timing.quiet_ms) == CAN) return kBlockCancelled;
        continue;
      }
      if (c != SOH && c != STX) continue;
      std::size_t size = c == STX ? kLongBlock : kShortBlock;
      // Number, complement, data and check: 132 bytes for a short block with a CRC, 131 with the
      // checksum.
      std::size_t total = 2 + size + (crc_ ? 2 : 1);
      raw_.resize(total);
      for (std::size_t got = 0; got < total;) {
        if (port_.InputSize() == 0) {
          int n = port_.FillInput(e_.timing.response_ms);
          if (n == kLineLost) return kLineLost;
          // A block that stops halfway counts as bad, not as a time-out, so a retry purges the
          // line first.
          if (n == 0) return kBlockBad;
        }
        std::size_t take = std::min(total - got, port_.InputSize());
        std::memcpy(raw_.data() + got, port_.InputData(), take);
        port_.Consume(take);
        got += take;
      }
      if (static_cast<std::uint8_t>(raw_[0] ^ raw_[1]) != 0xFF) return kBlockBad;
      const std::uint8_t* data = raw_.data() + 2;
      // Running the CRC on over its own two bytes leaves 0 if nothing was damaged. With a CRC of
      // 0x1234, the byte 0x12 leaves 0x3400 and 0x34 then leaves 0.
      bool good = crc_ ? UpdateCrc16(0, data, size + 2) == 0 : Checksum8(data, size) == data[size];
      if (!good) return kBlockBad;
      number_ = raw_[0];
      block_.assign(data, data + size);
      return kBlockOk;
    }
  }

  // Reads until the line has been quiet for a while.
  void Purge() {
    while (port_.ReadByte(e_.timing.quiet_ms) >= 0) port_.Consume(port_.InputSize());
  }

  // Receives the first block of a transfer (or of a file in a batch),
  // sending the request byte until the sender starts. Falls back to the
  // checksum after kCrcTries 'C's when `may_fall_back`.
  int ReceiveFirst(bool may_fall_back) {
    long give_up = SteadyMs() + e_.timing.start_ms;
    for (int tries = 0;; ++tries) {
      if (int r = e_.Interrupted(true)) return r;
      // Tries 0, 1 and 2 send 'C'; from try 3 on NAK is sent, and ReadBlock then expects one check
      // byte instead of two.
      if (may_fall_back && crc_ && !e_.streaming && tries == kCrcTries) crc_ = false;
      port_.WriteByte(static_cast<std::uint8_t>(Request()));
      port_.Flush();
      int r = ReadBlock(std::min(e_.timing.response_ms, 3000));
      if (r == kBlockOk || r == kBlockEot) return r;
      if (r == kBlockCancelled) return Cancelled();
      if (r == kLineLost) return e_.LineFailure(r);
      // The rest of a damaged block may hold bytes that look like a start, so the line must fall
      // quiet before the next request.
      if (r == kBlockBad) Purge();
      if (SteadyMs() > give_up) {
        e_.Message("No answer from the sender");
        return kTransferTimeout;
      }
    }
  }

  // Receives data blocks into the open file until EOT; the first block may
  // already be in block_ (`have_first`). `size` < 0: keep every byte.
  int ReceiveData(bool have_first, std::int64_t size) {
    std::uint8_t expected = 1;
    int errors = 0;
    // Gathers up to 64 KiB per write. Blocks are therefore acknowledged before they reach the
    // file, and a write error may show only at a later block or at the end.
    std::vector<std::uint8_t> pending;
    for (bool use_first = have_first;; use_first = false) {
      if (int r = e_.Interrupted()) return r;
      int r = use_first ? kBlockOk : ReadBlock(e_.timing.response_ms);
      if (r == kBlockEot && !e_.streaming) {
        // A lone end byte may be line noise met while hunting for a block:
        // the sender repeats a real end when asked, and answers anything
        // else with the block it still owes.
        port_.WriteByte(NAK);
        port_.Flush();
        r = ReadBlock(e_.timing.response_ms);
      }
      if (r == kBlockOk && number_ == expected) {
        std::size_t keep = block_.size();
        // Drops the padding when the size is known: with size 1100 and 1024 bytes done, 76 of 128
        // are kept. A block wholly past the size adds nothing but is still acknowledged.
        if (size >= 0) keep = static_cast<std::size_t>(std::max<std::int64_t>(
                          0, std::min<std::int64_t>(keep, size - e_.st.bytes_done)));
        pending.insert(pending.end(), block_.begin(), block_.begin() + keep);
        if (pending.size() >= 64 * 1024) {
          if (!e_.st.file.Write(pending.data(), pending.size())) return WriteFailed();
          pending.clear();
        }
        e_.st.bytes_done += static_cast<std::int64_t>(keep);
        ++e_.st.block_number;
        ++expected;
        errors = 0;
        if (!e_.streaming) port_.WriteByte(ACK);
        e_.Status();
        continue;
      }
      // The data is already taken, so the repeat is not stored again. The cast matters when
      // expected is 0: the number before it is 255, not -1.
      if (r == kBlockOk && number_ == static_cast<std::uint8_t>(expected - 1)) {
        port_.WriteByte(ACK);  // our ACK was lost: the sender repeated
        continue;
      }
      if (r == kBlockOk) {
        e_.Message("Block numbers out of step");
        e_.SendCancel();
        return kTransferFailed;
      }
      if (r == kBlockEot) {
        // Written before the ACK, so that a write error cancels the transfer instead of confirming
        // the file.
        if (!pending.empty() && !e_.st.file.Write(pending.data(), pending.size())) return WriteFailed();
        port_.WriteByte(ACK);
        port_.Flush();
        e_.EndOfFile();
        return 0;
      }
      if (r == kBlockCancelled) return Cancelled();
      if (r == kLineLost) return e_.LineFailure(r);
      if (e_.streaming) {
        e_.Message("Error on a streaming line");
        e_.SendCancel();
        return kTransferFailed;
      }
      // Time-outs and bad blocks count alike, and a good new block resets the count; with 10
      // retries the 11th error in a row gives up.
      if (++errors > e_.timing.retries) {
        e_.Message("Too many errors");
        e_.SendCancel();
        return kTransferFailed;
      }
      if (r == kBlockBad) Purge();
      port_.WriteByte(NAK);
      port_.Flush();
    }
  }

  int XmodemReceive(const std::string& file_name) {
    crc_ = !e_.checksum;
    std::string name = file_name;
    e_.StartFile(name, -1);
    e_.st.crc_flags = crc_ ? kCrcFlag16 : 0;
    e_.Status();
    int r = ReceiveFirst(e_.st.protocol == TransferProtocol::kXmodem);
    if (r < 0) return Fail(r);
    // Set again because ReceiveFirst may have fallen back to the checksum.
    e_.st.crc_flags = crc_ ? kCrcFlag16 : 0;
    if (r == kBlockEot) return Fail(kTransferFailed);
    // Opened only once a first block is in, so a sender that never starts does not touch the file.
    dosfs::File file = e_.OpenFile(name, "WB");
    if (!file.IsOpen()) {
      e_.SendCancel();
      return Fail(kTransferFileError);
    }
    e_.st.file = std::move(file);
    e_.NoteWritten();
    if (number_ != 1) return Fail(kTransferFailed);
    // Xmodem carries no size, so -1 keeps the padding too.
    if (r = ReceiveData(true, -1); r < 0) return Fail(r);
    e_.EndFile();
    return 1;
  }

  int YmodemReceive() {
    crc_ = true;
    int done = 0;
    for (;;) {
      int r = ReceiveFirst(false);
      if (r < 0) return Fail(r);
      if (r == kBlockEot) {  // a stray end from the last file
        // Without an ACK the sender would go on repeating EOT and not reach its next block 0.
        port_.WriteByte(ACK);
        continue;
      }
      if (number_ != 0) return Fail(kTransferFailed);
      OfferedFile offer = ParseFileOffer(block_.data(), block_.size());
      const std::string& offered = offer.name;
      if (!e_.streaming) port_.WriteByte(ACK);
      port_.Flush();
      if (offered.empty()) return done;
      std::int64_t size = offer.size;
      e_.StartFile(offered, size);
      e_.st.crc_flags = kCrcFlag16;
      e_.Status();
      std::string name = offered;
      dosfs::File file = e_.OpenFile(name, "WB");
      if (!file.IsOpen()) {
        e_.Message("Cannot create " + offered);
        e_.SendCancel();
        return Fail(kTransferFileError);
      }
      e_.st.file = std::move(file);
      e_.NoteWritten();
      // The sender waits for a second request after block 0 before it sends data.
      r = ReceiveFirst(false);
      // Block 0 again: our ACK of it was lost.
      while (r == kBlockOk && number_ == 0) {
        port_.WriteByte(ACK);
        r = ReceiveFirst(false);
      }
      if (r < 0) return Fail(r);
      if (r == kBlockOk && number_ != 1) return Fail(kTransferFailed);
      if (r == kBlockEot) {  // an empty file
        port_.WriteByte(ACK);
      } else if (r = ReceiveData(true, size); r < 0) {
        return Fail(r);
      }
      e_.EndFile();
      ++done;
    }
  }

  // Selects two CRC bytes or one checksum byte as a block's trailer, for sending and reading
  // alike.
  bool crc_ = true;

 private:
  int Cancelled() {
    e_.Message("Cancelled by the remote");
    return kTransferCancelled;
  }
  int WriteFailed() {
    e_.Message("Write error on " + e_.st.file_name);
    e_.SendCancel();
    return kTransferFileError;
  }
  // Closes the file without deleting what was written. A cancel goes out here only for time-outs
  // and protocol failures: a keyboard abort has already sent one, and a lost line could not carry
  // it.
  int Fail(int code) {
    if (code == kTransferTimeout || code == kTransferFailed) e_.SendCancel();
    e_.EndFile();
    return code;
  }

  TransferEngine& e_;
  GreenleafPort& port_;
  // Set when the receiver really asked with 'G'; e_.streaming only permits it.
  bool stream_ = false;
  std::uint8_t number_ = 0;
  std::vector<std::uint8_t> block_;
  std::vector<std::uint8_t> raw_;
};

int RunXmodem(GreenleafPort& port, const std::string& name, MessageCallback message,
              StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options,
              bool one_k, bool sending) {
  // Must outlive x, which refers to it; its destructor flushes the port after the result is known.
  TransferEngine e(port, std::move(message), std::move(status), std::move(end_of_file), options,
                   one_k ? TransferProtocol::kXmodem1k : TransferProtocol::kXmodem, sending);
  if (one_k) e.one_k = true;
  XYEngine x(e);
  return sending ? x.XmodemSend(name) : x.XmodemReceive(name);
}

}  // namespace

int XmodemSend(GreenleafPort& port, const std::string& file_name, MessageCallback message,
               StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options) {
  return RunXmodem(port, file_name, std::move(message), std::move(status), std::move(end_of_file),
                   options, false, true);
}

int XmodemReceive(GreenleafPort& port, const std::string& file_name, MessageCallback message,
                  StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options) {
  return RunXmodem(port, file_name, std::move(message), std::move(status), std::move(end_of_file),
                   options, false, false);
}

int Xmodem1kSend(GreenleafPort& port, const std::string& file_name, MessageCallback message,
                 StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options) {
  return RunXmodem(port, file_name, std::move(message), std::move(status), std::move(end_of_file),
                   options, true, true);
}

int Xmodem1kReceive(GreenleafPort& port, const std::string& file_name, MessageCallback message,
                    StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options) {
  return RunXmodem(port, file_name, std::move(message), std::move(status), std::move(end_of_file),
                   options, true, false);
}

int YmodemSend(GreenleafPort& port, const std::string& file_list, MessageCallback message,
               StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options) {
  TransferEngine e(port, std::move(message), std::move(status), std::move(end_of_file), options,
                   TransferProtocol::kYmodem, true);
  // The options are known only after the constructor has read them; streaming takes precedence
  // over 1024-byte blocks.
  e.st.protocol = e.streaming ? TransferProtocol::kYmodemG
                  : e.one_k   ? TransferProtocol::kYmodem1k
                              : TransferProtocol::kYmodem;
  // Ymodem-G streams 1024-byte blocks.
  if (e.streaming) e.one_k = true;
  return XYEngine(e).YmodemSend(file_list);
}

int YmodemReceive(GreenleafPort& port, MessageCallback message, StatusCallback status,
                  EndOfFileCallback end_of_file, TransferOptions options) {
  TransferEngine e(port, std::move(message), std::move(status), std::move(end_of_file), options,
                   TransferProtocol::kYmodem, false);
  // No block size is set for receiving, since ReadBlock takes it from each start byte.
  if (e.streaming) e.st.protocol = TransferProtocol::kYmodemG;
  return XYEngine(e).YmodemReceive();
}

}  // namespace serial
