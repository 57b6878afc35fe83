#include "door/msgbase/squish_area.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/support/dos_dates.h"
#include "common/support/text_helpers.h"
#include "door/msgbase/echo_toss.h"
#include "door/msgbase/lastread_file.h"
#include "door/msgbase/message_text.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/scan_tally.h"
#include "platform/fs/dos_fs.h"
#include "platform/msgapi/msgapi.h"

namespace door {

namespace {

using support::FieldText;

constexpr std::size_t kLastreadWidth = 4;
constexpr std::string_view kMsgidKludge = "\x01MSGID: ";
constexpr std::int64_t kSecondsPerDay = 86400;

struct SquishState {
  bool api_open = false;
  msgapi::AreaHandle* area = nullptr;
  int mode = 0;
  bool shared = false;  // the area lock is held in shared form, for reading
  bool share_tried = false;
  // The open area's ".SQL", opened for reading where its open found it:
  // the lastread read that follows takes it instead of opening it again.
  dosfs::File lastread;
  std::string lastread_path;
  // Filled whole by each message read of a bundle: kept, it costs no
  // clearing per message.
  msgapi::MessageView view;
};

SquishState& State() {
  static SquishState state;
  return state;
}

// Closes a message handle when it goes out of scope.
class OpenMessage {
 public:
  OpenMessage(msgapi::AreaHandle* area, int mode, std::uint32_t number)
      : area_(area), message_(area->ops->OpenMessage(area, mode, number)) {}
  // Closing fails only for a handle that is not the library's.
  ~OpenMessage() {
    if (message_ != nullptr) (void)area_->ops->CloseMessage(message_);
  }
  OpenMessage(const OpenMessage&) = delete;
  OpenMessage& operator=(const OpenMessage&) = delete;
  msgapi::MessageHandle* get() const { return message_; }
  explicit operator bool() const { return message_ != nullptr; }

