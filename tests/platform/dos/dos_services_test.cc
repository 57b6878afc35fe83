/*
 * Calls the emulated PC's interrupt services as a DOS program does, registers in and registers
 * out, and checks the answers such a program would act on. MachineSettings decides which host,
 * drives and memory managers a Pc shows. Names, records and move descriptors pass through emulated
 * memory at kBuffer, each overwriting the last. Within a test the order matters, since handles and
 * free counts from earlier calls feed the later ones.
 */
#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "platform/bytes/byte_field.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/host_services.h"
#include "tests/platform/dos/pc_fixture.h"
#include "tests/support/common/temp_dir.h"

namespace dostest {
namespace {

// Linear address 0x30000. The block moves below use segments 2000h and 5000h with at most 30000
// bytes, so they stay clear of the descriptors written here.
constexpr dos::FarPtr kBuffer{0x3000, 0x0000};

// Loads ES:DI or DS:DX with the buffer, whichever the service takes. In the DS:DX form the
// buffer's offset replaces the dx argument. Segment registers changed by the call are not handed
// back.
dos::Registers CallAt(Pc& pc, std::uint8_t number, std::uint16_t ax, dos::FarPtr buffer, bool es_di,
                      std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  dos::Registers regs;
  dos::SegmentRegisters sregs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  if (es_di) {
    sregs.es = buffer.segment;
    regs.di = buffer.offset;
  } else {
    sregs.ds = buffer.segment;
    regs.dx = buffer.offset;
  }
  pc.machine.Int86(number, regs, sregs);
  return regs;
}

// Writes the name with its closing NUL and opens it for reading. Success leaves the handle in AX;
// failure sets carry and puts an error code there.
dos::Registers Open(Pc& pc, const std::string& name) {
  pc.machine.WriteBlock(kBuffer, name.c_str(), name.size() + 1);
  return CallAt(pc, 0x21, 0x3D00, kBuffer, false);
}

TEST(DosKernelTest, VersionAndHosts) {
  struct Case {
    std::uint16_t version;
    bool vdm;
    std::uint8_t al, ah;
  };
  // AL holds the major and AH the minor version, so 0x0616 reads as 6.22. With os2_vdm set, the
  // same setting gives 20.30 instead.
  for (Case c : {Case{0x0616, false, 6, 22}, Case{0x0214, false, 2, 20}, Case{0x0616, true, 20, 30}}) {
    dos::MachineSettings s;
    s.dos_version = c.version;
    s.os2_vdm = c.vdm;
    Pc pc(s);
    dos::Registers r = pc.Call(0x21, 0x3000);
    EXPECT_EQ(r.al(), c.al);
    EXPECT_EQ(r.ah(), c.ah);
  }
}

TEST(DosKernelTest, DesqviewAnswersTheSetDateProbe) {
  for (bool present : {false, true}) {
    dos::MachineSettings s;
    s.desqview = present;
    Pc pc(s);
    // CX and DX spell DESQ in ASCII. Taken as a date the year would be 17477, which plain DOS
    // refuses with AL = FFh; another answer means DESQview is there.
    dos::Registers r = pc.Call(0x21, 0x2B01, 0, 0x4445, 0x5351);
    EXPECT_EQ(r.al() != 0xFF, present);
  }
}

TEST(DosKernelTest, CountryRecordsHaveTheirFieldsInPlace) {
  dos::MachineSettings s;
  s.country.country = 49;
  s.country.code_page = 850;
  s.country.currency_symbol = "DM";
  s.country.decimal_separator = ',';
  s.country.thousands_separator = '.';
  s.country.currency_format = 3;
  s.country.date_format = 1;
  s.country.list_separator = ';';
  s.country.upper_case[0x84 - 128] = 0x8E;
  Pc pc(s);
  dos::Registers basic = CallAt(pc, 0x21, 0x3800, kBuffer, false);
  ASSERT_FALSE(basic.carry);
  EXPECT_EQ(basic.bx, 49);
  std::uint8_t record[dos::kCountryInfoSize];
  pc.machine.ReadBlock(kBuffer, record, sizeof record);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 2)), "DM");
  EXPECT_EQ(record[7], '.');
  EXPECT_EQ(record[9], ',');
  EXPECT_EQ(record[15], 3);
  EXPECT_EQ(record[22], ';');

  // This form puts an id byte, a size word, the country and the code page, 7 bytes in all, before
  // the record read above, so the list separator moves from 22 to 29.
  dos::Registers ext = CallAt(pc, 0x21, 0x6501, kBuffer, true, 0xFFFF, 32, 49);
  ASSERT_FALSE(ext.carry);
  EXPECT_EQ(ext.cx, 32);
  std::uint8_t info[32];
  pc.machine.ReadBlock(kBuffer, info, sizeof info);
  EXPECT_EQ(info[0], 1);
  EXPECT_EQ(info[3] | info[4] << 8, 49);
  EXPECT_EQ(info[5] | info[6] << 8, 850);
  EXPECT_EQ(info[7 + 22], ';');  // the list separator is the last field a 32-byte request gets

  dos::Registers upper = CallAt(pc, 0x21, 0x6502, kBuffer, true, 0xFFFF, 5, 49);
  ASSERT_FALSE(upper.carry);
  std::uint8_t answer[5];
  pc.machine.ReadBlock(kBuffer, answer, 5);
  EXPECT_EQ(answer[0], 2);
  // The far pointer after the id byte is stored offset first. Its table opens with a length word
  // and starts at character 128, so the entry for 0x84 lies at 2 + 4 = 6.
  dos::FarPtr table{static_cast<std::uint16_t>(answer[3] | answer[4] << 8),
                    static_cast<std::uint16_t>(answer[1] | answer[2] << 8)};
  EXPECT_EQ(pc.machine.Peek16(table), 128);
  EXPECT_EQ(pc.machine.Peek8({table.segment, static_cast<std::uint16_t>(table.offset + 2 + 0x84 - 128)}), 0x8E);
}

