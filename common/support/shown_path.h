// How a program keeps and shows the paths it is given. The DOS edition keeps
// the DOS forms (upper case, drive letters); the Linux edition keeps every
// path as the sysop typed it and shows the Linux path each one names, so a
// sysop never meets a DOS path they did not write. Each program's start-up
// chooses the style once, before any other thread runs; the default is DOS.
#pragma once

#include <string>
#include <string_view>

namespace support {

enum class PathStyle { kDos, kLinux };

void SetPathStyle(PathStyle style);
PathStyle CurrentPathStyle();
inline bool KeepsPathsAsTyped() { return CurrentPathStyle() == PathStyle::kLinux; }

// The path as screens, log lines and messages show it: DOS style, as given;
// Linux style, the Linux path the file layer uses for it now, a relative
// one from the current directory.
std::string ShownPath(std::string_view path);

// Linux style, for a DOS path with a drive letter that names nothing: what
// was given and the variable that maps its drive, as
// " (C:\MAX\MAX.PRM; drive C: is QV_DRIVE_C, which is not set)"; otherwise
// empty. Put it after ShownPath in a message about a path that failed.
std::string DriveHint(std::string_view path);
// The same without the blank and the brackets:
// "C:\MAX\MAX.PRM; drive C: is QV_DRIVE_C, which is not set".
std::string DriveHintText(std::string_view path);

// ShownPath and DriveHint together: "/MAX/MAX.PRM (...)", and with the path
// quoted: "'/MAX/MAX.PRM' (...)".
std::string ShownPathWithHint(std::string_view path);
std::string QuotedPathWithHint(std::string_view path);

}  // namespace support
