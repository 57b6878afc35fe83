#include "door/msgbase/msg_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/support/dos_dates.h"
#include "common/support/fido_address.h"
#include "common/support/file_helpers.h"
#include "door/msgbase/echo_toss.h"
#include "door/msgbase/lastread_file.h"
#include "door/msgbase/message_text.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/scan_tally.h"
#include "door/msgbase/stored_message.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"

namespace door {

namespace {

constexpr std::size_t kLastreadWidth = 2;
constexpr std::int64_t kSecondsPerDay = 86400;
// A stale file in the way of a new number moves the write on; past this
// many the directory is taken as unusable.
constexpr int kCreateAttempts = 1000;

struct MessageFile {
  std::int32_t number = 0;
  std::string name;  // as it is on disk
};

// Every "*.MSG" of the directory, by number. The walks go over the files
// that exist, not over every number up to the highest, so that one stray
// "4000000000.MSG" cannot make a scan count for hours.
std::vector<MessageFile> MessageFilesOf(std::vector<std::string> names) {
  std::vector<MessageFile> files;
  for (std::string& name : names) {
    const std::int32_t number = MsgDirNumberOfName(name);
    files.push_back({number, std::move(name)});
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const MessageFile& a, const MessageFile& b) { return a.number < b.number; });
  return files;
}

std::vector<MessageFile> ListMessageFiles(const dosfs::Directory& dir) {
  return MessageFilesOf(dir.FindFileNames("*.MSG"));
}

std::vector<MessageFile> ListMessageFiles(const AreaDescriptor& area) {
  return ListMessageFiles(dosfs::Directory::Open(area.path));
}

// The highest number among the directory's "*.MSG" files, 0 with none; a
// write needs no more of a listing than that, and no sorted copy of it.
std::int32_t HighestMessageNumber(const dosfs::Directory& dir) {
  std::int32_t highest = 0;
  dir.VisitFileNames("*.MSG", [&](std::string_view name) { highest = std::max(highest, MsgDirNumberOfName(name)); });
  return highest;
}

// The walkable messages: numbered from 1, one file per number.
std::vector<MessageFile> NumberedMessages(std::vector<MessageFile> files) {
  files.erase(std::remove_if(files.begin(), files.end(), [](const MessageFile& f) { return f.number < 1; }),
              files.end());
  files.erase(std::unique(files.begin(), files.end(),
                          [](const MessageFile& a, const MessageFile& b) { return a.number == b.number; }),
              files.end());
  return files;
}

// The lastread file's name within the area's directory.
std::string_view LastreadName(const AreaDescriptor& area) {
  return area.lastreadKind == kLastreadSysop ? "LASTREAD" : "LASTREAD.BBS";
}

std::string MessageName(std::int32_t number) { return std::to_string(static_cast<std::uint32_t>(number)) + ".MSG"; }

std::string MessagePath(const AreaDescriptor& area, std::int32_t number) { return area.path + MessageName(number); }

// A message file is read without waiting: a FIFO put under a message's
// name after the listing (which takes plain files only) reads as empty
// instead of holding the scan or the download until someone writes to it.
constexpr unsigned kReadMessage = dosfs::kRead | dosfs::kNoWait;

// The directory of the area whose messages are being read, held from the
// first read until MsgDirClose: a bundle then opens each message through it
// instead of resolving the area's path again for every one.
struct HeldDirectory {
  std::string path;
  dosfs::Directory dir;
  // The area opened last (MsgDirOpen), until MsgDirClose.
  std::string open_path;
  // The "*.MSG" names that the lastread's read listed within this open of
  // the area, for the scan that follows it.
  std::optional<std::vector<std::string>> listing;
};

HeldDirectory& ReadDirectory() {
  static HeldDirectory held;
  return held;
}

HeldDirectory& HeldFor(const AreaDescriptor& area) {
  HeldDirectory& held = ReadDirectory();
  if (held.path != area.path || !held.dir.IsOpen()) {
    held.dir = dosfs::Directory::Open(area.path);
    held.path = area.path;
    held.listing.reset();
  }
  return held;
}

const dosfs::Directory& HeldDirectoryOf(const AreaDescriptor& area) { return HeldFor(area).dir; }

// Message `number` opened in `mode`; a name of another case on disk is
// found through the path.
dosfs::File OpenMessageFile(const AreaDescriptor& area, std::int32_t number, unsigned mode) {
  dosfs::File file = HeldDirectoryOf(area).OpenFile(MessageName(number), mode);
  return file.IsOpen() ? std::move(file) : dosfs::File::Open(MessagePath(area, number), mode);
}

// Header and text of a message in one read; the buffer serves every
// message a scan or a download reads.
std::vector<std::uint8_t>& MessageBuffer() {
  thread_local std::vector<std::uint8_t> buffer(kStoredMessageHeaderSize + kMsgDirTextMax);
  return buffer;
}

// The open message file as far as the buffer takes it, in the buffer;
// empty when it is shorter than a header.
std::string_view ReadWholeMessage(dosfs::File& file) {
  std::vector<std::uint8_t>& buffer = MessageBuffer();
  const std::int64_t got = file.ReadOnce(buffer.data(), buffer.size());
  if (got < static_cast<std::int64_t>(kStoredMessageHeaderSize)) return {};
  return {reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got)};
}

