// The swapper. The door's memory is its block in the emulated PC, laid out
// as DOS loads a program: an arena header, the PSP, the resident part, and
// the rest, which is what moves out while the child runs.
#include "dos/door/swapper.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"
#include "door/runner/program_runner.h"
#include "door/state/session_state.h"
#include "dos/door/dos_pc.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"
#include "platform/os2/clock.h"
#include "platform/os2/exec_program.h"

namespace door {

namespace {

// Where the door sits: its PSP, the paragraphs kept in memory (the PSP,
// the start-up and library code and about 1.4 KB of swapper) and its block.
constexpr std::uint16_t kDoorPsp = 0x0A00;
constexpr std::uint16_t kResidentParagraphs = 0x70;
constexpr std::uint16_t kDoorBlockParagraphs = 0x8000;
// The swapper's own scratch (move descriptors), above the door's block.
constexpr dos::FarPtr kDescriptorArea{0x9C00, 0x0000};

// Arena header: type, owner (a PSP segment, 0 free), size in paragraphs.
constexpr std::uint8_t kArenaMiddle = 'M';
constexpr std::uint8_t kArenaLast = 'Z';
constexpr std::size_t kArenaHeaderSize = 16;
constexpr std::size_t kMaxExtraBlocks = 15;

constexpr std::size_t kFilePiece = 32768;
constexpr std::uint32_t kEmsPageBytes = 16384;
constexpr std::uint8_t kDosErrorFileNotFound = 2;
constexpr const char* kProgramExtensions[] = {".COM", ".EXE", ".BTM", ".BAT"};
constexpr const char* kDefaultCommandProcessor = "C:\\COMMAND.COM";

int last_status = kSwapStatusOk;
char last_medium = 0;
int image_generation = -1;  // the machine the door's arena was laid in

struct Region {
  std::uint16_t segment;
  std::uint32_t paragraphs;
  std::size_t bytes() const { return static_cast<std::size_t>(paragraphs) * 16; }
};

struct Arena {
  std::uint8_t type = 0;
  std::uint16_t owner = 0;
  std::uint16_t size = 0;
};

Arena ReadArena(std::uint16_t segment) {
  std::uint8_t raw[kArenaHeaderSize];
  Pc().ReadBlock({segment, 0}, raw, sizeof raw);
  return {raw[0], bytes::GetU16(raw + 1), bytes::GetU16(raw + 3)};
}

void WriteArena(std::uint16_t segment, const Arena& arena) {
  std::uint8_t raw[kArenaHeaderSize] = {};
  raw[0] = arena.type;
  bytes::PutU16(raw + 1, arena.owner);
  bytes::PutU16(raw + 3, arena.size);
  Pc().WriteBlock({segment, 0}, raw, sizeof raw);
}

// ---- media ----

class Medium {
 public:
  virtual ~Medium() = default;
  virtual char Letter() const = 0;
  // Takes room for `paragraphs`; false when the medium is not there or full.
  virtual bool Allocate(std::uint32_t paragraphs) = 0;
  virtual bool Put(const Region& region) = 0;
  // Called once every region is out.
  virtual bool FinishWriting() { return true; }
  virtual bool StartReading() { return true; }
  virtual bool Get(const Region& region) = 0;
  // Gives the medium up (after reading back, or after a failure).
  virtual bool Release() = 0;
};

// A memory manager's block behind a handle, filled region after region at
// a running offset.
class ManagedMedium : public Medium {
 public:
  bool Allocate(std::uint32_t paragraphs) override {
    if (!Take(paragraphs)) return false;
    allocated_ = true;
    offset_ = 0;
    return true;
  }
  bool Put(const Region& region) override { return MoveAndAdvance(region, true); }
  bool StartReading() override {
    offset_ = 0;
    return true;
  }
  bool Get(const Region& region) override { return MoveAndAdvance(region, false); }
  bool Release() override {
    if (!allocated_) return true;
    allocated_ = false;
    return Free();
  }

 protected:
  // The manager's calls: find it and allocate (setting handle_), move one
  // region at offset_ (out: to the handle), free the handle.
  virtual bool Take(std::uint32_t paragraphs) = 0;
  virtual bool Move(const Region& region, bool out) = 0;
  virtual bool Free() = 0;

