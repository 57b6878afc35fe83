// Files that a run of reads keeps open for the next run over the same base:
// an open with kAreaTakeKeptFiles takes them over while both files still
// have their names, and reads the base as it is by then; every other open
// opens by path. Kept files hold no lock, no child program inherits them,
// and no more are kept than the bound allows.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/msgapi/kept_base_files.h"
#include "platform/msgapi/msgapi.h"
#include "tests/platform/msgapi/msgapi_test_helpers.h"
#include "tests/support/common/program_run.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/squish/open_base_files.h"
#include "tests/support/squish/squish_fixtures.h"
#include "tests/support/squish/squish_lock_holder.h"

namespace {

using namespace msgapi;
using namespace msgapitest;

const std::vector<std::string> kTexts = {"one", "two", "three"};
constexpr int kAgain = kAreaCreateWhenMissing | kAreaShareWhenFree | kAreaTakeKeptFiles;

void WriteBase(const std::string& base, const std::vector<std::string>& texts) {
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts(texts)));
}

// The texts of the area's messages in order, as a bundle reads them.
std::vector<std::string> Texts(AreaHandle* area) {
  std::vector<std::string> texts;
  for (std::uint32_t n = 1; n <= area->numMessages; ++n) {
    MessageView view;
    if (area->ops->ReadMessageView(area, n, &view) != 0) {
      texts.emplace_back(std::string("unreadable: ") + MsgLastErrorText());
    } else {
      texts.emplace_back(view.text, view.textLength);
    }
  }
  return texts;
}

// Reads the base whole, as a scan does, and keeps its files at the close;
// the descriptors kept, their open files marked.
std::vector<int> ReadAndKeep(const std::string& base) {
  {
    Area area = OpenArea(base, kAreaOpenExisting | kAreaShareWhenFree);
    if (!area) return {};
    Texts(area.get());
    area->ops->KeepFiles(area.get());
  }
  const std::vector<int> kept = qvtest::BaseDescriptors(base);
  qvtest::MarkOpenFiles(kept);
  return kept;
}

// Writes `files` beside the base and renames them over its own, as a
// program that rebuilds a base does.
void RenameOver(const std::string& base, const qvtest::SquishFiles& files, bool data, bool index) {
  qvtest::WriteSquishFiles(base + "-NEW", files);
  if (data) std::filesystem::rename(base + "-NEW.SQD", base + ".SQD");
  if (index) std::filesystem::rename(base + "-NEW.SQI", base + ".SQI");
}

qvtest::SquishFiles OtherBase() {
  return qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts({"uno", "dos"}));
}

TEST(SquishKeptFiles, TheNextRunTakesOverTheFilesTheFirstKept) {
  qvtest::TempDir dir;
  const std::string base = dir / "AREA";
  WriteBase(base, kTexts);
  ApiSession api;
  const std::vector<int> kept = ReadAndKeep(base);
  ASSERT_EQ(kept.size(), 2u) << "the data file and the index stay open";
  EXPECT_EQ(KeptBaseCount(), 1u);
  {
    Area again = OpenArea(base, kAgain);
    ASSERT_TRUE(again) << MsgLastErrorText();
    EXPECT_EQ(qvtest::MarkedAmong(qvtest::BaseDescriptors(base)), kept);
    EXPECT_EQ(Texts(again.get()), kTexts);
    EXPECT_EQ(KeptBaseCount(), 0u);
  }
  EXPECT_TRUE(qvtest::BaseDescriptors(base).empty()) << "the second run's close closes them";
}

// What happens to the base between the two runs, and what the second run
// reads: the kept files serve while both still have their names, and the
// base is read afresh all the same.
struct BetweenCase {
  const char* name;
  std::function<void(const std::string& base)> change;
  bool taken;
  std::vector<std::string> seen;
};

// Another process of this library changing the base through its own open.
void InOtherProcess(const std::string& base, const std::function<bool(AreaHandle*)>& change) {
  const int status = InChild([&] {
    ApiSession api;
    Area area = OpenArea(base, kAreaOpenExisting);
    _exit(area && change(area.get()) ? 0 : 1);
  });
  ASSERT_EQ(status, 0);
}

