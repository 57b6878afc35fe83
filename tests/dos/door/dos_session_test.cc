// The multitasker found at start-up, its log line and the time-slice
// release while the door waits for a key.
#include "door/runner/program_runner.h"
#include "platform/dos/video_card.h"
#include "tests/dos/door/dos_door_fixture.h"

namespace door {
namespace {

class DosSessionTest : public DosDoorTest {
 protected:
  // The machine made again with `change` applied, and the session's
  // defaults set anew on it.
  void Restart(const std::function<void(dos::MachineSettings&)>& change) {
    // The reset comes first because the port descriptor and `change` write into the settings that
    // follow it. `change` runs after the descriptor is set, so a case may override it too.
    // DosInitSessionState stays last: it reads the host from the machine, so anything altered
    // later would not reach the session without another call.
    ResetPcForTests();
    PcSettings().fossil_fd = line_.door_fd();
    change(PcSettings());
    DosInitSessionState();
  }

  // Logs the host as the session recorded it, then hands back the whole log, so callers search it
  // for their line.
  std::string LoggedHost() {
    LogMultitasker(Session().multitasker_kind, Session().multitasker_major, Session().multitasker_minor);
    return Log();
  }
};

TEST_F(DosSessionTest, EachHostGivesItsKindVersionAndLogLine) {
  struct Case {
    const char* name;
    std::function<void(dos::MachineSettings&)> change;
    int kind;
    const char* logged;  // nullptr: no line
    bool idle_hook;
  };
  // A version word carries the major number in its high byte and the minor in its low byte: 0x030A
  // is 3 and 10, logged as v3.10. The OS/2 case also switches DESQview on, which shows that OS/2
  // wins when both answer. kHostWindowsOther is recognised but gets neither a log line nor an idle
  // hook.
  const Case cases[] = {
      {"plain DOS", [](dos::MachineSettings&) {}, kHostNone, nullptr, false},
      {"OS/2 VDM", [](dos::MachineSettings& m) { m.os2_vdm = true; m.desqview = true; }, kHostOs2Vdm,
       "Detected OS/2 v2.30 Virtual DOS Machine.", true},
      {"Windows 3.1", [](dos::MachineSettings& m) { m.windows_version = 0x030A; }, kHostWindowsEnhanced,
       "Detected Windows v3.10 in 386 Enhanced Mode.", true},
      {"Windows AL 1", [](dos::MachineSettings& m) { m.windows_version = 0x0100; }, kHostWindowsOther, nullptr,
       false},
      {"Windows AL FFh", [](dos::MachineSettings& m) { m.windows_version = 0xFF00; }, kHostWindowsOther, nullptr,
       false},
  };
  for (const Case& c : cases) {
    ResetLogForTests();
    LogSettings log;
    // `c` is a reference into the array, so `&c - cases` is its index. The cases write HOST0.LOG,
    // HOST1.LOG and so on, and no case can find a line left by an earlier one.
    log.path = std::string("HOST") + std::to_string(&c - cases) + ".LOG";
    ConfigureLog(log);
    Restart(c.change);
    EXPECT_EQ(Session().multitasker_kind, c.kind) << c.name;
    EXPECT_EQ(Session().idle_hook != nullptr, c.idle_hook) << c.name;
    LogMultitasker(Session().multitasker_kind, Session().multitasker_major, Session().multitasker_minor);
    CloseLog();
    const std::string text = dir_.ReadFile(log.path);
    if (c.logged == nullptr) {
      EXPECT_EQ(text, "") << c.name;
    } else {
      EXPECT_NE(text.find(std::string("QVRN ") + c.logged + "\n"), std::string::npos) << c.name << ": " << text;
    }
  }
}

TEST_F(DosSessionTest, DesqviewVersionComesFromBhAndBlAndTheConsoleUsesItsShadowBuffer) {
  Restart([](dos::MachineSettings& m) { m.desqview = true; });
  // The emulated DESQview is 2.26: BH 2, BL 26.
  DosInitSessionState();
  EXPECT_EQ(Session().multitasker_kind, kHostDesqview);
  EXPECT_NE(LoggedHost().find("QVRN Detected DESQview v2.26.\n"), std::string::npos);
  EXPECT_EQ(ConsoleScreenSegment(), dos::VideoCard::kShadowSegment);
}

TEST_F(DosSessionTest, WaitingForAKeyGivesTheTimeSliceAwayOnlyUnderAMultitasker) {
  for (const bool desqview : {false, true}) {
    Restart([desqview](dos::MachineSettings& m) { m.desqview = desqview; });
    OpenLine();
    clock_.set_step_ms(10);
    // The clock takes its moment in seconds since kStart, so the key arrives one second after the
    // present clock time. The wait therefore has to poll for a while before it can return.
    clock_.At(os2::NowSeconds() - SteppingClock::kStart + 1, [this] { line_.Send("k"); });
    EXPECT_EQ(DosGetInputKey(), 'K');
    if (desqview) {
      EXPECT_GT(Pc().log().time_slices, 0);
    } else {
      EXPECT_EQ(Pc().log().time_slices, 0) << "plain DOS polls without a pause";
    }
    // The next pass builds another machine, so the port state bound to this one is dropped before
    // OpenLine runs again.
    ResetFossilCommForTests();
  }
}

}  // namespace
}  // namespace door