TEST(DosKernelTest, RefusedCountrySetsCarry) {
  dos::MachineSettings s;
  s.country.refuse = true;
  Pc pc(s);
  EXPECT_TRUE(CallAt(pc, 0x21, 0x3800, kBuffer, false).carry);
  EXPECT_TRUE(CallAt(pc, 0x21, 0x6501, kBuffer, true, 0xFFFF, 32, 1).carry);
}

TEST(DosKernelTest, ExpandedMemoryDeviceAgainstAPlainFileOfItsName) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir cd(dir.path());
  dir.WriteFile("EMMXXXX0", "not a driver");
  for (bool ems : {false, true}) {
    dos::MachineSettings s;
    s.ems = ems;
    Pc pc(s);
    dos::Registers open = Open(pc, "EMMXXXX0");
    ASSERT_FALSE(open.carry);
    // The open succeeds either way, so it proves nothing about a driver. Bit 7 of DX from this
    // call does: it is set for a device and clear for a file.
    dos::Registers info = pc.Call(0x21, 0x4400, open.ax);
    EXPECT_EQ((info.dx & 0x80) != 0, ems);
    EXPECT_FALSE(pc.Call(0x21, 0x3E00, open.ax).carry);
    EXPECT_EQ(pc.machine.kernel().open_handles(), 0);
  }
}

TEST(DosKernelTest, ReadsFilesThroughTheFileLayer) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir cd(dir.path());
  dir.WriteFile("hello.txt", "Hello");
  Pc pc;
  dos::Registers open = Open(pc, "HELLO.TXT");
  ASSERT_FALSE(open.carry);
  // Asking for 16 bytes of a 5-byte file is no error; AX reports how many were read.
  dos::Registers read = CallAt(pc, 0x21, 0x3F00, {0x3000, 0x0100}, false, open.ax, 16);
  EXPECT_EQ(read.ax, 5);
  EXPECT_EQ(pc.machine.ReadText({0x3000, 0x0100}, 5), "Hello");
  EXPECT_TRUE(Open(pc, "MISSING.TXT").carry);
  EXPECT_TRUE(pc.Call(0x21, 0x3E00, 99).carry);
}

