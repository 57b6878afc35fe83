// The File wrapper: open flags, full reads and writes, positions.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/fs/dos_fs.h"
#include "tests/support/common/temp_dir.h"

namespace {

using qvtest::ScopedEnv;
using qvtest::TempDir;

// Runs dosfs::File and the whole-file helpers against real files in a temporary directory. Many of
// the tests point QV_DRIVE_F at that directory, so a path on F: lands there; others pass host
// paths directly. Names are often reopened in another letter case, which must reach the same file.
// Results are checked through return values, the bytes read back, the raw descriptor or the host's
// own view of the file.
TEST(File, OpenFlags) {
  TempDir tmp;
  ScopedEnv drive("QV_DRIVE_F", tmp.path().c_str());
  EXPECT_FALSE(dosfs::File::Open("F:\\NONE", dosfs::kRead).IsOpen());

  // A new file keeps the letter case it was created with: the host side finds it below as
  // Data.Bin, whichever spelling later opens use.
  dosfs::File f = dosfs::File::Open("F:\\Data.Bin", dosfs::kReadWrite | dosfs::kCreate | dosfs::kExclusive, 0600);
  ASSERT_TRUE(f.IsOpen());
  EXPECT_TRUE(fcntl(f.Descriptor(), F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(std::filesystem::status(tmp / "Data.Bin").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(f.Write("hello world", 11));
  EXPECT_EQ(f.Size(), 11);
  EXPECT_EQ(f.Tell(), 11);
  // Five bytes before the end of 11 is position 6, so the read that follows asks for 16 bytes but
  // gets only "world". The read after that returns 0 for the end of the file, not -1.
  EXPECT_EQ(f.Seek(-5, SEEK_END), 6);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(f.Read(buf, sizeof buf), 0);
  EXPECT_EQ(f.Seek(-1, SEEK_SET), -1);
  EXPECT_TRUE(f.Truncate(5));
  EXPECT_EQ(f.Size(), 5);
  EXPECT_TRUE(f.Sync());

  // The file exists as Data.Bin, so exclusive creation must fail for this spelling too. On a
  // case-sensitive host, a plain exclusive open of DATA.BIN would have made a second file.
  EXPECT_FALSE(dosfs::File::Open("F:\\DATA.BIN", dosfs::kWrite | dosfs::kCreate | dosfs::kExclusive).IsOpen());

  dosfs::File app = dosfs::File::Open("F:\\data.bin", dosfs::kWrite | dosfs::kAppend);
  ASSERT_TRUE(app.IsOpen());
  // The seek to the start shows that appending ignores the position: the write gives "hello!",
  // where an ordinary write would give "!ello".
  ASSERT_EQ(app.Seek(0, SEEK_SET), 0);
  ASSERT_TRUE(app.Write("!", 1));
  app.Close();
  EXPECT_FALSE(app.IsOpen());
  EXPECT_EQ(tmp.ReadFile("Data.Bin"), "hello!");

  dosfs::File trunc = dosfs::File::Open("F:\\DATA.BIN", dosfs::kWrite | dosfs::kTruncate);
  ASSERT_TRUE(trunc.IsOpen());
  EXPECT_EQ(trunc.Size(), 0);
}

TEST(File, NoFollowRefusesASymbolicLink) {
  TempDir tmp;
  tmp.WriteFile("target", "t");
  std::filesystem::create_symlink(tmp / "target", tmp / "link");
  ScopedEnv drive("QV_DRIVE_F", tmp.path().c_str());
  // This open succeeds through the link, which shows the name is found; the refusal below
  // therefore comes from kNoFollow and not from the lookup.
  EXPECT_TRUE(dosfs::File::Open("F:\\LINK", dosfs::kRead).IsOpen());
  EXPECT_FALSE(dosfs::File::Open("F:\\LINK", dosfs::kRead | dosfs::kNoFollow).IsOpen());
}

TEST(File, MoveTransfersTheDescriptor) {
  TempDir tmp;
  tmp.WriteFile("a", "abc");
  dosfs::File a = dosfs::File::Open(tmp / "a", dosfs::kRead);
  const int fd = a.Descriptor();
  dosfs::File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.Descriptor(), fd);
  dosfs::File c;
  c = std::move(b);
  EXPECT_EQ(c.Descriptor(), fd);
  char buf[3];
  // Reading through the last owner shows that neither move closed the descriptor on the way.
  EXPECT_EQ(c.Read(buf, 3), 3);
}

// A pipe hands out at most its capacity per read: Read must keep going.
TEST(File, ReadCollectsShortReadsUpToTheRequestedSize) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string payload(300000, 'p');
  // The payload is larger than a pipe's usual capacity, so writing it on the test's own thread
  // would block before anyone read.
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < payload.size()) {
      const ssize_t n = write(fds[1], payload.data() + done, payload.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Read asks for ten bytes more than are sent, so it can only finish once the write end is
    // closed and the pipe reports its end.
    close(fds[1]);
  });
  // The path exists only while fds[0] is open, so the reader is opened before that descriptor is
  // closed. Keeping one read end open throughout also keeps the writer from failing on a broken
  // pipe.
  dosfs::File r = dosfs::File::Open("/proc/self/fd/" + std::to_string(fds[0]), dosfs::kRead);
  close(fds[0]);
  ASSERT_TRUE(r.IsOpen());
  std::string got(payload.size() + 10, '\0');
  EXPECT_EQ(r.Read(got.data(), got.size()), static_cast<std::int64_t>(payload.size()));
  writer.join();
  got.resize(payload.size());
  EXPECT_EQ(got, payload);
}

TEST(File, ReadOnceGivesASmallFileWholeAndALargeOneUpToTheSize) {
  TempDir tmp;
  ScopedEnv drive("QV_DRIVE_F", tmp.path().c_str());
  const std::string small(1500, 's');
  ASSERT_TRUE(dosfs::WriteWholeFile("F:\\SMALL.DAT", small.data(), small.size()));
  dosfs::File f = dosfs::File::Open("F:\\SMALL.DAT", dosfs::kRead);
  ASSERT_TRUE(f.IsOpen());
  std::string got(40000, '\0');
  EXPECT_EQ(f.ReadOnce(got.data(), got.size()), 1500);
  EXPECT_EQ(got.substr(0, 1500), small);
  EXPECT_EQ(f.ReadOnce(got.data(), got.size()), 0);

  const std::string big(300000, 'b');
  ASSERT_TRUE(dosfs::WriteWholeFile("F:\\BIG.DAT", big.data(), big.size()));
  dosfs::File g = dosfs::File::Open("F:\\BIG.DAT", dosfs::kRead);
  EXPECT_EQ(g.ReadOnce(got.data(), got.size()), 40000);
  EXPECT_EQ(got, big.substr(0, 40000));
  // A File that was never opened gives -1, distinct from the 0 at the end of a file.
  EXPECT_EQ(dosfs::File().ReadOnce(got.data(), got.size()), -1);
}

TEST(File, WholeFileHelpers) {
  TempDir tmp;
  ScopedEnv drive("QV_DRIVE_F", tmp.path().c_str());
  const std::string big(200000, 'b');
  ASSERT_TRUE(dosfs::WriteWholeFile("F:\\BIG.DAT", big.data(), big.size()));
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(dosfs::ReadWholeFile("F:\\big.dat", back));
  EXPECT_EQ(std::string(back.begin(), back.end()), big);
  EXPECT_FALSE(dosfs::ReadWholeFile("F:\\NONE.DAT", back));
  EXPECT_FALSE(dosfs::WriteWholeFile("F:\\NO\\DIR\\X.DAT", "x", 1));
}

TEST(File, PositionedTransfersLeaveThePositionAlone) {
  TempDir tmp;
  dosfs::File f = dosfs::File::Open(tmp / "AT.DAT", dosfs::kReadWrite | dosfs::kCreate);
  ASSERT_TRUE(f.IsOpen());
  ASSERT_TRUE(f.Write("0123456789", 10));
  // Position 2 is set here so that the Tell below can show that none of the transfers in between
  // moved it.
  ASSERT_EQ(f.Seek(2, SEEK_SET), 2);
  // The file now holds 012345xy89, which all the reads below are measured against: four bytes from
  // offset 5, for instance, are "5xy8".
  ASSERT_TRUE(f.WriteAt("xy", 2, 6));
  char buf[8] = {};
  EXPECT_EQ(f.ReadAt(buf, 4, 5), 4);
  EXPECT_EQ(std::string(buf, 4), "5xy8");
  EXPECT_EQ(f.ReadAt(buf, 8, 8), 2);  // short at the end of the file
  EXPECT_EQ(f.ReadAtOnce(buf, 3, 1), 3);
  EXPECT_EQ(std::string(buf, 3), "123");
  EXPECT_EQ(f.ReadAtOnce(buf, 8, 7), 3);  // one read, short at the end
  EXPECT_EQ(std::string(buf, 3), "y89");
  EXPECT_EQ(f.ReadAtOnce(buf, 8, 10), 0);
  EXPECT_EQ(f.Tell(), 2);
  EXPECT_EQ(f.ReadAt(buf, 1, -1), -1);
  EXPECT_EQ(f.ReadAtOnce(buf, 1, -1), -1);
  EXPECT_FALSE(f.WriteAt("z", 1, -1));
}

TEST(File, ReadsCanLeaveTheAccessTimeAlone) {
  TempDir tmp;
  ASSERT_TRUE(dosfs::WriteWholeFile(tmp / "ATIME.DAT", "0123456789", 10));
  dosfs::File f = dosfs::File::Open(tmp / "atime.dat", dosfs::kRead | dosfs::kNoAccessTime);
  ASSERT_TRUE(f.IsOpen());  // found case-blind like any other
  EXPECT_TRUE(fcntl(f.Descriptor(), F_GETFL) & O_NOATIME);  // the owner may ask it
  char buf[4] = {};
  EXPECT_EQ(f.ReadAt(buf, 4, 3), 4);
  EXPECT_EQ(std::string(buf, 4), "3456");
}

}  // namespace
