// The FOSSIL binding over a socketpair-backed port.
#include <fcntl.h>
#include <unistd.h>

#include "tests/dos/door/dos_door_fixture.h"

namespace door {
namespace {

using FossilCommTest = DosDoorTest;

// A descriptor number that names no open file.
int ClosedDescriptor() {
  // Both ends are closed again, so the number returned was valid a moment ago and now names
  // nothing. That holds only until something opens a descriptor and is given the same number, so
  // use the result at once.
  int fds[2];
  if (::pipe(fds) != 0) return 999;
  ::close(fds[0]);
  ::close(fds[1]);
  return fds[1];
}

TEST_F(FossilCommTest, NoDriverOnTheLineStopsTheStartWithBothTexts) {
  Session().comm_handle = ClosedDescriptor();
  const StartupResult failure = DosCommOpen();
  ASSERT_TRUE(failure.has_value());
  ASSERT_EQ(failure->texts.size(), 2u);
  EXPECT_EQ(failure->texts[0].color, 12);
  EXPECT_EQ(failure->texts[0].text, "\r\nFOSSIL driver is not loaded.  Aborting.\r\n");
  EXPECT_EQ(failure->texts[1].color, 15);
  EXPECT_EQ(failure->texts[1].text, "The Quorvane Mail Door requires the use of a FOSSIL driver.\r\n");
  // The refusal comes back as a value with its texts and exit code, and DosCommOpen itself
  // returns. Compare the lost carrier at start, which ends the door from inside the call.
  EXPECT_EQ(failure->exit_code, 1);
  EXPECT_TRUE(failure->log_text.empty()) << "nothing is logged";
  EXPECT_EQ(CurrentFossilPort(), nullptr);
}

TEST_F(FossilCommTest, OtherCommKindHasNoBinding) {
  Session().comm_kind = kCommKindOs2;
  const StartupResult failure = DosCommOpen();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->texts.at(0).text, "\r\nNo communications type defined!\r\n");
}

TEST_F(FossilCommTest, LocalLogonOpensNoPortAndShowsNothing) {
  Session().remote = false;
  OpenLine();
  EXPECT_EQ(CurrentFossilPort(), nullptr);
  // In a local session the slots stay null, so they must not be called directly. CommSuspend can
  // still be called and returns 0.
  EXPECT_EQ(Comm().writeString, nullptr);
  EXPECT_EQ(local_->Text(), "");
  EXPECT_EQ(CommSuspend(), 0);  // the dispatchers leave a local session alone
}

TEST_F(FossilCommTest, PortRateIsTheLockedRateElseTheConnectRate) {
  struct Case {
    long connect, locked, expected;
  };
  // A locked rate of 0 means none is set, so 2400/0 opens at 2400, while 2400/19200 ignores the
  // connect rate and opens at 19200.
  for (const Case& c : {Case{2400, 19200, 19200}, Case{2400, 0, 2400}}) {
    Session().connect_rate = c.connect;
    Session().locked_rate = c.locked;
    ASSERT_EQ(FossilOpenPort(), 1);
    EXPECT_EQ(CurrentFossilPort()->rate(), c.expected) << c.connect << "/" << c.locked;
  }
}

TEST_F(FossilCommTest, FlowSwitchesChooseTheHandshake) {
  struct Case {
    int bits;
    bool rts_cts, xon_xoff;
  };
  // RTS/CTS needs both low bits: 0x03 selects it, while 0x01 alone falls to XON/XOFF just as 0x08
  // does. In these cases exactly one of the two handshakes is on.
  for (const Case& c : {Case{0x03, true, false}, Case{0x08, false, true}, Case{0x01, false, true}}) {
    // The switches are changed between passes, so the port is dropped first and OpenLine opens it
    // with the new value.
    ResetFossilCommForTests();
    Session().flow_switches = static_cast<std::uint8_t>(c.bits);
    OpenLine();
    ASSERT_NE(CurrentFossilPort(), nullptr);
    EXPECT_EQ(CurrentFossilPort()->rts_cts(), c.rts_cts) << c.bits;
    EXPECT_EQ(CurrentFossilPort()->xon_xoff(), c.xon_xoff) << c.bits;
  }
}

TEST_F(FossilCommTest, SlotsTalkToTheCaller) {
  OpenLine();
  // writeLine adds the CR LF itself and writeChar adds nothing, hence "Hello\r\n!" on the caller's
  // side.
  Comm().writeLine("Hello");
  Comm().writeChar('!');
  ASSERT_NE(line_.WaitFor("Hello\r\n!"), std::string::npos) << line_.Received();
  EXPECT_EQ(Comm().inputWaiting(), 0);
  EXPECT_EQ(Comm().readChar(), 0) << "nothing waiting reads as 0";
  line_.Send("ab");
  // Two bytes were sent and the answer is still 1: this is a yes or no, not a count. Reading 'a'
  // leaves 'b' behind, which gives purgeInput something to discard.
  EXPECT_EQ(Comm().inputWaiting(), 1);
  EXPECT_EQ(Comm().readChar(), 'a');
  Comm().purgeInput();
  EXPECT_EQ(Comm().inputWaiting(), 0);
  EXPECT_EQ(Comm().carrierDetect(), 1);
}

TEST_F(FossilCommTest, ShortBlockWriteSendsTheRestAfterACarrierCheck) {
  OpenLine();
  dos::Machine& pc = Pc();
  // The present INT 14h vector is kept so that the routine put in front of it can pass each call
  // on to the real driver.
  const dos::FarPtr driver = pc.GetVector(0x14);
  int block_writes = 0;
  int carrier_checks_between = 0;
  pc.SetVector(0x14, pc.InstallRoutine([&](dos::Registers& regs, dos::SegmentRegisters& sregs) {
    // AH 19h is the FOSSIL block write with its length in CX. Cutting the first one to 200 makes
    // the driver report 200 of the 300 bytes taken, so the sender has to come back for the other
    // 100. The counter goes up only for block writes, because the AH test is evaluated first.
    if (regs.ah() == 0x19 && ++block_writes == 1) regs.cx = 200;  // the driver takes 200 bytes
    // AH 03h asks for the port status, which holds the carrier bit. It is counted only while
    // exactly one block has been written, that is, between the two parts.
    if (regs.ah() == 0x03 && block_writes == 1) ++carrier_checks_between;
    pc.CallFar(driver, regs, sregs);
  }));
  std::string text(300, 'x');
  // The repeating alphabet makes a wrong resume point visible. Byte 199 is 'r' (199 % 26 = 17), so
  // the second block must begin with 's'; starting over would put an 'a' there.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  Comm().writeString(text.c_str());
  EXPECT_EQ(block_writes, 2);
  EXPECT_GE(carrier_checks_between, 1);
  ASSERT_NE(line_.WaitFor(text), std::string::npos);
  EXPECT_EQ(line_.Received(), text) << "the rest follows in order, nothing twice";
}

TEST_F(FossilCommTest, CloseWithoutKeepDtrDrainsDropsDtrAndPauses) {
  OpenLine();
  Comm().writeString("bye");
  const std::uint64_t before = os2::TickMs();
  // The argument 0 asks for DTR to be dropped. The text written just before must still reach the
  // caller, so the output has to drain before the line goes down.
  EXPECT_EQ(CommClose(0), 0);
  EXPECT_GE(os2::TickMs() - before, 1000u) << "one second after DTR drops";
  EXPECT_EQ(CurrentFossilPort(), nullptr);
  EXPECT_TRUE(line_.WaitForHangup(5000));
  EXPECT_NE(line_.Received().find("bye"), std::string::npos);
}

TEST_F(FossilCommTest, SuspendKeepsTheLineAndResumeOpensThePortAgain) {
  OpenLine();
  // Unlike CommClose(0), this gives up the port but leaves the line standing, so CommResume can
  // open a new port on the same call.
  EXPECT_EQ(CommSuspend(), 0);
  EXPECT_EQ(CurrentFossilPort(), nullptr);
  EXPECT_FALSE(line_.HungUp()) << "DTR stays up for the child";
  EXPECT_EQ(CommResume(), 0);
  ASSERT_NE(CurrentFossilPort(), nullptr);
  Comm().writeString("back");
  EXPECT_NE(line_.WaitFor("back"), std::string::npos);
}

TEST_F(FossilCommTest, CarrierGoneAtStartEndsWithLostCarrier) {
  // The caller leaves before the port is opened, so the start itself has to find the missing
  // carrier. The door then ends inside DosCommOpen, and EndCode reports exit code 1.
  line_.CloseCallerEnd();
  EXPECT_EQ(EndCode([&] { (void)DosCommOpen(); }), 1);
  EXPECT_EQ(Session().exit_reason.load(), kExitCarrierLost);
  EXPECT_NE(local_->Text().find("\r\n\nLOST CARRIER"), std::string::npos);
  EXPECT_NE(Log().find("QVRN LOST CARRIER\n"), std::string::npos);
}

}  // namespace
}  // namespace door
