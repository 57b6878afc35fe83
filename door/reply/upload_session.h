// The reply upload: receiving the caller's reply packet <id>.NEW, unpacking
// it into the work directory, reading its reply records and tossing each
// reply; then the offline configuration and the file requests it carries.
#pragma once

#include <string>

#include "door/reply/reply_files.h"

namespace door {

// The main menu's U key and the automatic upload mode: prompt, receive,
// unpack, process. Any failure cancels the logoff asked for after it.
void UploadReplies();

// The lines before the caller starts the transfer of "<packet id>.NEW".
void PromptForUpload(const std::string& packet_id, const std::string& protocol_name);

// Receives "<upload directory><id>.NEW" with the current protocol; true when
// received (or for a local caller, whose packet is there already).
bool ReceiveReplyPacket();

// Empties the work directory and unpacks the packet into it with the
// caller's archiver; false (after telling the caller) when the packet is
// missing or the archiver fails.
bool UnpackReplyPacket();

// Reads the reply file and tosses every reply; false when no reply file
// could be read.
bool ProcessUploadPacket();

// "<upload directory><packet id>.NEW": where the caller's reply packet
// arrives.
std::string ReplyPacketPath();

// Tosses a reply packet that came with a download and waits in the upload
// directory (remote callers only).
void ProcessPendingReplyPacket();

// The screen before the replies: the reader's name and version.
void ShowUnpackBanner(const UplHeader& header, ReplyFormat format);

}  // namespace door
