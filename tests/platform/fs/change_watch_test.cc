// The watch that tells which names of a directory changed.
#include "platform/fs/change_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/common/temp_dir.h"

namespace {

using qvtest::TempDir;

struct Told {
  std::set<std::string> names;
  bool whole = false;  // the directory itself, or changes lost
};

// Empties the watch once and keeps what concerns id. A change with watch -1 belongs to no single
// directory, because changes were lost, so it counts for whichever id is asked about. Changes of
// other watches read in the same round are dropped.
Told Collect(dosfs::ChangeWatch& watch, int id) {
  Told told;
  watch.Collect([&](const dosfs::ChangeWatch::Change& c) {
    if (c.watch != id && c.watch != -1) return;
    if (c.watch == -1 || c.name.empty()) {
      told.whole = true;
    } else {
      told.names.insert(std::string(c.name));
    }
  });
  return told;
}

class ChangeWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp_ / "AREA");
    tmp_.WriteFile("AREA/1.MSG", "one");
    tmp_.WriteFile("AREA/2.MSG", "two");
    dir_ = dosfs::Directory::Open(tmp_ / "AREA");
    ASSERT_TRUE(dir_.IsOpen());
    // The files were written before the watch begins, so their creation is not told as a change.
    id_ = watch_.Watch(dir_);
    // A skip in SetUp keeps the test body from running, so the bodies can rely on id_ being a real
    // watch.
    if (id_ < 0) GTEST_SKIP() << "the temporary directory's file system tells no changes";
  }

  TempDir tmp_;
  dosfs::Directory dir_;
  dosfs::ChangeWatch watch_;
  int id_ = -1;
};

TEST_F(ChangeWatchTest, TellsEachKindOfChangeByName) {
  const std::string area = tmp_ / "AREA";
  const std::string one = area + "/1.MSG";
  const struct {
    const char* name;
    std::function<void()> change;
    // A rename within the directory tells both names. The file renamed over 1.MSG comes from
    // outside AREA, so only the target's name is told.
    std::set<std::string> told;
  } cases[] = {
      {"nothing", [] {}, {}},
      {"written in place",
       [&] {
         const int fd = open(one.c_str(), O_WRONLY);
         ASSERT_EQ(pwrite(fd, "ONE", 3, 0), 3);
         close(fd);
       },
       {"1.MSG"}},
      {"cut short", [&] { std::filesystem::resize_file(one, 1); }, {"1.MSG"}},
      {"new times", [&] { std::filesystem::last_write_time(one, std::filesystem::file_time_type::clock::now()); },
       {"1.MSG"}},
      {"new permissions", [&] { chmod(one.c_str(), 0600); }, {"1.MSG"}},
      {"renamed over", [&] { std::filesystem::rename(tmp_.WriteFile("NEW.TMP", "new"), one); }, {"1.MSG"}},
      {"renamed within", [&] { std::filesystem::rename(area + "/2.MSG", area + "/7.MSG"); }, {"2.MSG", "7.MSG"}},
      {"removed", [&] { std::filesystem::remove(area + "/7.MSG"); }, {"7.MSG"}},
      {"created", [&] { tmp_.WriteFile("AREA/3.msg", "three"); }, {"3.msg"}},
  };
  // The cases build on each other and must keep their order: 2.MSG becomes 7.MSG, which the next
  // case removes. Collecting after each change empties the watch, so the names told belong to that
  // change alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    const Told told = Collect(watch_, id_);
    EXPECT_EQ(told.names, c.told);
    EXPECT_FALSE(told.whole);
  }
}

TEST_F(ChangeWatchTest, TheDirectoryMovedAwayIsToldAsAWhole) {
  std::filesystem::rename(tmp_ / "AREA", tmp_ / "OLD");
  EXPECT_TRUE(Collect(watch_, id_).whole);
}

TEST_F(ChangeWatchTest, TwoWatchesOfOneDirectoryAreOne) {
  const dosfs::Directory again = dosfs::Directory::Open(tmp_ / "AREA");
  // A second handle but the same id: the watch goes by the directory, not by the handle it was
  // given.
  EXPECT_EQ(watch_.Watch(again), id_);
  std::filesystem::create_directories(tmp_ / "OTHER");
  const int other = watch_.Watch(dosfs::Directory::Open(tmp_ / "OTHER"));
  ASSERT_GE(other, 0);
  EXPECT_NE(other, id_);
  // The name is the same as in AREA, so a change told under the wrong id would show up below.
  tmp_.WriteFile("OTHER/1.MSG", "elsewhere");
  EXPECT_TRUE(Collect(watch_, id_).names.empty());
}

// More changes than the system queues: they are lost, and the loss is told.
TEST_F(ChangeWatchTest, LostChangesAreToldAsAWhole) {
  long queued = 16384;
  if (std::FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(f, "%ld", &queued) != 1) queued = 16384;
    std::fclose(f);
  }
  if (queued > 1000000) GTEST_SKIP() << "the system queues " << queued << " changes";
  // Each round queues two changes, so half the limit fills the queue and 1000 more rounds overflow
  // it: for 16384 that is 9192 rounds and 18384 changes. Write and close alternate because the
  // kernel merges an event with an equal one just before it.
  for (long i = 0; i < queued / 2 + 1000; ++i) {
    const int fd = open((tmp_ / "AREA/1.MSG").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const char c = static_cast<char>('a' + i % 2);
    ASSERT_EQ(pwrite(fd, &c, 1, 0), 1);  // a write and a close each
    close(fd);
  }
  EXPECT_TRUE(Collect(watch_, id_).whole);
}

// A file system whose files may change without the kernel seeing it gets no
// watch (the process file system stands in for one here).
TEST(ChangeWatch, NoWatchWhereChangesGoUntold) {
  dosfs::ChangeWatch watch;
  EXPECT_EQ(watch.Watch(dosfs::Directory::Open("/proc")), -1);
  EXPECT_EQ(watch.Watch(dosfs::Directory()), -1);
}

}  // namespace
