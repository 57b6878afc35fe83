// The transfer entries: one send or one receive with a published protocol
// over an open port. Each returns the number of files done (0 or more) or a
// TransferResult below 0. Options are TransferOptionTag values, the abort
// key following kOptionAbortKey; a trailing 0 ends the list.
//
// Files are opened only through port.open_hook; names that come from the
// peer are handed to the hook and never opened otherwise. ZedZap is Zmodem
// with port.transfer.largest_zmodem_block above 1024.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/serial/greenleaf_port.h"
#include "platform/serial/transfer_status.h"

namespace serial {

using TransferOptions = std::initializer_list<int>;

// Xmodem (CRC-16, or the checksum the receiver asks for) of one file.
int XmodemSend(GreenleafPort& port, const std::string& file_name, MessageCallback message,
               StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options);
// Receives one Xmodem file into `file_name` (checksum with kOptionChecksum).
int XmodemReceive(GreenleafPort& port, const std::string& file_name, MessageCallback message,
                  StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options);
// Xmodem with 1024-byte blocks.
int Xmodem1kSend(GreenleafPort& port, const std::string& file_name, MessageCallback message,
                 StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options);
int Xmodem1kReceive(GreenleafPort& port, const std::string& file_name, MessageCallback message,
                    StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options);

// Ymodem batch of the blank-separated names in `file_list`; kOption1kBlocks
// for 1024-byte blocks, kOptionStreaming for Ymodem-G.
int YmodemSend(GreenleafPort& port, const std::string& file_list, MessageCallback message,
               StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options);
// Receives a Ymodem batch (kOptionStreaming: Ymodem-G).
int YmodemReceive(GreenleafPort& port, MessageCallback message, StatusCallback status,
                  EndOfFileCallback end_of_file, TransferOptions options);

// Zmodem (ZedZap) batch of the blank-separated names in `file_list`.
int ZmodemSend(GreenleafPort& port, const std::string& file_list, MessageCallback message,
               StatusCallback status, EndOfFileCallback end_of_file, TransferOptions options);
// Receives a Zmodem batch; kOptionResume lets the hook resume by appending.
int ZmodemReceive(GreenleafPort& port, MessageCallback message, StatusCallback status,
                  EndOfFileCallback end_of_file, TransferOptions options);

}  // namespace serial
