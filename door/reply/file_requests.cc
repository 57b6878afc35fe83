// The file requests.
#include "door/reply/file_requests.h"

#include <algorithm>
#include <cstdio>

#include "common/maximus/access_file.h"
#include "common/maximus/area_index.h"
#include "common/maximus/file_areas.h"
#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"
#include "door/bbs/maximus_data.h"
#include "door/bbs/session_areas.h"
#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "door/packet/download_session.h"
#include "door/reply/reply_files.h"
#include "door/state/door_records.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

struct ResultText {
  int result;
  const char* text;
};

// FileRequestResultText hands a row's text to snprintf as a format with one unsigned argument, so
// a row may hold at most one %u and no other conversion.
const ResultText kResultTexts[] = {
    {kRequestAdded, "Added to download queue."},
    {kRequestNotFound, "File not found."},
    {kRequestOverLimit, "Over limit of %u file requests."},
    {kRequestNoTime, "Not enough time for transfer."},
    {kRequestRatio, "Exceeds UL:DL byte ratio."},
    {kRequestDailyLimit, "Exceeds daily download limit."},
    {kRequestOffline, "File is stored offline."},
};

constexpr char kWildcardText[] = "Wildcards not supported.";
constexpr std::int64_t kKilobyte = 1024;

// The BBS's three index files, open for one lookup.
struct FileIndexFiles {
  maximus::MaxFilesIndexReader names;
  dosfs::File area_index;
  dosfs::File area_data;
};

bool OpenLogged(dosfs::File& file, const std::string& path) {
  file = dosfs::File::Open(path, dosfs::kRead);
  if (!file.IsOpen()) LogLine("Cannot open '" + path + "'!", '!');
  return file.IsOpen();
}

// The system directory is joined as it stands, so it must end in a backslash. The opening stops at
// the first file that fails, so a failed lookup logs a single line.
bool OpenFileIndexFiles(const FileRequestSource& source, FileIndexFiles& files) {
  const std::string names = source.system_dir + maximus::kMaxFilesIndexName;
  if (!files.names.Open(names)) {
    LogLine("Cannot open '" + names + "'!", '!');
    return false;
  }
  const std::string base = support::UpperCased(source.area_base);
  return OpenLogged(files.area_index, base + ".IDX") && OpenLogged(files.area_data, base + ".DAT");
}

// A copy of a listed file that the caller may have.
struct Candidate {
  maximus::FileAreaRecord area;
  maximus::FileListEntry entry;
  std::string own_directory;  // the entry's own directory; empty: the area's
};

bool Allowed(const FileRequestSource& source, std::string_view acs, int level) {
  return source.may_access && source.may_access(acs, level);
}

// Reads the index entry's area and file and decides the caller's access:
// the area's access file sets the level; the area's own string and the
// file's string must both pass with it.
bool ReadCandidate(const FileRequestSource& source, FileIndexFiles& files, const maximus::MaxFilesEntry& listed,
                   Candidate& out) {
  // The area number times the entry size is the entry's byte offset in the area index. An area
  // record with an empty heap is passed over like one that cannot be read.
  maximus::AreaIndexEntry index;
  if (!maximus::ReadAreaIndexEntry(files.area_index,
                                   static_cast<std::int64_t>(listed.area) * maximus::kAreaIndexEntrySize, index) ||
      !maximus::ReadFileAreaRecord(files.area_data, index.data_offset, out.area) || out.area.heap_length == 0) {
    return false;
  }
  // The caller's own level stands unless the area names an access file and a class table is there
  // to read it with; the level found then serves both access tests below.
  int level = source.level;
  if (!out.area.access_file.empty() && source.classes != nullptr) {
    level = maximus::ReadAccessFile(out.area.access_file, source.caller_name, source.level, *source.classes);
  }
  if (!Allowed(source, out.area.acs, level)) return false;

  std::string download_dir = out.area.download_path;
  support::AddBackslash(download_dir);
  const maximus::FileListPaths paths = maximus::FileListPathsFor(download_dir, out.area.file_list);
  dosfs::File list = dosfs::File::Open(paths.dat, dosfs::kRead);
  if (!list.IsOpen() || !maximus::ReadFileListEntry(list, listed.entry, out.entry)) return false;
  dosfs::File dmp = dosfs::File::Open(paths.dmp, dosfs::kRead);
  std::string file_acs;
  if (dmp.IsOpen()) maximus::ReadDmpText(dmp, out.entry.acs_offset, file_acs);
  if (!Allowed(source, file_acs, level)) return false;
  // FindRequestedFile passes the same Candidate for each index entry, so the directory starts
  // empty here; left empty, it makes FillFoundFile fall back to the area's download path.
  out.own_directory.clear();
  if (out.entry.path_offset != 0 && dmp.IsOpen()) maximus::ReadDmpText(dmp, out.entry.path_offset, out.own_directory);
  return true;
}

