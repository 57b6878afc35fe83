// The API entry points and the area handle's operations over SquishBase.
#include "platform/msgapi/msgapi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "platform/msgapi/msg_error.h"
#include "platform/msgapi/squish_base.h"

namespace msgapi {

// Handles carry a mark so that a stray pointer to something else (or one
// already closed, while its memory is unchanged) is refused.
constexpr std::uint32_t kAreaMark = 0x41524541;
constexpr std::uint32_t kMessageMark = 0x4D534748;

struct AreaState {
  std::uint32_t mark = kAreaMark;
  std::unique_ptr<SquishBase> base;
  int openMessages = 0;
};

struct MessageHandle {
  std::uint32_t mark = kMessageMark;
  // Not owned: CloseAreaOp refuses to run while openMessages is above 0, so the area outlives its
  // message handles.
  AreaHandle* area = nullptr;
  int mode = kMessageRead;
  bool stored = false;  // false: a new message not written yet
  FrameRef ref{};
  std::uint32_t textEnd = 0;  // where an appending write goes on
};

namespace {

bool api_open = false;
std::uint16_t default_zone = 0;

[[nodiscard]] bool ValidArea(AreaHandle* area) {
  if (area && area->state && area->state->mark == kAreaMark) return true;
  return Fail(MsgError::kBadArgument, "not an open area");
}

[[nodiscard]] bool ValidMessage(MessageHandle* message) {
  if (message && message->mark == kMessageMark && ValidArea(message->area)) return true;
  return Fail(MsgError::kBadArgument, "not an open message");
}

SquishBase& BaseOf(AreaHandle* area) { return *area->state->base; }

// Copies the count of the view as it stands and reads no file, so callers refresh or change the
// base first.
void SyncCounts(AreaHandle* area) {
  area->numMessages = area->highMessage = BaseOf(area).Count();
}

int CloseAreaOp(AreaHandle* area) {
  if (!ValidArea(area)) return -1;
  if (area->state->openMessages > 0) {
    Fail(MsgError::kBadArgument, "messages of the area are still open");
    return -1;
  }
  area->state->mark = 0;
  delete area->state;  // releases the lock with the files
  area->state = nullptr;
  delete area;
  return 0;
}

// The handle stays in a unique_ptr until the last check has passed, so each early return frees it.
// A create adds no message here: it yields a handle with stored false, and the message enters the
// area at its first WriteMessageOp.
MessageHandle* OpenMessageOp(AreaHandle* area, int mode, std::uint32_t number) {
  if (!ValidArea(area)) return nullptr;
  auto message = std::unique_ptr<MessageHandle>(new (std::nothrow) MessageHandle);
  if (!message) {
    Fail(MsgError::kNoMemory, "out of memory");
    return nullptr;
  }
  message->area = area;
  message->mode = mode;
  SquishBase& base = BaseOf(area);
  if (!base.Refresh()) return nullptr;
  SyncCounts(area);
  if (mode == kMessageCreate) {
    if (number != 0) {
      Fail(MsgError::kBadArgument, "a new message is opened with number 0");
      return nullptr;
    }
  } else if (mode == kMessageRead || mode == kMessageWrite || mode == kMessageReadWrite) {
    if (!base.Locate(number, message->ref)) return nullptr;
    message->stored = true;
  } else {
    Fail(MsgError::kBadArgument, "unknown message open mode");
    return nullptr;
  }
  // Counted only once nothing can fail any more; a refused open that raised the count would keep
  // CloseAreaOp from closing the area.
  ++area->state->openMessages;
  return message.release();
}

int CloseMessageOp(MessageHandle* message) {
  if (!ValidMessage(message)) return -1;
  --message->area->state->openMessages;
  message->mark = 0;
  delete message;
  return 0;
}

std::int32_t ReadMessageOp(MessageHandle* message, SquishMessageHeader* header, std::uint32_t textOffset,
                           std::uint32_t textBytes, char* text, std::uint32_t controlBytes, char* control) {
  if (!ValidMessage(message)) return -1;
  if (!message->stored) {
    Fail(MsgError::kBadArgument, "the new message has not been written");
    return -1;
  }
  // The frame is checked afresh, which is all a read of an open message
  // needs: the numbering may move, the message may not.
  MessageRead request{header, textOffset, textBytes, text, controlBytes, control};
  std::uint32_t got = 0;
  if (!BaseOf(message->area).Read(message->ref, request, got)) return -1;
  // A count above 0x7FFFFFFF would turn negative in the signed result and look like a failure, so
  // it is capped.
  return static_cast<std::int32_t>(std::min<std::uint32_t>(got, 0x7FFFFFFF));
}

// Used only when a new message is first stored; a later header rewrite does not pass through here.
// With default_zone 2, an origin zone of 0 becomes 2 while a destination zone of 5 stays 5.
void FillDefaultZone(SquishMessageHeader& header) {
  if (header.origin.zone == 0) header.origin.zone = default_zone;
  if (header.destination.zone == 0) header.destination.zone = default_zone;
}

// The first write of a created message goes through Append and marks the handle as stored. From
// then on, as with an opened message, header and text are written separately, and the text is
// tried only when the header step succeeded.
int WriteMessageOp(MessageHandle* message, int append, const SquishMessageHeader* header, const char* text,
                   std::uint32_t textLength, std::uint32_t totalLength, std::uint32_t controlLength,
                   const char* control) {
  if (!ValidMessage(message)) return -1;
  AreaHandle* area = message->area;
  SquishBase& base = BaseOf(area);
  if (message->mode == kMessageRead) {
    Fail(MsgError::kBadArgument, "the message was opened for reading only");
    return -1;
  }
  const std::string_view text_part = text ? std::string_view(text, textLength) : std::string_view();
  const std::string_view control_part = control ? std::string_view(control, controlLength) : std::string_view();
  bool ok;
  if (!message->stored) {
    if (!header) {
      Fail(MsgError::kBadArgument, "a new message needs its header");
      return -1;
    }
    SquishMessageHeader stored = *header;
    FillDefaultZone(stored);
    std::uint32_t uid = 0;
    // The room reserved is the larger of the two lengths, as Append needs room for at least the
    // text it is given: with textLength 500, a totalLength of 0 reserves 500, and one of 2000
    // leaves 1500 for appending writes.
    ok = base.Append(stored, control_part, text_part, std::max(totalLength, textLength), message->ref, uid);
    if (ok) {
      message->stored = true;
      message->textEnd = static_cast<std::uint32_t>(text_part.size());
    }
  } else {
    if (!control_part.empty()) {
      Fail(MsgError::kBadArgument, "the control information of a stored message cannot change");
      return -1;
    }
    ok = !header || base.RewriteHeader(message->ref, *header);
    if (ok && text) {
      // textEnd follows this handle's own writes and starts at 0 for a message opened from the
      // base. After a first write of 100 bytes, appending 50 stores them at 100 and moves textEnd
      // to 150; a write of 20 with append 0 then sets it to 20.
      const std::uint32_t at = append ? message->textEnd : 0;
      ok = base.WriteText(message->ref, at, text_part);
      if (ok) message->textEnd = at + static_cast<std::uint32_t>(text_part.size());
    }
  }
  // Done on failure too, since the base may have reread its view before it failed and the handle's
  // counts must match it.
  SyncCounts(area);
  return ok ? 0 : -1;
}

int DeleteMessageOp(AreaHandle* area, std::uint32_t number) {
  if (!ValidArea(area)) return -1;
  const bool ok = BaseOf(area).Remove(number);
  SyncCounts(area);
  return ok ? 0 : -1;
}

int LockAreaOp(AreaHandle* area) {
  if (!ValidArea(area)) return -1;
  return BaseOf(area).Lock() ? 0 : -1;
}

int ShareAreaOp(AreaHandle* area) {
  if (!ValidArea(area)) return -1;
  SquishBase& base = BaseOf(area);
  // Share comes first because taking the lock marks the view as not trusted; the Refresh after it
  // reads the header while no other process can write, and later calls then rely on that view.
  const bool ok = base.Share() && base.Refresh();
  SyncCounts(area);
  return ok ? 0 : -1;
}

int UnlockAreaOp(AreaHandle* area) {
  if (!ValidArea(area)) return -1;
  return BaseOf(area).Unlock() ? 0 : -1;
}

std::uint32_t MsgnToUidOp(AreaHandle* area, std::uint32_t number) {
  if (!ValidArea(area)) return 0;
  SquishBase& base = BaseOf(area);
  IndexRecord entry;
  const bool ok = base.Refresh() && base.Entry(number, entry);
  SyncCounts(area);
  return ok ? entry.uid : 0;
}

std::uint32_t UidToMsgnOp(AreaHandle* area, std::uint32_t uid, int mode) {
  if (!ValidArea(area)) return 0;
  if (mode != kUidExact && mode != kUidNextAbove && mode != kUidNextBelow) {
    Fail(MsgError::kBadArgument, "unknown id search mode");
    return 0;
  }
  SquishBase& base = BaseOf(area);
  const std::uint32_t number = base.Refresh() ? base.UidToNumber(uid, mode) : 0;
  SyncCounts(area);
  return number;
}

// Answers from the frame header kept in message->ref and reads no file. messageLength covers
// stored header, control information and text, so what remains is text: a messageLength of
// kStoredHeaderSize + 540 with a controlLength of 40 gives 500.
std::int32_t TextLengthOp(MessageHandle* message) {
  if (!ValidMessage(message)) return -1;
  if (!message->stored) return 0;
  const FrameHeader& frame = message->ref.frame;
  return static_cast<std::int32_t>(
      std::min<std::uint32_t>(frame.messageLength - kStoredHeaderSize - frame.controlLength, 0x7FFFFFFF));
}

std::int32_t ControlLengthOp(MessageHandle* message) {
  if (!ValidMessage(message)) return -1;
  if (!message->stored) return 0;
  return static_cast<std::int32_t>(std::min<std::uint32_t>(message->ref.frame.controlLength, 0x7FFFFFFF));
}

std::int32_t ReadHeadersOp(AreaHandle* area, std::uint32_t first, std::uint32_t last, HeaderVisitor visit,
                           void* context) {
  if (!ValidArea(area) || !visit) return -1;
  SquishBase& base = BaseOf(area);
  std::int32_t visited = 0;
  // Once for the walk: every field of the header is decoded anew for each
  // message.
  FrameRef ref;
  SquishMessageHeader header;
  // A first of 0 starts at 1. The test for 0 ends the walk when last is 0xFFFFFFFF and the
  // increment wraps round, since 0 would pass number <= last again.
  for (std::uint32_t number = std::max<std::uint32_t>(first, 1); number <= last && number != 0; ++number) {
    // Afresh for each message, as an open would: without the lock the
    // numbering may move between two of them.
    if (!base.Refresh()) continue;
    if (number > base.Count()) break;
    if (!base.Locate(number, ref, &header)) continue;
    // Counted before the call, so the message at which visit returns false is included: a stop at
    // the third gives 3.
    ++visited;
    if (!visit(context, number, header)) break;
  }
  SyncCounts(area);
  return visited;
}

int ReadMessageViewOp(AreaHandle* area, std::uint32_t number, MessageView* view) {
  if (!ValidArea(area)) return -1;
  if (!view) {
    Fail(MsgError::kBadArgument, "no view to fill");
    return -1;
  }
  SquishBase& base = BaseOf(area);
  const bool ok = base.Refresh() && base.View(number, *view);
  SyncCounts(area);
  return ok ? 0 : -1;
}

// Filled by position, so the order must follow the fields of AreaOperations. Several entries share
// one signature, such as LockAreaOp and UnlockAreaOp, and swapping those two would still compile.
constexpr AreaOperations kSquishOperations = {
    CloseAreaOp,   OpenMessageOp, CloseMessageOp, ReadMessageOp,     WriteMessageOp, DeleteMessageOp,
    LockAreaOp,    UnlockAreaOp,  MsgnToUidOp,    UidToMsgnOp,       TextLengthOp,   ControlLengthOp,
    ShareAreaOp,   ReadHeadersOp, ReadMessageViewOp,
};

}  // namespace

// A refused block leaves the open flag and default zone as they were. A repeated open replaces the
// zone, and since FillDefaultZone reads it at write time, areas already open use it for their next
// new messages.
int MsgOpenApi(const ApiOpenBlock* block) {
  if (!block || block->interfaceVersion != kInterfaceVersion) {
    Fail(MsgError::kBadArgument, "unknown interface version");
    return -1;
  }
  api_open = true;
  default_zone = block->defaultZone;
  ClearError();
  return 0;
}

void MsgCloseApi() { api_open = false; }

AreaHandle* MsgOpenArea(const char* basePath, int mode, int type) {
  if (!api_open) {
    Fail(MsgError::kApiNotOpen, "the message API is not open");
    return nullptr;
  }
  if (!basePath || !*basePath || type != kAreaTypeSquish ||
      (mode != kAreaOpenExisting && mode != kAreaCreateWhenMissing)) {
    Fail(MsgError::kBadArgument, "bad area path, mode or type");
    return nullptr;
  }
  std::unique_ptr<SquishBase> base = SquishBase::Open(basePath, mode == kAreaCreateWhenMissing);
  if (!base) return nullptr;
  auto state = std::make_unique<AreaState>();
  state->base = std::move(base);
  auto area = std::make_unique<AreaHandle>();
  area->ops = &kSquishOperations;
  area->state = state.release();
  SyncCounts(area.get());
  ClearError();
  return area.release();
}

}  // namespace msgapi
