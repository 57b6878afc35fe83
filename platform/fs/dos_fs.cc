// DOS path resolution, wildcard matching, directory search, file queries and
// the File descriptor wrapper.
#include "platform/fs/dos_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <unordered_map>

namespace dosfs {

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// Appends the Linux directory that stands for a drive letter, without a
// trailing "/" (except for the root itself).
void AppendDriveRoot(char letter, std::string& out) {
  char var[] = "QV_DRIVE_?";
  var[sizeof var - 2] = UpperAscii(letter);
  const char* value = std::getenv(var);
  std::string_view root = (value != nullptr && *value != '\0') ? value : "/";
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  out.append(root);
}

bool PathExistsNoFollow(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` case-blind; the byte-wise
// smallest wins so that the choice does not depend on directory order.
bool ListNoCase(const std::string& dir, std::string_view name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (const dirent* e = readdir(d)) {
    const std::string_view candidate(e->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (!EqualNoCase(candidate, name)) continue;
    if (!any || candidate < found) found = std::string(candidate);
    any = true;
  }
  closedir(d);
  return any;
}

// Case-blind lookups kept while their directory stands as it was: its
// entries change only with its modification time, so a lookup made before
// costs one stat instead of a listing. A directory changed within the last
// two seconds is listed every time, since a second change within one tick
// of the file system's clock (two seconds on a FAT disk) could leave that
// time as it was. Each thread keeps its own, a bounded number.
struct KeptLookup {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  bool any = false;
  std::string found;
};

constexpr std::size_t kKeptLookups = 256;
constexpr time_t kSettledSeconds = 2;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Settled(const timespec& changed) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - changed.tv_sec > kSettledSeconds;
}

bool FindNoCase(const std::string& dir, std::string_view name, std::string& found) {
  thread_local std::unordered_map<std::string, KeptLookup> kept;
  struct stat st {};
  if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return ListNoCase(dir, name, found);
  std::string key = dir;
  key += '/';
  key += name;
  const auto it = kept.find(key);
  if (it != kept.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
      SameTime(it->second.changed, st.st_mtim)) {
    found = it->second.found;
    return it->second.any;
  }
  const bool any = ListNoCase(dir, name, found);
  if (Settled(st.st_mtim)) {
    if (kept.size() >= kKeptLookups) kept.clear();
    kept[key] = KeptLookup{st.st_dev, st.st_ino, st.st_mtim, any, any ? found : std::string()};
  } else if (it != kept.end()) {
    kept.erase(it);
  }
  return any;
}

// Splits a name at its last dot into base name and extension.
void SplitExtension(std::string_view name, std::string_view& base, std::string_view& ext, bool& has_dot) {
  const std::size_t dot = name.rfind('.');
  has_dot = dot != std::string_view::npos;
  base = has_dot ? name.substr(0, dot) : name;
  ext = has_dot ? name.substr(dot + 1) : std::string_view();
}

// "*" and "?" within one part (base name or extension).
bool MatchPart(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool HasDrivePrefix(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':') return false;
  const char d = UpperAscii(dos_path[0]);
  return d >= 'A' && d <= 'Z';
}

std::string_view DosDirectoryPart(std::string_view dos_path) {
  std::size_t cut = HasDrivePrefix(dos_path) ? 2 : 0;
  for (std::size_t i = cut; i < dos_path.size(); ++i) {
    if (IsDosSeparator(dos_path[i])) cut = i + 1;
  }
  return dos_path.substr(0, cut);
}

namespace {

// Calls `take` with each non-empty run of bytes between separators.
template <typename IsSeparator, typename Take>
void ForEachComponent(std::string_view path, IsSeparator is_separator, Take take) {
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    const std::size_t start = i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    if (i > start) take(path.substr(start, i - start));
  }
}

// Maps a DOS path, as written and without any lookup, to `path`: its first
// `root_length` bytes are the Linux directory it starts from, taken as it
// is; each component follows after a "/", with "." and ".." applied. Built
// in place, since every file access maps a path.
bool MapDosPath(std::string_view dos_path, std::string& path, std::size_t& root_length) {
  path.clear();
  if (dos_path.empty()) return false;
  std::size_t depth = 0;  // components that ".." may take off again
  const auto append = [&](std::string_view part) {
    if (part == ".") return;
    if (part == "..") {
      if (depth == 0) return;
      --depth;
      path.resize(std::max(path.rfind('/'), root_length));
      return;
    }
    if (path.back() != '/') path += '/';
    path.append(part);
    ++depth;
  };
  if (HasDrivePrefix(dos_path)) {
    AppendDriveRoot(dos_path[0], path);
    dos_path.remove_prefix(2);
    root_length = path.size();
  } else {
    path.assign(1, '/');
    root_length = 1;
    if (!IsDosSeparator(dos_path[0])) {
      // Relative: the current directory's own components may be climbed out of.
      char cwd[PATH_MAX];
      if (getcwd(cwd, sizeof cwd) == nullptr) return false;
      ForEachComponent(cwd, IsDosSeparator, append);
    }
  }
  ForEachComponent(dos_path, IsDosSeparator, append);
  return true;
}

// The path as written, without any lookup, into `out`; false for an empty
// path. When it exists it is also what the case-blind resolution gives,
// since that keeps every component that exists with its exact case; so a
// caller may try it first and resolve only when it is not there.
bool LiteralDosPath(std::string_view dos_path, std::string& out) {
  std::size_t root_length = 0;
  return MapDosPath(dos_path, out, root_length);
}

// A buffer for the literal path of each call, so that mapping allocates
// nothing once it has grown.
std::string& LiteralBuffer() {
  thread_local std::string buffer;
  return buffer;
}

bool StatPath(std::string_view dos_path, struct stat& st) {
  std::string& literal = LiteralBuffer();
  if (!LiteralDosPath(dos_path, literal)) return false;
  if (stat(literal.c_str(), &st) == 0) return true;
  const std::string path = ResolveDosPath(dos_path);
  return path != literal && stat(path.c_str(), &st) == 0;
}

int OpenFlagsFor(unsigned flags) {
  int oflags = O_CLOEXEC;
  if ((flags & kReadWrite) == kReadWrite) {
    oflags |= O_RDWR;
  } else if (flags & kWrite) {
    oflags |= O_WRONLY;
  } else {
    oflags |= O_RDONLY;
  }
  if (flags & kCreate) oflags |= O_CREAT;
  if (flags & kTruncate) oflags |= O_TRUNC;
  if (flags & kAppend) oflags |= O_APPEND;
  if ((flags & kExclusive) && (flags & kCreate)) oflags |= O_EXCL;
  if (flags & kNoFollow) oflags |= O_NOFOLLOW;
  if (flags & kNoAccessTime) oflags |= O_NOATIME;
  if (flags & kNoWait) oflags |= O_NONBLOCK;
  return oflags;
}

int OpenRetrying(int dir_fd, const char* path, int oflags, unsigned permissions) {
  for (;;) {
    const int fd = openat(dir_fd, path, oflags, static_cast<mode_t>(permissions));
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    // Only the owner may leave the access time alone: others open without.
    if (errno != EPERM || !(oflags & O_NOATIME)) return fd;
    oflags &= ~O_NOATIME;
  }
}

}  // namespace

std::string ResolveDosPath(std::string_view dos_path) {
  std::string literal;
  std::size_t root_length = 0;
  if (!MapDosPath(dos_path, literal, root_length)) return std::string();
  std::string path = literal.substr(0, root_length);
  bool missing = false;  // below a missing component nothing can exist
  const auto is_slash = [](char c) { return c == '/'; };
  ForEachComponent(std::string_view(literal).substr(root_length), is_slash, [&](std::string_view part) {
    if (path.back() != '/') path += '/';
    const std::size_t dir_end = path.size();
    path += part;
    if (missing || PathExistsNoFollow(path)) return;
    std::string found;
    if (FindNoCase(path.substr(0, dir_end), part, found)) {
      path.replace(dir_end, std::string::npos, found);
    } else {
      missing = true;
    }
  });
  return path;
}

bool MatchDosWildcard(std::string_view pattern, std::string_view name) {
  std::string_view pbase, pext, nbase, next;
  bool pdot = false, ndot = false;
  SplitExtension(pattern, pbase, pext, pdot);
  SplitExtension(name, nbase, next, ndot);
  // A pattern without a dot names files without an extension.
  if (!pdot && ndot) return false;
  return MatchPart(pbase, nbase) && MatchPart(pext, next);
}

namespace {

// Calls `take(name, d_type)` for each entry of an open directory whose name
// matches the DOS wildcard, and `see(name)` for every entry, "." and ".."
// left out; closes the directory.
template <typename See, typename Take>
void ForEachMatch(DIR* d, std::string_view pattern, See see, Take take) {
  while (const dirent* e = readdir(d)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    see(name);
    if (MatchDosWildcard(pattern, name)) take(name, e->d_type);
  }
  closedir(d);
}

template <typename Take>
void ForEachMatch(DIR* d, std::string_view pattern, Take take) {
  ForEachMatch(d, pattern, [](std::string_view) {}, take);
}

// One listing of the directory open as `dir_fd`: `see(name)` for every
// entry, `take(name)` for each regular file (links followed) that matches
// the DOS wildcard, in the directory's own order. The listing reads
// through a descriptor of its own; the two share one position, which the
// rewind puts back at the start for every call.
template <typename See, typename Take>
void ListFileNames(int dir_fd, std::string_view pattern, See see, Take take) {
  if (dir_fd < 0 || pattern.empty()) return;
  const int list_fd = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (list_fd < 0) return;
  DIR* d = fdopendir(list_fd);
  if (d == nullptr) {
    close(list_fd);
    return;
  }
  rewinddir(d);
  ForEachMatch(d, pattern, see, [&](std::string_view name, unsigned char type) {
    // Most file systems tell the type in the entry; only links and the
    // rest need a look at the file itself.
    if (type != DT_REG) {
      if (type != DT_LNK && type != DT_UNKNOWN) return;
      struct stat st;
      const std::string name_z(name);
      if (fstatat(dir_fd, name_z.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return;
    }
    take(name);
  });
}

}  // namespace

std::vector<DirEntry> FindFiles(std::string_view dos_pattern, bool include_directories) {
  std::vector<DirEntry> out;
  const std::string_view dos_dir = DosDirectoryPart(dos_pattern);
  const std::string_view pattern = dos_pattern.substr(dos_dir.size());
  if (pattern.empty()) return out;
  const std::string dir = ResolveDosPath(dos_dir.empty() ? std::string_view(".") : dos_dir);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  ForEachMatch(d, pattern, [&](std::string_view name, unsigned char) {
    struct stat st;
    const std::string full = dir + (dir.back() == '/' ? "" : "/") + std::string(name);
    if (stat(full.c_str(), &st) != 0) return;
    const bool is_dir = S_ISDIR(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(is_dir && include_directories)) return;
    DirEntry entry;
    entry.name = std::string(name);
    entry.size = is_dir ? 0 : static_cast<std::uint64_t>(st.st_size);
    entry.mtime = static_cast<std::int64_t>(st.st_mtime);
    entry.is_directory = is_dir;
    out.push_back(std::move(entry));
  });
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

// ---- Directory ----

Directory Directory::Open(std::string_view dos_path) {
  const std::string path = ResolveDosPath(dos_path);
  if (path.empty()) return Directory();
  const int fd = OpenRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  Directory dir;
  if (fd >= 0) dir.handle_ = File(fd);
  return dir;
}

std::vector<std::string> Directory::FindFileNames(std::string_view pattern) const {
  std::string unused;
  return FindFileNames(pattern, {}, unused);
}

std::vector<std::string> Directory::FindFileNames(std::string_view pattern, std::string_view any_case,
                                                  std::string& found) const {
  std::vector<std::string> out;
  found.clear();
  const auto note_any_case = [&](std::string_view name) {
    // The least of several spellings, as a path's lookup picks it.
    if (!any_case.empty() && EqualNoCase(name, any_case) && (found.empty() || name < found)) found = name;
  };
  ListFileNames(handle_.Descriptor(), pattern, note_any_case, [&](std::string_view name) { out.emplace_back(name); });
  std::sort(out.begin(), out.end());
  return out;
}

void Directory::VisitFileNames(std::string_view pattern, const std::function<void(std::string_view)>& take) const {
  ListFileNames(handle_.Descriptor(), pattern, [](std::string_view) {}, take);
}

namespace {

// One plain component of a directory: no separator, no NUL, not "." or "..".
bool IsPlainName(std::string_view name) {
  const bool plain = std::none_of(name.begin(), name.end(), [](char c) { return IsDosSeparator(c) || c == '\0'; });
  return plain && !name.empty() && name != "." && name != "..";
}

FileIdentity IdentityFrom(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  identity.size = static_cast<std::int64_t>(st.st_size);
  identity.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  identity.modified_nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  identity.changed_seconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  identity.changed_nanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
  identity.links = static_cast<std::uint64_t>(st.st_nlink);
  return identity;
}

}  // namespace

File Directory::OpenFile(std::string_view name, unsigned flags, unsigned permissions) const {
  if (!IsOpen() || !IsPlainName(name)) return File();
  const std::string name_z(name);
  const int fd = OpenRetrying(handle_.Descriptor(), name_z.c_str(), OpenFlagsFor(flags), permissions);
  return fd < 0 ? File() : File(fd);
}

bool Directory::LinkFile(std::string_view existing, std::string_view new_name) const {
  return LinkFileInto(existing, *this, new_name);
}

bool Directory::LinkFileInto(std::string_view existing, const Directory& target, std::string_view new_name) const {
  if (!IsOpen() || !target.IsOpen() || !IsPlainName(existing) || !IsPlainName(new_name)) return false;
  const std::string from(existing), to(new_name);
  return linkat(handle_.Descriptor(), from.c_str(), target.Descriptor(), to.c_str(), 0) == 0;
}

bool Directory::RemoveFile(std::string_view name) const {
  if (!IsOpen() || !IsPlainName(name)) return false;
  const std::string name_z(name);
  return unlinkat(handle_.Descriptor(), name_z.c_str(), 0) == 0;
}

bool Directory::Holds(std::string_view name) const {
  if (!IsOpen() || !IsPlainName(name)) return false;
  const std::string name_z(name);
  struct stat st;
  return fstatat(handle_.Descriptor(), name_z.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Directory::IdentityOf(std::string_view name, FileIdentity& identity) const {
  if (!IsOpen() || !IsPlainName(name)) return false;
  const std::string name_z(name);
  struct stat st;
  if (fstatat(handle_.Descriptor(), name_z.c_str(), &st, 0) != 0) return false;
  identity = IdentityFrom(st);
  return true;
}

bool IsRegularFile(std::string_view dos_path) {
  struct stat st;
  return StatPath(dos_path, st) && S_ISREG(st.st_mode);
}

bool IsDirectory(std::string_view dos_path) {
  struct stat st;
  return StatPath(dos_path, st) && S_ISDIR(st.st_mode);
}

bool Exists(std::string_view dos_path) {
  struct stat st;
  return StatPath(dos_path, st);
}

std::int64_t FileSize(std::string_view dos_path) {
  struct stat st;
  if (!StatPath(dos_path, st) || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FileTime(std::string_view dos_path) {
  struct stat st;
  if (!StatPath(dos_path, st)) return -1;
  return static_cast<std::int64_t>(st.st_mtime);
}

std::uint64_t FreeSpace(std::string_view dos_path) {
  std::string path = ResolveDosPath(dos_path);
  // Short literals are assigned as assign(1, c) in this file: "= literal"
  // trips a false overlap warning of the optimiser.
  if (path.empty()) path.assign(1, '.');
  struct statvfs vfs;
  // A file that is yet to be written counts against the directory that will
  // hold it.
  while (statvfs(path.c_str(), &vfs) != 0) {
    const std::size_t slash = path.find_last_of('/');
    if (path == "/" || path == ".") return 0;
    if (slash == std::string::npos) {
      path.assign(1, '.');
    } else {
      path.resize(slash == 0 ? 1 : slash);
    }
  }
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(vfs.f_bavail), static_cast<std::uint64_t>(vfs.f_frsize),
                             &bytes)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return bytes;
}

bool RemoveFile(std::string_view dos_path) {
  const std::string path = ResolveDosPath(dos_path);
  return !path.empty() && unlink(path.c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to) {
  const std::string a = ResolveDosPath(from);
  const std::string b = ResolveDosPath(to);
  return !a.empty() && !b.empty() && rename(a.c_str(), b.c_str()) == 0;
}

bool LinkFile(std::string_view existing, std::string_view new_name) {
  const std::string a = ResolveDosPath(existing);
  const std::string b = ResolveDosPath(new_name);
  return !a.empty() && !b.empty() && link(a.c_str(), b.c_str()) == 0;
}

bool MakeDirectory(std::string_view dos_path) {
  const std::string path = ResolveDosPath(dos_path);
  return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

bool RemoveDirectory(std::string_view dos_path) {
  const std::string path = ResolveDosPath(dos_path);
  return !path.empty() && rmdir(path.c_str()) == 0;
}

// ---- File ----

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File File::Open(std::string_view dos_path, unsigned flags, unsigned permissions) {
  const int oflags = OpenFlagsFor(flags);
  // A name that may be created must be resolved first: a case-blind match
  // that exists is the file meant, not a new one beside it. The name as
  // written, when it exists, is that match, so it is tried without creating
  // first (an exclusive create must fail on it, so it goes the long way).
  std::string& literal = LiteralBuffer();
  literal.clear();
  const bool exclusive_create = (flags & kCreate) && (flags & kExclusive);
  if (!exclusive_create) {
    if (!LiteralDosPath(dos_path, literal)) return File();
    const int fd = OpenRetrying(AT_FDCWD, literal.c_str(), oflags & ~O_CREAT, permissions);
    if (fd >= 0) return File(fd);
  }
  const std::string path = ResolveDosPath(dos_path);
  if (path.empty() || (!(flags & kCreate) && path == literal)) return File();
  const int fd = OpenRetrying(AT_FDCWD, path.c_str(), oflags, permissions);
  return fd < 0 ? File() : File(fd);
}

std::int64_t File::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) return -1;
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t File::ReadOnce(void* buffer, std::size_t size) {
  if (fd_ < 0) return -1;
  ssize_t n;
  do {
    n = read(fd_, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool File::Write(const void* buffer, std::size_t size) {
  if (fd_ < 0) return false;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t File::ReadAt(void* buffer, std::size_t size, std::int64_t offset) {
  if (fd_ < 0 || offset < 0) return -1;
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd_, p + done, size - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t File::ReadAtOnce(void* buffer, std::size_t size, std::int64_t offset) {
  if (fd_ < 0 || offset < 0) return -1;
  ssize_t n;
  do {
    n = pread(fd_, buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

bool File::WriteAt(const void* buffer, std::size_t size, std::int64_t offset) {
  if (fd_ < 0 || offset < 0) return false;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t File::Seek(std::int64_t offset, int whence) {
  if (fd_ < 0) return -1;
  const off_t r = lseek(fd_, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

std::int64_t File::Tell() const {
  if (fd_ < 0) return -1;
  const off_t r = lseek(fd_, 0, SEEK_CUR);
  return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

std::int64_t File::Size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool File::Identity(FileIdentity& identity) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  identity = IdentityFrom(st);
  return true;
}

bool File::Truncate(std::int64_t size) {
  if (fd_ < 0 || size < 0) return false;
  int r;
  do {
    r = ftruncate(fd_, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

bool File::ReserveSpace(std::int64_t offset, std::int64_t length) {
  if (fd_ < 0 || offset < 0 || length <= 0) return false;
  int r;
  do {
    r = fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

bool File::Sync() { return fd_ >= 0 && fsync(fd_) == 0; }

void File::Close() {
  if (fd_ >= 0) {
    // The descriptor is gone whatever close() reports; retrying could close
    // a descriptor another thread has just been given.
    close(fd_);
    fd_ = -1;
  }
}

bool ReadWholeFile(std::string_view dos_path, std::vector<std::uint8_t>& out) {
  out.clear();
  File f = File::Open(dos_path, kRead);
  if (!f.IsOpen()) return false;
  std::uint8_t chunk[65536];
  for (;;) {
    const std::int64_t n = f.Read(chunk, sizeof chunk);
    if (n < 0) return false;
    if (n == 0) return true;
    out.insert(out.end(), chunk, chunk + n);
  }
}

bool WriteWholeFile(std::string_view dos_path, const void* data, std::size_t size, unsigned permissions) {
  File f = File::Open(dos_path, kWrite | kCreate | kTruncate, permissions);
  return f.IsOpen() && f.Write(data, size);
}

}  // namespace dosfs
