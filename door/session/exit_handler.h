// The end of every session after the line was opened: open files closed,
// the caller's record saved, the marks the BBS and the mail processor
// expect left behind, the work files removed and the line closed with the
// hang-up the exit reason calls for.
#pragma once

#include <string>

namespace door {

// The exit routine; runs once, on the main thread.
void ExitHandler();

// Writes the caller's record back: at its offset when the record there
// still carries the caller's name, else wherever the name is now (the file
// may have been repacked), else appended. False when it could not be saved.
bool SaveDoorUser();

// True when emptying `directory` could destroy what is not the door's own:
// the current directory, a file-system root, or the configuration file's
// directory.
bool IsUnsafeWorkDirectory(const std::string& directory, const std::string& config_file);

// The keep-DTR decision for an exit reason.
int KeepDtrForExit(int exit_reason, int keep_dtr, unsigned options);

}  // namespace door
