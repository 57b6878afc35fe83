// A download of many Squish areas through the door's scan and bundle: the
// scan keeps the files of each area with new mail open for the bundle,
// within a bound, and the packet is byte for byte the one written when none
// are kept, whether the areas pass the bound or not, and whatever other
// programs did to the bases between the scan and the bundle.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/log/door_log.h"
#include "door/msgbase/squish_area.h"
#include "door/msgbase/msgbase_context.h"
#include "door/packet/packet_files.h"
#include "door/packet/scan_list.h"
#include "platform/msgapi/kept_base_files.h"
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
  std::string fti, dat, mix;
  std::size_t kept_after_scan = 0;
};

class SquishKeptDownload : public PacketDirTest<::testing::Test> {
 protected:
  SquishKeptDownload() {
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
  ~SquishKeptDownload() override {
    SquishForgetKeptFiles();
    SquishCloseApi();
    msgapi::SetKeptBaseLimit(msgapi::kDefaultKeptBaseLimit);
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
    ScanAndBundle(areas_, config_, user_, [&] {
      result.kept_after_scan = msgapi::KeptBaseCount();
      between();
    });
    SquishForgetKeptFiles();
    EXPECT_EQ(msgapi::KeptBaseCount(), 0u);
    const qvtest::ReadPacket p = qvtest::ReadPacketFiles(dir_ / "WORK", config_.packet_id);
    EXPECT_TRUE(p.ok) << p.error;
    for (const qvtest::ReadFti& h : p.fti) result.texts.push_back(qvtest::MessageText(p, h));
    result.fti = dir_.ReadFile("WORK/" + config_.packet_id + ".FTI");
    result.dat = dir_.ReadFile("WORK/" + config_.packet_id + ".DAT");
    result.mix = dir_.ReadFile("WORK/" + config_.packet_id + ".MIX");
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

TEST_F(SquishKeptDownload, ThePacketIsTheSameWhateverIsKept) {
  struct Between {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> texts;
  };
  // The reply comes after the messages the scan counted: the bundle leaves
  // it for the next download, with or without kept files.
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
    std::vector<Download> downloads;
    for (const std::size_t limit : {std::size_t{0}, std::size_t{3}, msgapi::kDefaultKeptBaseLimit}) {
      SCOPED_TRACE("kept at most " + std::to_string(limit));
      msgapi::SetKeptBaseLimit(limit);
      WriteBases();
      downloads.push_back(Run(b.change));
      EXPECT_EQ(downloads.back().kept_after_scan, std::min<std::size_t>(limit, kAreas));
      EXPECT_EQ(downloads.back().texts, b.texts);
    }
    for (const Download& d : downloads) {
      EXPECT_EQ(d.fti, downloads[0].fti);
      EXPECT_EQ(d.dat, downloads[0].dat);
      EXPECT_EQ(d.mix, downloads[0].mix);
    }
  }
}

}  // namespace
}  // namespace door
