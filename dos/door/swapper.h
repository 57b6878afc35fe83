// The DOS runner's swapper: the door's memory (its block in the emulated
// PC's conventional memory, above a small resident part) goes to expanded
// memory, extended memory or a swap file while a child runs, and is read
// back afterwards. A reload that fails ends the process with exit code 255.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace door {

// SwapMethod values beside those of the session (0 automatic, 3 disk, 4 none).
inline constexpr int kSwapEmsOnly = 1;
inline constexpr int kSwapXmsOnly = 2;

// SwapExec's status.
inline constexpr int kSwapStatusOk = 0;
inline constexpr int kSwapStatusArena = 1;    // the arena is not the door's, or shrink/free failed
inline constexpr int kSwapStatusNoMedium = 2;  // no medium took the door's memory
inline constexpr int kSwapStatusExec = 3;      // the exec failed

inline constexpr std::size_t kSwapProgramField = 128;
inline constexpr std::size_t kSwapTailLimit = 127;
inline constexpr std::size_t kSwapFileField = 80;

// What the child gets beside its command line (the runner's step 6 and the
// line as standard input and output for transfer programs).
struct SwapChild {
  std::string working_directory;  // DOS path; empty keeps the door's
  int comm_handle = -1;
  bool line_as_stdio = false;
};

// Finds a program word the way the runtime's path search does: a name with
// "." as given; otherwise with ".COM", ".EXE", ".BTM", ".BAT" in turn (a
// name with "\" or ":" tested as it stands first), and, since programs on
// this system have no extension, the bare name last. Each name is looked
// for in the current directory, then along PATH. Empty when not found.
std::string FindSwapProgram(const std::string& word);

// The swap file name for `now`: "<dir>\<hex>.$QV" when `directory` is given
// and exists, else ".\<hex>.$QV"; the number counts up from `now` until no
// file of that name exists.
std::string MakeSwapFileName(const std::string& directory, std::int64_t now);

// Finds the program, builds the command tail (through the command processor
// for batch files and redirections), swaps and runs it; the swap file is
// deleted afterwards. -1 when the program is not found, or when the
// swapper could not free the door's memory (the child never ran).
int SwapLaunch(const std::string& swap_directory, const std::string& program_word,
               const std::vector<std::string>& argv, const SwapChild& child = {});

// Swaps the door out with `method` (above 3: automatic), runs `program`
// with `tail`, reads the door back; the exit code (0-255) is returned and
// stored in *exit_code. LastSwapStatus() tells what happened.
int SwapExec(int method, const std::string& swap_file, int* exit_code, const std::string& tail,
             const std::string& program, const SwapChild& child = {});

int LastSwapStatus();
// The medium the last swap used: 'E', 'X', 'D', or 0 for none.
char LastSwapMedium();

// The door's memory as the swapper sees it (tests): the PSP segment, the
// first segment swapped and the paragraphs of the door's block.
struct DoorImage {
  std::uint16_t psp;
  std::uint16_t first_swapped;
  std::uint16_t block_paragraphs;
};
DoorImage DoorImageLayout();
// Lays the door's arena header in front of its PSP (done once by the
// first swap; tests call it to inspect or spoil the header).
void PrepareDoorImage();

// The message of a failed reload (52 bytes, BEL included).
inline constexpr char kReloadFailureText[] = "\r\nSwapper Fatal Error: Unable to reload program!\a\r\n\n";

}  // namespace door