TEST(DosKernelTest, DriveNotReadyGoesToDosOwnHandlerUnlessHooked) {
  dos::MachineSettings s;
  s.not_ready_drives = "A";
  Pc pc(s);
  // INT 24h is not hooked yet, so DOS's own prompt is counted once and the open fails with 53h,
  // the code for a failed critical error.
  dos::Registers failed = Open(pc, "A:\\FILE.DAT");
  EXPECT_TRUE(failed.carry);
  EXPECT_EQ(failed.ax, 0x53);
  EXPECT_EQ(pc.machine.log().dos_critical_prompts, 1);

  // A program's handler sees the error's registers and retries until ready.
  int calls = 0;
  dos::Registers seen;
  dos::FarPtr handler = pc.machine.InstallRoutine([&](dos::Registers& r, dos::SegmentRegisters&) {
    seen = r;
    ++calls;
    // AL = 1 asks for a retry. The registers are copied to `seen` before this, while AL still
    // holds the drive number.
    r.set_al(1);
  });
  pc.machine.SetVector(0x24, handler);
  pc.machine.settings().ready_after_retries = 2;
  qvtest::TempDir dir;
  qvtest::ScopedEnv drive("QV_DRIVE_A", dir.path().c_str());
  dir.WriteFile("FILE.DAT", "x");
  dos::Registers opened = Open(pc, "A:\\FILE.DAT");
  EXPECT_FALSE(opened.carry);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(seen.ah() & 0x80, 0);     // a disk error
  EXPECT_EQ(seen.ah() & 0x01, 0);     // while reading
  EXPECT_EQ(seen.ah() & 0x38, 0x38);  // fail, retry and ignore allowed
  EXPECT_EQ(seen.al(), 0);            // drive A
  EXPECT_EQ(seen.di & 0xFF, 2);       // not ready
  EXPECT_EQ(pc.machine.log().dos_critical_prompts, 1);
}

TEST(MachineTest, EmptyAndIretVectorsLeaveRegistersAlone) {
  Pc pc;
  // A null vector would send a real processor into the vector table; here the call returns with
  // the registers as they went in.
  pc.machine.SetVector(0x60, {});
  dos::Registers r = pc.Call(0x60, 0x1234, 0x5678);
  EXPECT_EQ(r.ax, 0x1234);
  EXPECT_EQ(r.bx, 0x5678);
  dos::FarPtr iret = pc.machine.GetVector(0x61);
  EXPECT_EQ(pc.machine.Peek8(iret), 0xCF);
  // A vector moved to a routine is called; moved back, it is not.
  int calls = 0;
  pc.machine.SetVector(0x61, pc.machine.InstallRoutine([&](dos::Registers&, dos::SegmentRegisters&) { ++calls; }));
  pc.Call(0x61, 0);
  pc.machine.SetVector(0x61, iret);
  pc.Call(0x61, 0);
  EXPECT_EQ(calls, 1);
}

