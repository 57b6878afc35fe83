#include "proto/receive_naming.h"

#include <cinttypes>
#include <cstdio>

#include "common/support/text_helpers.h"
#include "platform/fs/dos_fs.h"
#include "proto/protocol_job.h"

namespace proto {
namespace {

// An extension is a dot among the last four characters of the name's last
// component.
constexpr std::size_t kExtensionWindow = 4;

enum class Existing { kNoMatch, kSkip, kResumed };

// Resumes or skips an existing target only when its bytes are the start of
// the offered file (asked of the sender) and this run did not write it.
Existing MatchExisting(serial::TransferStatus& st, const std::string& target, dosfs::File& out) {
  if (!dosfs::IsRegularFile(target) || st.file_size < 0) return Existing::kNoMatch;
  if (st.written_this_run.count(dosfs::ResolveDosPath(target))) return Existing::kNoMatch;
  dosfs::File existing = dosfs::File::Open(target, dosfs::kRead);
  std::int64_t have = existing.IsOpen() ? existing.Size() : -1;
  if (have < 0 || have > st.file_size) return Existing::kNoMatch;
  // Nothing to compare in an empty file that the offer will fill; an
  // offered length of 0 would ask the sender for its whole file.
  if (have > 0 || st.file_size == 0) {
    if (!st.peer_file_crc) return Existing::kNoMatch;
    std::optional<std::uint32_t> mine = serial::FileCrc32(existing, have);
    if (!mine) return Existing::kNoMatch;
    std::optional<std::uint32_t> theirs = st.peer_file_crc(have);
    if (!theirs || *theirs != *mine) return Existing::kNoMatch;
  }
  existing.Close();
  if (have == st.file_size) return Existing::kSkip;
  out = dosfs::File::Open(target, dosfs::kWrite | dosfs::kNoFollow);
  if (!out.IsOpen() || out.Seek(have, SEEK_SET) != have) {
    out.Close();
    return Existing::kNoMatch;
  }
  st.bytes_done = have;
  char text[64];
  std::snprintf(text, sizeof text, "Resuming at offset %" PRId64, have);
  if (st.message) st.message(text);
  return Existing::kResumed;
}

}  // namespace

std::string SafeOfferedName(const std::string& offered) {
  std::size_t cut = offered.find_last_of("\\/:");
  std::string base = cut == std::string::npos ? offered : offered.substr(cut + 1);
  if (base.empty() || base == "." || base == "..") return {};
  for (unsigned char c : base)
    if (c < 0x20 || c == 0x7F) return {};
  if (base.size() > kLongestReceivedName) base.resize(kLongestReceivedName);
  return base;
}

void NumberExtension(std::string& name, std::size_t extension, int number, const std::string& old_extension) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  for (std::size_t i = 0; i < 3 && digits[i] == '0' && i < old_extension.size(); ++i) digits[i] = old_extension[i];
  name.resize(extension);
  name += digits;
}

bool MakeUniqueName(std::string& name, const std::function<void(const std::string&)>& message) {
  std::size_t component = name.find_last_of("\\/:");
  component = component == std::string::npos ? 0 : component + 1;
  std::size_t window_start = std::max(component, name.size() >= kExtensionWindow ? name.size() - kExtensionWindow : 0);
  std::size_t dot = name.rfind('.');
  std::string candidate = name;
  if (dot == std::string::npos || dot < window_start) {
    dot = candidate.size();
    candidate += '.';
  }
  const std::string old_extension = candidate.substr(dot + 1);
  // Even a name without an extension is numbered at once: "X." would be
  // the same file as "X" on DOS but a new name beside it here.
  for (int number = 1; number <= kHighestRenameNumber; ++number) {
    NumberExtension(candidate, dot + 1, number, old_extension);
    if (dosfs::Exists(candidate)) continue;
    if (message) message("Renaming " + name + " to " + candidate);
    name = candidate;
    return true;
  }
  return false;
}

serial::FileOpenHook OpenTransferFile(ReceiveNaming naming) {
  return [naming = std::move(naming)](serial::TransferStatus& st, std::string& name,
                                      std::string_view mode) -> dosfs::File {
    const std::string open_mode = support::UpperCased(mode);
    if (open_mode == "RB") {
      auto alias = naming.send_aliases.find(name);
      if (alias != naming.send_aliases.end()) name = alias->second;
      return dosfs::File::Open(name, dosfs::kRead);
    }
    if (open_mode != "WB" && open_mode != "AB") return {};
    const std::string offered = name;
    std::string target = naming.receive_path;
    if (target.empty() || EndsWithSeparator(target)) {
      std::string base = SafeOfferedName(offered);
      if (base.empty()) {
        st.file_name = offered;
        return {};
      }
      target += base;
    }
    st.file_name = target;
    if (dosfs::Exists(target)) {
      if (IsZmodemFamily(naming.protocol) && open_mode == "AB") {
        dosfs::File resumed;
        switch (MatchExisting(st, target, resumed)) {
          case Existing::kSkip:
            st.file_name = offered;
            st.status_code = serial::kTransferSkipFile;
            return {};
          case Existing::kResumed:
            name = target;
            return resumed;
          case Existing::kNoMatch: break;
        }
      }
      if (!MakeUniqueName(target, naming.message ? naming.message : st.message)) {
        st.file_name = offered;
        return {};
      }
      st.file_name = target;
    }
    // Exclusive: a name that appeared meanwhile is never overwritten.
    dosfs::File file =
        dosfs::File::Open(target, dosfs::kWrite | dosfs::kCreate | dosfs::kExclusive | dosfs::kNoFollow);
    if (!file.IsOpen()) {
      st.file_name = offered;
      return {};
    }
    name = target;
    return file;
  };
}

}  // namespace proto
