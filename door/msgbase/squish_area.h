// The Squish half of the message-base layer, through platform/msgapi. One
// Squish area is open at a time (module state); the door adds only the
// ".SQL" lastread file of each area (32-bit unique ids, one per slot), which
// it reads and writes itself.
#pragma once

#include <cstdint>
#include <string>

#include "door/msgbase/area_descriptor.h"
#include "door/msgbase/fti_record.h"

namespace door {

// The control information of a written reply is at most this long.
inline constexpr std::size_t kSquishControlMax = 500;

// Opens the library with a default zone; true on success (also when it was
// open already). The first success calls the context's api_opened.
bool SquishOpenApi(std::uint16_t default_zone);
// Closes the library (the exit routine); harmless when it is not open.
void SquishCloseApi();

// Closes any open area, creates a missing ".SQL", opens the API when needed
// and the base (created when missing). The base's files stay open until
// the area closes, no longer. No open takes the exclusive area lock: each
// write of a message takes it for that write. A read open takes no lock;
// the scan, the by-days walk and the first message read take it in shared
// form when nobody holds it at that moment (the scan lets it go at its
// end, the others at the close), and read unlocked when it is busy.
// kOpenForManyReads tries the shared lock at the open already;
// kOpenForManyReadsAgain does the same and leaves ".SQL" alone. True on
// success.
bool SquishOpenArea(const AreaDescriptor& area, int mode);
// Closes (and unlocks) whatever area is open.
void SquishCloseArea(const AreaDescriptor& area);
bool SquishAreaIsOpen();

// Messages in the open area; `highest` gets the highest number. 0 and 0
// when no area is open.
std::int32_t SquishCount(const AreaDescriptor& area, std::int32_t& highest);

// As MsgDirScan, over the open area.
int SquishScan(const AreaDescriptor& area, ScanCounts& counts);

std::string SquishLastreadPath(const AreaDescriptor& area);
// The message at or below the slot's stored id; `offset` gets the entry's
// byte offset. 0 when no area is open or there is no entry.
std::int32_t SquishReadLastread(const AreaDescriptor& area, int slot, std::int64_t& offset);
// Stores the unique id of message `number` as the slot's entry (creating
// and extending ".SQL"). Leaves no area open.
void SquishWriteLastread(const AreaDescriptor& area, int slot, std::int32_t number);
// The lastread becomes the message before the first one that arrived at or
// after now - days (the highest when none did); needs an open area (else
// 0). Written and returned; no area is open afterwards.
std::int32_t SquishLastreadByDays(const AreaDescriptor& area, int slot, int days);
// count - n, or 0; needs an open area (else 0). Written and returned.
std::int32_t SquishLastreadKeepLast(const AreaDescriptor& area, int slot, int n);

// As MsgDirReadMessage, over the open area.
bool SquishReadMessage(std::int32_t number, const AreaDescriptor& area, FtiRecord& fti, bool& personal,
                       std::string& text);

// Opens the area, stores area.text with its control information as a new
// message under the area lock (held for that write only, waited for up to
// the library's lock wait) and closes the area; 1 on success, 0 after
// telling the caller it was not saved ("Unable to open message base;
// skipped." when the lock stayed busy). SquishLastErrorText then says why,
// for a log.
int SquishWriteMessage(const AreaDescriptor& area, const ReplyFields& reply, std::int32_t& number);

// What the last failed Squish operation met (a busy lock, a full disk).
std::string SquishLastErrorText();

// The control information that a reply gets (without its NUL).
std::string SquishReplyControl(const AreaDescriptor& area, const ReplyFields& reply);

}  // namespace door