TEST(SquishKeptFiles, TheSecondRunReadsTheBaseAsItIsThen) {
  const std::vector<BetweenCase> cases = {
      {"nothing", [](const std::string&) {}, true, kTexts},
      {"a message added by another process",
       [](const std::string& base) {
         InOtherProcess(base, [](AreaHandle* a) { return WriteNew(a, Header("W", "All", "Added"), "four", ""); });
       },
       true, {"one", "two", "three", "four"}},
      {"a message removed by another process",
       [](const std::string& base) {
         InOtherProcess(base, [](AreaHandle* a) { return a->ops->DeleteMessage(a, 1) == 0; });
       },
       true, {"two", "three"}},
      {"both files renamed over",
       [](const std::string& base) { RenameOver(base, OtherBase(), true, true); }, false, {"uno", "dos"}},
      {"the data file renamed over", [](const std::string& base) { RenameOver(base, OtherBase(), true, false); },
       false, {"uno", "dos"}},
      {"the index renamed over with the same entries",
       [](const std::string& base) {
         RenameOver(base, qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts(kTexts)), false, true);
       },
       false, kTexts},
      {"the base removed",
       [](const std::string& base) {
         std::filesystem::remove(base + ".SQD");
         std::filesystem::remove(base + ".SQI");
       },
       false, {}},
  };
  for (const BetweenCase& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempDir dir;
    const std::string base = dir / "AREA";
    WriteBase(base, kTexts);
    ApiSession api;
    const std::vector<int> kept = ReadAndKeep(base);
    ASSERT_EQ(kept.size(), 2u);
    c.change(base);
    Area again = OpenArea(base, kAgain);
    ASSERT_TRUE(again) << MsgLastErrorText();
    EXPECT_EQ(Texts(again.get()), c.seen);
    const std::vector<int> now = qvtest::BaseDescriptors(base);
    EXPECT_EQ(now.size(), 2u) << "nothing kept stays open beside the base";
    EXPECT_EQ(qvtest::MarkedAmong(now), c.taken ? kept : std::vector<int>{});
    // The files read are the ones written: a message added goes in soundly.
    ASSERT_TRUE(WriteNew(again.get(), Header("W", "All", "Added"), "last", "")) << MsgLastErrorText();
    again.reset();
    const qvtest::ParsedSquishBase parsed = qvtest::ParseSquishBase(qvtest::ReadSquishFiles(base));
    for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
    ASSERT_FALSE(parsed.messages.empty());
    EXPECT_EQ(parsed.messages.size(), c.seen.size() + 1);
    EXPECT_EQ(parsed.messages.back().text, "last");
  }
}

// A writer waits for no kept file: the lock went with the run's close.
TEST(SquishKeptFiles, KeptFilesHoldNoLock) {
  qvtest::TempDir dir;
  const std::string base = dir / "AREA";
  WriteBase(base, kTexts);
  ApiSession api;
  ASSERT_EQ(ReadAndKeep(base).size(), 2u);
  qvtest::SquishLockHolder writer(base);
  EXPECT_TRUE(writer.held());
  EXPECT_TRUE(writer.Release());
}

