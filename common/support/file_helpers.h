// File and directory helpers over DOS path strings (see platform/fs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace support {

// Free bytes of the drive named by "X:" at the start of the path, else of the
// file system of the current directory; saturates instead of wrapping, 0 when
// the query fails.
std::uint64_t GetFreeDiskSpace(std::string_view path);

// Size of the first regular file (by name) that matches the path, which may
// hold DOS wildcards in its last component; -1 when none does.
std::int64_t GetFileSize(std::string_view path);

// Appends the directory's separator unless the text is empty or already
// ends in a separator or ":". The separator is the one the directory
// already uses last ("/" for "/srv/bbs"), "\" when it uses none.
void AddBackslash(std::string& directory);

// Deletes the regular files of `directory` that match the DOS wildcard
// `mask`. An empty directory does nothing at all; otherwise the directory
// gets its trailing "\" (the caller's string changes) and "Deleting '<dir><mask>'"
// is logged with the mark '~' before anything is deleted, also when nothing
// matches.
void DeleteFiles(std::string& directory, std::string_view mask);

// False for an empty path. A bare drive root ("X:\") is tested as a
// directory; otherwise one trailing backslash is dropped and a file or
// directory of that name (wildcards allowed) must exist.
bool PathExists(std::string_view path);

// Creates the file, or empties an existing one; an empty path does nothing.
// False when it cannot be done.
bool CreateEmptyFile(std::string_view path);

// Creates every directory along the path, then the path itself; 0 when the
// path exists afterwards, else -1.
int MakePath(std::string_view path);

// MakePath of the path without its trailing backslashes.
int MakeDirectory(std::string_view path);

}  // namespace support
