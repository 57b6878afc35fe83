// The Squish message-base library: open the API, open an area (creating
// it when missing), and reach its messages through the area handle's table
// of operations.
//
// Message numbers are dense: 1 up to the area's count, renumbered when a
// message goes. Unique ids are handed out in rising order and never reused,
// so a stored id finds its message again after any number of changes.
// The area lock is held across processes, exclusive for writing or shared
// for reading (below). Every single operation that
// changes the base commits at one write, so a process killed at any point
// leaves a base that opens and reads every message completed before.
// Every call sees what other handles and processes wrote before it: the
// numbering is kept in memory and checked against the data-file header
// (one read) at each call, and a message is read afresh each time. While
// the handle holds the area lock, in either form, nobody else writes, so
// neither is needed: the data file is then read in file order through one
// buffer.
//
// A handle holds its base's two files open from its open to its close and
// no longer; the library changes no setting of the process.
//
// Single-threaded: the last error and the open flag are module state.
#pragma once

#include <cstdint>

namespace msgapi {

// The 30-byte block handed to MsgOpenApi: interface version 1 and the
// default zone, which a new message's origin or destination zone of 0 gets.
struct ApiOpenBlock {
  std::uint16_t interfaceVersion = 1;
  std::uint16_t defaultZone = 0;
  std::uint8_t reserved[26] = {};
};
static_assert(sizeof(ApiOpenBlock) == 30);

inline constexpr std::uint16_t kInterfaceVersion = 1;

// Area open modes and base types of MsgOpenArea.
inline constexpr int kAreaOpenExisting = 0;
inline constexpr int kAreaCreateWhenMissing = 2;
inline constexpr int kAreaTypeSquish = 2;

// Message open modes of OpenMessage. Create with number 0 makes a new
// message; read and write both allow a rewrite of the header.
inline constexpr int kMessageCreate = 0;
inline constexpr int kMessageRead = 1;
inline constexpr int kMessageWrite = 2;
inline constexpr int kMessageReadWrite = 3;

// UidToMsgn modes.
inline constexpr int kUidExact = 0;
inline constexpr int kUidNextAbove = 1;  // the nearest message at or above
inline constexpr int kUidNextBelow = 2;  // the nearest message at or below

// Message attribute bits (the FidoNet bits in the low 16, then the base's own).
inline constexpr std::uint32_t kAttrPrivate = 0x00000001;
inline constexpr std::uint32_t kAttrCrash = 0x00000002;
inline constexpr std::uint32_t kAttrRead = 0x00000004;
inline constexpr std::uint32_t kAttrSent = 0x00000008;
inline constexpr std::uint32_t kAttrFileAttached = 0x00000010;
inline constexpr std::uint32_t kAttrInTransit = 0x00000020;
inline constexpr std::uint32_t kAttrOrphan = 0x00000040;
inline constexpr std::uint32_t kAttrKillSent = 0x00000080;
inline constexpr std::uint32_t kAttrLocal = 0x00000100;
inline constexpr std::uint32_t kAttrHold = 0x00000200;
inline constexpr std::uint32_t kAttrFileRequest = 0x00000800;
inline constexpr std::uint32_t kAttrReceiptRequest = 0x00001000;
inline constexpr std::uint32_t kAttrIsReceipt = 0x00002000;
inline constexpr std::uint32_t kAttrAuditRequest = 0x00004000;
inline constexpr std::uint32_t kAttrUpdateRequest = 0x00008000;
inline constexpr std::uint32_t kAttrScanned = 0x00010000;
inline constexpr std::uint32_t kAttrUniqueId = 0x00020000;  // uniqueId is valid

struct NetAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
};

// A DOS date (day 0-4, month 5-8, year - 1980 9-15) and DOS time
// (seconds / 2 0-4, minutes 5-10, hours 11-15).
struct DosStamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
};

inline constexpr int kMaxReplies = 9;