  std::uint16_t handle_ = 0;
  std::uint32_t offset_ = 0;

 private:
  bool MoveAndAdvance(const Region& region, bool out) {
    const bool ok = Move(region, out);
    offset_ += static_cast<std::uint32_t>(region.bytes());
    return ok;
  }

  bool allocated_ = false;
};

class EmsMedium : public ManagedMedium {
 public:
  char Letter() const override { return 'E'; }

 protected:
  bool Take(std::uint32_t paragraphs) override {
    const dos::FarPtr vector = Pc().GetVector(0x67);
    char name[8];
    Pc().ReadBlock({vector.segment, 10}, name, sizeof name);
    if (std::string_view(name, sizeof name) != "EMMXXXX0") return false;
    dos::Registers regs;
    regs.set_ah(0x46);
    CallPc(0x67, regs);
    if (regs.ah() != 0 || regs.al() < 0x40) return false;
    regs = {};
    regs.set_ah(0x43);
    regs.bx = static_cast<std::uint16_t>(paragraphs / 1024 + 1);
    CallPc(0x67, regs);
    if (regs.ah() != 0) return false;
    handle_ = regs.dx;
    return true;
  }

  // Conventional memory by segment, expanded memory by logical page and
  // the offset in it.
  bool Move(const Region& region, bool out) override {
    std::uint8_t d[18] = {};
    bytes::PutU32(d, static_cast<std::uint32_t>(region.bytes()));
    std::uint8_t* conventional = out ? d + 4 : d + 11;
    std::uint8_t* expanded = out ? d + 11 : d + 4;
    bytes::PutU16(conventional + 5, region.segment);
    expanded[0] = 1;
    bytes::PutU16(expanded + 1, handle_);
    bytes::PutU16(expanded + 3, static_cast<std::uint16_t>(offset_ % kEmsPageBytes));
    bytes::PutU16(expanded + 5, static_cast<std::uint16_t>(offset_ / kEmsPageBytes));
    Pc().WriteBlock(kDescriptorArea, d, sizeof d);
    dos::Registers regs;
    dos::SegmentRegisters sregs;
    regs.ax = 0x5700;
    regs.si = kDescriptorArea.offset;
    sregs.ds = kDescriptorArea.segment;
    CallPc(0x67, regs, sregs);
    return regs.ah() == 0;
  }

  bool Free() override {
    dos::Registers regs;
    regs.set_ah(0x45);
    regs.dx = handle_;
    CallPc(0x67, regs);
    return regs.ah() == 0;
  }
};

class XmsMedium : public ManagedMedium {
 public:
  char Letter() const override { return 'X'; }

 protected:
  bool Take(std::uint32_t paragraphs) override {
    dos::Registers regs;
    regs.ax = 0x4300;
    CallPc(0x2F, regs);
    if (regs.al() != 0x80) return false;
    regs = {};
    dos::SegmentRegisters sregs;
    regs.ax = 0x4310;
    CallPc(0x2F, regs, sregs);
    entry_ = {sregs.es, regs.bx};
    regs = {};
    regs.set_ah(0x09);
    regs.dx = static_cast<std::uint16_t>(paragraphs / 64 + 1);
    CallDriver(regs);
    if (regs.ax != 1) return false;
    handle_ = regs.dx;
    return true;
  }

  // Conventional memory is handle 0 with a segment:offset address.
  bool Move(const Region& region, bool out) override {
    std::uint8_t d[16] = {};
    bytes::PutU32(d, static_cast<std::uint32_t>(region.bytes()));
    const std::uint32_t conventional = static_cast<std::uint32_t>(region.segment) << 16;
    bytes::PutU16(d + 4, out ? 0 : handle_);
    bytes::PutU32(d + 6, out ? conventional : offset_);
    bytes::PutU16(d + 10, out ? handle_ : 0);
    bytes::PutU32(d + 12, out ? offset_ : conventional);
    Pc().WriteBlock(kDescriptorArea, d, sizeof d);
    dos::Registers regs;
    regs.set_ah(0x0B);
    regs.si = kDescriptorArea.offset;
    CallDriver(regs, kDescriptorArea.segment);
    return regs.ax == 1;
  }

  bool Free() override {
    dos::Registers regs;
    regs.set_ah(0x0A);
    regs.dx = handle_;
    CallDriver(regs);
    return regs.ax == 1;
  }

