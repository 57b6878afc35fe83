// The new-files list of a mail packet: NEWFILES.QV in the work directory,
// the files uploaded to the BBS's file areas since the caller's last mail
// download, area by area, for the areas the caller may access. Written with
// DOS line ends, in colour or as plain text.
//
// File names, area names and descriptions come from the BBS's files, so
// every control character in them is shown as "?": only the list's own
// colour sequences and line ends reach the caller's terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/maximus/access_dat.h"
#include "door/packet/inf_header.h"  // AcsTest

namespace door {

inline constexpr char kNewFilesListName[] = "NEWFILES.QV";

// Description lines: at most 46 characters where a blank allows the break
// (47 without one), 51 lines at most, none longer than 255; every line after
// the first stands under the first one, 32 columns in.
inline constexpr std::size_t kDescriptionBreakAt = 46;
inline constexpr std::size_t kDescriptionMaxLines = 51;
inline constexpr std::size_t kDescriptionLineMax = 255;
inline constexpr std::size_t kDescriptionIndent = 32;

struct NewFilesJob {
  std::string area_base;       // the file-area base of MAX.PRM: + ".IDX" / ".DAT"
  std::string work_directory;  // DOS path with its trailing backslash
  std::string program_id;      // named in the list's second line
  std::string caller_name;     // matched by the areas' access files
  int level = 0;               // the caller's own privilege level
  const maximus::ClassTable* classes = nullptr;  // for the access files' class names
  std::int64_t last_download = 0;  // files uploaded at or after this time are new
  bool colour = true;              // false: a plain-text list
  AcsTest may_access;              // EvalAcs's form; unset: every area fails
  // Shows the progress marks to the caller (unset: nothing is shown). The
  // first call is the first mark, to be shown in colour 13; the last one
  // ends the line.
  std::function<void(std::string_view)> show;
};

// True when the list goes into the packet: neither the configuration's
// option bit 0x40 nor the caller's no-list option bit 0x0002 is set.
bool NewFilesListWanted(std::uint32_t config_options, std::uint16_t user_options);

// Writes NEWFILES.QV into the work directory and returns the number of files
// it lists; with none new, the file is removed (0). When the area files
// cannot be opened, logs "NEWFILES:  Unable to open <path>." and returns 0;
// -1 when the list cannot be written.
int BuildNewFilesList(const NewFilesJob& job);

// Appends to `list` the new files of one area, preceded by the area's line,
// and returns how many it appended (0 also when its file list cannot be
// read). `own_list` empty: the FILES.DAT/.DMP pair of `download_dir`.
int ListNewFilesInArea(std::string& list, std::string_view download_dir, std::string_view own_list,
                       std::string_view area_name, std::string_view area_description,
                       std::int64_t last_download, bool colour);

// The colour sequence "\033[b;3f;4gm" of a PC attribute; empty for a plain
// list.
std::string AnsiColorCode(int attribute, bool colour);

// The description cut into its lines.
std::vector<std::string> WrapDescription(std::string_view description);


}  // namespace door