// The free bits steer the later checks: kQueueFreeTime lets CheckRequestTime pass the file and
// leaves it out of the sum for others, and kQueueFreeDownload lets CheckRequestRatio pass it.
std::uint8_t QueueFlags(const maximus::FileListEntry& entry) {
  std::uint8_t flags = kQueueRequested;
  if (entry.flags & maximus::kFileFreeDownload) flags |= kQueueFreeDownload;
  if (entry.flags & maximus::kFileFreeTime) flags |= kQueueFreeTime;
  return flags;
}

// The node is written after both refusals are past, so a request refused here keeps its requested
// name in full_path and its old size. RunOneRequest relies on the size to tell a filled node from
// an unfilled one.
int FillFoundFile(FileQueueNode& node, const std::string& name, const Candidate& found, long connect_rate) {
  std::string directory = found.own_directory.empty() ? found.area.download_path : found.own_directory;
  support::AddBackslash(directory);
  const std::string path = support::UpperCased(directory + name);
  if (path.size() > kQueuePathMax) return kRequestNotFound;
  const std::int64_t size = support::GetFileSize(path);
  if (size < 0) return kRequestOffline;
  node.full_path = path;
  // The queue keeps a 32-bit size, so a file of 3221225472 bytes is entered as 2147483647; the
  // transfer time and the ratio check then work with that smaller figure.
  node.size = static_cast<std::int32_t>(std::min<std::int64_t>(size, INT32_MAX));
  unsigned minutes = 0;
  unsigned seconds = 0;
  EstimateTransferTime(node.size, connect_rate, minutes, seconds);
  node.minutes = static_cast<std::uint16_t>(minutes);
  node.seconds = static_cast<std::uint16_t>(seconds);
  node.flags = QueueFlags(found.entry);
  return kRequestAdded;
}

std::int64_t NodeSeconds(const FileQueueNode& node) { return std::int64_t{node.minutes} * 60 + node.seconds; }

FileRequestSource SessionSource() {
  const MaximusData& bbs = Maximus();
  FileRequestSource source;
  source.system_dir = bbs.system_dir;
  source.area_base = bbs.prm.file_area_base;
  source.caller_name = Session().caller_name;
  source.level = bbs.caller.user.privilege;
  source.classes = &bbs.classes;
  source.may_access = [](std::string_view acs, int level) { return EvalSessionAcs(std::string(acs), level); };
  source.connect_rate = Session().connect_rate;
  return source;
}

DownloadAllowance SessionAllowance() {
  const MaximusData& bbs = Maximus();
  DownloadAllowance allowance;
  const int level = bbs.caller.user.privilege;
  if (const auto index = maximus::ClassIndexByLevel(bbs.classes, level)) {
    allowance.ratio = bbs.classes.classes[*index].ratio;
    allowance.daily_limit_kb = bbs.classes.classes[*index].daily_limit_kb;
  } else {
    // A level without a class has no limits to keep.
    allowance.daily_limit_kb = UINT32_MAX;
  }
  allowance.ratio_threshold_kb = bbs.prm.ratio_threshold_kb;
  allowance.uploaded_kb = bbs.caller.user.kb_uploaded;
  allowance.downloaded_kb = bbs.caller.user.kb_downloaded;
  allowance.downloaded_today_kb = bbs.caller.user.kb_downloaded_today;
  allowance.session_bytes = Startup().bytes_downloaded.load();
  return allowance;
}

std::string Rule() { return std::string(79, static_cast<char>(0xC4)); }

}  // namespace

std::string FileRequestResultText(int result, unsigned max_requests) {
  // The longest text is the over-limit one, 39 characters with a ten-digit limit, which fits the
  // 64. Rows without %u ignore the extra argument, and a code with no row gets the words of a file
  // not found.
  for (const ResultText& row : kResultTexts) {
    if (row.result != result) continue;
    char text[64];
    std::snprintf(text, sizeof text, row.text, max_requests);
    return text;
  }
  return "File not found.";
}