// A message read for the packet: its bytes, in the message buffer, and the
// file they came from.
struct MessageBytes {
  std::string_view bytes;
  dosfs::File file;
};

// Message `number` as its file holds it now.
bool FetchMessage(const AreaDescriptor& area, std::int32_t number, MessageBytes& out) {
  // For reading only: a file opened for writing costs more to open and to
  // close, and only a personal message's mark needs it.
  out.file = OpenMessageFile(area, number, kReadMessage);
  if (!out.file.IsOpen()) return false;
  out.bytes = ReadWholeMessage(out.file);
  return !out.bytes.empty();
}

// True when both are open on one file: a message renamed over this number
// since the first was opened must not get the other's header.
bool SameFile(const dosfs::File& a, const dosfs::File& b) {
  struct stat sa, sb;
  return a.IsOpen() && b.IsOpen() && fstat(a.Descriptor(), &sa) == 0 && fstat(b.Descriptor(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ReadHeader(dosfs::File& file, std::uint8_t* raw, StoredMessageHeader& header) {
  if (!file.IsOpen() || file.Read(raw, kStoredMessageHeaderSize) != static_cast<std::int64_t>(kStoredMessageHeaderSize))
    return false;
  DecodeStoredMessageHeader(raw, header);
  return true;
}

// The header of a listed file, opened by its name on disk.
bool ReadHeaderOf(const dosfs::Directory& dir, const MessageFile& message, StoredMessageHeader& header) {
  dosfs::File file = dir.OpenFile(message.name, kReadMessage);
  std::uint8_t raw[kStoredMessageHeaderSize];
  return ReadHeader(file, raw, header);
}

// Sets the received mark in the header of message `number` (`header`, its
// stored bytes with the mark set) when the file is still the one whose
// bytes were read: a message changed or replaced meanwhile keeps its own.
void WriteReceivedMark(const AreaDescriptor& area, std::int32_t number, const MessageBytes& read,
                       const std::uint8_t* header) {
  dosfs::File writable = OpenMessageFile(area, number, dosfs::kReadWrite);
  // The received mark tells other readers the mail was fetched; the download
  // does not depend on it.
  if (SameFile(read.file, writable)) static_cast<void>(writable.WriteAt(header, kStoredMessageHeaderSize, 0));
}

struct OriginFromKludges {
  std::uint16_t zone = 0;
  std::uint16_t point = 0;
  std::string msgid_line;  // the MSGID kludge without its line end
};

// The origin zone and point that a *.MSG text tells only through its
// kludges: INTL's second address, else the MSGID's address.
OriginFromKludges FindOrigin(std::string_view text) {
  OriginFromKludges origin;
  const std::size_t intl = text.find("\x01INTL ");
  if (intl != std::string_view::npos) {
    support::FidoAddress destination, from;
    const std::string_view rest = text.substr(intl + 6);
    if (support::ParseFidoAddress(rest, destination)) {
      const std::size_t blank = rest.find(' ');
      if (blank != std::string_view::npos && support::ParseFidoAddress(rest.substr(blank), from)) {
        origin.zone = from.zone;
        origin.point = from.point;
      }
    }
  }
  const std::size_t msgid = text.find("\x01MSGID: ");
  if (msgid != std::string_view::npos) {
    // Kept whenever present: the reader answers with it.
    origin.msgid_line = KludgeAt(text, msgid);
    support::FidoAddress address;
    if (origin.zone == 0 && support::ParseFidoAddress(std::string_view(origin.msgid_line).substr(8), address)) {
      origin.zone = address.zone;
      origin.point = address.point;
    }
  }
  return origin;
}

void FillFti(const StoredMessageHeader& header, std::int32_t number, FtiRecord& fti) {
  SetFtiDate(fti, header.date);
  fti.number = static_cast<std::uint16_t>(number);
  fti.reply_to = header.reply_to;
  fti.reply_at = header.next_reply;
  fti.origin_net = header.orig_net;
  fti.origin_node = header.orig_node;
  fti.flags = header.attributes & kMsgPacketFlags;
}

// Appends the text as the packet carries it to `out`.
void ShapeForPacket(std::string_view text, const OriginFromKludges& origin, std::string& out) {
  const std::size_t start = out.size();
  if (origin.point != 0) out += FmptLine(origin.point, "\r");
  if (!origin.msgid_line.empty()) {
    out += origin.msgid_line;
    out += "\r\n";
  }
  AppendPacketText(out, start, text);
}

StoredMessageHeader ReplyHeader(const AreaDescriptor& area, const ReplyFields& reply, std::int64_t now) {
  StoredMessageHeader h;
  h.from = reply.from;
  h.to = reply.to;
  h.subject = reply.subject;
  h.orig_net = area.net;
  h.orig_node = area.node;
  h.attributes = kMsgLocal;
  if (area.areaKind == kAreaKindNetmail) {
    h.dest_net = reply.destination.net;
    h.dest_node = reply.destination.node;
    h.cost = area.cost;
    h.attributes |= reply.netmail_attributes & kNetCopiedBits;
  }
  if (reply.message_attributes & kReplyPrivate) h.attributes |= kMsgPrivate;
  h.date = support::FormatFidoDate(support::ClampRecentTime(reply.date, now));
  support::TimeToDosStamp(reply.date, h.written_date, h.written_time);
  support::TimeToDosStamp(now, h.arrived_date, h.arrived_time);
  return h;
}

// The last reply stored into each area this session (by its path), so
// that a toss lists an area once and not again for every reply. It serves
// while the file it was stored as is still there under its number (not,
// say, once the area has been purged or another directory put under the
// path). Another program may store messages meanwhile: every number is
// taken by an exclusive create, and numbers found taken are stepped over.
struct StoredReply {
  std::int32_t number = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

std::map<std::string, StoredReply>& StoredReplies() {
  static std::map<std::string, StoredReply> replies;
  return replies;
}

// The area's highest number for a reply: the last reply's while it is
// still there, else a listing's.
std::int32_t HighestForReply(const AreaDescriptor& area, const dosfs::Directory& dir) {
  const auto known = StoredReplies().find(area.path);
  dosfs::FileIdentity now;
  if (known != StoredReplies().end() && dir.IdentityOf(MessageName(known->second.number), now) &&
      now.device == known->second.device && now.inode == known->second.inode) {
    return known->second.number;
  }
  return HighestMessageNumber(dir);
}

// A number found taken moves the write to the next one, each known by a
// lookup of its exact name; only after kStepsBeforeListing of them in a row
// is the directory listed for its highest. A node that the others have
// passed by a few replies so steps over them: a listing of a large area
// would hold up every create in it while it is read.
constexpr int kStepsBeforeListing = 64;

// The number to try after `taken`: the next, or past the area's highest at
// the kStepsBeforeListing-th step of a write (`steps` counts them). 0 when
// no number is left.
std::int32_t NumberAfterTaken(const dosfs::Directory& dir, std::int32_t taken, int& steps) {
  std::int32_t next = taken;
  if (++steps == kStepsBeforeListing) {
    next = std::max(next, HighestMessageNumber(dir));
  }
  return next < std::numeric_limits<std::int32_t>::max() ? next + 1 : 0;
}

// True when the directory holds `name` spelt in another case: a program
// that stores "6.msg" has taken the number that "6.MSG" would take. Each
// spelling is one lookup of an exact name, never a listing.
bool HeldUnderAnotherCase(const dosfs::Directory& dir, std::string_view name) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::isalpha(static_cast<unsigned char>(name[i]))) letters.push_back(i);
  }
  for (unsigned flips = 1; flips < (1u << letters.size()); ++flips) {
    std::string spelling(name);
    for (std::size_t k = 0; k < letters.size(); ++k) {
      char& c = spelling[letters[k]];
      if (flips & (1u << k)) c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                                              : static_cast<char>(std::toupper(c));
    }
    if (dir.Holds(spelling)) return true;
  }
  return false;
}

enum class Placed { kDone, kFailed, kNoLinks, kNoScratch };

// Runs `place` (true when it put the message under the name it is given)
// from `number` on, moving past numbers that are taken; `number` ends on
// the number used. A number that turns out to be taken under another case
// after `place` is given back through `withdraw` (true when our name is
// gone again) and the write moves on. kNoLinks when `place` failed for
// another reason than a taken name.
template <class Place, class Withdraw>
Placed PlaceUnderFreeNumber(const dosfs::Directory& dir, std::int32_t& number, Place place, Withdraw withdraw) {
  int steps = 0;
  for (int attempt = 0; attempt < kCreateAttempts && number > 0; ++attempt) {
    const std::string name = MessageName(number);
    // A taken name is told by a lookup, which does not wait for the
    // directory as a create does even when it fails.
    if (!dir.Holds(name)) {
      if (place(name)) {
        // A message that cannot be taken back stays where it is: one
        // number with two spellings is better than the message twice.
        if (!HeldUnderAnotherCase(dir, name) || !withdraw(name)) return Placed::kDone;
      } else if (!dir.Holds(name)) {
        return Placed::kNoLinks;
      }
    }
    number = NumberAfterTaken(dir, number, steps);
  }
  return Placed::kFailed;
}

// No flush to the disk per message: the link below is what makes a message
// whole or absent for a killed door, a flush would not make the link itself
// last through a power cut, and it made every node wait on the others'
// journal commits.
bool WriteWholeMessage(dosfs::File& file, const std::uint8_t* header, const std::string& text) {
  return file.Write(header, kStoredMessageHeaderSize) && file.Write(text.c_str(), text.size() + 1);
}

// The writer's own scratch name: no "*.MSG", so no reader takes it for a
// message; one per process id, so what a killed writer of the same id left
// behind is this writer's to replace.
std::string ScratchMessageName() {
  char name[32];
  std::snprintf(name, sizeof name, "QVW%X.TMP", static_cast<unsigned>(getpid()));
  return name;
}

constexpr unsigned kCreateNew = dosfs::kWrite | dosfs::kCreate | dosfs::kExclusive | dosfs::kNoFollow;

// Writes the message whole under the scratch name in `scratch_dir`, then
// links it into `dir` under a free number: a kill at any moment leaves the
// whole message or none. kNoScratch when the scratch file could not be
// written, kNoLinks when the link was refused for another reason than a
// taken number.
Placed StoreLinked(const dosfs::Directory& scratch_dir, const dosfs::Directory& dir, const std::string& text,
                   const std::uint8_t* header, std::int32_t& number, dosfs::FileIdentity& stored) {
  const std::string scratch = ScratchMessageName();
  // A scratch file left by a killed run; when it stays, the exclusive open
  // below fails.
  if (scratch_dir.Holds(scratch)) static_cast<void>(scratch_dir.RemoveFile(scratch));
  dosfs::File file = scratch_dir.OpenFile(scratch, kCreateNew, 0666);
  if (!file.IsOpen()) return Placed::kNoScratch;
  const bool written = WriteWholeMessage(file, header, text) && file.Identity(stored);
  file.Close();
  Placed placed = Placed::kNoScratch;
  if (written) {
    placed = PlaceUnderFreeNumber(
        dir, number, [&](const std::string& name) { return scratch_dir.LinkFileInto(scratch, dir, name); },
        [&](const std::string& name) {
          // Only while the name is still our message's.
          dosfs::FileIdentity now;
          return dir.IdentityOf(name, now) && now.device == stored.device && now.inode == stored.inode &&
                 dir.RemoveFile(name);
        });
  }
  // Only the scratch name goes; the message stands under its number.
  static_cast<void>(scratch_dir.RemoveFile(scratch));
  return placed;
}

// A closed directory is on none.
bool OnOneFileSystem(const dosfs::Directory& a, const dosfs::Directory& b) {
  struct stat sa {}, sb {};
  return fstat(a.Descriptor(), &sa) == 0 && fstat(b.Descriptor(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// The scratch file lies in `scratch_dir` when it is open and on the area's
// file system: the node's own directory, so that making and removing it
// does not wait for the area's directory, which every node and reader
// shares. The area's own serves where the link is refused (another mount)
// or the scratch directory has no room. On a file system without links the
// message file is created and filled directly. `stored` gets the identity
// of the file written.
bool StoreMessage(const dosfs::Directory& dir, const dosfs::Directory& scratch_dir, const std::string& text,
                  const std::uint8_t* header, std::int32_t& number, dosfs::FileIdentity& stored) {
  Placed placed = Placed::kNoScratch;
  if (OnOneFileSystem(scratch_dir, dir)) placed = StoreLinked(scratch_dir, dir, text, header, number, stored);
  if (placed == Placed::kNoLinks || placed == Placed::kNoScratch) {
    placed = StoreLinked(dir, dir, text, header, number, stored);
  }
  if (placed != Placed::kNoLinks) return placed == Placed::kDone;
  dosfs::File direct;
  PlaceUnderFreeNumber(
      dir, number,
      [&](const std::string& name) {
        direct = dir.OpenFile(name, kCreateNew, 0666);
        return direct.IsOpen();
      },
      [&](const std::string& name) {
        if (!dir.RemoveFile(name)) return false;
        direct.Close();  // nothing written yet
        return true;
      });
  if (!direct.IsOpen()) return false;
  const bool written = WriteWholeMessage(direct, header, text) && direct.Identity(stored);
  direct.Close();
  // The store fails whether or not the half-written file could go.
  if (!written) static_cast<void>(dir.RemoveFile(MessageName(number)));
  return written;
}

bool Removed(const dosfs::Directory& dir) {
  struct stat st {};
  return fstat(dir.Descriptor(), &st) != 0 || st.st_nlink == 0;
}

// The scratch directory held open from one reply to the next, and opened
// again once it was removed (a work directory made afresh); closed when
// the descriptor names none.
const dosfs::Directory& ScratchDirectory(const std::string& path) {
  static std::string held_path;
  static dosfs::Directory held;
  if (path != held_path || !held.IsOpen() || Removed(held)) {
    held = path.empty() ? dosfs::Directory() : dosfs::Directory::Open(path);
    held_path = path;
  }
  return held;
}

}  // namespace

std::int32_t MsgDirNumberOfName(std::string_view name) {
  std::int64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

bool MsgDirOpen(const AreaDescriptor& area, int) {
  HeldDirectory& held = ReadDirectory();
  held = HeldDirectory{};  // nothing held serves past an open
  held.open_path = area.path;
  return support::PathExists(area.path);
}

void MsgDirClose(const AreaDescriptor&) { ReadDirectory() = HeldDirectory{}; }

std::int32_t MsgDirCount(const AreaDescriptor& area, std::int32_t& highest) {
  const std::vector<MessageFile> files = ListMessageFiles(area);
  highest = files.empty() ? 0 : files.back().number;
  return static_cast<std::int32_t>(files.size());
}

int MsgDirScan(const AreaDescriptor& area, ScanCounts& counts) {
  HeldDirectory& held = ReadDirectory();
  // A listing is made only within an open, and goes with the held
  // directory: one of this area's is this open's.
  const bool listed = held.listing && held.path == area.path;
  dosfs::Directory own;
  if (!listed) own = dosfs::Directory::Open(area.path);
  const dosfs::Directory& dir = listed ? held.dir : own;
  std::vector<MessageFile> files = listed ? MessageFilesOf(std::move(*held.listing)) : ListMessageFiles(dir);
  held.listing.reset();
  const std::int32_t highest = files.empty() ? 0 : files.back().number;
  int result = 0;
  if (!BeginScan(area, static_cast<std::int32_t>(files.size()), highest, counts, result)) return result;
  ScanSpinner spinner(2);
  for (const MessageFile& file : NumberedMessages(std::move(files))) {
    if (file.number <= area.lastread) continue;
    StoredMessageHeader header;
    if (!ReadHeaderOf(dir, file, header)) continue;
    spinner.Tick();
    TallyMessage(area, file.number, header.to, header.from, header.subject, header.attributes & kMsgPrivate,
                 counts);
  }
  return 1;
}

std::string MsgDirLastreadPath(const AreaDescriptor& area) { return area.path + std::string(LastreadName(area)); }

std::int32_t MsgDirReadLastread(const AreaDescriptor& area, int slot, std::int64_t& offset) {
  offset = static_cast<std::int64_t>(slot) * static_cast<std::int64_t>(kLastreadWidth);
  if (slot < 0) return 0;
  // Within an open of the area, through its held directory; else by path.
  const bool within_open = ReadDirectory().open_path == area.path;
  HeldDirectory* held = within_open ? &HeldFor(area) : nullptr;
  if (held == nullptr || !held->dir.IsOpen()) {
    return static_cast<std::int32_t>(ReadLastreadEntry(MsgDirLastreadPath(area), slot, kLastreadWidth));
  }
  const std::string_view name = LastreadName(area);
  dosfs::File file = held->dir.OpenFile(name, kLastreadRead);
  if (!file.IsOpen()) {
    // Not under its own spelling: a listing looks for another, and serves
    // the scan that follows within this open of the area, so that an area
    // without a lastread file is listed once, not twice.
    std::string found;
    held->listing = held->dir.FindFileNames("*.MSG", name, found);
    if (!found.empty()) file = held->dir.OpenFile(found, kLastreadRead);
  }
  return static_cast<std::int32_t>(ReadLastreadEntry(file, slot, kLastreadWidth));
}

void MsgDirWriteLastread(const AreaDescriptor& area, int slot, std::int32_t number) {
  dosfs::File file = OpenLastreadForWrite(MsgDirLastreadPath(area));
  if (!file.IsOpen()) return;
  // The entry holds 16 bits; a larger number stays at the top rather than
  // wrapping to an old message.
  const std::int32_t value = std::clamp<std::int32_t>(number, 0, 0xFFFF);
  WriteLastreadEntry(file, slot, kLastreadWidth, static_cast<std::uint32_t>(value));
}

std::int32_t MsgDirLastreadByDays(const AreaDescriptor& area, int slot, int days) {
  const std::int64_t cutoff = MsgBaseNow() - static_cast<std::int64_t>(days) * kSecondsPerDay;
  const dosfs::Directory dir = dosfs::Directory::Open(area.path);
  const std::vector<MessageFile> files = NumberedMessages(ListMessageFiles(dir));
  std::int32_t lastread = 0;
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    StoredMessageHeader header;
    if (!ReadHeaderOf(dir, *it, header)) continue;
    if (support::DosStampToTime(header.arrived_date, header.arrived_time) <= cutoff) {
      lastread = it->number;
      break;
    }
  }
  MsgDirWriteLastread(area, slot, lastread);
  return lastread;
}

std::int32_t MsgDirLastreadKeepLast(const AreaDescriptor& area, int slot, int n) {
  const std::vector<MessageFile> all = ListMessageFiles(area);
  const std::int64_t count = static_cast<std::int64_t>(all.size());
  std::int32_t lastread = 0;
  if (count > n) {
    const std::vector<MessageFile> files = NumberedMessages(all);
    const std::size_t wanted = static_cast<std::size_t>(count - n);
    if (!files.empty()) lastread = files[std::min(wanted, files.size()) - 1].number;
  }
  MsgDirWriteLastread(area, slot, lastread);
  return lastread;
}

bool MsgDirReadMessage(std::int32_t number, const AreaDescriptor& area, FtiRecord& fti, bool& personal,
                       std::string& text) {
  personal = false;
  MessageBytes read;
  if (!FetchMessage(area, number, read)) return false;
  StoredMessageHeader header;
  DecodeStoredMessageHeader(reinterpret_cast<const std::uint8_t*>(read.bytes.data()), header);

  ClearFtiRecord(fti);
  SetFtiNames(fti, header.from, header.to, header.subject);
  if (MatchPersonal(area, fti.to, fti.from, header.attributes & kMsgPrivate, personal) == 0) return false;

  if (personal && MsgBase().mark_personal_received && !(header.attributes & kMsgReceived)) {
    header.times_read = static_cast<std::uint16_t>(header.times_read + 1);
    header.attributes |= kMsgReceived;
    // Only the two fields change, so bytes another writer left in the
    // header stay as they were.
    std::uint8_t raw[kStoredMessageHeaderSize];
    std::memcpy(raw, read.bytes.data(), sizeof raw);
    bytes::PutU16(raw + msghdr::kTimesRead, header.times_read);
    bytes::PutU16(raw + msghdr::kAttributes, header.attributes);
    WriteReceivedMark(area, number, read, raw);
  }
  FillFti(header, number, fti);

  std::string_view stored = read.bytes.substr(kStoredMessageHeaderSize);
  stored = stored.substr(0, stored.find('\0'));

  const OriginFromKludges origin = FindOrigin(stored);
  fti.origin_zone = origin.zone != 0 ? origin.zone : area.zone;
  if (MsgBase().extended_info || area.areaKind == kAreaKindNetmail) {
    text.append(stored);
  } else {
    ShapeForPacket(stored, origin, text);
  }
  return true;
}

int MsgDirWriteMessage(const AreaDescriptor& area, const ReplyFields& reply, std::int32_t& number) {
  if (!MsgDirOpen(area)) {
    MsgBaseError("Unable to open message base; skipped.");
    return 0;
  }
  const std::int64_t now = MsgBaseNow();
  const StoredMessageHeader header = ReplyHeader(area, reply, now);
  std::uint8_t raw[kStoredMessageHeaderSize];
  EncodeStoredMessageHeader(header, raw);

  const dosfs::Directory dir = dosfs::Directory::Open(area.path);
  const std::int32_t highest = HighestForReply(area, dir);
  // The first message of an echomail directory is the tosser's high-water
  // mark, so replies start at 2 there. A highest at the top leaves no
  // number (0).
  std::int32_t next = highest == 0 && area.areaKind == kAreaKindEchomail ? 2
                      : highest < std::numeric_limits<std::int32_t>::max() ? highest + 1
                                                                           : 0;
  dosfs::FileIdentity stored;
  if (!dir.IsOpen() || !StoreMessage(dir, ScratchDirectory(area.scratchPath), area.text, raw, next, stored)) {
    MsgBaseError("Unable to write message; skipped.");
    return 0;
  }
  number = next;
  StoredReplies()[area.path] = StoredReply{next, stored.device, stored.inode};
  if (area.areaKind == kAreaKindEchomail && !area.tag.empty()) {
    AddToEchoTossList(area.echoTossPath + area.echoTossName, area.tag);
  }
  return 1;
}

}  // namespace door
