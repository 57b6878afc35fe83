/*
 * Builds up and checks a transfer job, whichever source its parts come from. ParseProtocolLetters
 * sets direction and protocol, TakeJobName then adds files to send or sets the receive path, and
 * CompleteJob comes last to fill the defaults and refuse what cannot run. The direction must be
 * known before the first name, because the same text means a file in one direction and a target in
 * the other.
 */
#include "proto/protocol_job.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/support/text_helpers.h"
#include "platform/fs/dos_fs.h"

namespace proto {
namespace {

// Protocol letters after the direction, tried in order; a prefix match
// wins, so the longer spellings come before the one-letter fallbacks.
struct ProtocolLetters {
  std::string_view letters;
  int protocol;
  int checksum;
};
// With X first, "X1K" would match it and run as plain Xmodem. A prefix is enough, so "ZMODEM"
// finds Z.
constexpr ProtocolLetters kProtocolLetters[] = {
    {"X1K", kXmodem1k, 0}, {"1KX", kXmodem1k, 0}, {"XCRC", kXmodem, 0},
    {"XCHK", kXmodem, kChecksumTag}, {"X", kXmodem, 0}, {"YG", kYmodemG, 0},
    {"Y1K", kYmodem1k, 0}, {"1KY", kYmodem1k, 0}, {"ZAP", kZedZap, 0},
    {"Y", kYmodem, 0}, {"Z", kZmodem, 0},
};

// The help lines of the protocol error: switch, then what it does.
struct ProtocolHelp {
  std::string_view letters;
  std::string_view what;
};
constexpr ProtocolHelp kProtocolHelp[] = {
    {"X   ", "Xmodem-CRC or fallback to Xmodem-CheckSum"},
    {"XCRC", "Xmodem-CRC"},
    {"XCHK", "Xmodem-CheckSum"},
    {"X1K ", "Xmodem-CRC; 1K blocks"},
    {"Y   ", "Ymodem-Batch (128 byte blocks)"},
    {"Y1K ", "Ymodem-Batch (1024 byte blocks)"},
    {"YG  ", "Ymodem-G"},
    {"Z   ", "Zmodem-32"},
};

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool IsReadableFile(const std::string& name) {
  // A regular file may still refuse to be read, so opening it is tried as well.
  return dosfs::IsRegularFile(name) && dosfs::File::Open(name, dosfs::kRead).IsOpen();
}

void AddIfReadable(ProtocolJob& job, const std::string& name) {
  if (!name.empty() && IsReadableFile(name)) job.send_files.push_back(name);
}

// Each line of the list names one file; lines are taken whole, since a
// name may be as long as the file system allows.
void AddListFile(ProtocolJob& job, const std::string& list_name) {
  dosfs::TextReader reader;
  if (!reader.Open(list_name)) return;
  std::string line;
  while (reader.ReadLine(line, SIZE_MAX)) AddIfReadable(job, line);
}

void AddWildcard(ProtocolJob& job, const std::string& pattern) {
  std::string directory(dosfs::DosDirectoryPart(pattern));
  if (directory.size() == pattern.size()) return;  // nothing after the directory
  // The pattern's own directory goes before each name found: OUT\*.PKT adds OUT\A.PKT for a match
  // A.PKT.
  for (const dosfs::DirEntry& entry : dosfs::FindFiles(pattern)) AddIfReadable(job, directory + entry.name);
}

std::string CurrentDirectoryPath() {
  std::error_code error;
  std::string cwd = std::filesystem::current_path(error).string();
  if (error || cwd.empty()) return ".\\";
  return cwd + "\\";
}

}  // namespace

bool EndsWithSeparator(std::string_view path) { return !path.empty() && dosfs::IsDosSeparator(path.back()); }

// kNoProtocol would count as batch here; CompleteJob refuses it before asking.
bool IsBatchProtocol(int protocol) { return protocol != kXmodem && protocol != kXmodem1k; }
bool IsZmodemFamily(int protocol) { return protocol == kZmodem || protocol == kZedZap; }
bool IsXmodemFamily(int protocol) { return protocol == kXmodem || protocol == kXmodem1k; }

bool ParseProtocolLetters(std::string_view text, ProtocolJob& job) {
  // Anything but S means receive, empty text too. The direction is set even when the letters then
  // match nothing.
  job.send = !text.empty() && support::ToUpperAscii(text[0]) == 'S' ? 1 : 0;
  std::string_view letters = text.empty() ? text : text.substr(1);
  for (const ProtocolLetters& row : kProtocolLetters) {
    if (support::StartsWithNoCase(letters, row.letters)) {
      job.protocol = row.protocol;
      job.xmodem_checksum = row.checksum;
      return true;
    }
  }
  return false;
}

std::string UnknownProtocolMessage(bool send) {
  char direction = send ? 'S' : 'R';
  std::string text = std::string("/") + direction +
                     "xxx:\n\n\tProtocol requested is not recognized.  Use one of the below:\n\n";
  for (const ProtocolHelp& row : kProtocolHelp) {
    text += "\t/";
    text += direction;
    text += row.letters;
    text += send ? " - Send file with " : " - Receive file with ";
    text += row.what;
    text += "\n";
  }
  return text;
}

UsageError TakeJobName(ProtocolJob& job, const std::string& name) {
  if (job.send == 1) {
    if (!name.empty() && name[0] == '@') AddListFile(job, name.substr(1));
    else if (HasWildcard(name)) AddWildcard(job, name);
    else AddIfReadable(job, name);
    // A name that cannot be read is dropped without an error; it shows only in CompleteJob, when
    // no file is left at all.
    return std::nullopt;
  }
  if (!name.empty() && name[0] == '@') return "\nInvalid receive directory specified.";
  if (HasWildcard(name)) return "\nWildcards not allowed in receive directory.";
  job.receive_path = name;
  return std::nullopt;
}

UsageError CompleteJob(ProtocolJob& job) {
  if (job.protocol == kNoProtocol || job.send < 0) return "\n/Sxxx or /Rxxx command not specified.";
  if (job.send == 1) {
    if (job.send_files.empty()) return "\nNo files specified on command line.";
    // An Xmodem job keeps only its first file. The check for an empty list has to come first, or
    // resize would add an empty name.
    if (IsXmodemFamily(job.protocol)) job.send_files.resize(1);
  } else {
    if (job.receive_path.empty()) {
      job.receive_path = CurrentDirectoryPath();
    } else if (!EndsWithSeparator(job.receive_path) && IsBatchProtocol(job.protocol) &&
               dosfs::IsDirectory(job.receive_path)) {
      // Only a directory gets the separator: a file of that name (the
      // remains of a failed upload, say) stays a fixed target name.
      job.receive_path += "\\";
    }
    // Tested after the default is filled in, so an Xmodem receive without a name is refused here
    // too: the current directory's path ends in a separator.
    if (IsXmodemFamily(job.protocol) && EndsWithSeparator(job.receive_path))
      return "\nXmodem transfers require a full file name to be specified.";
  }
  // THE_SYSOP becomes THE SYSOP.
  for (char& c : job.user_name)
    if (c == '_') c = ' ';
  return std::nullopt;
}

// strtol needs a terminating zero, which a string_view need not have. Text that does not start
// with a number gives 0, and what follows the digits is ignored: "2400x" gives 2400. Values too
// large stop at the limits of long.
long ParseDecimal(std::string_view text) {
  std::string copy(text);
  return std::strtol(copy.c_str(), nullptr, 10);
}

}  // namespace proto
