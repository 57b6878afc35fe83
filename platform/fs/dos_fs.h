// DOS path strings on a Linux file system.
//
// The programs keep every path as the DOS string their records store
// ("C:\MAX\WORK1\", "..\QVMAIL.PRM", "work/x.inf"). Each call here maps the
// string to a Linux path at the moment of the call:
//   - "\" and "/" are both separators;
//   - a drive prefix "X:" maps through the environment variable QV_DRIVE_X
//     (unset: the root "/"); "X:NAME" is taken from the drive's root too;
//     ".." never climbs above a drive's root, so no path leaves its drive;
//   - a path without a drive or a leading separator is relative to the
//     current directory; "." is skipped and repeated separators collapse;
//   - every component that does not exist with its exact case is looked up
//     case-blind in its directory; a component that exists in neither form
//     keeps the case it was given, so new files get the name as written;
//     of several case-blind matches the byte-wise smallest name wins.
// Every file access of every program goes through this layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dosfs {

// Returns the Linux path that a DOS path names now (see above). An empty
// path gives an empty string.
std::string ResolveDosPath(std::string_view dos_path);

// "\" and "/" both separate components.
inline bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }
// True when the path starts with a drive prefix "X:".
bool HasDrivePrefix(std::string_view dos_path);
// The part of a DOS path up to and including its last separator (or its drive
// prefix), empty when it has neither: the directory that FindFiles searches.
std::string_view DosDirectoryPart(std::string_view dos_path);

// True when a file name matches a DOS wildcard pattern, case-blind: "*" and
// "?" work within the base name and within the extension separately, "*.*"
// also matches names without a dot, "NAME.*" matches "NAME". A pattern
// without a dot matches only names without one. A name's extension is what
// follows its last dot.
bool MatchDosWildcard(std::string_view pattern, std::string_view name);

struct DirEntry {
  std::string name;        // the name as it is on disk
  std::uint64_t size = 0;  // bytes
  std::int64_t mtime = 0;  // seconds since 1970
  bool is_directory = false;
};

// Lists the entries of the directory part of `dos_pattern` whose names match
// its last component (a DOS wildcard or a plain name), sorted by name.
// Regular files only, unless `include_directories`; "." and ".." never.
// An unreadable or missing directory gives an empty list.
std::vector<DirEntry> FindFiles(std::string_view dos_pattern, bool include_directories = false);

bool IsRegularFile(std::string_view dos_path);
bool IsDirectory(std::string_view dos_path);
// A file or directory of that name exists.
bool Exists(std::string_view dos_path);

// Size of a regular file in bytes; -1 when there is none.
std::int64_t FileSize(std::string_view dos_path);
// Modification time in seconds since 1970; -1 when the path does not exist.
std::int64_t FileTime(std::string_view dos_path);
// Bytes free to an unprivileged writer on the file system holding the path
// (the nearest existing directory above it), saturating at the largest
// value rather than wrapping; 0 when the query fails.
std::uint64_t FreeSpace(std::string_view dos_path);

// Each returns true on success.
[[nodiscard]] bool RemoveFile(std::string_view dos_path);
[[nodiscard]] bool RenameFile(std::string_view from, std::string_view to);
// Gives an existing file a second name in one step (a hard link): false
// when `new_name` exists already or the file system keeps no such links.
[[nodiscard]] bool LinkFile(std::string_view existing, std::string_view new_name);
[[nodiscard]] bool MakeDirectory(std::string_view dos_path);  // one level; exists already = false
[[nodiscard]] bool RemoveDirectory(std::string_view dos_path);

enum OpenFlags : unsigned {
  kRead = 0x01,
  kWrite = 0x02,
  kReadWrite = kRead | kWrite,
  kCreate = 0x04,     // create when missing
  kTruncate = 0x08,   // empty an existing file
  kAppend = 0x10,     // every write goes to the end
  kExclusive = 0x20,  // with kCreate: fail when the name exists
  kNoFollow = 0x40,   // refuse a symbolic link as the last component
  // Reads leave the access time alone, sparing the system that bookkeeping
  // on each read of a file read in many small pieces; where that is not
  // allowed (not the owner) the file opens all the same.
  kNoAccessTime = 0x80,
  // A FIFO or device under the name opens at once instead of waiting for
  // its other end (a FIFO with no writer then reads as empty); a plain
  // file is not affected.
  kNoWait = 0x100,
};

