/*
 * Checks what happens when the library starts and ends: the starts it refuses, the equipment and
 * memory it detects, and what it puts back at exit. The machine settings describe the PC, the
 * option bits ask for the optional probes, and the results are read from the back end's accessors
 * and the feature flags. A start that ends the program is run in the child process of a death
 * test, so the test itself goes on. Within one process the library must be exited before it is
 * started again.
 */
#include <gtest/gtest.h>

#include "platform/dos/dos_kernel.h"
#include "tests/dos/setup/dos_setup_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "video/char_class.h"

namespace dossetuptest {
namespace {

using ::testing::ExitedWithCode;

TEST_F(DosSetupTest, RefusedStartsEndWithTheirMessagesAndCodes) {
  struct Case {
    std::uint16_t dos_version;
    std::uint8_t video_mode;
    bool refuse_country;
    int code;
    const char* message;
  };
  // The version has the major number in its high byte, so 0x0214 is DOS 2.20 and 0x0616 is 6.22.
  // The messages are regular expressions, which is why the full stop in 3.0 is escaped.
  const Case cases[] = {
      {0x0214, 3, false, 255, "Video library requires DOS 3\\.0 or higher!"},
      {0x0616, 1, false, 255, "Video library does not support 40-column mode!"},
      {0x0616, 3, true, 254, "National Language Support initialization failed - exiting!"},
  };
  for (const Case& c : cases) {
    dos::MachineSettings s;
    s.dos_version = c.dos_version;
    s.video_mode = c.video_mode;
    s.country.refuse = c.refuse_country;
    s.country.country = 49;
    EXPECT_EXIT(Start(s, video::kOptNls), ExitedWithCode(c.code), c.message);
  }
}

TEST_F(DosSetupTest, SecondStartEndsTheProgram) {
  Start();
  EXPECT_EXIT(video::VideoLibraryInit(), ExitedWithCode(255), "Video library has already been initialized!");
}

TEST_F(DosSetupTest, EquipmentWordDecodedWithItsBytesExchangedWhenMarked) {
  struct Case {
    std::uint16_t word;
    std::uint8_t flags;
  };
  // The last case has its bytes exchanged: 0x3020 becomes 0x2030, whose low byte 0x30 gives 0x40.
  // Decoded as it stands, its low byte 0x20 would have given 0x20.
  for (Case c : {Case{0x0030, 0x40}, Case{0x0020, 0x20}, Case{0x0010, 0x10}, Case{0x0000, 0x10},
                 Case{0x3020, 0x40}}) {
    dos::Machine& pc = Make();
    pc.Poke16({0x40, 0x10}, c.word);
    video::dos_backend::DecodeEquipmentList();
    EXPECT_EQ(video::dos_backend::EquipmentFlags(), c.flags) << std::hex << c.word;
  }
}

TEST_F(DosSetupTest, MemoryEnvironmentOnRequest) {
  qvtest::TempDir dir;
  // The expanded memory probe opens EMMXXXX0 by name, so it runs in a fresh directory. The guard
  // is declared after dir and so is destroyed first, which leaves the directory before dir goes.
  qvtest::ScopedChdir cd(dir.path());
  dos::MachineSettings s;
  s.ems = true;
  s.vcpi = true;
  s.xms = true;
  s.xms_free_kb = 8192;
  Start(s, 0x0008);
  const auto& m = video::dos_backend::Memory();
  EXPECT_TRUE(video::VideoFeatures & 0x0008);
  EXPECT_EQ(m.flags, video::dos_backend::kMemEms | video::dos_backend::kMemVcpi | video::dos_backend::kMemXms |
                         video::dos_backend::kMemHma);
  EXPECT_EQ(m.ems_frame, 0xE000);
  EXPECT_EQ(m.ems_version, 0x40);
  EXPECT_EQ(m.ems_total_pages, 256);
  EXPECT_EQ(m.ems_free_pages, 128);
  EXPECT_EQ(m.xms_version, 0x0300);
  EXPECT_EQ(m.hma_size, 0x0FFF);
  EXPECT_EQ(m.xms_free_kb, 8192);
  EXPECT_EQ(m.umb_largest, 0x0800);
  EXPECT_EQ(machine().kernel().open_handles(), 0);
}

TEST_F(DosSetupTest, DpmiHostHidesVcpiAndAPlainFileIsNoExpandedMemory) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir cd(dir.path());
  dir.WriteFile("EMMXXXX0", "just a file");
  dos::MachineSettings s;
  s.dpmi = true;
  s.vcpi = true;
  Start(s, 0x0008);
  const auto& m = video::dos_backend::Memory();
  EXPECT_EQ(m.flags, video::dos_backend::kMemDpmi);
  EXPECT_EQ(machine().log().opened.back(), "EMMXXXX0");
  EXPECT_EQ(machine().kernel().open_handles(), 0);  // opened, found no device, closed

  // The exit has to come first, since a second start of a running library ends the program. The
  // plain file is still there, but with ems set the name now reaches the device; vcpi was set all
  // along and shows once the DPMI host is gone.
  video::VideoLibraryExit();
  s.dpmi = false;
  s.ems = true;
  Start(s, 0x0008);
  EXPECT_EQ(video::dos_backend::Memory().flags, video::dos_backend::kMemEms | video::dos_backend::kMemVcpi);
}

TEST_F(DosSetupTest, NlsStaysOffBelowDos330) {
  dos::MachineSettings s;
  // 0x0314 is DOS 3.20. The request for national language support is then passed over without an
  // error, and country 49 is not taken up.
  s.dos_version = 0x0314;
  s.country.country = 49;
  Start(s, video::kOptNls);
  EXPECT_FALSE(video::VideoFeatures & video::kFeatNls);
  EXPECT_EQ(video::dos_backend::LibraryCountry(), 1);
  EXPECT_EQ(video::Country.case_map, nullptr);
}

TEST_F(DosSetupTest, ExitRestoresCursorAndCriticalErrorVector) {
  dos::Machine& pc = Make();
  dos::FarPtr dos_handler = pc.GetVector(0x24);
  // Puts the cursor at row 3, column 5 through the BIOS before the library starts, because the
  // position found at the start is the one that must return at exit. That is why this test uses
  // Make and starts the library itself.
  Call(0x10, 0x0200, 0, 0, 0x0305);
  video::VideoOptions = video::kOptRestoreCursor;
  video::VideoLibraryInit();
  EXPECT_NE(pc.GetVector(0x24), dos_handler);
  video::SetCursorPos(video::MakePos(10, 10));
  video::VideoLibraryExit();
  EXPECT_EQ(pc.GetVector(0x24), dos_handler);
  EXPECT_EQ(Call(0x10, 0x0300).dx, 0x0305);
  EXPECT_EQ(video::dos_backend::PopCritErrHandler(), -1);
}

}  // namespace
}  // namespace dossetuptest
