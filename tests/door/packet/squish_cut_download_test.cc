// A download of a Squish area whose data file another program cuts short in
// the middle, ignoring the area lock the door holds: the door goes on, packs
// only whole messages as they were written (never bytes from past the cut),
// and leaves the base as the other program left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "door/log/door_log.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "door/packet/packet_files.h"
#include "tests/door/packet/packet_fixture.h"
#include "tests/support/common/file_cutter.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/live_comm.h"
#include "tests/support/packet/packet_reader.h"
#include "tests/support/squish/squish_fixtures.h"

namespace door {
namespace {

constexpr int kMessages = 30;

// Large enough that the area spans more than one read of the door's.
std::string CutText(int n) {
  std::string text = "Message " + std::to_string(n) + " of the cut area";
  while (text.size() < 40000) text += "\rMore of message " + std::to_string(n) + ".";
  return text;
}

// When the other program cuts the file, and where.
struct CutCase {
  const char* name;
  bool during_scan;  // else during the bundle
  int cut_during;    // the message being read then
  int cut_into;      // the message whose text it cuts
  bool at_a_page;    // at the first page boundary inside that text
};

class SquishCutDownload : public PacketDirTest<::testing::TestWithParam<CutCase>> {
 protected:
  SquishCutDownload() {
    StartBundleJob(dir_ / "PACKET.LOG", config_, user_, areas_, scan_, job_);
    std::filesystem::create_directories(dir_ / "WORK");
    std::filesystem::create_directories(dir_ / "SQ");
    std::vector<std::string> texts;
    for (int n = 1; n <= kMessages; ++n) texts.push_back(CutText(n));
    qvtest::SquishBaseLayout layout = qvtest::SquishLayoutOfTexts(texts);
    for (qvtest::SquishFixtureFrame& f : layout.frames) f.message.to = "All";
    files_ = qvtest::BuildSquishBase(layout);
    qvtest::WriteSquishFiles(dir_ / "SQ/CUT", files_);
    for (const qvtest::ParsedSquishMessage& m : qvtest::ParseSquishBase(files_).messages)
      ends_.push_back(std::uint64_t{m.offset} + 28 + m.message_length);

    const CutCase& c = GetParam();
    const std::uint64_t text_at = ends_[c.cut_into - 1] - CutText(c.cut_into).size();
    cut_at_ = c.at_a_page ? (text_at + 4096) / 4096 * 4096 : text_at + 555;
    record_ = MsgArea("CUT", "SQ\\CUT", 0x0010);
    record_.base_type = 0;
    areas_.Add("1", true, record_);
    job_.personal_match = CutAt(!c.during_scan);
  }
  ~SquishCutDownload() override { ResetLogForTests(); }

  // A match routine that has the other program cut the file while message
  // cut_during is being read, when `armed`; nobody's mail is personal.
  PersonalMatchFn CutAt(bool armed) {
    return [this, armed, calls = 0](std::string_view, std::string_view, bool, bool& personal) mutable {
      personal = false;
      if (armed && ++calls == GetParam().cut_during) {
        EXPECT_TRUE(cutter_.CutTo(cut_at_));
      }
      return 1;
    };
  }
  bool Whole(int n) const { return ends_[n - 1] <= cut_at_; }

  AreaRecord record_;
  std::vector<PacketScanNode> scan_;
  PacketJob job_;
  qvtest::SquishFiles files_;
  std::vector<std::uint64_t> ends_;
  std::uint64_t cut_at_ = 0;
  qvtest::FileCutter cutter_{dir_ / "SQ/CUT.SQD"};
};

TEST_P(SquishCutDownload, PacksOnlyWholeMessagesAndLeavesTheBaseAsCut) {
  const CutCase& c = GetParam();
  AreaDescriptor area;
  FillAreaDescriptor(AreaSourceOf(record_), kLastreadCaller, "", area);
  area.personalMatch = CutAt(c.during_scan);
  ASSERT_TRUE(SquishOpenArea(area, kOpenForManyReads));
  area.lastread = 0;
  ScanCounts counts;
  ASSERT_EQ(SquishScan(area, counts), 1);
  SquishCloseArea(area);
  EXPECT_EQ(counts.highest, kMessages) << "the count is the header's";

  PacketScanNode node;
  node.counts = counts;
  node.counts.first_new = 1;
  node.counts.last_new = kMessages;
  node.prepared = kMessages;
  scan_ = {node};
  job_.prepared_total = kMessages;
  PacketBundler bundler(job_);
  EXPECT_EQ(bundler.BundleMessages(), 1);
  EXPECT_EQ(WriteInfFile(job_), 1);
  const qvtest::ReadPacket p = qvtest::ReadPacketFiles(dir_ / "WORK", "HARBOUR");
  ASSERT_TRUE(p.ok) << p.error;

  // Every message still whole after the cut is packed; one the door had
  // already read whole before the cut may be packed too, as it was then.
  std::vector<int> packed, expected;
  for (const qvtest::ReadFti& h : p.fti) {
    packed.push_back(h.number);
    EXPECT_EQ(qvtest::MessageText(p, h), " " + CutText(h.number)) << "message " << h.number << " as it was written";
  }
  int whole = 0;
  while (whole < kMessages && Whole(whole + 1)) ++whole;
  for (int n = 1; n <= std::max<int>(whole, static_cast<int>(packed.size())); ++n) expected.push_back(n);
  EXPECT_EQ(packed, expected) << "a run of whole messages from the first";
  EXPECT_GE(static_cast<int>(packed.size()), whole);
  EXPECT_EQ(p.dat.find('\0'), std::string::npos) << "no zeros from the cut";

  const qvtest::SquishFiles after = qvtest::ReadSquishFiles(dir_ / "SQ/CUT");
  EXPECT_TRUE(after.sqd == files_.sqd.substr(0, cut_at_)) << "the data file is as the other program left it";
  EXPECT_TRUE(after.sqi == files_.sqi) << "the index is untouched";
}

INSTANTIATE_TEST_SUITE_P(Cases, SquishCutDownload,
                         ::testing::Values(CutCase{"DuringTheScan", true, 5, 9, false},
                                           CutCase{"DuringTheBundleIntoTheTextBeingRead", false, 12, 12, false},
                                           CutCase{"DuringTheBundleAtAPageOfTheTextBeingRead", false, 12, 12, true},
                                           CutCase{"DuringTheBundleIntoALaterText", false, 7, 20, false}),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace door