// One message header as the library fills and takes it. Text fields are
// NUL-terminated within their size; a stored field that fills its whole
// size is cut by one byte so that it always ends in a NUL.
struct SquishMessageHeader {
  std::uint32_t attributes = 0;
  char from[36] = {};
  char to[36] = {};
  char subject[72] = {};
  NetAddress origin{};
  NetAddress destination{};
  DosStamp written{};
  DosStamp arrived{};
  std::int16_t utcOffset = 0;
  std::uint32_t replyTo = 0;                // unique id of the message answered
  std::uint32_t replies[kMaxReplies] = {};  // unique ids of the answers
  std::uint32_t uniqueId = 0;               // filled by the library; ignored on write
  char dateText[20] = {};
};

// What went wrong with the last failed call.
enum class MsgError {
  kNone = 0,
  kApiNotOpen,     // MsgOpenArea before MsgOpenApi
  kBadArgument,    // a mode, number, length or handle that makes no sense
  kNoSuchMessage,  // a message number or id that is not in the area
  kNoSuchBase,     // the files are missing and creating was not asked for
  kFileError,      // the operating system refused a read, write or open
  kDamaged,        // the files break the format (the text says how)
  kLocked,         // another process held the area lock past the lock wait: the area is busy
  kFull,           // no unique id or file offset left
  kNoMemory,
};

// One stored message as the library holds it: its header decoded, its
// control information and text as the bytes stored (any NUL the writer
// left included, no NUL added). The bytes lie in the library's memory and
// stay valid until the next call on the area.
struct MessageView {
  SquishMessageHeader header;
  const char* control = nullptr;
  std::uint32_t controlLength = 0;
  const char* text = nullptr;
  std::uint32_t textLength = 0;
};

struct AreaHandle;
struct MessageHandle;

// The area operations, in the order of the table. Their statuses are to be
// looked at, or dropped with the reason why, as the library's functions
// that carry [[nodiscard]] are; the compilers take that mark on functions,
// not on a table's pointers.
// Gets message `number`'s stored header; false stops the walk.
using HeaderVisitor = bool (*)(void* context, std::uint32_t number, const SquishMessageHeader& header);

struct AreaOperations {
  // Unlocks when locked, closes the files and frees the handle; 0, or -1 for
  // a bad handle.
  int (*CloseArea)(AreaHandle* area);
  // Opens message `number` (1..count) in a kMessage* mode, or a new message
  // with kMessageCreate and number 0; null on failure.
  MessageHandle* (*OpenMessage)(AreaHandle* area, int mode, std::uint32_t number);
  // Frees the handle; 0, or -1 for a bad handle.
  int (*CloseMessage)(MessageHandle* message);
  // Fills `header` (when not null), copies up to `textBytes` bytes of text
  // from `textOffset` into `text` and up to `controlBytes` bytes of control
  // information into `control`; nothing is written past those counts and no
  // NUL is added. Returns the text bytes copied, -1 on failure.
  std::int32_t (*ReadMessage)(MessageHandle* message, SquishMessageHeader* header,
                              std::uint32_t textOffset, std::uint32_t textBytes, char* text,
                              std::uint32_t controlBytes, char* control);
  // A new message: the first write needs the header and stores it with the
  // control information and `textLength` bytes of text, reserving room for
  // `totalLength` text bytes; it is in the area when this returns. Later
  // writes (or any write of an opened message) rewrite the header when it is
  // given and store text at the start (append 0) or after the text written
  // so far (append 1) within the room reserved. Null text and control with a
  // header rewrite the header only. 0 on success, -1 on failure.
  int (*WriteMessage)(MessageHandle* message, int append, const SquishMessageHeader* header,
                      const char* text, std::uint32_t textLength, std::uint32_t totalLength,
                      std::uint32_t controlLength, const char* control);
  // Removes message `number`; later messages move down by one and its frame
  // is kept for reuse. 0 on success, -1 on failure.
  int (*DeleteMessage)(AreaHandle* area, std::uint32_t number);
  // Takes the exclusive area lock, waiting up to the lock wait; 0 = locked,
  // -1 with kLocked when it stayed busy. The handle's own writes take it
  // for their time without this.
  int (*LockArea)(AreaHandle* area);
  // Releases it; 0, or -1 when it was not held.
  int (*UnlockArea)(AreaHandle* area);
  // The unique id of message `number`, 0 when there is no such message.
  std::uint32_t (*MsgnToUid)(AreaHandle* area, std::uint32_t number);
  // The number of the message with unique id `uid` (kUid* mode), 0 when none.
  std::uint32_t (*UidToMsgn)(AreaHandle* area, std::uint32_t uid, int mode);
  // Bytes of text of the open message (with any NUL the writer stored), -1
  // for a bad handle.
  std::int32_t (*TextLength)(MessageHandle* message);
  // Bytes of control information of the open message, -1 for a bad handle.
  std::int32_t (*ControlLength)(MessageHandle* message);
  // Takes the area lock in shared form, for a run of reads, when nobody
  // holds it in any form at this moment; it never waits. 0 = held, -1 when
  // the lock is busy (kLocked): the area is then read as without it.
  // Writers of every process are kept out until UnlockArea; the handle's
  // own writes take it exclusive for their time and leave it shared, and
  // LockArea turns it exclusive.
  int (*ShareArea)(AreaHandle* area);
  // Calls `visit` with the stored header of each message from `first` to
  // `last` in turn, with no message handle: what a scan needs, at the cost
  // of one checked read of each frame. A message that cannot be read is
  // passed over; `visit` returning false ends the walk. Returns the
  // messages visited, -1 for a bad handle.
  std::int32_t (*ReadHeaders)(AreaHandle* area, std::uint32_t first, std::uint32_t last, HeaderVisitor visit,
                              void* context);
  // Fills `view` with message `number` whole, with no message handle: what
  // a bundle needs. The parts point into the library's buffers, with no
  // copy; the frame is found and checked as OpenMessage and ReadMessage
  // check it (a message stored again in place is followed). 0, or -1 when
  // there is no such message, it was removed meanwhile, or its frame is
  // damaged.
  int (*ReadMessageView)(AreaHandle* area, std::uint32_t number, MessageView* view);
};