TEST(HostServicesTest, MultitaskersAndMemoryManagersAsSet) {
  dos::MachineSettings s;
  s.windows_version = 0x030A;
  s.ems = true;
  s.xms = true;
  Pc pc(s);
  dos::Registers win = pc.Call(0x2F, 0x1600);
  EXPECT_EQ(win.al(), 3);
  EXPECT_EQ(win.ah(), 10);
  EXPECT_EQ(pc.Call(0x2F, 0x1680).al(), 0);
  EXPECT_EQ(pc.machine.log().time_slices, 1);
  // The manager's name sits at offset 10 of INT 67h's segment.
  dos::FarPtr ems = pc.machine.GetVector(0x67);
  EXPECT_EQ(pc.machine.ReadText({ems.segment, 10}, 8), "EMMXXXX0");
  EXPECT_EQ(pc.Call(0x67, 0x4100).bx, 0xE000);
  EXPECT_EQ(pc.Call(0x67, 0x4600).al(), 0x40);
  EXPECT_EQ(pc.Call(0x2F, 0x4300).al(), 0x80);
  dos::Registers entry;
  dos::SegmentRegisters sregs;
  // The extended memory driver is not called by interrupt: this request returns its entry point in
  // ES:BX, and its functions are far calls there with the number in AH.
  entry.ax = 0x4310;
  pc.machine.Int86(0x2F, entry, sregs);
  dos::Registers version;
  version.ax = 0;
  pc.machine.CallFar({sregs.es, entry.bx}, version, sregs);
  EXPECT_EQ(version.ax, 0x0300);
  EXPECT_EQ(version.dx, 1);

  // With nothing set, no multitasker or manager answers: the 80h below is the low byte of request
  // 1680h, left as it was.
  Pc bare;
  EXPECT_EQ(bare.Call(0x2F, 0x1600).al(), 0);
  EXPECT_EQ(bare.Call(0x2F, 0x1680).al(), 0x80);
  EXPECT_EQ(bare.Call(0x2F, 0x4300).al(), 0x00);
  EXPECT_EQ(bare.machine.Peek8(bare.machine.GetVector(0x67)), 0xCF);
}

// A block of conventional memory goes out to a manager and comes back
// byte for byte; the free count follows allocation and release.
TEST(HostServicesTest, ExpandedMemoryBlocksHoldWhatIsMovedIntoThem) {
  dos::MachineSettings s;
  s.ems = true;
  s.ems_pages_free = 4;
  Pc pc(s);
  EXPECT_EQ(pc.Call(0x67, 0x4300, 5).ah(), 0x88) << "more pages than are free";
  EXPECT_EQ(pc.Call(0x67, 0x4300, 0).ah(), 0x89);
  // Two pages of 16 KB hold 32768 bytes, enough for the 20000 moved below, but not when they start
  // at page 1 and would end at 36384.
  const dos::Registers taken = pc.Call(0x67, 0x4300, 2);
  ASSERT_EQ(taken.ah(), 0);
  EXPECT_EQ(pc.Call(0x67, 0x4200).bx, 2);

  std::vector<std::uint8_t> image(20000);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  pc.machine.WriteBlock({0x2000, 0}, image.data(), image.size());
  // The descriptor is a length and two 7-byte ends, source at 4 and destination at 11, each a
  // type, handle, offset and segment or page. The conventional end keeps type, handle and offset
  // zero. Blocks leave from 2000h but return to 5000h, so the comparison cannot pass on the
  // untouched original.
  const auto move = [&](bool out, std::uint32_t length, std::uint16_t page) {
    std::uint8_t d[18] = {};
    bytes::PutU32(d, length);
    std::uint8_t* conventional = out ? d + 4 : d + 11;
    std::uint8_t* expanded = out ? d + 11 : d + 4;
    bytes::PutU16(conventional + 5, out ? 0x2000 : 0x5000);
    expanded[0] = 1;
    bytes::PutU16(expanded + 1, taken.dx);
    bytes::PutU16(expanded + 5, page);
    pc.machine.WriteBlock(kBuffer, d, sizeof d);
    dos::Registers regs;
    dos::SegmentRegisters sregs;
    // The descriptor's address goes in DS:SI, which CallAt does not load.
    regs.ax = 0x5700;
    sregs.ds = kBuffer.segment;
    regs.si = kBuffer.offset;
    pc.machine.Int86(0x67, regs, sregs);
    return regs.ah();
  };
  EXPECT_EQ(move(true, 20000, 0), 0);
  EXPECT_EQ(move(false, 20000, 0), 0);
  std::vector<std::uint8_t> back(image.size());
  pc.machine.ReadBlock({0x5000, 0}, back.data(), back.size());
  EXPECT_EQ(back, image);
  EXPECT_EQ(move(true, 20000, 1), 0x93) << "past the end of the two pages";

  EXPECT_EQ(pc.Call(0x67, 0x4500, 0, 0, taken.dx).ah(), 0);
  EXPECT_EQ(pc.Call(0x67, 0x4200).bx, 4);
  EXPECT_EQ(pc.Call(0x67, 0x4500, 0, 0, taken.dx).ah(), 0x83) << "freed twice";
}

