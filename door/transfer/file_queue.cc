/*
 * Keeps the session's list of files to send and draws the screens on which the caller reviews it.
 * Additions through AddToFileQueue have the path cut and duplicates dropped before
 * AppendFileQueueNode stores the entry. Cancelling only sets a flag bit, so entries keep their
 * place and can be restored; the totals and the later send look at Live() to skip them. The list,
 * the editor and the totals line share the one queue of SessionFileQueue, while
 * CancelMissingQueueFiles and one form of FileQueueTotals work on a queue passed in.
 */
#include "door/transfer/file_queue.h"

#include <cstdio>
#include <cstdlib>

#include "common/support/text_helpers.h"
#include "door/console/caller_console.h"
#include "platform/fs/dos_fs.h"

namespace door {

namespace {

constexpr std::size_t kQueueNameWidth = 16;
constexpr std::size_t kEditorInput = 5;  // four characters and the end
const char kCancelledText[] = "Cancelled";
const char kRequestText[] = "File Request";

const char* EntryText(const FileQueueNode& node) { return node.Live() ? kRequestText : kCancelledText; }

std::string Rule(std::size_t length) { return std::string(length, '\xC4'); }

}  // namespace

// The view points into full_path and must not outlive it or a change to it. "C:\FILES\A.ZIP" gives
// "A.ZIP", and a path that ends in a backslash gives an empty name.
std::string_view FileQueueNode::NamePart() const {
  const std::size_t cut = full_path.find_last_of('\\');
  return cut == std::string::npos ? std::string_view(full_path) : std::string_view(full_path).substr(cut + 1);
}

FileQueue& SessionFileQueue() {
  static FileQueue queue;
  return queue;
}

bool IsFileQueued(std::string_view full_path) {
  for (const FileQueueNode& entry : SessionFileQueue().entries) {
    if (support::EqualsNoCase(entry.full_path, full_path)) return true;
  }
  return false;
}

void AppendFileQueueNode(const FileQueueNode& node) { SessionFileQueue().entries.push_back(node); }

void AddToFileQueue(const FileQueueNode& node) {
  FileQueueNode copy = node;
  // The cut comes before the duplicate test; an uncut long path would not match the cut copy
  // stored by an earlier call.
  if (copy.full_path.size() > kQueuePathMax) copy.full_path.resize(kQueuePathMax);
  if (IsFileQueued(copy.full_path)) return;
  AppendFileQueueNode(copy);
}

void FreeFileQueue() { SessionFileQueue().entries.clear(); }

FileQueueSums FileQueueTotals(const FileQueue& queue) {
  FileQueueSums sums;
  for (const FileQueueNode& entry : queue.entries) {
    if (!entry.Live()) continue;
    ++sums.count;
    sums.minutes += entry.minutes;
    sums.seconds += entry.seconds;
    // An unknown size adds nothing rather than taking a byte off.
    const std::int64_t size = entry.size > 0 ? entry.size : 0;
    sums.bytes += size;
    if ((entry.flags & kQueueFreeDownload) == 0) sums.counted_bytes += size;
  }
  // Carrying once at the end keeps the part minutes: 1:50 and 2:30 sum to 3 minutes 80 seconds,
  // which becomes 4:20.
  sums.minutes += sums.seconds / 60;
  sums.seconds %= 60;
  return sums;
}

FileQueueSums FileQueueTotals() { return FileQueueTotals(SessionFileQueue()); }

void ShowFileQueueEntry(const FileQueueNode& node, int colour, const char* text) {
  std::string name(node.NamePart());
  support::FitToWidth(name, kQueueNameWidth);
  SetColor(11);
  PrintText(name);
  if (!node.Live() || node.size < 0) {
    // The blanks match the two columns below, 15 characters for the size and 15 for the time, so
    // the text after them stays aligned.
    PrintText(std::string(30, ' '));
  } else {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%7ld bytes, ", static_cast<long>(node.size));
    SetColor(13);
    PrintText(buffer);
    std::snprintf(buffer, sizeof buffer, "%3u:%.02u mins    ", static_cast<unsigned>(node.minutes),
                  static_cast<unsigned>(node.seconds));
    SetColor(10);
    PrintText(buffer);
  }
  if (text == nullptr) {
    PrintLine("");
    return;
  }
  SetColor(colour);
  PrintLine(text);
}

void ListFileQueue() {
  SetColor(9);
  PrintText("Attaches : ");
  bool first = true;
  for (const FileQueueNode& entry : SessionFileQueue().entries) {
    // Eleven blanks equal the width of "Attaches : ", which stands before the first entry only.
    if (!first) PrintText(std::string(11, ' '));
    first = false;
    ShowFileQueueEntry(entry, 14, EntryText(entry));
  }
  SetColor(9);
  PrintLine(std::string(11, ' ') + Rule(58));
  ShowFileQueueTotals(std::string(11, ' '), "\r\n");
}

void ShowFileQueueTotals(std::string_view indent, std::string_view end) {
  const FileQueueSums sums = FileQueueTotals();
  char text[64];
  SetColor(11);
  std::snprintf(text, sizeof text, "%6u Files   ", sums.count);
  PrintText(std::string(indent) + text);
  SetColor(13);
  std::snprintf(text, sizeof text, "%8ld bytes, ", static_cast<long>(sums.bytes));
  PrintText(text);
  SetColor(10);
  std::snprintf(text, sizeof text, "%3u:%.02u mins", sums.minutes, sums.seconds);
  PrintLine(std::string(text) + std::string(end));
}

void EditFileQueue() {
  // The reference stays valid through the loop because the editor only changes flags; it adds and
  // removes no entries, so the numbers shown stay the same too.
  std::vector<FileQueueNode>& entries = SessionFileQueue().entries;
  if (entries.empty()) return;
  ClearScreen();
  for (;;) {
    SetColor(15);
    PrintLine("\r\n\nAdd/Remove files from file queue:");
    SetColor(9);
    PrintLine(Rule(79));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      char label[32];
      std::snprintf(label, sizeof label, "File #%2d: ", static_cast<int>(i + 1));
      SetColor(14);
      PrintText(label);
      ShowFileQueueEntry(entries[i], 14, EntryText(entries[i]));
    }
    SetColor(9);
    PrintLine(Rule(79));
    SetColor(14);
    PrintText("File # ");
    SetColor(7);
    PrintText("to add or remove, ");
    SetColor(14);
    PrintText("+");
    SetColor(7);
    PrintText(")Add all, ");
    SetColor(14);
    PrintText("-");
    SetColor(7);
    PrintText(")Remove all, ");
    SetColor(14);
    PrintText("Q");
    SetColor(7);
    PrintText(")uit edit: ");
    SetColor(11);
    std::string answer = ReadLine(kEditorInput);
    support::TrimBlanks(answer);
    if (answer.empty()) continue;
    if (answer == "+" || answer == "-") {
      for (FileQueueNode& entry : entries) {
        if (answer == "+") {
          // Only the cancelled bit changes; the free-download, free-time and requested bits
          // survive. The cast brings the int result of ~ back to eight bits.
          entry.flags &= static_cast<std::uint8_t>(~kQueueCancelled);
        } else {
          entry.flags |= kQueueCancelled;
        }
      }
      continue;
    }
    if (answer == "Q") return;
    // Zero stands for anything that is not a number, and fails the range test below just as a
    // typed 0 does.
    const long number = support::IsAllDigits(answer) ? std::strtol(answer.c_str(), nullptr, 10) : 0;
    if (number >= 1 && static_cast<std::size_t>(number) <= entries.size()) {
      // Shown numbers start at 1, so answer 3 toggles index 2; a second 3 restores it.
      entries[static_cast<std::size_t>(number - 1)].flags ^= kQueueCancelled;
      continue;
    }
    SetColor(12);
    PrintText("Invalid input!");
  }
}

