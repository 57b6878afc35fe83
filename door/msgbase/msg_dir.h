// The *.MSG half of the message-base layer: a directory with one file per
// message ("<n>.MSG", a 190-byte header and the text) and the LASTREAD
// files beside them. Every operation opens and closes its own files; what
// the layer keeps between calls is the directory of the area being read and
// the highest number of each area that replies went into.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/msgbase/area_descriptor.h"
#include "door/msgbase/fti_record.h"

namespace door {

inline constexpr std::int32_t kMsgDirTextMax = 32768;

// The message number a file's name gives: its leading digits (0 for none,
// the largest number for more than it holds).
std::int32_t MsgDirNumberOfName(std::string_view name);

// True when the area directory exists (the mode is not used).
bool MsgDirOpen(const AreaDescriptor& area, int mode = kOpenForRead);
// Nothing to release.
void MsgDirClose(const AreaDescriptor& area);

// The number of "*.MSG" files; `highest` gets the largest number that
// leads a name (a name without leading digits counts as 0 but is counted).
std::int32_t MsgDirCount(const AreaDescriptor& area, std::int32_t& highest);

// Counts the messages above area.lastread through the callbacks into
// `counts`; 1 when done, 0 when the lastread is -1 in a non-empty area.
// Files that are missing or shorter than a header are skipped; only the
// header of each is read.
int MsgDirScan(const AreaDescriptor& area, ScanCounts& counts);

// "LASTREAD" (sysop) or "LASTREAD.BBS" (anybody else) in the directory.
std::string MsgDirLastreadPath(const AreaDescriptor& area);
// The slot's 16-bit entry; `offset` gets its byte offset. 0 when missing.
std::int32_t MsgDirReadLastread(const AreaDescriptor& area, int slot, std::int64_t& offset);
// Stores the slot's entry, creating or extending the file; a file that can
// be neither opened nor created leaves the lastread unchanged.
void MsgDirWriteLastread(const AreaDescriptor& area, int slot, std::int32_t number);
// The lastread becomes the newest message that arrived at or before
// now - days (0 when none did); written and returned.
std::int32_t MsgDirLastreadByDays(const AreaDescriptor& area, int slot, int days);
// Leaves the last n messages unread; written and returned.
std::int32_t MsgDirLastreadKeepLast(const AreaDescriptor& area, int slot, int n);

// Reads message `number` for the packet: fills `fti`, sets `personal`, marks
// personal mail received, and appends the text shaped for the caller to
// `text`; false (`text` as it was) when the message is missing, too short
// or refused by personalMatch. The file is read as it is now, through a
// buffer of fixed size (a header and kMsgDirTextMax bytes of text).
bool MsgDirReadMessage(std::int32_t number, const AreaDescriptor& area, FtiRecord& fti, bool& personal,
                       std::string& text);

// Stores area.text as a new message from `reply`; `number` gets its number.
// 1 on success; 0 after telling the caller it was not saved. The area is
// listed for its highest number at its first reply of the session only;
// each number is taken by an exclusive create, so a message that another
// program stored meanwhile is never overwritten, and a number that another
// program holds in another case ("6.msg") is given back: the write moves
// past taken numbers one by one, listing the area again only when it finds
// many taken in a row.
int MsgDirWriteMessage(const AreaDescriptor& area, const ReplyFields& reply, std::int32_t& number);

}  // namespace door
