// The message-base operations by the descriptor's base kind: the *.MSG
// half for kind 1, the Squish half for kind 4, and the neutral result for
// any other kind. Callers fill a descriptor and call these.
#pragma once

#include <cstdint>
#include <string>

#include "door/msgbase/area_descriptor.h"
#include "door/msgbase/fti_record.h"

namespace door {

// One base kind's operations, as a table.
struct MessageBaseOps {
  bool (*open)(const AreaDescriptor& area, int mode);
  void (*close)(const AreaDescriptor& area);
  std::int32_t (*count)(const AreaDescriptor& area, std::int32_t& highest);
  int (*scan)(const AreaDescriptor& area, ScanCounts& counts);
  std::int32_t (*read_lastread)(const AreaDescriptor& area, int slot, std::int64_t& offset);
  void (*write_lastread)(const AreaDescriptor& area, int slot, std::int32_t number);
  std::int32_t (*lastread_by_days)(const AreaDescriptor& area, int slot, int days);
  std::int32_t (*lastread_keep_last)(const AreaDescriptor& area, int slot, int n);
  bool (*read_message)(std::int32_t number, const AreaDescriptor& area, FtiRecord& fti, bool& personal,
                       std::string& text);
  int (*write_message)(const AreaDescriptor& area, const ReplyFields& reply, std::int32_t& number);
};

// The table of a base kind; null for a kind that no base has.
const MessageBaseOps* MessageBaseFor(std::uint8_t base_kind);

// The dispatchers: each runs the operation of the descriptor's base kind
// (see msg_dir.h and squish_area.h); for any other kind it gives the
// neutral result named here.
// false
bool BaseOpenArea(const AreaDescriptor& area, int mode);
// nothing
void BaseCloseArea(const AreaDescriptor& area);
// 0, with highest 0
std::int32_t BaseCountMessages(const AreaDescriptor& area, std::int32_t& highest);
// 0 (failed)
int BaseScanArea(const AreaDescriptor& area, ScanCounts& counts);
// 0, with offset 0
std::int32_t BaseReadLastread(const AreaDescriptor& area, int slot, std::int64_t& offset);
// nothing
void BaseWriteLastread(const AreaDescriptor& area, int slot, std::int32_t number);
// -1 (not supported)
std::int32_t BaseLastreadByDays(const AreaDescriptor& area, int slot, int days);
// -1 (not supported)
std::int32_t BaseLastreadKeepLast(const AreaDescriptor& area, int slot, int n);
// false. Appends the message's text to `text` (a buffer the caller keeps
// from message to message); `text` stays as it was when the read fails.
bool BaseReadMessage(std::int32_t number, const AreaDescriptor& area, FtiRecord& fti, bool& personal,
                     std::string& text);
// 0 (not saved)
int BaseWriteMessage(const AreaDescriptor& area, const ReplyFields& reply, std::int32_t& number);

}  // namespace door