int FileRequestMenu(bool automatic_upload) {
  SetColor(14);
  PrintText("\r\n\nA");
  SetColor(7);
  PrintText(")bort request session");
  SetColor(14);
  PrintText("\r\nE");
  SetColor(7);
  PrintText(")dit file request queue");
  SetColor(14);
  PrintText("\r\nD");
  SetColor(7);
  PrintText(")ownload requested files");
  if (!automatic_upload) {
    SetColor(14);
    PrintText("\r\nT");
    SetColor(7);
    PrintText(")ransfer files with mail download");
  }
  SetColor(15);
  PrintText("\r\n\nSelect: ");
  for (;;) {
    const int key = GetMenuChoice();
    // Other keys are ignored without a new prompt, and T counts only when it was shown.
    if (key == 'A' || key == 'D' || key == 'E' || (key == 'T' && !automatic_upload)) return key;
  }
}

int CancelMissingQueueFiles(FileQueue& queue) {
  int cancelled = 0;
  for (FileQueueNode& entry : queue.entries) {
    // Entries cancelled earlier are passed over, so the count covers new cancellations only.
    if (!entry.Live() || dosfs::IsRegularFile(entry.full_path)) continue;
    entry.flags |= kQueueCancelled;
    ++cancelled;
  }
  return cancelled;
}

}  // namespace door
