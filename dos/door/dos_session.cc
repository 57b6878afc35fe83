/*
 * Puts the session's DOS defaults in place, then probes for a multitasking host with software
 * interrupts and stops at the first one found. A successful probe records the host's kind, its
 * version and the idle hook that yields a time slice, all through Found(). The screen segment is
 * kept beside this and changes when DESQview supplies a buffer of its own.
 */
#include "dos/door/dos_session.h"

#include "door/state/session_state.h"
#include "dos/door/dos_pc.h"
#include "platform/dos/video_card.h"

namespace door {

namespace {

constexpr int kVideoInterrupt = 0x10;
constexpr int kSystemInterrupt = 0x15;
constexpr int kDosInterrupt = 0x21;
constexpr int kMultiplexInterrupt = 0x2F;

constexpr std::uint16_t kReleaseTimeSlice = 0x1680;
constexpr std::uint16_t kDesqviewPause = 0x1000;
constexpr std::uint16_t kDesqviewProbe = 0x2B01;
constexpr std::uint16_t kDesqviewProbeCx = 0x4445;  // "DE"
constexpr std::uint16_t kDesqviewProbeDx = 0x5351;  // "SQ"
constexpr std::uint16_t kWindowsProbe = 0x1600;
constexpr std::uint8_t kDosVersion = 0x30;
constexpr std::uint8_t kShadowBuffer = 0xFE;
constexpr std::uint8_t kVdmMajorVersion = 20;

std::uint16_t screen_segment = 0;

void CallMultiplex(std::uint16_t ax) {
  dos::Registers regs;
  regs.ax = ax;
  CallPc(kMultiplexInterrupt, regs);
}

void Found(int kind, unsigned major, unsigned minor, void (*hook)()) {
  SessionState& s = Session();
  s.multitasker_kind = kind;
  s.multitasker_major = major;
  s.multitasker_minor = minor;
  s.idle_hook = hook;
}

bool DetectVdm() {
  dos::Registers regs;
  regs.set_ah(kDosVersion);
  CallPc(kDosInterrupt, regs);
  // An OS/2 DOS session reports a major version of 20 or more, ten times its own: AL = 20 with AH
  // = 30 is stored as 2 and 30.
  if (regs.al() < kVdmMajorVersion) return false;
  Found(kHostOs2Vdm, regs.al() / 10u, regs.ah(), ReleaseTimeSliceVdm);
  return true;
}

bool DetectDesqview() {
  dos::Registers regs;
  regs.ax = kDesqviewProbe;
  regs.cx = kDesqviewProbeCx;
  regs.dx = kDesqviewProbeDx;
  CallPc(kDosInterrupt, regs);
  // The probe is DOS's set-date call with an impossible date. Plain DOS refuses it with AL = FFh,
  // while DESQview answers with its version in BX.
  if (regs.al() == 0xFF) return false;
  Found(kHostDesqview, regs.bh(), regs.bl(), ReleaseTimeSliceDesqview);
  UseDesqviewShadowBuffer();
  return true;
}

bool DetectWindows() {
  dos::Registers regs;
  regs.ax = kWindowsProbe;
  CallPc(kMultiplexInterrupt, regs);
  const std::uint8_t al = regs.al();
  // These answers count as a host, but it gets version 0.0 and no idle hook.
  if (al == 0x01 || al == 0xFF) {
    Found(kHostWindowsOther, 0, 0, nullptr);
    return true;
  }
  // From 3 to 7Fh, AL is the major version and AH the minor: AL = 3 with AH = 10 is stored as 3
  // and 10.
  if (al < 0x03 || al > 0x7F) return false;  // no Windows (0, 80h) or none that counts (2)
  Found(kHostWindowsEnhanced, al, regs.ah(), ReleaseTimeSliceWindows);
  return true;
}

}  // namespace

void DosInitSessionState() {
  SessionState& s = Session();
  s.idle_hook = nullptr;
  s.swap_method = kSwapNone;
  s.multitasker_kind = kHostNone;
  s.multitasker_major = 0;
  s.multitasker_minor = 0;
  // Read before the probes, because finding DESQview replaces this value.
  screen_segment = Pc().video().ScreenSegment();
  if (!DetectVdm() && !DetectDesqview()) DetectWindows();
}

void UseDesqviewShadowBuffer() {
  dos::Registers regs;
  dos::SegmentRegisters sregs;
  regs.set_ah(kShadowBuffer);
  // ES goes in as the real screen segment; a handler that leaves it alone therefore leaves the
  // console on the real screen.
  sregs.es = Pc().video().ScreenSegment();
  CallPc(kVideoInterrupt, regs, sregs);
  screen_segment = sregs.es;
}

std::uint16_t ConsoleScreenSegment() { return screen_segment; }

void ReleaseTimeSliceVdm() { CallMultiplex(kReleaseTimeSlice); }

void ReleaseTimeSliceDesqview() {
  dos::Registers regs;
  regs.ax = kDesqviewPause;
  CallPc(kSystemInterrupt, regs);
}

void ReleaseTimeSliceWindows() { CallMultiplex(kReleaseTimeSlice); }

}  // namespace door
