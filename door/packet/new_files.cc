/*
 * Builds the text list of files uploaded since the caller's last mail download. BuildNewFilesList
 * walks the area index, reads each entry's area record and passes the areas that AreaListed
 * accepts to ListNewFilesInArea, which appends to one shared string. The string reaches the disk
 * in a single write after the scan, and only if at least one file was listed. The job is read-only
 * throughout, and the colour flag travels down to AnsiColorCode, which returns nothing for a plain
 * list, so both forms share the same code.
 */
#include "door/packet/new_files.h"

#include <array>
#include <cstdio>

#include "common/maximus/access_file.h"
#include "common/maximus/area_index.h"
#include "common/maximus/file_areas.h"
#include "common/records/door_config.h"
#include "common/records/door_user.h"
#include "common/support/dos_dates.h"
#include "common/support/text_helpers.h"
#include "door/log/door_log.h"
#include "platform/fs/dos_fs.h"

namespace door {
namespace {

constexpr char kLineEnd[] = "\r\n";

// The progress marks cycle through these after the first one, 0xC4.
constexpr char kFirstMark = '\xC4';
constexpr std::array<char, 4> kMarks = {'\\', '\xB3', '/', '\xC4'};

// ANSI colour digits of the PC colour numbers 0-7.
constexpr char kAnsiDigits[] = "04261537";

void AppendAreaLine(std::string& list, std::string_view name, std::string_view description, bool colour) {
  list += kLineEnd;
  list += kLineEnd;
  list += AnsiColorCode(10, colour) + "File Area " + support::PrintableText(name) + AnsiColorCode(13, colour) + AnsiColorCode(7, colour) +
          " ... " + AnsiColorCode(3, colour) + support::PrintableText(description);
  list += kLineEnd;
  list += kLineEnd;
}

void AppendFileLines(std::string& list, const maximus::FileListEntry& file, std::string_view description,
                     bool colour) {
  std::string name = support::PrintableText(file.name);
  // Name 13, size 7 and three blanks leave nine columns for the date if the text is to start at
  // kDescriptionIndent, 32; a change to one width must be matched there.
  support::FitToWidth(name, 13);
  char size[16];
  // The 7 is a minimum width: a size of eight digits or more pushes the rest of this first line to
  // the right.
  std::snprintf(size, sizeof size, "%7ld", static_cast<long>(file.size));
  list += AnsiColorCode(11, colour) + name + AnsiColorCode(13, colour) + size + " " + AnsiColorCode(3, colour) +
          support::FormatDosDate(file.file_date) + "  ";
  // Control characters are replaced before the wrapping, and the colour codes are added after it,
  // so a code never counts towards a line's width.
  const std::vector<std::string> lines = WrapDescription(support::PrintableText(description));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) list.append(kDescriptionIndent, ' ');
    list += AnsiColorCode(7, colour) + lines[i];
    list += kLineEnd;
  }
}

// The caller's level for an area: its access file's grant when it names one.
int AreaLevel(const maximus::FileAreaRecord& area, const NewFilesJob& job) {
  if (area.access_file.empty()) return job.level;
  static const maximus::ClassTable kNoClasses;
  return maximus::ReadAccessFile(area.access_file, job.caller_name, job.level,
                                 job.classes != nullptr ? *job.classes : kNoClasses);
}

bool AreaListed(const maximus::FileAreaRecord& area, const NewFilesJob& job) {
  // The tests on the record itself come first, because AreaLevel may have to read an access file.
  if (area.heap_length == 0 || (area.attributes & maximus::kFileAreaExcluded) != 0) return false;
  if (area.name.empty() || area.download_path.empty()) return false;
  return job.may_access && job.may_access(area.acs, AreaLevel(area, job));
}

void Show(const NewFilesJob& job, std::string_view text) {
  if (job.show) job.show(text);
}

}  // namespace

bool NewFilesListWanted(std::uint32_t config_options, std::uint16_t user_options) {
  return (config_options & records::kOptionNoNewFiles) == 0 && (user_options & records::kUserNoNewFiles) == 0;
}

std::string AnsiColorCode(int attribute, bool colour) {
  if (!colour) return {};
  std::string code = "\033[0;37;40m";
  // A template whose digits at 2, 5 and 8 are overwritten. Attribute 10 (0x0A) has the bright bit
  // and colour 2, giving "\033[1;32;40m".
  code[2] = (attribute & 0x08) != 0 ? '1' : '0';
  // With foreground and background both 0 the text would be black on black, so the foreground
  // becomes 7; the blink bit 0x80 is ignored.
  code[5] = (attribute & 0x77) == 0 ? '7' : kAnsiDigits[attribute & 0x07];
  code[8] = kAnsiDigits[(attribute >> 4) & 0x07];
  return code;
}

