// What every engine shares: the options of one transfer, the callbacks,
// the abort-key and carrier checks, the cancel sequence and the file list.
// Internal to the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial/transfer_entries.h"

namespace serial {

class TransferEngine {
 public:
  TransferEngine(GreenleafPort& port, MessageCallback message, StatusCallback status,
                 EndOfFileCallback end_of_file, TransferOptions options, TransferProtocol protocol,
                 bool sending);
  ~TransferEngine();

  GreenleafPort& port;
  TransferStatus& st;
  const TransferTiming& timing;
  bool one_k = false;
  bool checksum = false;
  bool streaming = false;
  bool resume = false;
  bool carrier_abort = false;
  int abort_key = -1;

  // 0 while the transfer may go on; kTransferAborted when the abort key was
  // pressed, kTransferLostCarrier when the line dropped. Looks at the
  // keyboard and the carrier at most every timing.poll_ms, unless `now`.
  int Interrupted(bool now = false);
  // The result for a read that gave a LineResult.
  int LineFailure(int line_result);

  void Message(const std::string& text);
  void Status();
  void EndOfFile();

  // A new file starts: the record is reset for it and the new-file flag set.
  void StartFile(const std::string& name, std::int64_t size);
  // Between files.
  void EndFile();
  // Opens through the hook; a closed File when there is no hook or it fails.
  dosfs::File OpenFile(std::string& name, std::string_view mode);
  // Notes the record's current file as written by this run.
  void NoteWritten();

  // Sends the cancel sequence (CANs, then backspaces over them).
  void SendCancel();

 private:
  MessageCallback message_;
  StatusCallback status_;
  EndOfFileCallback end_of_file_;
  long next_poll_ms_ = 0;
};

// A file offer of Ymodem block 0 and of the Zmodem ZFILE subpacket: the
// name, a NUL, then the size in decimal and other fields.
struct OfferedFile {
  std::string name;
  std::int64_t size = -1;  // -1: not given
};
OfferedFile ParseFileOffer(const std::uint8_t* data, std::size_t size);

// The names of a blank-separated file list.
std::vector<std::string> SplitFileList(const std::string& list);
// The last path component of a name ("\", "/" and ":" separate).
std::string BaseName(const std::string& name);
// Milliseconds of a steady clock.
long SteadyMs();

}  // namespace serial