TEST(HostServicesTest, ExtendedMemoryBlocksHoldWhatIsMovedIntoThem) {
  dos::MachineSettings s;
  s.xms = true;
  s.xms_free_kb = 64;
  Pc pc(s);
  dos::Registers entry;
  dos::SegmentRegisters sregs;
  entry.ax = 0x4310;
  pc.machine.Int86(0x2F, entry, sregs);
  const dos::FarPtr driver{sregs.es, entry.bx};
  const auto call = [&](std::uint8_t function, std::uint16_t dx = 0, std::uint16_t si = 0) {
    dos::Registers regs;
    dos::SegmentRegisters segments;
    regs.set_ah(function);
    regs.dx = dx;
    regs.si = si;
    segments.ds = kBuffer.segment;
    pc.machine.CallFar(driver, regs, segments);
    return regs;
  };
  // One KB more than the 64 free. Unlike the expanded memory calls, AX = 1 is success here, and AX
  // = 0 leaves the reason in BL.
  const dos::Registers full = call(0x09, 65);
  EXPECT_EQ(full.ax, 0);
  EXPECT_EQ(full.bl(), 0xA0);
  const dos::Registers taken = call(0x09, 32);
  ASSERT_EQ(taken.ax, 1);
  EXPECT_EQ(call(0x08).ax, 32);

  const std::string text(30000, 'q');
  pc.machine.WriteBlock({0x2000, 0}, text.data(), text.size());
  // Handle 0 means conventional memory, and the 32-bit offset is then a far pointer with the
  // segment in the high word: 0x20000000 is 2000:0000. With a block's handle it counts bytes into
  // the block.
  const auto move = [&](std::uint16_t from, std::uint32_t from_at, std::uint16_t to, std::uint32_t to_at,
                        std::uint32_t length) {
    std::uint8_t d[16] = {};
    bytes::PutU32(d, length);
    bytes::PutU16(d + 4, from);
    bytes::PutU32(d + 6, from_at);
    bytes::PutU16(d + 10, to);
    bytes::PutU32(d + 12, to_at);
    pc.machine.WriteBlock(kBuffer, d, sizeof d);
    return call(0x0B, 0, kBuffer.offset).ax;
  };
  EXPECT_EQ(move(0, 0x20000000, taken.dx, 100, 30000), 1);
  EXPECT_EQ(move(taken.dx, 100, 0, 0x50000000, 30000), 1);
  EXPECT_EQ(pc.machine.ReadText({0x5000, 0}, 30000), text);
  // The block is 32 KB, or 32768 bytes: 30000 + 5000 overruns it, while 100 + 30000 above still
  // fitted.
  EXPECT_EQ(move(0, 0x20000000, taken.dx, 30000, 5000), 0) << "past the block's end";
  EXPECT_EQ(move(0, 0x20000000, 99, 0, 10), 0) << "no such handle";

  EXPECT_EQ(call(0x0A, taken.dx).ax, 1);
  EXPECT_EQ(call(0x08).ax, 64);
  EXPECT_EQ(call(0x0A, taken.dx).ax, 0);
}

}  // namespace
}  // namespace dostest
