// A write that the disk cannot take: on a small file system of its own,
// filled by the test, a new message fails with the reason, the base's files
// stay as its header says, and once room is freed the next message goes in.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/msgapi/msgapi.h"
#include "tests/platform/msgapi/msgapi_test_helpers.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/squish/squish_fixtures.h"

namespace {

using namespace msgapi;
using namespace msgapitest;

// A tmpfs of `size` mounted on `path` for the life of the object; mounted()
// is false (with the reason) where the system refuses.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& path, const char* size) : path_(path) {
    std::filesystem::create_directories(path);
    const std::string options = std::string("size=") + size;
    mounted_ = mount("qvtest", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) refused_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& refused() const { return refused_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string refused_;
};

// Writes `path` until the file system is full; the bytes written.
std::size_t FillUp(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::vector<char> block(4096, 'f');
  std::size_t written = 0;
  for (std::size_t got; (got = std::fwrite(block.data(), 1, block.size(), f)) > 0;) {
    written += got;
    if (got < block.size()) break;
  }
  std::fclose(f);
  return written;
}

void ExpectFilesAgreeWithTheHeader(const std::string& base, const std::vector<std::string>& texts) {
  const qvtest::SquishFiles files = qvtest::ReadSquishFiles(base);
  const qvtest::ParsedSquishBase parsed = qvtest::ParseSquishBase(files);
  for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
  EXPECT_EQ(files.sqd.size(), parsed.end_frame) << "the data file ends where its header says";
  EXPECT_EQ(files.sqi.size(), texts.size() * 12);
  ASSERT_EQ(parsed.messages.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(parsed.messages[i].text, texts[i]);
}

// The room left on the full file system: none, or less than the message,
// which the system then takes in part before it refuses the rest.
TEST(SquishFullDisk, AWriteThatFailsLeavesTheBaseAsItWasAndTheNextOneWorks) {
  for (const std::size_t room : {std::size_t{0}, std::size_t{16 * 1024}}) {
    SCOPED_TRACE("room left " + std::to_string(room));
    qvtest::TempDir dir;
    const std::string mount_point = dir / "SMALL";
    SmallFileSystem fs(mount_point, "512k");
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.refused();
    const std::string base = mount_point + "/FULL";
    const std::string filler = mount_point + "/filler";
    ApiSession api;
    Area area = OpenArea(base);
    ASSERT_TRUE(area) << MsgLastErrorText();
    std::vector<std::string> texts = {"one", "two", "three"};
    for (const std::string& text : texts) ASSERT_TRUE(WriteNew(area.get(), Header("A", "All", "S"), text, ""));

    const std::size_t filled = FillUp(filler);
    ASSERT_GT(filled, room);
    if (room > 0) std::filesystem::resize_file(filler, filled - room);
    const std::string big(64 * 1024, 'x');
    EXPECT_FALSE(WriteNew(area.get(), Header("A", "All", "Big"), big, ""));
    EXPECT_EQ(MsgLastError(), MsgError::kFileError);
    EXPECT_NE(std::string(MsgLastErrorText()).find(std::strerror(ENOSPC)), std::string::npos) << MsgLastErrorText();
    ExpectFilesAgreeWithTheHeader(base, texts);
    EXPECT_EQ(area->numMessages, 3u);
    Message m;
    ASSERT_TRUE(ReadWhole(area.get(), 3, m)) << MsgLastErrorText();
    EXPECT_EQ(m.text, "three");

    std::filesystem::remove(filler);
    ASSERT_TRUE(WriteNew(area.get(), Header("A", "All", "Big"), big, "")) << MsgLastErrorText();
    texts.push_back(big);
    ExpectFilesAgreeWithTheHeader(base, texts);
    area.reset();
    Area again = OpenArea(base, kAreaOpenExisting);
    ASSERT_TRUE(again);
    ASSERT_TRUE(ReadWhole(again.get(), 4, m));
    EXPECT_EQ(m.text, big);
  }
}

}  // namespace