 private:
  void CallDriver(dos::Registers& regs, std::uint16_t ds = 0) {
    dos::SegmentRegisters sregs;
    sregs.ds = ds;
    Pc().CallFar(entry_, regs, sregs);
  }

  dos::FarPtr entry_;
};

// The hidden swap file: nobody but the door's own user may read the
// door's memory, so it is made owner-only (and never over an existing
// name or link).
class DiskMedium : public Medium {
 public:
  explicit DiskMedium(std::string name) : name_(std::move(name)) {}
  char Letter() const override { return 'D'; }

  bool Allocate(std::uint32_t) override {
    if (name_.empty() || name_.size() >= kSwapFileField) return false;
    file_ = dosfs::File::Open(name_, dosfs::kWrite | dosfs::kCreate | dosfs::kExclusive | dosfs::kNoFollow, 0600);
    created_ = file_.IsOpen();
    return created_;
  }
  bool Put(const Region& region) override {
    return Pieces(region, [this](std::uint8_t* data, std::size_t size) { return file_.Write(data, size); }, true);
  }
  bool FinishWriting() override {
    file_.Close();
    return true;
  }
  bool StartReading() override {
    file_ = dosfs::File::Open(name_, dosfs::kReadWrite | dosfs::kNoFollow);
    return file_.IsOpen();
  }
  bool Get(const Region& region) override {
    return Pieces(
        region,
        [this](std::uint8_t* data, std::size_t size) {
          return file_.Read(data, size) == static_cast<std::int64_t>(size);
        },
        false);
  }
  bool Release() override {
    file_.Close();
    // A swap file that stays holds only the door's old memory image.
    if (created_) static_cast<void>(dosfs::RemoveFile(name_));
    created_ = false;
    return true;
  }

 private:
  // Pieces of 32768 bytes and the remainder, each moved whole.
  template <typename Transfer>
  bool Pieces(const Region& region, Transfer transfer, bool out) {
    std::vector<std::uint8_t> buffer(kFilePiece);
    const std::uint32_t base = static_cast<std::uint32_t>(region.segment) << 4;
    for (std::size_t done = 0; done < region.bytes();) {
      const std::size_t size = std::min(kFilePiece, region.bytes() - done);
      const dos::FarPtr at{static_cast<std::uint16_t>((base + done) >> 4),
                           static_cast<std::uint16_t>((base + done) & 0x0F)};
      if (out) Pc().ReadBlock(at, buffer.data(), size);
      if (!transfer(buffer.data(), size)) return false;
      if (!out) Pc().WriteBlock(at, buffer.data(), size);
      done += size;
    }
    return true;
  }