std::vector<std::string> WrapDescription(std::string_view text) {
  std::vector<std::string> lines;
  // The loop cuts at most 50 lines, which leaves the 51st for whatever text remains.
  while (text.size() > kDescriptionBreakAt && lines.size() + 1 < kDescriptionMaxLines) {
    // The search covers 47 characters, so a blank at index 46 still counts and gives a full line
    // of 46.
    const std::size_t blank = text.substr(0, kDescriptionBreakAt + 1).rfind(' ');
    if (blank == std::string_view::npos) {
      lines.push_back(support::CopyTrimmedRange(text, 0, kDescriptionBreakAt));
      text.remove_prefix(kDescriptionBreakAt + 1);
    } else {
      // A blank at index 0 gives an empty line; the separate case keeps the unsigned blank - 1
      // from wrapping round.
      lines.push_back(blank == 0 ? std::string() : support::CopyTrimmedRange(text, 0, blank - 1));
      text.remove_prefix(blank + 1);
    }
  }
  // A text that ended exactly at a break leaves no empty line under the rest.
  if (!text.empty() || lines.empty()) lines.emplace_back(text.substr(0, kDescriptionLineMax));
  return lines;
}

int ListNewFilesInArea(std::string& list, std::string_view download_dir, std::string_view own_list,
                       std::string_view area_name, std::string_view area_description,
                       std::int64_t last_download, bool colour) {
  const maximus::FileListPaths paths = maximus::FileListPathsFor(download_dir, own_list);
  dosfs::File dat = dosfs::File::Open(paths.dat, dosfs::kRead);
  if (!dat.IsOpen()) return 0;
  dosfs::File dmp;
  int count = 0;
  maximus::FileListEntry file;
  std::string description;
  while (maximus::ReadNextFileListEntry(dat, file)) {
    // A file stamped exactly at last_download counts as new.
    if (support::DosStampToTime(file.upload_date, file.upload_time) < last_download) continue;
    // The texts are opened only once the area has a new file.
    if (!dmp.IsOpen()) {
      dmp = dosfs::File::Open(paths.dmp, dosfs::kRead);
      // This can fail only at the first new file, before anything was appended, so returning 0
      // matches an unchanged list.
      if (!dmp.IsOpen()) return 0;
    }
    if (!maximus::ReadDmpText(dmp, file.description_offset, description) || description.empty()) continue;
    // The heading waits for the first file that has a readable, non-empty description, so an area
    // without one leaves no trace.
    if (count == 0) AppendAreaLine(list, area_name, area_description, colour);
    AppendFileLines(list, file, description, colour);
    ++count;
  }
  return count;
}

int BuildNewFilesList(const NewFilesJob& job) {
  const std::string base = support::UpperCased(job.area_base);
  dosfs::File data = dosfs::File::Open(base + ".DAT", dosfs::kRead);
  dosfs::File index;
  // The index is tried only when the data file opened, so one test of the index covers both, and
  // the log names the file that failed.
  if (data.IsOpen()) index = dosfs::File::Open(base + ".IDX", dosfs::kRead);
  if (!index.IsOpen()) {
    LogLine("NEWFILES:  Unable to open " + base + (data.IsOpen() ? ".IDX" : ".DAT") + ".", '!');
    return 0;
  }

  Show(job, std::string_view(&kFirstMark, 1));
  // These heading lines are built even if nothing turns up; with a total of 0 the string is simply
  // discarded.
  std::string list = AnsiColorCode(11, job.colour) + "New files available since your last mail download on " +
                     AnsiColorCode(14, job.colour) + "<" + support::FormatFidoDate(job.last_download) + ">" +
                     AnsiColorCode(11, job.colour) + "." + kLineEnd;
  list += AnsiColorCode(11, job.colour) + "Generated by " + job.program_id + kLineEnd;

  int total = 0;
  std::size_t mark = 0;
  maximus::AreaIndexEntry entry;
  maximus::FileAreaRecord area;
  while (maximus::ReadNextAreaIndexEntry(index, entry)) {
    // A record that cannot be read is left out like an empty one.
    if (maximus::ReadFileAreaRecord(data, entry.data_offset, area) && AreaListed(area, job)) {
      total += ListNewFilesInArea(list, area.download_path, area.file_list, area.name, area.description,
                                  job.last_download, job.colour);
    }
    // The backspace puts each mark over the previous one. It moves on for every index entry,
    // listed or not, and sizeof bounds the text because the array has no terminating NUL.
    const char progress[] = {'\b', kMarks[mark++ % kMarks.size()]};
    Show(job, std::string_view(progress, sizeof progress));
  }

  const std::string path = job.work_directory + kNewFilesListName;
  int result = total;
  // The list is written anew in a work directory emptied before the scan:
  // a file that cannot be removed here is one this run made, or none.
  if (total == 0) {
    static_cast<void>(dosfs::RemoveFile(path));
  } else if (!dosfs::WriteWholeFile(path, list.data(), list.size())) {
    // A failed write may leave part of a list behind, so it is removed and -1 tells the caller
    // apart from "none new".
    static_cast<void>(dosfs::RemoveFile(path));
    result = -1;
  }
  // Blanks out the last mark and ends the line, also after a failed write.
  Show(job, std::string("\b ") + kLineEnd);
  return result;
}

}  // namespace door