struct AreaState;

// An open area. numMessages and highMessage are brought up to date by every
// operation on the area (they are equal: numbers are dense).
struct AreaHandle {
  std::uint32_t numMessages = 0;
  std::uint32_t highMessage = 0;
  const AreaOperations* ops = nullptr;
  AreaState* state = nullptr;
};

// Opens the API; 0 on success, -1 for a null block or an interface version
// other than kInterfaceVersion. Opening it again is harmless.
[[nodiscard]] int MsgOpenApi(const ApiOpenBlock* block);
// Closes the API; areas still open stay usable until closed.
void MsgCloseApi();

// Opens the base whose files are "<basePath>.SQD" and "<basePath>.SQI" (a
// DOS path, without extension). kAreaCreateWhenMissing makes a new empty
// base when the data file is missing. Null on failure (see MsgLastError).
[[nodiscard]] AreaHandle* MsgOpenArea(const char* basePath, int mode, int type);

// The error of the last failed call, and a text that says what it was.
[[nodiscard]] MsgError MsgLastError();
[[nodiscard]] const char* MsgLastErrorText();

// How long LockArea (and a write made without the area lock) waits for a
// lock held by another process before it gives up with kLocked; 10000 ms
// by default. The wait is the kernel's, so the lock is taken the moment
// its holder lets go.
void MsgSetLockWait(std::uint32_t milliseconds);
// The wait now set.
[[nodiscard]] std::uint32_t MsgLockWait();

// A test seam: paces a lock wait instead of the kernel; called with the
// length of each pause (from a millisecond, doubling up to a bound) before
// the lock is asked again, so that a test can pass the time at once or free
// the lock meanwhile. The wait ends when the pauses add up to the lock
// wait. Null (the default): the kernel's wait.
using LockPause = void (*)(std::uint32_t milliseconds);
void MsgSetLockPause(LockPause pause);

// A test seam: called with a step number between the writes of an operation
// that changes the base, so a test can end the process at each point. Null
// (the default) calls nothing.
using WriteStepHook = void (*)(int step);
void MsgSetWriteStepHook(WriteStepHook hook);

}  // namespace msgapi