  std::string name_;
  dosfs::File file_;
  bool created_ = false;
};

std::vector<std::unique_ptr<Medium>> MediaFor(int method, const std::string& swap_file) {
  std::vector<std::unique_ptr<Medium>> media;
  if (method > kSwapDiskOnly) method = 0;
  if (method == 0 || method == kSwapEmsOnly) media.push_back(std::make_unique<EmsMedium>());
  if (method == 0 || method == kSwapXmsOnly) media.push_back(std::make_unique<XmsMedium>());
  if (method == 0 || method == kSwapDiskOnly) media.push_back(std::make_unique<DiskMedium>(swap_file));
  return media;
}

// ---- the program and its command line ----

bool IsRegularFile(const std::string& dos_path) { return dosfs::FileSize(dos_path) >= 0; }

std::string Absolute(const std::string& linux_path) {
  if (linux_path.empty() || linux_path[0] == '/') return linux_path;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return linux_path;
  return std::string(cwd) + "/" + linux_path;
}

bool NamesItsDirectory(const std::string& word) { return word.find_first_of("\\/:") != std::string::npos; }

// The current directory, then each directory of PATH (a name with a
// directory of its own only as it stands).
std::string SearchPath(const std::string& name) {
  if (IsRegularFile(name)) return Absolute(dosfs::ResolveDosPath(name));
  if (NamesItsDirectory(name)) return {};
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (IsRegularFile(candidate)) return Absolute(dosfs::ResolveDosPath(candidate));
  }
  return {};
}

bool EndsWithNoCase(const std::string& text, std::string_view ending) {
  return text.size() >= ending.size() &&
         support::EqualsNoCase(std::string_view(text).substr(text.size() - ending.size()), ending);
}

bool NeedsCommandProcessor(const std::string& found, const std::vector<std::string>& argv) {
  if (EndsWithNoCase(found, ".BTM") || EndsWithNoCase(found, ".BAT")) return true;
  return std::any_of(argv.begin(), argv.end(),
                     [](const std::string& word) { return word.find_first_of("<>") != std::string::npos; });
}

std::vector<std::string> TailWords(const std::string& tail) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while ((pos = tail.find_first_not_of(' ', pos)) != std::string::npos) {
    const std::size_t end = std::min(tail.find(' ', pos), tail.size());
    words.push_back(tail.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

// ---- the door's memory ----

[[noreturn]] void ReloadFailed() {
  const std::size_t size = sizeof kReloadFailureText - 1;
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kReloadFailureText, size);
  _exit(255);
}

// The regions to swap: the main region and the other blocks the door owns.
bool DoorRegions(std::vector<Region>* regions) {
  const std::uint16_t header = kDoorPsp - 1;
  const Arena door = ReadArena(header);
  if (door.owner != kDoorPsp || (door.type != kArenaMiddle && door.type != kArenaLast)) return false;
  const std::uint16_t first = kDoorPsp + kResidentParagraphs;
  regions->push_back({first, static_cast<std::uint32_t>(kDoorPsp + door.size - first + 2)});
  std::uint32_t segment = header;
  Arena arena = door;
  std::size_t extra = 0;
  while (arena.type == kArenaMiddle) {
    segment += arena.size + 1u;
    if (segment >= 0xA000) break;  // a broken chain ends at the top of memory
    arena = ReadArena(static_cast<std::uint16_t>(segment));
    if (arena.owner == kDoorPsp && extra < kMaxExtraBlocks) {
      regions->push_back({static_cast<std::uint16_t>(segment), arena.size + 2u});
      ++extra;
    }
  }
  return true;
}

// Hands the swapped memory to DOS: the door's block shrinks to the kept
// paragraphs, the rest becomes a free block, the door's other blocks are
// freed, and what they held is gone until the reload.
void ReleaseDoorMemory(const Arena& door, const std::vector<Region>& regions) {
  auto clear = [](std::uint16_t segment, std::size_t paragraphs) {
    const std::vector<std::uint8_t> zeros(paragraphs * 16, 0);
    Pc().WriteBlock({segment, 0}, zeros.data(), zeros.size());
  };
  const std::uint16_t first = kDoorPsp + kResidentParagraphs;
  clear(first, static_cast<std::size_t>(kDoorPsp + door.size - first));
  WriteArena(kDoorPsp - 1, {kArenaMiddle, kDoorPsp, kResidentParagraphs});
  WriteArena(first, {door.type, 0, static_cast<std::uint16_t>(door.size - kResidentParagraphs - 1)});
  for (std::size_t i = 1; i < regions.size(); ++i) {
    Arena block = ReadArena(regions[i].segment);
    clear(static_cast<std::uint16_t>(regions[i].segment + 1), block.size);
    block.owner = 0;
    WriteArena(regions[i].segment, block);
  }
}

int RunChild(const std::string& program, const std::string& tail, const SwapChild& child) {
  os2::ExecRequest request;
  request.argv.push_back(program);
  for (std::string& word : TailWords(tail)) request.argv.push_back(std::move(word));
  request.working_directory = child.working_directory;
  request.comm_handle = child.comm_handle;
  request.line_as_stdio = child.line_as_stdio;
  std::string failure;
  const int code = os2::ExecProgram(request, &failure);
  if (code == -1 && !failure.empty()) LogStartFailure(request.argv, failure);
  return code;
}

}  // namespace

std::string FindSwapProgram(const std::string& word) {
  if (word.empty()) return {};
  if (word.find('.') != std::string::npos) return SearchPath(word);
  for (const char* extension : kProgramExtensions) {
    std::string found = SearchPath(word + extension);
    if (!found.empty()) return found;
  }
  return SearchPath(word);
}

std::string MakeSwapFileName(const std::string& directory, std::int64_t now) {
  std::string prefix = ".\\";
  if (!directory.empty()) {
    std::string copy = directory;
    support::AddBackslash(copy);
    if (support::PathExists(copy)) prefix = copy;
  }
  for (std::uint32_t number = static_cast<std::uint32_t>(now);; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "%lX.$QV", static_cast<unsigned long>(number));
    const std::string candidate = prefix + name;
    if (support::GetFileSize(candidate) == -1) return candidate;
  }
}

