/*
 * Answers INT 21h by looking up AH in a table of member functions, which take their arguments from
 * the emulated registers and leave their results there. A failure sets carry and puts an error
 * code in AX through Fail. Open hands out numbers in handles_, where Read, Close and DeviceControl
 * look them up. A drive that is not ready makes Open raise INT 24h first, so the handler's answer
 * decides how the call ends. Much of what a program finds, such as the DOS version and the country
 * record, comes from the machine's settings.
 */
#include "platform/dos/dos_kernel.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/bytes/byte_field.h"
#include "platform/dos/machine.h"
#include "platform/dos/service_table.h"

namespace dos {
namespace {

// Where DOS keeps the records it points programs at.
constexpr FarPtr kDiskHeader{0xF100, 0x0000};
constexpr FarPtr kUpperCaseTable{0xF100, 0x0040};

constexpr std::uint16_t kErrorFileNotFound = 2;
constexpr std::uint16_t kErrorBadHandle = 6;
constexpr std::uint16_t kErrorBadFunction = 1;
constexpr std::uint16_t kErrorNotReady = 0x15;
constexpr std::uint16_t kErrorFailOnCriticalError = 0x53;

// Critical-error flags: which answers DOS allows, and what failed.
constexpr std::uint8_t kAllowFail = 0x08;
constexpr std::uint8_t kAllowRetry = 0x10;
constexpr std::uint8_t kAllowIgnore = 0x20;
constexpr std::uint8_t kAreaData = 0x06;
constexpr std::uint8_t kCodeNotReady = 2;

// DESQview answers a set-date call with this impossible date.
constexpr std::uint16_t kDesqviewCx = 0x4445;
constexpr std::uint16_t kDesqviewDx = 0x5351;
// Version 2.26: the major number in BH, the minor in BL.
constexpr std::uint16_t kDesqviewVersion = 0x021A;

// The device of the expanded-memory manager.
constexpr const char* kEmsDeviceName = "EMMXXXX0";

// A function number without a row here is answered with error 1 by Service.
constexpr ServiceRow<DosKernel> kDosServices[] = {
    {0x25, &DosKernel::SetVector}, {0x2B, &DosKernel::SetDate},   {0x30, &DosKernel::Version},
    {0x35, &DosKernel::GetVector}, {0x38, &DosKernel::Country},   {0x3D, &DosKernel::Open},
    {0x3E, &DosKernel::Close},     {0x3F, &DosKernel::Read},      {0x44, &DosKernel::DeviceControl},
    {0x65, &DosKernel::ExtendedCountry},
};

// The 34-byte country record of function 38h.
std::vector<std::uint8_t> CountryRecord(const CountrySettings& c) {
  // The zero fill matters: each one-character separator gets the zero byte that ends it as a
  // string, and bytes 18 to 21, where DOS has the address of its case-map routine, stay empty.
  std::vector<std::uint8_t> r(kCountryInfoSize, 0);
  bytes::PutU16(&r[0], c.date_format);
  bytes::PutText(&r[2], 5, c.currency_symbol.substr(0, 4));
  r[7] = static_cast<std::uint8_t>(c.thousands_separator);
  r[9] = static_cast<std::uint8_t>(c.decimal_separator);
  r[11] = static_cast<std::uint8_t>(c.date_separator);
  r[13] = static_cast<std::uint8_t>(c.time_separator);
  r[15] = c.currency_format;
  r[16] = c.decimal_digits;
  r[17] = c.time_format;
  r[22] = static_cast<std::uint8_t>(c.list_separator);
  return r;
}

}  // namespace

// Entry i gives the capital of character 128 + i. Characters without a pair below map to
// themselves: 0x81 is entry 1 and becomes 0x9A, while 0x80 stays 0x80.
std::array<std::uint8_t, 128> CountrySettings::DefaultUpperCase() {
  std::array<std::uint8_t, 128> table{};
  for (int i = 0; i < 128; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(128 + i);
  struct Pair {
    std::uint8_t lower, upper;
  };
  constexpr Pair kPairs[] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                             {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (const Pair& p : kPairs) table[p.lower - 128u] = p.upper;
  return table;
}

// The header must be in emulated memory before the first critical error, because
// RaiseCriticalError points BP:SI at it. Its four FFh bytes are the link to the next driver and
// mark the end of the chain.
DosKernel::DosKernel(Machine& machine) : machine_(machine), disk_header_(kDiskHeader), upper_case_table_(kUpperCaseTable) {
  // A block device: attribute word 0 at offset 4.
  std::uint8_t header[18] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  machine_.WriteBlock(disk_header_, header, sizeof header);
}

void DosKernel::Service(Registers& regs, SegmentRegisters& sregs) {
  if (!DispatchService(kDosServices, regs.ah(), *this, regs, sregs)) Fail(regs, kErrorBadFunction);
}

void DosKernel::Fail(Registers& regs, std::uint16_t error) {
  regs.carry = true;
  regs.ax = error;
}

void DosKernel::DefaultCriticalError(Registers& regs, SegmentRegisters&) {
  ++machine_.log().dos_critical_prompts;
  regs.set_al(machine_.settings().dos_critical_answer);
}

// Works on registers of its own, so the caller's INT 21h arguments survive the handler. AH carries
// the flags, AL the drive counted from 0 and DI the error code: drive B with flags 3Eh arrives as
// AX 3E01h.
std::uint8_t DosKernel::RaiseCriticalError(std::uint8_t flags, std::uint8_t drive, std::uint8_t code) {
  ++machine_.log().critical_errors;
  Registers regs;
  SegmentRegisters sregs;
  regs.ax = static_cast<std::uint16_t>(flags << 8 | drive);
  regs.di = code;
  regs.bp = disk_header_.segment;
  regs.si = disk_header_.offset;
  machine_.Int86(0x24, regs, sregs);
  return regs.al();
}

// Expects a capital letter, as Open passes it. With ready_after_retries at 2 and a handler that
// answers retry, the handler runs twice; the third pass takes the drive off the list, so later
// opens do not wait for it. At 0, retrying alone does not make the drive ready.
bool DosKernel::WaitForDrive(char drive, Registers& regs) {
  MachineSettings& s = machine_.settings();
  int retries = 0;
  for (;;) {
    std::size_t at = s.not_ready_drives.find(drive);
    if (at == std::string::npos) return true;
    if (s.ready_after_retries > 0 && retries >= s.ready_after_retries) {
      s.not_ready_drives.erase(at, 1);
      return true;
    }
    std::uint8_t answer = RaiseCriticalError(kAllowFail | kAllowRetry | kAllowIgnore | kAreaData,
                                             static_cast<std::uint8_t>(drive - 'A'), kCodeNotReady);
    switch (answer) {
      case 1:
        ++retries;
        continue;
      case 2:
        machine_.Terminate(0x02);
        Fail(regs, kErrorNotReady);
        return false;
      case 3:
        Fail(regs, kErrorFailOnCriticalError);
        return false;
      default:
        // Nothing can be ignored into an open file.
        Fail(regs, kErrorNotReady);
        return false;
    }
  }
}

void DosKernel::SetVector(Registers& regs, SegmentRegisters& sregs) {
  machine_.SetVector(regs.al(), {sregs.ds, regs.dx});
}

void DosKernel::GetVector(Registers& regs, SegmentRegisters& sregs) {
  FarPtr v = machine_.GetVector(regs.al());
  sregs.es = v.segment;
  regs.bx = v.offset;
}

void DosKernel::SetDate(Registers& regs, SegmentRegisters&) {
  if (regs.cx == kDesqviewCx && regs.dx == kDesqviewDx && machine_.settings().desqview) {
    regs.set_al(0);
    regs.bx = kDesqviewVersion;
    return;
  }
  // The emulated machine keeps its date; every date is refused.
  regs.set_al(0xFF);
}

void DosKernel::Version(Registers& regs, SegmentRegisters&) {
  // An OS/2 virtual DOS machine reports ten times its major version.
  std::uint16_t v = machine_.settings().os2_vdm ? 0x141E : machine_.settings().dos_version;
  // The settings keep the major number in the high byte, but DOS returns it in AL and the minor in
  // AH: 141Eh gives AL 20 and AH 30.
  regs.set_al(static_cast<std::uint8_t>(v >> 8));
  regs.set_ah(static_cast<std::uint8_t>(v));
  regs.bx = 0;
  regs.cx = 0;
}

void DosKernel::Country(Registers& regs, SegmentRegisters& sregs) {
  const CountrySettings& c = machine_.settings().country;
  if (regs.al() != 0 || c.refuse) {
    Fail(regs, kErrorFileNotFound);
    return;
  }
  std::vector<std::uint8_t> record = CountryRecord(c);
  machine_.WriteBlock({sregs.ds, regs.dx}, record.data(), record.size());
  regs.bx = c.country;
  regs.carry = false;
}

// CX is the size of the program's buffer; below 5 even the shortest answer, an id byte and a far
// pointer, would not fit. Longer answers are cut to CX, and CX returns the number of bytes
// written.
void DosKernel::ExtendedCountry(Registers& regs, SegmentRegisters& sregs) {
  const CountrySettings& c = machine_.settings().country;
  if (c.refuse || regs.cx < 5) {
    Fail(regs, kErrorBadFunction);
    return;
  }
  std::vector<std::uint8_t> answer;
  if (regs.al() == 0x01) {
    answer.assign(kExtendedCountryInfoSize, 0);
    answer[0] = 0x01;
    // The length word leaves out the id byte and itself: 41 - 3 = 38, which is four bytes of
    // country and code page plus the 34-byte record.
    bytes::PutU16(&answer[1], kExtendedCountryInfoSize - 3);
    bytes::PutU16(&answer[3], c.country);
    bytes::PutU16(&answer[5], c.code_page);
    std::vector<std::uint8_t> record = CountryRecord(c);
    std::copy(record.begin(), record.end(), answer.begin() + 7);
  } else if (regs.al() == 0x02) {
    std::uint8_t table[130];
    bytes::PutU16(table, 128);
    std::copy(c.upper_case.begin(), c.upper_case.end(), table + 2);
    machine_.WriteBlock(upper_case_table_, table, sizeof table);
    answer.assign(5, 0);
    answer[0] = 0x02;
    bytes::PutU16(&answer[1], upper_case_table_.offset);
    bytes::PutU16(&answer[3], upper_case_table_.segment);
  } else {
    Fail(regs, kErrorBadFunction);
    return;
  }
  std::size_t n = std::min<std::size_t>(answer.size(), regs.cx);
  machine_.WriteBlock({sregs.es, regs.di}, answer.data(), n);
  regs.cx = static_cast<std::uint16_t>(n);
  regs.carry = false;
}

// The capitals serve to compare the drive letter and the device name; the log and the file open
// get the name as the program wrote it.
void DosKernel::Open(Registers& regs, SegmentRegisters& sregs) {
  std::string name = machine_.ReadText({sregs.ds, regs.dx});
  machine_.log().opened.push_back(name);
  std::string upper = name;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (upper.size() >= 2 && upper[1] == ':' && !WaitForDrive(upper[0], regs)) return;
  // Numbers 0 to 4 belong to DOS's standard handles. The lowest free number is taken: with 5 and 6
  // open and 5 then closed, the next open gets 5 again.
  std::uint16_t handle = 5;
  while (handles_.count(handle)) ++handle;
  Handle h;
  if (upper == kEmsDeviceName && machine_.settings().ems) {
    h.device = true;
  } else {
    unsigned access = (regs.al() & 3) == 0 ? dosfs::kRead : (regs.al() & 3) == 1 ? dosfs::kWrite : dosfs::kReadWrite;
    h.file = dosfs::File::Open(name, access);
    if (!h.file.IsOpen()) {
      Fail(regs, kErrorFileNotFound);
      return;
    }
  }
  handles_.emplace(handle, std::move(h));
  regs.ax = handle;
  regs.carry = false;
}

void DosKernel::Close(Registers& regs, SegmentRegisters&) {
  if (handles_.erase(regs.bx) == 0) {
    Fail(regs, kErrorBadHandle);
    return;
  }
  regs.carry = false;
}

// Data passes through a host buffer, so a failed read leaves the program's memory as it was. A
// device delivers 0 bytes, which a program takes as end of file.
void DosKernel::Read(Registers& regs, SegmentRegisters& sregs) {
  auto it = handles_.find(regs.bx);
  if (it == handles_.end()) {
    Fail(regs, kErrorBadHandle);
    return;
  }
  std::vector<std::uint8_t> buffer(regs.cx);
  std::int64_t n = it->second.device ? 0 : it->second.file.Read(buffer.data(), buffer.size());
  if (n < 0) {
    Fail(regs, 5);
    return;
  }
  machine_.WriteBlock({sregs.ds, regs.dx}, buffer.data(), static_cast<std::size_t>(n));
  regs.ax = static_cast<std::uint16_t>(n);
  regs.carry = false;
}

void DosKernel::DeviceControl(Registers& regs, SegmentRegisters&) {
  auto it = handles_.find(regs.bx);
  if (it == handles_.end()) {
    Fail(regs, kErrorBadHandle);
    return;
  }
  switch (regs.al()) {
    case 0x00:
      // Bit 7: a character device.
      regs.dx = it->second.device ? 0x80C0 : 0x0002;
      break;
    // Output status, where FFh means ready. Programs that look for the expanded-memory manager
    // open its device, check bit 7 and then ask this.
    case 0x07:
      regs.set_al(0xFF);
      break;
    default:
      Fail(regs, kErrorBadFunction);
      return;
  }
  regs.carry = false;
}

}  // namespace dos
