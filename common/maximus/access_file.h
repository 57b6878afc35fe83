// An area's access file: a text file whose lines "!<name> [<class>]" grant
// named callers (underscores for blanks), or "All", a privilege level for
// that area. Lines that do not begin with "!" are not read.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/maximus/access_dat.h"

namespace maximus {

inline constexpr std::size_t kAccessFileLineMax = 299;

// The level the access file grants the caller: the first "!" line whose name
// is "All" or the caller's name (case-blind) decides, an empty class text
// granting `own_level`, "NOACCESS" -1, a class name its level, any other
// text `own_level`. -1 when the file cannot be opened or no line decides.
int ReadAccessFile(std::string_view dos_path, std::string_view caller_name, int own_level,
                   const ClassTable& classes);

}  // namespace maximus