// What tells one state of a file from another without reading it: the
// file itself (device and inode), its size, and its modification and
// change times to the nanosecond. Any write, truncation, rename over the
// name or change of permissions gives another identity, as long as the
// file system's clock has moved on since the last change.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;
  std::uint64_t links = 0;  // names the file has, in this directory or others

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// An open file: a descriptor that is closed when the object goes.
// Not copyable; movable.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens a DOS path with OpenFlags; new files get `permissions` (subject to
  // the umask). The descriptor is close-on-exec. Returns a closed File on
  // failure (IsOpen() false).
  [[nodiscard]] static File Open(std::string_view dos_path, unsigned flags, unsigned permissions = 0644);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // Reads up to `size` bytes; returns the count (0 at the end), -1 on error.
  // Retries short reads until the end of the file or `size` bytes.
  [[nodiscard]] std::int64_t Read(void* buffer, std::size_t size);
  // One read of up to `size` bytes for a regular file, which returns fewer
  // only at its end: a whole small file in one system call instead of the
  // two Read needs to see the end. 0 at the end, -1 on error.
  [[nodiscard]] std::int64_t ReadOnce(void* buffer, std::size_t size);
  // Writes all `size` bytes; returns false on any failure.
  [[nodiscard]] bool Write(const void* buffer, std::size_t size);
  // Read and Write at `offset`, leaving the file position alone: one system
  // call where a seek and a transfer would take two.
  [[nodiscard]] std::int64_t ReadAt(void* buffer, std::size_t size, std::int64_t offset);
  // ReadOnce at `offset`: for a regular file no one writes meanwhile, a
  // count below `size` means the file ends there.
  [[nodiscard]] std::int64_t ReadAtOnce(void* buffer, std::size_t size, std::int64_t offset);
  [[nodiscard]] bool WriteAt(const void* buffer, std::size_t size, std::int64_t offset);
  // Moves the position; `whence` is SEEK_SET, SEEK_CUR or SEEK_END. Returns
  // the new position, or -1 (a position below 0 is refused).
  [[nodiscard]] std::int64_t Seek(std::int64_t offset, int whence);
  std::int64_t Tell() const;
  // Current size in bytes, -1 on error.
  std::int64_t Size() const;
  // The open file's identity now; false on error.
  [[nodiscard]] bool Identity(FileIdentity& identity) const;
  [[nodiscard]] bool Truncate(std::int64_t size);
  // Sets disk blocks aside for [offset, offset + length) without changing
  // the file's size, so that writes there find them ready; false where the
  // file system cannot or the disk is full. Blocks set aside past the end
  // stay taken until the file is truncated or removed.
  [[nodiscard]] bool ReserveSpace(std::int64_t offset, std::int64_t length);
  [[nodiscard]] bool Sync();
  void Close();

 private:
  friend class Directory;
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A directory resolved once and held open, so that many of its files can be
// listed and opened by their names on disk without resolving a path for
// each. Not copyable; movable.
class Directory {
 public:
  // Resolves a DOS directory path and opens it; a closed Directory
  // (IsOpen() false) when it is missing or not a directory.
  [[nodiscard]] static Directory Open(std::string_view dos_path);

  bool IsOpen() const { return handle_.IsOpen(); }
  // The names of the regular files (symbolic links followed) that match a
  // DOS wildcard, as they are on disk, sorted; empty when closed.
  std::vector<std::string> FindFileNames(std::string_view pattern) const;
  // The same, and from the same pass `found`: the name on disk that equals
  // `any_case` but for case (whatever its type; the least of several), or
  // empty when there is none. One listing then serves both.
  std::vector<std::string> FindFileNames(std::string_view pattern, std::string_view any_case,
                                         std::string& found) const;
  // Calls `take` with each of those names in the directory's own order,
  // unsorted and uncopied: for a caller that needs one pass and no list,
  // such as the highest number among them.
  void VisitFileNames(std::string_view pattern, const std::function<void(std::string_view)>& take) const;
  // Opens a file of this directory by its exact name on disk (as listed;
  // no case-blind lookup). A name that is not one plain component, such as
  // "..", or one holding a separator, is refused (closed File).
  [[nodiscard]] File OpenFile(std::string_view name, unsigned flags, unsigned permissions = 0644) const;
  // Gives the file `existing` of this directory the name `new_name` too,
  // both exact names on disk; false when `new_name` is taken, links are not
  // supported, or a name is refused as OpenFile refuses it.
  [[nodiscard]] bool LinkFile(std::string_view existing, std::string_view new_name) const;
  // The same, with the new name in `target`, another directory of the same
  // file system; false also across file systems (errno EXDEV).
  [[nodiscard]] bool LinkFileInto(std::string_view existing, const Directory& target,
                                  std::string_view new_name) const;
  // Removes the file `name` of this directory (its exact name); false when
  // there is none or the name is refused.
  [[nodiscard]] bool RemoveFile(std::string_view name) const;
  // True when the directory holds an entry of exactly this name.
  [[nodiscard]] bool Holds(std::string_view name) const;
  // The identity of the file that OpenFile would open under `name` now
  // (symbolic links followed), without opening it; false when there is
  // none or the name is refused as OpenFile refuses it.
  [[nodiscard]] bool IdentityOf(std::string_view name, FileIdentity& identity) const;
  int Descriptor() const { return handle_.Descriptor(); }
  void Close() { handle_.Close(); }

 private:
  File handle_;  // the directory's own descriptor
};

// Reads a whole file; false when it cannot be opened or read.
[[nodiscard]] bool ReadWholeFile(std::string_view dos_path, std::vector<std::uint8_t>& out);
// Creates or truncates a file and writes `data`; false on any failure.
[[nodiscard]] bool WriteWholeFile(std::string_view dos_path, const void* data, std::size_t size,
                    unsigned permissions = 0644);

// A text file read line by line. Lines may end in CR LF, LF or a lone CR;
// a ^Z ends the text. Positions are byte offsets that Seek() accepts back.
class TextReader {
 public:
  TextReader() = default;
  [[nodiscard]] bool Open(std::string_view dos_path);
  // Reads an open file from its current position, at most `max_bytes` of
  // it: what lies beyond is not text. For files from outside, which may be
  // of any size (or a device that never ends).
  [[nodiscard]] bool Open(File file, std::int64_t max_bytes);
  bool IsOpen() const { return file_.IsOpen(); }
  // Reads the next line without its line end into `line`, keeping at most
  // `max_length` bytes of it (the rest of the line is skipped). False at the
  // end of the text.
  bool ReadLine(std::string& line, std::size_t max_length = 4096);
  // Offset of the next unread byte.
  std::int64_t Tell() const { return position_; }
  [[nodiscard]] bool Seek(std::int64_t position);
  void Close();

 private:
  int NextByte();
  int PeekByte();
  bool Fill();

  File file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_pos_ = 0;
  std::int64_t buffer_start_ = 0;
  std::int64_t position_ = 0;
  std::int64_t limit_ = -1;  // bytes the reader may take from the file; -1: all
  bool at_end_ = false;
};

}  // namespace dosfs