 private:
  msgapi::AreaHandle* area_;
  msgapi::MessageHandle* message_;
};

// A scan, a bundle or a walk reads many messages in a row: under the area
// lock in shared form the library serves them from memory. It is tried once
// per run of reads, and a lock that is busy is read past, unlocked.
void HoldForReading() {
  SquishState& s = State();
  if (s.area == nullptr || s.mode == kOpenForWrite || s.shared || s.share_tried) return;
  s.share_tried = true;
  s.shared = s.area->ops->ShareArea(s.area) == 0;
}

void EndReading() {
  SquishState& s = State();
  // Letting a lock of ours go fails only when it is not held, which is
  // the state wanted.
  if (s.shared) (void)s.area->ops->UnlockArea(s.area);
  s.shared = s.share_tried = false;
}

// No message has id 0, and most messages link to none: asking the library
// would search its index for nothing.
std::uint32_t NumberOfUid(msgapi::AreaHandle* area, std::uint32_t uid) {
  return uid == 0 ? 0 : area->ops->UidToMsgn(area, uid, msgapi::kUidExact);
}

// Control information as lines: "^AA^AB^A" gives "^AA\r\n^AB\r\n".
void AppendControlAsLines(std::string& out, std::string_view control) {
  while (!control.empty() && control.back() == kKludgeMark) control.remove_suffix(1);
  if (control.empty()) return;
  std::size_t line = 0;
  for (std::size_t mark = control.find(kKludgeMark, 1); mark != std::string_view::npos;
       mark = control.find(kKludgeMark, mark + 1)) {
    out.append(control.substr(line, mark - line));
    out += "\r\n";
    line = mark;
  }
  out.append(control.substr(line));
  out += "\r\n";
}

// The MSGID line of control information as stored (which ends at its first
// NUL), up to the next kludge; empty when it has none. Most writers put it
// first, where it is taken without a search for where the control ends.
std::string_view MsgidOf(std::string_view stored) {
  if (!stored.starts_with(kMsgidKludge)) {
    stored = FieldText(stored.data(), stored.size());
    const std::size_t msgid = stored.find(kMsgidKludge);
    if (msgid == std::string_view::npos) return {};
    stored.remove_prefix(msgid);
  }
  return stored.substr(0, FindStop<kKludgeMark, '\0'>(stored, 1));
}

// Appends the message's text as the packet carries it to `out`. The control
// information and the text are as stored: each ends at its first NUL.
void ShapeForPacket(std::string_view stored_control, std::string_view text, std::uint16_t point, bool whole,
                    std::string& out) {
  const std::size_t start = out.size();
  if (whole) {
    const std::string_view control = FieldText(stored_control.data(), stored_control.size());
    AppendControlAsLines(out, control);
    if (point != 0 && control.find("\x01" "FMPT") == std::string_view::npos) out += FmptLine(point, "\r\n");
    out += FieldText(text.data(), text.size());
    return;
  }
  if (point != 0) out += FmptLine(point, "\r\n");
  const std::string_view msgid = MsgidOf(stored_control);
  if (!msgid.empty()) {
    out += msgid;
    out += "\r\n";
  }
  AppendPacketText(out, start, text);
}

// The received mark goes in through a handle of its own. Without the lock
// another writer may have renumbered the area since the read: only the
// message that was read gets it.
void MarkReceived(msgapi::AreaHandle* area, std::uint32_t number, const msgapi::SquishMessageHeader& marked) {
  OpenMessage message(area, msgapi::kMessageReadWrite, number);
  msgapi::SquishMessageHeader now;
  if (!message || area->ops->ReadMessage(message.get(), &now, 0, 0, nullptr, 0, nullptr) != 0 ||
      now.uniqueId != marked.uniqueId)
    return;
  // The mark is a courtesy to the addressee: a base busy or full leaves
  // the message unmarked, and the bundle goes on.
  (void)area->ops->WriteMessage(message.get(), 0, &marked, nullptr, 0, 0, 0, nullptr);
}

msgapi::SquishMessageHeader ReplyHeader(const AreaDescriptor& area, const ReplyFields& reply, std::int64_t now) {
  msgapi::SquishMessageHeader h;
  std::snprintf(h.from, sizeof h.from, "%s", reply.from.c_str());
  std::snprintf(h.to, sizeof h.to, "%s", reply.to.c_str());
  std::snprintf(h.subject, sizeof h.subject, "%s", reply.subject.c_str());
  h.origin = {area.zone, area.net, area.node, area.point};
  h.destination = {area.zone, 0, 0, 0};
  h.attributes = msgapi::kAttrLocal;
  if (reply.message_attributes & kReplyPrivate) h.attributes |= msgapi::kAttrPrivate;
  if (area.areaKind == kAreaKindNetmail) {
    h.destination = {reply.destination.zone, reply.destination.net, reply.destination.node,
                     reply.destination.point};
    h.attributes |= reply.netmail_attributes & kNetCopiedBits;
  }
  const std::int64_t date = support::ClampRecentTime(reply.date, now);
  support::TimeToDosStamp(now, h.arrived.date, h.arrived.time);
  support::TimeToDosStamp(date, h.written.date, h.written.time);
  std::snprintf(h.dateText, sizeof h.dateText, "%s", support::FormatFidoDate(date).c_str());
  return h;
}

// Makes sure the area's ".SQL" exists, creating it empty when missing; it
// is kept open for the lastread read. A missing one is made by the open
// that reads it: each try at a missing name looks through the directory
// for it in another case. One that exists but does not open for reading
// (its lastread then reads as 0) lets the area open all the same.
bool OpenLastreadFile(const AreaDescriptor& area) {
  SquishState& s = State();
  s.lastread_path = SquishLastreadPath(area);
  s.lastread = dosfs::File::Open(s.lastread_path, kLastreadRead | dosfs::kCreate, 0666);
  return s.lastread.IsOpen() || dosfs::Exists(s.lastread_path);
}

bool ForManyReads(int mode) { return mode == kOpenForManyReads || mode == kOpenForManyReadsAgain; }

// The base of the area; null when it does not open. No lock is taken
// here: the write of a message takes it for that write alone.
msgapi::AreaHandle* OpenBase(const AreaDescriptor& area) {
  return msgapi::MsgOpenArea(area.path.c_str(), msgapi::kAreaCreateWhenMissing, msgapi::kAreaTypeSquish);
}

}  // namespace

bool SquishOpenApi(std::uint16_t default_zone) {
  SquishState& s = State();
  if (s.api_open) return true;
  msgapi::ApiOpenBlock block;
  block.interfaceVersion = msgapi::kInterfaceVersion;
  block.defaultZone = default_zone;
  if (msgapi::MsgOpenApi(&block) != 0) return false;
  s.api_open = true;
  if (MsgBase().api_opened) MsgBase().api_opened();
  return true;
}

void SquishCloseApi() {
  SquishState& s = State();
  if (!s.api_open) return;
  if (s.area != nullptr) SquishCloseArea(AreaDescriptor{});
  msgapi::MsgCloseApi();
  s.api_open = false;
}

bool SquishOpenArea(const AreaDescriptor& area, int mode) {
  SquishCloseArea(area);
  if (mode != kOpenForManyReadsAgain && !OpenLastreadFile(area)) return false;
  msgapi::AreaHandle* handle = SquishOpenApi(area.zone) ? OpenBase(area) : nullptr;
  if (handle == nullptr) {
    State().lastread.Close();
    return false;
  }
  State().area = handle;
  State().mode = mode;
  if (ForManyReads(mode)) HoldForReading();
  return true;
}

void SquishCloseArea(const AreaDescriptor&) {
  SquishState& s = State();
  s.lastread.Close();
  if (s.area == nullptr) return;
  // The library's close lets any lock go; it fails only for a handle that
  // is not the library's, or one with messages open, which this layer
  // closes before.
  s.shared = s.share_tried = false;
  (void)s.area->ops->CloseArea(s.area);
  s.area = nullptr;
  s.mode = 0;
}

bool SquishAreaIsOpen() { return State().area != nullptr; }

std::int32_t SquishCount(const AreaDescriptor&, std::int32_t& highest) {
  const msgapi::AreaHandle* area = State().area;
  highest = area == nullptr ? 0 : static_cast<std::int32_t>(area->highMessage);
  return area == nullptr ? 0 : static_cast<std::int32_t>(area->numMessages);
}

int SquishScan(const AreaDescriptor& area, ScanCounts& counts) {
  HoldForReading();
  std::int32_t highest = 0;
  const std::int32_t count = SquishCount(area, highest);
  int result = 0;
  if (!BeginScan(area, count, highest, counts, result)) {
    EndReading();
    return result;
  }
  struct Walk {
    const AreaDescriptor& area;
    ScanCounts& counts;
    ScanSpinner spinner{20};
  } walk{area, counts};
  msgapi::AreaHandle* handle = State().area;
  // The count of headers read is not needed: a message that cannot be read
  // is passed over, as the scan passes over it.
  (void)handle->ops->ReadHeaders(
      handle, static_cast<std::uint32_t>(std::max(area.lastread + 1, 1)), static_cast<std::uint32_t>(highest),
      [](void* context, std::uint32_t number, const msgapi::SquishMessageHeader& header) {
        Walk& w = *static_cast<Walk*>(context);
        w.spinner.Tick();
        // The library ends every text field of a header it fills with a NUL.
        TallyMessage(w.area, static_cast<std::int32_t>(number), header.to, header.from, header.subject,
                     header.attributes & msgapi::kAttrPrivate, w.counts);
        return true;
      },
      &walk);
  EndReading();
  return 1;
}

std::string SquishLastreadPath(const AreaDescriptor& area) { return area.path + ".SQL"; }

std::string SquishLastErrorText() { return msgapi::MsgLastErrorText(); }

std::int32_t SquishReadLastread(const AreaDescriptor& area, int slot, std::int64_t& offset) {
  offset = static_cast<std::int64_t>(slot) * static_cast<std::int64_t>(kLastreadWidth);
  msgapi::AreaHandle* handle = State().area;
  if (handle == nullptr) return 0;
  SquishState& s = State();
  const std::string path = SquishLastreadPath(area);
  const std::uint32_t uid = s.lastread.IsOpen() && s.lastread_path == path
                                ? ReadLastreadEntry(s.lastread, slot, kLastreadWidth)
                                : ReadLastreadEntry(path, slot, kLastreadWidth);
  s.lastread.Close();
  return static_cast<std::int32_t>(handle->ops->UidToMsgn(handle, uid, msgapi::kUidNextBelow));
}

void SquishWriteLastread(const AreaDescriptor& area, int slot, std::int32_t number) {
  dosfs::File file = OpenLastreadForWrite(SquishLastreadPath(area));
  if (!file.IsOpen()) return;
  ExtendLastreadFile(file, slot, kLastreadWidth);
  if (SquishOpenArea(area, kOpenForRead)) {
    msgapi::AreaHandle* handle = State().area;
    const std::uint32_t uid =
        number <= 0 ? 0 : handle->ops->MsgnToUid(handle, static_cast<std::uint32_t>(number));
    WriteLastreadEntry(file, slot, kLastreadWidth, uid);
    SquishCloseArea(area);
  }
}

std::int32_t SquishLastreadByDays(const AreaDescriptor& area, int slot, int days) {
  msgapi::AreaHandle* handle = State().area;
  if (handle == nullptr) return 0;
  HoldForReading();
  const std::int64_t cutoff = MsgBaseNow() - static_cast<std::int64_t>(days) * kSecondsPerDay;
  struct Walk {
    std::int64_t cutoff;
    std::int32_t lastread;
  } walk{cutoff, static_cast<std::int32_t>(handle->highMessage)};
  // A message that cannot be read is passed over, as the walk passes over
  // it: the count of headers read is not needed.
  (void)handle->ops->ReadHeaders(
      handle, 1, handle->numMessages,
      [](void* context, std::uint32_t number, const msgapi::SquishMessageHeader& header) {
        Walk& w = *static_cast<Walk*>(context);
        if (support::DosStampToTime(header.arrived.date, header.arrived.time) < w.cutoff) return true;
        w.lastread = static_cast<std::int32_t>(number) - 1;
        return false;
      },
      &walk);
  const std::int32_t lastread = walk.lastread;
  SquishWriteLastread(area, slot, lastread);
  return lastread;
}

std::int32_t SquishLastreadKeepLast(const AreaDescriptor& area, int slot, int n) {
  const msgapi::AreaHandle* handle = State().area;
  if (handle == nullptr) return 0;
  const std::int32_t count = static_cast<std::int32_t>(handle->numMessages);
  const std::int32_t lastread = count > n ? count - n : 0;
  SquishWriteLastread(area, slot, lastread);
  return lastread;
}

bool SquishReadMessage(std::int32_t number, const AreaDescriptor& area, FtiRecord& fti, bool& personal,
                       std::string& text) {
  personal = false;
  msgapi::AreaHandle* handle = State().area;
  if (handle == nullptr || number < 1) return false;
  HoldForReading();  // until the area closes: the bundle reads on
  msgapi::MessageView& view = State().view;
  if (handle->ops->ReadMessageView(handle, static_cast<std::uint32_t>(number), &view) != 0) return false;
  msgapi::SquishMessageHeader& header = view.header;

  // Every field is set below, the text's two by the packet writer: the
  // record needs no clearing first.
  fti.text_offset = fti.text_length = 0;
  SetFtiNames(fti, FieldText(header.from, sizeof header.from), FieldText(header.to, sizeof header.to),
              FieldText(header.subject, sizeof header.subject));
  if (MatchPersonal(area, fti.to, fti.from, header.attributes & msgapi::kAttrPrivate, personal) == 0) return false;
  const bool mark = personal && MsgBase().mark_personal_received && !(header.attributes & msgapi::kAttrRead);
  if (mark) header.attributes |= msgapi::kAttrRead;

  const std::string_view date_text = FieldText(header.dateText, sizeof header.dateText);
  if (!date_text.empty()) {
    SetFtiDate(fti, date_text);
  } else {
    SetFtiDate(fti, support::FormatFidoDate(support::DosStampToTime(header.written.date, header.written.time)));
  }
  fti.number = static_cast<std::uint16_t>(number);
  fti.reply_to = static_cast<std::uint16_t>(NumberOfUid(handle, header.replyTo));
  fti.reply_at = static_cast<std::uint16_t>(NumberOfUid(handle, header.replies[0]));
  fti.origin_zone = header.origin.zone;
  fti.origin_net = header.origin.net;
  fti.origin_node = header.origin.node;
  fti.flags = static_cast<std::uint16_t>(header.attributes & 0xFFFF);

  const bool whole = MsgBase().extended_info || area.areaKind == kAreaKindNetmail;
  ShapeForPacket(std::string_view(view.control, view.controlLength), std::string_view(view.text, view.textLength),
                 header.origin.point, whole, text);
  // Last: the write may move the library's window, where the view lies.
  if (mark) MarkReceived(handle, static_cast<std::uint32_t>(number), header);
  return true;
}

std::string SquishReplyControl(const AreaDescriptor& area, const ReplyFields& reply) {
  std::string control;
  if (area.zone != 0 && area.net != 0) {
    char msgid[80];
    std::snprintf(msgid, sizeof msgid, "\x01MSGID: %u:%u/%u.%u %lx", area.zone, area.net, area.node, area.point,
                  static_cast<unsigned long>(NextMessageIdSerial()));
    control += "\x01PID: " + MsgBase().edition_id + msgid;
  }
  if (reply.reply_address.rfind("REPLY: ", 0) == 0) control += "\x01" + reply.reply_address;
  if (area.areaKind == kAreaKindNetmail) {
    if (area.point != 0) control += "\x01" "FMPT " + std::to_string(area.point);
    if (reply.destination.point != 0) control += "\x01TOPT " + std::to_string(reply.destination.point);
    std::string flags;
    if (reply.netmail_attributes & kNetDirect) flags += " DIR";
    if (reply.netmail_attributes & kNetImmediate) flags += " IMM";
    if (!flags.empty()) control += "\x01" "FLAGS" + flags;
  }
  // Not an assignment of the literal: optimised builds warn falsely of overlap.
  if (control.empty()) control.push_back(kKludgeMark);
  if (control.size() > kSquishControlMax) control.resize(kSquishControlMax);
  return control;
}

int SquishWriteMessage(const AreaDescriptor& area, const ReplyFields& reply, std::int32_t& number) {
  if (!SquishOpenArea(area, kOpenForWrite)) {
    MsgBaseError("Unable to open message base; skipped.");
    return 0;
  }
  msgapi::AreaHandle* handle = State().area;
  bool written = false;
  {
    OpenMessage message(handle, msgapi::kMessageCreate, 0);
    if (!message) {
      SquishCloseArea(area);
      MsgBaseError("Unable to open message base; skipped.");
      return 0;
    }
    const std::string control = SquishReplyControl(area, reply);
    const msgapi::SquishMessageHeader header = ReplyHeader(area, reply, MsgBaseNow());
    const std::uint32_t text_bytes = static_cast<std::uint32_t>(area.text.size() + 1);
    written = handle->ops->WriteMessage(message.get(), 0, &header, area.text.c_str(), text_bytes, text_bytes,
                                        static_cast<std::uint32_t>(control.size() + 1), control.c_str()) == 0;
  }
  if (!written) {
    // A lock that stayed busy is the area's, not the message's: the
    // message the door gives for a base it could not lock.
    const bool busy = msgapi::MsgLastError() == msgapi::MsgError::kLocked;
    SquishCloseArea(area);
    MsgBaseError(busy ? "Unable to open message base; skipped." : "Unable to write message; skipped.");
    return 0;
  }
  number = static_cast<std::int32_t>(handle->highMessage);
  SquishCloseArea(area);
  if (area.areaKind == kAreaKindEchomail && !area.tag.empty()) {
    AddToEchoTossList(area.echoTossPath + area.echoTossName, area.tag);
  }
  return 1;
}

}  // namespace door
