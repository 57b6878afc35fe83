/*
 * Routes each message-base call to the functions of one format, picked by the descriptor's base
 * kind. The dispatchers look the table up afresh through MessageBaseFor and keep no state, so
 * areas of different kinds can be mixed from call to call. A kind without a table yields a neutral
 * result instead of a call through a null pointer.
 */
#include "door/msgbase/message_base.h"

#include "door/msgbase/msg_dir.h"
#include "door/msgbase/squish_area.h"

namespace door {

namespace {

// Filled by position, so the order must follow MessageBaseOps. The compiler would not notice
// MsgDirLastreadByDays and MsgDirLastreadKeepLast swapped, as their signatures are the same.
constexpr MessageBaseOps kMsgDirOps = {
    MsgDirOpen,           MsgDirClose,        MsgDirCount,          MsgDirScan,
    MsgDirReadLastread,   MsgDirWriteLastread, MsgDirLastreadByDays, MsgDirLastreadKeepLast,
    MsgDirReadMessage,    MsgDirWriteMessage,
};

constexpr MessageBaseOps kSquishOps = {
    SquishOpenArea,       SquishCloseArea,     SquishCount,          SquishScan,
    SquishReadLastread,   SquishWriteLastread, SquishLastreadByDays, SquishLastreadKeepLast,
    SquishReadMessage,    SquishWriteMessage,
};

}  // namespace

// The tables are constants that live as long as the program, so the pointer returned may be kept.
const MessageBaseOps* MessageBaseFor(std::uint8_t base_kind) {
  switch (base_kind) {
    case kBaseKindMsgDir:
      return &kMsgDirOps;
    case kBaseKindSquish:
      return &kSquishOps;
    default:
      return nullptr;
  }
}

bool BaseOpenArea(const AreaDescriptor& area, int mode) {
  const MessageBaseOps* ops = MessageBaseFor(area.baseKind);
  return ops != nullptr && ops->open(area, mode);
}

void BaseCloseArea(const AreaDescriptor& area) {
  if (const MessageBaseOps* ops = MessageBaseFor(area.baseKind)) ops->close(area);
}

std::int32_t BaseCountMessages(const AreaDescriptor& area, std::int32_t& highest) {
  // Set before the look-up, so that the caller gets 0 even when no table exists.
  highest = 0;
  const MessageBaseOps* ops = MessageBaseFor(area.baseKind);
  return ops != nullptr ? ops->count(area, highest) : 0;
}

int BaseScanArea(const AreaDescriptor& area, ScanCounts& counts) {
  const MessageBaseOps* ops = MessageBaseFor(area.baseKind);
  // With no table `counts` is left untouched, and only the 0 returned tells the failure.
  return ops != nullptr ? ops->scan(area, counts) : 0;
}

std::int32_t BaseReadLastread(const AreaDescriptor& area, int slot, std::int64_t& offset) {
  offset = 0;
  const MessageBaseOps* ops = MessageBaseFor(area.baseKind);
  return ops != nullptr ? ops->read_lastread(area, slot, offset) : 0;
}

void BaseWriteLastread(const AreaDescriptor& area, int slot, std::int32_t number) {
  if (const MessageBaseOps* ops = MessageBaseFor(area.baseKind)) ops->write_lastread(area, slot, number);
}

std::int32_t BaseLastreadByDays(const AreaDescriptor& area, int slot, int days) {
  const MessageBaseOps* ops = MessageBaseFor(area.baseKind);
  return ops != nullptr ? ops->lastread_by_days(area, slot, days) : -1;
}

std::int32_t BaseLastreadKeepLast(const AreaDescriptor& area, int slot, int n) {
  const MessageBaseOps* ops = MessageBaseFor(area.baseKind);
  return ops != nullptr ? ops->lastread_keep_last(area, slot, n) : -1;
}

bool BaseReadMessage(std::int32_t number, const AreaDescriptor& area, FtiRecord& fti, bool& personal,
                     std::string& text) {
  // For an unknown kind `fti` and `text` keep what they held, so the result must be checked before
  // they are used.
  personal = false;
  const MessageBaseOps* ops = MessageBaseFor(area.baseKind);
  return ops != nullptr && ops->read_message(number, area, fti, personal, text);
}

int BaseWriteMessage(const AreaDescriptor& area, const ReplyFields& reply, std::int32_t& number) {
  const MessageBaseOps* ops = MessageBaseFor(area.baseKind);
  // For an unknown kind `number` keeps the caller's value.
  return ops != nullptr ? ops->write_message(area, reply, number) : 0;
}

}  // namespace door
