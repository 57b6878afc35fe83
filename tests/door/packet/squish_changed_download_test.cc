// A download of many Squish areas through the door's scan and bundle: the
// bundle reads each base as it is then, whatever other programs did to the
// bases between the scan and the bundle.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/log/door_log.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "door/packet/packet_files.h"
#include "door/packet/scan_list.h"
#include "tests/door/packet/packet_fixture.h"
#include "tests/support/packet/packet_reader.h"
#include "tests/support/squish/squish_fixtures.h"

namespace door {
namespace {

constexpr int kAreas = 6;
constexpr int kMessages = 4;

std::string AreaName(int i) { return "A" + std::to_string(i); }

struct Download {
  std::vector<std::string> texts;  // of the packet's messages, in order
};

class SquishChangedDownload : public PacketDirTest<::testing::Test> {
 protected:
  SquishChangedDownload() {
    ResetLogForTests();
    std::filesystem::create_directories(dir_ / "WORK");
    std::filesystem::create_directories(dir_ / "SQ");
    MsgBase() = MsgBaseContext{};
    config_.gateway_active = 0;
    user_.keywords = {};
    user_.filters = {};
    for (int i = 0; i < kAreas; ++i) {
      AreaRecord record = MsgArea(AreaName(i), "SQ\\" + AreaName(i), 0x0010);
      record.base_type = 0;
      areas_.Add(std::to_string(i + 1), true, record);
    }
  }
  ~SquishChangedDownload() override {
    SquishCloseApi();
    MsgBase() = MsgBaseContext{};
    ResetLogForTests();
  }

  std::string Base(int i) { return dir_ / ("SQ/" + AreaName(i)); }

  // Fresh bases of kMessages messages each, one of them the caller's.
  void WriteBases() {
    for (int i = 0; i < kAreas; ++i) {
      qvtest::SquishBaseLayout layout;
      for (int n = 1; n <= kMessages; ++n) {
        qvtest::SquishFixtureFrame frame;
        frame.message.to = n == 2 ? "Bob Reader" : "All";
        frame.message.subject = "Subject " + std::to_string(n);
        frame.message.text = "Message " + std::to_string(n) + " of area " + std::to_string(i) + "\r";
        layout.frames.push_back(frame);
      }
      qvtest::WriteSquishFiles(Base(i), qvtest::BuildSquishBase(layout));
    }
  }

  // Scans every area, runs `between` and bundles every new message.
  Download Run(const std::function<void()>& between) {
    Download result;
    ScanAndBundle(areas_, config_, user_, between);
    const qvtest::ReadPacket p = qvtest::ReadPacketFiles(dir_ / "WORK", config_.packet_id);
    EXPECT_TRUE(p.ok) << p.error;
    for (const qvtest::ReadFti& h : p.fti) result.texts.push_back(qvtest::MessageText(p, h));
    return result;
  }
};

// The packet's texts: every area's messages, but for one rebuilt with one.
std::vector<std::string> PacketTexts(bool rebuilt) {
  std::vector<std::string> texts;
  for (int i = 0; i < kAreas; ++i) {
    if (rebuilt && i == 1) {
      texts.push_back(" Rebuilt");
      continue;
    }
    for (int n = 1; n <= kMessages; ++n)
      texts.push_back(" Message " + std::to_string(n) + " of area " + std::to_string(i));
  }
  return texts;
}

TEST_F(SquishChangedDownload, TheBundleReadsEachBaseAsItIsThen) {
  struct Between {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> texts;
  };
  // The reply comes after the messages the scan counted: the bundle leaves
  // it for the next download.
  const std::vector<Between> betweens = {
      {"nothing", [] {}, PacketTexts(false)},
      {"one area rebuilt and renamed over, a reply saved into another",
       [this] {
         qvtest::WriteSquishFiles(Base(1) + "-NEW",
                                  qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts({"Rebuilt\r"})));
         std::filesystem::rename(Base(1) + "-NEW.SQD", Base(1) + ".SQD");
         std::filesystem::rename(Base(1) + "-NEW.SQI", Base(1) + ".SQI");
         const pid_t pid = fork();
         if (pid == 0) {
           AreaDescriptor area;
           area.path = "SQ\\" + AreaName(4);
           area.areaKind = kAreaKindEchomail;
           area.text = "Reply saved meanwhile\r";
           ReplyFields reply;
           reply.from = "Bob Reader";
           reply.to = "All";
           reply.subject = "Meanwhile";
           std::int32_t number = 0;
           _exit(SquishWriteMessage(area, reply, number) == 1 && number == kMessages + 1 ? 0 : 1);
         }
         int status = -1;
         ASSERT_EQ(waitpid(pid, &status, 0), pid);
         ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
       },
       PacketTexts(true)},
  };
  for (const Between& b : betweens) {
    SCOPED_TRACE(b.name);
    WriteBases();
    EXPECT_EQ(Run(b.change).texts, b.texts);
  }
}

}  // namespace
}  // namespace door
