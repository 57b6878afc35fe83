/*
 * Checks how DOS critical errors reach the user through the video library's window and how the
 * answer travels back to the failed call. A test sets up a drive that is not ready, scripts the
 * keys and opens a file through INT 21h; the handler's answer then decides between a retry and a
 * failed open. Other tests call the window directly with error words of their own. The handlers
 * form a stack that VideoLibraryInit and VideoLibraryExit bring into and out of play, so keys must
 * be scripted before the call that raises the error.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/dos/setup/dos_setup_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "video/keys.h"

namespace dossetuptest {
namespace {

// A fixed spot in the emulated machine's memory for the file name; each OpenFile overwrites the
// one before.
constexpr dos::FarPtr kName{0x3000, 0x0000};

// Opens the file for reading with DOS function 3Dh, which takes the name at DS:DX and needs its
// final NUL, hence size() + 1. The registers come back whole: carry tells of failure, and AX then
// holds the error code.
dos::Registers OpenFile(dos::Machine& pc, const std::string& name) {
  pc.WriteBlock(kName, name.c_str(), name.size() + 1);
  dos::Registers regs;
  dos::SegmentRegisters sregs;
  regs.ax = 0x3D00;
  regs.dx = kName.offset;
  sregs.ds = kName.segment;
  pc.Int86(0x21, regs, sregs);
  return regs;
}

// Everything the terminal was sent, as text without the escape sequences.
std::string ShownText(const std::string& output) {
  std::string text;
  for (std::size_t i = 0; i < output.size(); ++i) {
    // At an escape character the inner loop runs to the byte that ends the sequence, one from '@'
    // to '~'. '[' is in that range but only introduces the sequence, so it is excepted. In ESC
    // "[1;31mA" it stops at 'm', the outer loop steps past it, and 'A' is kept.
    if (output[i] != '\x1b') {
      text.push_back(output[i]);
      continue;
    }
    while (i < output.size() && !(output[i] >= '@' && output[i] <= '~' && output[i] != '[')) ++i;
  }
  return text;
}

TEST_F(DosSetupTest, NotReadyFloppyIsPutToTheUserAndRetried) {
  qvtest::TempDir dir;
  qvtest::ScopedEnv drive("QV_DRIVE_A", dir.path().c_str());
  dir.WriteFile("DATA.TXT", "x");
  dos::MachineSettings s;
  s.not_ready_drives = "A";
  // The drive answers after one retry, so a single 'r' is enough. The open then succeeds although
  // one critical error was counted.
  s.ready_after_retries = 1;
  dos::Machine& pc = Start(s);
  terminal().ScriptKey(0x1372);  // 'r'
  dos::Registers opened = OpenFile(pc, "A:\\DATA.TXT");
  EXPECT_FALSE(opened.carry);
  EXPECT_EQ(pc.log().critical_errors, 1);
  EXPECT_EQ(pc.log().dos_critical_prompts, 0);
  std::string shown = ShownText(terminal().output());
  for (const char* line : {"[Critical Error Information]", "Disk Error", "Drive A:", "Read error",
                           "Error involved: data area of disk", "Device not ready", "[Retry] the operation.",
                           "[Ignore] the error. Use with caution!", "[Cancel]"}) {
    EXPECT_NE(shown.find(line), std::string::npos) << line;
  }
  // The window is gone again.
  EXPECT_EQ(Row(4).find("Critical"), std::string::npos);
  EXPECT_EQ(video::OpenWindowCount(), 0);
}

TEST_F(DosSetupTest, CancelMakesTheDosCallFail) {
  dos::MachineSettings s;
  s.not_ready_drives = "B";
  dos::Machine& pc = Start(s);
  terminal().ScriptKey(0x2E63);  // 'c'
  dos::Registers failed = OpenFile(pc, "B:\\X.DAT");
  EXPECT_TRUE(failed.carry);
  // 53h is the DOS code for a call failed by the critical error handler. Cancel thus reaches the
  // program as an ordinary error return, and the program goes on.
  EXPECT_EQ(failed.ax, 0x53);
}

TEST_F(DosSetupTest, AnswersDosDoesNotAllowCannotBeChosen) {
  Start();
  std::uint8_t saved_esc = video::EscEnabled;
  // Only Abort allowed: Retry and Esc do nothing, Enter takes the first item.
  terminal().ScriptKey(0x1372);
  terminal().ScriptKey(0x011B);
  terminal().ScriptKey(0x1C0D);
  // The high byte of the first word says which answers DOS accepts, and here none of the optional
  // ones is set. 'r' and Esc are used up without effect, and Enter returns 41h, the letter 'A'.
  // script_done below confirms that all three keys were read.
  EXPECT_EQ(video::dos_backend::CriticalErrorWindow(0x0000, 0x0002, {0xF100, 0}), 0x41);
  EXPECT_EQ(video::EscEnabled, saved_esc);
  EXPECT_TRUE(terminal().script_done());
}

TEST_F(DosSetupTest, CharacterDeviceErrorNamesTheDevice) {
  dos::Machine& pc = Start();
  // A character device header: attribute 8000h, name "PRN     ".
  const std::uint8_t header[18] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0, 0, 0, 0, 'P', 'R', 'N', ' ', ' ', ' ', ' ', ' '};
  // The name starts at offset 10 of the header and is padded with blanks to eight characters. The
  // window finds it through the far pointer passed as the third argument.
  pc.WriteBlock({0x3100, 0}, header, sizeof header);
  terminal().ScriptKey(0x1769);  // 'i'
  // The high byte A0h is 80h, not a disk error, plus 20h, Ignore allowed. That is why 'i' is
  // accepted here and comes back as 49h, the letter 'I'.
  EXPECT_EQ(video::dos_backend::CriticalErrorWindow(0xA000, 0x0009, {0x3100, 0}), 0x49);
  std::string shown = ShownText(terminal().output());
  EXPECT_NE(shown.find("Non-Disk Error"), std::string::npos);
  EXPECT_NE(shown.find("Device PRN"), std::string::npos);
  EXPECT_NE(shown.find("Printer out of paper"), std::string::npos);
  EXPECT_EQ(shown.find("Drive "), std::string::npos);
}

TEST_F(DosSetupTest, BeforeStartAndAfterExitDosOwnHandlerAnswers) {
  dos::MachineSettings s;
  s.not_ready_drives = "A";
  // Make only builds the machine, without the window's handler, so the first open is answered by
  // DOS itself. After Init and Exit the prompt count must rise again, which shows that the old
  // handler is back in place.
  dos::Machine& pc = Make(s);
  EXPECT_TRUE(OpenFile(pc, "A:\\X").carry);
  EXPECT_EQ(pc.log().dos_critical_prompts, 1);
  video::VideoLibraryInit();
  video::VideoLibraryExit();
  EXPECT_TRUE(OpenFile(pc, "A:\\X").carry);
  EXPECT_EQ(pc.log().dos_critical_prompts, 2);
}

// 43h is the letter 'C'. It fails the call with error 53h, as Cancel does in the window.
std::uint8_t AnswerFail(std::uint16_t, std::uint16_t, dos::FarPtr) { return 0x43; }

TEST_F(DosSetupTest, HandlerStackTakesTwentyAndTheNewestAnswers) {
  dos::MachineSettings s;
  s.not_ready_drives = "A";
  dos::Machine& pc = Start(s);  // the window is the first
  // The loop starts at 1 because the window already holds one place: 19 pushes fill the stack to
  // 20, and the next is refused with -1. The open below is then answered by AnswerFail without a
  // key being scripted.
  for (int i = 1; i < 20; ++i) EXPECT_EQ(video::dos_backend::PushCritErrHandler(AnswerFail), 0);
  EXPECT_EQ(video::dos_backend::PushCritErrHandler(AnswerFail), -1);
  EXPECT_EQ(video::dos_backend::NewestCritErrHandler(), &AnswerFail);
  dos::Registers failed = OpenFile(pc, "A:\\X");
  EXPECT_EQ(failed.ax, 0x53);
  EXPECT_EQ(pc.log().dos_critical_prompts, 0);
}

}  // namespace
}  // namespace dossetuptest