// Whatever else opens the base, or ends the keeping, closes the kept files.
TEST(SquishKeptFiles, AnyOtherOpenClosesTheKeptFiles) {
  struct Case {
    const char* name;
    std::function<void(const std::string& base)> act;
  };
  const std::vector<Case> cases = {
      {"an open for writing",
       [](const std::string& base) {
         Area area = OpenArea(base, kAreaOpenExisting);
         ASSERT_TRUE(area);
         ASSERT_EQ(area->ops->LockArea(area.get()), 0);
         EXPECT_TRUE(WriteNew(area.get(), Header("W", "All", "Added"), "four", ""));
         EXPECT_TRUE(qvtest::MarkedAmong(qvtest::BaseDescriptors(base)).empty());
       }},
      {"an open for a run of reads by path",
       [](const std::string& base) {
         Area area = OpenArea(base, kAreaOpenExisting | kAreaShareWhenFree);
         ASSERT_TRUE(area);
         EXPECT_TRUE(qvtest::MarkedAmong(qvtest::BaseDescriptors(base)).empty());
       }},
      {"MsgDropKeptFiles", [](const std::string&) { MsgDropKeptFiles(); }},
      {"MsgCloseApi", [](const std::string&) { MsgCloseApi(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempDir dir;
    const std::string base = dir / "AREA";
    WriteBase(base, kTexts);
    ApiSession api;
    ASSERT_EQ(ReadAndKeep(base).size(), 2u);
    c.act(base);
    EXPECT_EQ(KeptBaseCount(), 0u);
    EXPECT_TRUE(qvtest::BaseDescriptors(base).empty());
  }
}

// Past the bound the oldest go first; the bases whose files went open by
// path and read the same.
TEST(SquishKeptFiles, MoreBasesThanTheBoundKeepTheNewest) {
  qvtest::TempDir dir;
  ApiSession api;
  struct KeepingThree {
    KeepingThree() { SetKeptBaseLimit(3); }
    ~KeepingThree() { SetKeptBaseLimit(kDefaultKeptBaseLimit); }
  } keeping_three;
  std::vector<std::string> bases;
  std::vector<std::vector<int>> kept;
  for (int i = 0; i < 5; ++i) {
    bases.push_back(dir / ("AREA" + std::to_string(i)));
    WriteBase(bases.back(), {"first of " + std::to_string(i), "second"});
    kept.push_back(ReadAndKeep(bases.back()));
    ASSERT_EQ(kept.back().size(), 2u);
  }
  EXPECT_EQ(KeptBaseCount(), 3u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(bases[i]);
    const bool still_kept = i >= 2;
    EXPECT_EQ(qvtest::BaseDescriptors(bases[i]).size(), still_kept ? 2u : 0u);
    Area again = OpenArea(bases[i], kAgain);
    ASSERT_TRUE(again) << MsgLastErrorText();
    EXPECT_EQ(Texts(again.get()), (std::vector<std::string>{"first of " + std::to_string(i), "second"}));
    EXPECT_EQ(qvtest::MarkedAmong(qvtest::BaseDescriptors(bases[i])), still_kept ? kept[i] : std::vector<int>{});
  }
}

// Two descriptors a base, a quarter of the soft descriptor limit at most.
TEST(SquishKeptFiles, TheBoundStaysWithinAQuarterOfTheDescriptorLimit) {
  qvtest::TempDir dir;
  for (int i = 0; i < 10; ++i) WriteBase(dir / ("AREA" + std::to_string(i)), kTexts);
  const int kept = InChild([&] {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 48;  // the library's open may raise the soft limit only
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(98);
    ApiSession api;
    for (int i = 0; i < 10; ++i) ReadAndKeep(dir / ("AREA" + std::to_string(i)));
    _exit(static_cast<int>(KeptBaseCount()));
  });
  EXPECT_EQ(kept, 6);
}

// The library's open raises a low soft limit toward the hard one, as far as
// the most kept files need, and never lowers one already higher.
TEST(SquishKeptFiles, TheApiOpenMakesRoomForKeptFiles) {
  rlimit now{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  const rlim_t most = static_cast<rlim_t>(kDefaultKeptBaseLimit) * 8;
  const rlim_t hard = now.rlim_max == RLIM_INFINITY ? most * 2 : now.rlim_max;
  if (hard < 1000) GTEST_SKIP() << "the hard descriptor limit is too low";
  struct Case {
    rlim_t soft, hard, expected;
  };
  const Case cases[] = {
      {64, 1000, 1000},                                           // up to a hard limit below the need
      {64, hard, std::min(hard, most)},                           // up to the need
      {std::min(hard, most + 10), hard, std::min(hard, most + 10)},  // a higher one stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soft);
    EXPECT_EQ(InChild([&] {
                rlimit limit{c.soft, c.hard};
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(98);
                ApiSession api;
                getrlimit(RLIMIT_NOFILE, &limit);
                _exit(limit.rlim_cur == c.expected ? 0 : 1);
              }),
              0);
  }
}

// Every kept descriptor is closed across an exec: a program the door runs
// meanwhile (an archiver, a transfer) sees none of them.
TEST(SquishKeptFiles, AChildProgramInheritsNoKeptFile) {
  qvtest::TempDir dir;
  ApiSession api;
  std::vector<int> kept;
  for (const char* name : {"AREA1", "AREA2"}) {
    WriteBase(dir / name, kTexts);
    for (int fd : ReadAndKeep(dir / name)) kept.push_back(fd);
  }
  ASSERT_EQ(kept.size(), 4u);
  for (int fd : kept) EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;
  const qvtest::ProgramRun run = qvtest::RunToCompletion({"/bin/ls", "-l", "/proc/self/fd/"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.find(".SQ"), std::string::npos) << run.out;
}

}  // namespace
