/*
 * Talks to the emulated serial interrupt 14h over a Unix socket pair: the machine holds one
 * descriptor, and the test reads, writes or closes the other. Function 04h has to come before any
 * traffic, since until then a call returns AX just as it was sent. Bytes then cross the pair in
 * both directions, and bit 0080h of the status tells whether the far end is still there.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/dos/fossil_driver.h"
#include "tests/platform/dos/pc_fixture.h"

namespace dostest {
namespace {

// The driver on one end of a socket pair; the test is the caller's side.
class FossilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    dos::MachineSettings s;
    s.fossil_fd = fds_[0];
    pc_ = std::make_unique<Pc>(s);
  }
  void TearDown() override {
    // The machine goes before its descriptor is closed, so it never holds a number the system may
    // have given to something else.
    pc_.reset();
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  Pc& pc() { return *pc_; }
  int peer() { return fds_[1]; }
  void HangUp() {
    ::close(fds_[1]);
    // The -1 tells TearDown that this end is closed already.
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
  std::unique_ptr<Pc> pc_;
};

TEST_F(FossilTest, AnswersOnlyTheInitialiseCallUntilOpened) {
  EXPECT_EQ(pc().Call(0x14, 0x0300).ax, 0x0300);
  dos::Registers init = pc().Call(0x14, 0x0400);
  EXPECT_EQ(init.ax, dos::kFossilSignature);
  EXPECT_TRUE(pc().Call(0x14, 0x0300).ax & 0x0080);  // carrier
}

TEST_F(FossilTest, BytesBothWaysAndCarrierLostWhenThePeerGoes) {
  pc().Call(0x14, 0x0400);
  const std::string text = "HELLO";
  pc().machine.WriteBlock({0x3000, 0}, text.data(), text.size());
  dos::Registers write;
  dos::SegmentRegisters sregs;
  write.ax = 0x1900;
  write.cx = static_cast<std::uint16_t>(text.size());
  sregs.es = 0x3000;
  // Call() passes no segment registers, so the block write goes to Int86 directly with ES naming
  // the segment of the text.
  pc().machine.Int86(0x14, write, sregs);
  EXPECT_EQ(write.ax, text.size());
  char got[8] = {};
  ASSERT_EQ(::read(peer(), got, sizeof got), 5);
  EXPECT_EQ(std::string(got, 5), text);

  ASSERT_EQ(::write(peer(), "ab", 2), 2);
  EXPECT_EQ(pc().Call(0x14, 0x0C00).ax, 'a');  // peek keeps it
  EXPECT_TRUE(pc().Call(0x14, 0x0300).ax & 0x0100);
  EXPECT_EQ(pc().Call(0x14, 0x0200).ax, 'a');
  EXPECT_EQ(pc().Call(0x14, 0x0200).ax, 'b');
  EXPECT_EQ(pc().Call(0x14, 0x0C00).ax, 0xFFFF);

  HangUp();
  EXPECT_FALSE(pc().Call(0x14, 0x0300).ax & 0x0080);
  // Writing to the gone peer fails instead of ending the program.
  EXPECT_EQ(pc().Call(0x14, 0x0B41).ax, 0);
}

TEST_F(FossilTest, DroppingDtrHangsUpASocket) {
  pc().Call(0x14, 0x0400);
  pc().Call(0x14, 0x0600);
  char byte;
  // A read of 0 bytes is end of stream: AL = 0 lowered DTR, and the peer sees the connection end.
  EXPECT_EQ(::read(peer(), &byte, 1), 0);
  EXPECT_FALSE(pc().Call(0x14, 0x0300).ax & 0x0080);
}

}  // namespace
}  // namespace dostest