int SwapLaunch(const std::string& swap_directory, const std::string& program_word,
               const std::vector<std::string>& argv, const SwapChild& child) {
  const std::string found = FindSwapProgram(program_word);
  if (found.empty()) {
    errno = ENOENT;
    return -1;
  }
  std::string program = found;
  std::string tail;
  if (NeedsCommandProcessor(found, argv)) {
    const char* comspec = std::getenv("COMSPEC");
    program = comspec != nullptr && *comspec != '\0' ? comspec : kDefaultCommandProcessor;
    tail = "/C " + found;
  }
  for (std::size_t i = 1; i < argv.size(); ++i) tail += " " + argv[i];
  const std::string swap_file = MakeSwapFileName(swap_directory, os2::NowSeconds());
  int exit_code = 0;
  SwapExec(Session().swap_method, swap_file, &exit_code, tail, program, child);
  // The swap medium removes its own file; this takes what a failed swap left.
  static_cast<void>(dosfs::RemoveFile(swap_file));
  // The child never ran when the door's memory could not be freed: that is
  // no exit code of a child.
  if (last_status == kSwapStatusArena || last_status == kSwapStatusNoMedium) return -1;
  return exit_code;
}

int SwapExec(int method, const std::string& swap_file, int* exit_code, const std::string& tail,
             const std::string& program, const SwapChild& child) {
  last_status = kSwapStatusOk;
  last_medium = 0;
  int code = 0;
  std::string cut = tail.substr(0, tail.find_first_of("\r\n"));
  if (cut.size() > kSwapTailLimit) cut.resize(kSwapTailLimit);

  PrepareDoorImage();
  std::vector<Region> regions;
  const Arena door = ReadArena(kDoorPsp - 1);
  if (program.size() >= kSwapProgramField || !DoorRegions(&regions)) {
    // A path too long for the exec fails as the exec would.
    last_status = program.size() >= kSwapProgramField ? kSwapStatusExec : kSwapStatusArena;
    if (last_status == kSwapStatusExec) code = kDosErrorFileNotFound;
    if (exit_code != nullptr) *exit_code = code;
    return code;
  }
  std::uint32_t total = 0;
  for (const Region& region : regions) total += region.paragraphs;

  std::unique_ptr<Medium> medium;
  for (std::unique_ptr<Medium>& candidate : MediaFor(method, swap_file)) {
    bool ok = candidate->Allocate(total);
    for (std::size_t i = 0; ok && i < regions.size(); ++i) ok = candidate->Put(regions[i]);
    if (ok) ok = candidate->FinishWriting();
    if (ok) {
      medium = std::move(candidate);
      break;
    }
    candidate->Release();
  }
  if (!medium) {
    last_status = kSwapStatusNoMedium;
    if (exit_code != nullptr) *exit_code = code;
    return code;
  }
  last_medium = medium->Letter();

  ReleaseDoorMemory(door, regions);
  const int result = RunChild(program, cut, child);
  if (result < 0) {
    last_status = kSwapStatusExec;
    code = kDosErrorFileNotFound;
  } else {
    code = result & 0xFF;
  }

  WriteArena(kDoorPsp - 1, door);
  bool reloaded = medium->StartReading();
  for (std::size_t i = 0; reloaded && i < regions.size(); ++i) reloaded = medium->Get(regions[i]);
  medium->Release();
  if (!reloaded) ReloadFailed();
  if (exit_code != nullptr) *exit_code = code;
  return code;
}

int LastSwapStatus() { return last_status; }

char LastSwapMedium() { return last_medium; }

DoorImage DoorImageLayout() {
  return {kDoorPsp, static_cast<std::uint16_t>(kDoorPsp + kResidentParagraphs), kDoorBlockParagraphs};
}

void PrepareDoorImage() {
  if (image_generation == PcGeneration()) return;
  image_generation = PcGeneration();
  WriteArena(kDoorPsp - 1, {kArenaLast, kDoorPsp, kDoorBlockParagraphs});
}

}  // namespace door