std::string FileRequestsCutText() {
  char text[96];
  std::snprintf(text, sizeof text, "Only the first %zu file requests were read; the rest are refused.\r\n",
                kRequestNamesMax);
  return text;
}

std::vector<std::string> ReadRequestNames(dosfs::File& file, bool* more) {
  std::vector<std::string> names;
  char record[kRequestRecordSize];
  if (more != nullptr) *more = false;
  while (file.Read(record, sizeof record) == static_cast<std::int64_t>(sizeof record)) {
    // The limit is tested after a further record was read, so a file of exactly 256 records leaves
    // more false and one of 257 sets it; the record read last is dropped.
    if (names.size() >= kRequestNamesMax) {
      if (more != nullptr) *more = true;
      break;
    }
    // The NUL is searched for in the first 12 bytes: a name that fills them is taken whole, and
    // the 13th byte is not looked at. A blank record stays in the list as an empty name, which
    // IsPlainRequestName refuses.
    std::string name(record, std::find(record, record + kRequestNameMax, '\0'));
    name = support::UpperCased(name);
    support::TrimBlanks(name);
    names.push_back(std::move(name));
  }
  return names;
}

bool IsPlainRequestName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Compared unsigned, so that bytes from 0x80 up, as in accented names, are not negative and
    // taken for control characters where char is signed.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || c == '\\' || c == '/' || c == ':';
  });
}

int FindRequestedFile(FileQueueNode& node, const FileRequestSource& source) {
  const std::string name = support::UpperCased(node.full_path);
  if (!IsPlainRequestName(name)) return kRequestNotFound;
  FileIndexFiles files;
  if (!OpenFileIndexFiles(source, files)) return kRequestNotFound;
  maximus::MaxFilesEntry listed;
  Candidate candidate;
  while (files.names.Next(listed)) {
    std::string listed_name = support::UpperCased(listed.name);
    support::TrimBlanks(listed_name);
    // The index is sorted by name: past the name, it is not there.
    if (listed_name > name) break;
    // A copy the caller may not have is passed over, and the search goes on to the next entry of
    // the same name. The first permitted copy settles the result, even when its file is offline or
    // its path too long.
    if (listed_name != name || !ReadCandidate(source, files, listed, candidate)) continue;
    return FillFoundFile(node, name, candidate, source.connect_rate);
  }
  return kRequestNotFound;
}

int FindRequestedFile(FileQueueNode& node) { return FindRequestedFile(node, SessionSource()); }

int CheckRequestTime(const FileQueueNode& node, const FileQueue& queue, std::int64_t seconds_left) {
  if (node.flags & kQueueFreeTime) return kRequestAdded;
  std::int64_t needed = NodeSeconds(node);
  for (const FileQueueNode& queued : queue.entries) {
    if (queued.Live() && (queued.flags & kQueueFreeTime) == 0) needed += NodeSeconds(queued);
  }
  // An exact fit passes: with 300 seconds queued and a file of 600, 900 seconds left are enough
  // and 899 are not.
  return needed > seconds_left ? kRequestNoTime : kRequestAdded;
}

int CheckRequestTime(const FileQueueNode& node) {
  return CheckRequestTime(node, SessionFileQueue(), Session().session_end.load() - os2::NowSeconds());
}

int CheckRequestRatio(const FileQueueNode& node, const FileQueue& queue, const DownloadAllowance& allowance) {
  if (node.flags & kQueueFreeDownload) return kRequestAdded;
  const std::int64_t bytes = FileQueueTotals(queue).counted_bytes + std::max<std::int64_t>(node.size, 0) +
                             allowance.session_bytes;
  const std::int64_t kb = bytes / kKilobyte;
  if (allowance.ratio != 0) {
    // The threshold is a floor: with ratio 10 and a threshold of 100, 5 KB uploaded allow 100 and
    // 50 KB allow 500. Reaching the figure is refused too: with 450 KB downloaded before, 51200
    // further bytes make 500 and fail, while 51199 round down to 49 and pass.
    const std::int64_t allowed = std::max<std::int64_t>(std::int64_t{allowance.ratio} * allowance.uploaded_kb,
                                                        allowance.ratio_threshold_kb);
    return kb + allowance.downloaded_kb >= allowed ? kRequestRatio : kRequestAdded;
  }
  // Reached for a ratio of 0 alone, so a class with a ratio is not held to its daily limit here. A
  // daily limit of 0 refuses a file that is not a free download, whatever its size.
  return kb + allowance.downloaded_today_kb >= allowance.daily_limit_kb ? kRequestDailyLimit : kRequestAdded;
}

