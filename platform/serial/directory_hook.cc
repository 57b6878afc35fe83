/*
 * Chooses and opens the disk file for a transfer. On a receive the hook cuts the peer's name to
 * its base, tries to resume or skip an existing file in append mode, and otherwise creates a new
 * one. A closed file comes back when nothing was opened; the skip code in the status sets a skip
 * apart from a failure.
 */
#include "platform/serial/directory_hook.h"

#include <cinttypes>
#include <cstdio>

#include "platform/serial/transfer_engine.h"

namespace serial {
namespace {

constexpr int kMaxNumberedNames = 999;

// Resumes or skips `target` when its bytes match the start of the offered
// file; returns true when it did either (`out` is then the file to append
// to, or closed with the skip code set).
bool ResumeMatching(TransferStatus& st, const std::string& target, dosfs::File& out) {
  if (!st.peer_file_crc || st.written_this_run.count(dosfs::ResolveDosPath(target))) return false;
  dosfs::File existing = dosfs::File::Open(target, dosfs::kRead);
  std::int64_t have = existing.IsOpen() ? existing.Size() : -1;
  // An empty file gives nothing to compare, and one longer than the offered file cannot be its
  // start.
  if (have <= 0 || st.file_size < 0 || have > st.file_size) return false;
  std::optional<std::uint32_t> mine = FileCrc32(existing, have);
  existing.Close();
  std::optional<std::uint32_t> theirs = st.peer_file_crc(have);
  if (!mine || !theirs || *mine != *theirs) return false;
  // With 4096 of 10000 bytes matching, writing goes on at offset 4096; with all 10000 the file is
  // skipped.
  if (have == st.file_size) {
    st.status_code = kTransferSkipFile;
    return true;
  }
  out = dosfs::File::Open(target, dosfs::kWrite | dosfs::kNoFollow);
  if (!out.IsOpen() || out.Seek(have, SEEK_SET) != have) {
    out.Close();
    return false;
  }
  st.bytes_done = have;
  char text[64];
  std::snprintf(text, sizeof text, "Resuming at offset %" PRId64, have);
  if (st.message) st.message(text);
  return true;
}

}  // namespace

std::string SafeReceiveName(const std::string& offered) {
  std::string base = BaseName(offered);
  if (base == "." || base == "..") return {};
  return base;
}

FileOpenHook DirectoryHook(const std::string& directory) {
  return [directory](TransferStatus& st, std::string& name, std::string_view mode) -> dosfs::File {
    if (mode == "RB" || mode == "rb") return dosfs::File::Open(name, dosfs::kRead);
    std::string base = SafeReceiveName(name);
    if (base.empty()) return {};
    std::string prefix = directory.empty() ? "" : directory + "\\";
    std::string target = prefix + base;
    if (dosfs::Exists(target)) {
      dosfs::File resumed;
      if ((mode == "AB" || mode == "ab") && ResumeMatching(st, target, resumed)) {
        st.file_name = st.status_code == kTransferSkipFile ? name : target;
        return resumed;
      }
      // Tries NAME.1, NAME.2 and so on; if NAME.999 is taken too, the check below refuses the
      // file.
      for (int n = 1; dosfs::Exists(target) && n <= kMaxNumberedNames; ++n)
        target = prefix + base + "." + std::to_string(n);
      if (dosfs::Exists(target)) return {};
    }
    // Exclusive creation fails if the name appeared since the check above, so that file is not
    // overwritten.
    dosfs::File file =
        dosfs::File::Open(target, dosfs::kWrite | dosfs::kCreate | dosfs::kExclusive | dosfs::kNoFollow);
    if (file.IsOpen()) st.file_name = target;
    return file;
  };
}

}  // namespace serial