int CheckRequestRatio(const FileQueueNode& node) {
  return CheckRequestRatio(node, SessionFileQueue(), SessionAllowance());
}

namespace {

// One record's line: "Searching for", then the same line rewritten with
// the queue line and the result.
void RunOneRequest(const std::string& name, unsigned max_requests, unsigned& granted) {
  // The name comes from the packet and may hold control characters, so the screen gets the
  // printable form, while the lookup below works on the name as read.
  const std::string shown = support::PrintableText(name);
  SetColor(3);
  PrintText("Searching for ");
  SetColor(14);
  PrintText(shown);
  SetColor(3);
  PrintText("...");
  FileQueueNode node;
  node.full_path = name;
  if (name.find_first_of("*?") != std::string::npos) {
    PrintText("\r");
    node.full_path = shown;
    ShowFileQueueEntry(node, 12, kWildcardText);
    return;
  }
  // Stands when the limit is reached, without a lookup. Otherwise the checks run in turn while
  // they pass, so the first refusal is the one shown; time and ratio need the size and flags that
  // FindRequestedFile fills in.
  int result = kRequestOverLimit;
  if (granted < max_requests) {
    result = FindRequestedFile(node);
    if (result == kRequestAdded) result = CheckRequestTime(node);
    if (result == kRequestAdded) result = CheckRequestRatio(node);
  }
  if (result == kRequestAdded) {
    // A second request for a queued file is no second file.
    if (!IsFileQueued(node.full_path)) ++granted;
    AddToFileQueue(node);
  } else if (node.size < 0) {
    node.full_path = shown;
  }
  PrintText("\r");
  ShowFileQueueEntry(node, result == kRequestAdded ? 14 : 12,
                     FileRequestResultText(result, max_requests).c_str());
}

// In an automatic mode nobody answers the menu: the files the caller asked
// for are sent at once.
int FileRequestChoice() { return AutomaticMode() ? 'D' : FileRequestMenu(Startup().auto_upload); }

// Editing alone returns to the menu. Aborting empties the queue, while T and an unknown choice
// leave it as it is. Automatic mode yields D, so the loop ends on its first pass.
void RunFileRequestMenu() {
  for (;;) {
    switch (FileRequestChoice()) {
      case 'A':
        ClearScreen();
        SetColor(12);
        PrintLine("File request session aborted.");
        LogLine("File request session aborted.", '=');
        FreeFileQueue();
        return;
      case 'D':
        SendAttachedFiles();
        return;
      case 'E':
        EditFileQueue();
        continue;
      case 'T':
        ClearScreen();
        SetColor(10);
        PrintLine("File requests will be transferred during mail download.");
        return;
      default:
        return;
    }
  }
}

}  // namespace

void FileRequestSession() {
  const records::DoorConfig& config = Records().config;
  LogLine("PROCESSING FILE REQUESTS", '=');
  SetColor(15);
  PrintLine("\r\nFile Request Session");
  SetColor(9);
  PrintLine(Rule());
  const unsigned max_requests = config.max_request_files;
  if (max_requests == 0) {
    SetColor(12);
    PrintText("Sorry, the Sysop has disabled File Requesting.\r\n");
    LogLine("File Request Denied:  MaxFreqs=0", '!');
    WaitForEnter();
    return;
  }
  // Only a regular file of the packet: a link would show the caller
  // whatever file it names.
  dosfs::File requests = OpenPacketFile(config.work_directory, config.packet_id + ".REQ");
  if (!requests.IsOpen()) {
    SetColor(12);
    PrintText("Unable to open .REQ file; request session skipped.\r\n");
    WaitForEnter();
    return;
  }
  unsigned granted = 0;
  bool more = false;
  for (const std::string& name : ReadRequestNames(requests, &more)) RunOneRequest(name, max_requests, granted);
  requests.Close();
  if (more) {
    SetColor(12);
    PrintText(FileRequestsCutText());
  }
  // Repeats of files already queued add nothing to granted, so a packet with such requests alone
  // ends here without the menu.
  if (granted == 0) {
    PrintLine("");
    WaitForEnter();
    return;
  }
  SetColor(9);
  PrintLine(Rule());
  ShowFileQueueTotals("", "");
  RunFileRequestMenu();
}

}  // namespace door
