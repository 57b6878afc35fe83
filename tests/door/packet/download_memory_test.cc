// A download of *.MSG areas far larger than the memory a node may take:
// the door reads each message from its file as it packs it, so the memory
// it adds stays bounded whatever the areas hold.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/packet/packet_files.h"
#include "door/packet/scan_list.h"
#include "tests/door/packet/packet_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"

namespace door {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemorySanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemorySanitized = true;
#else
constexpr bool kMemorySanitized = false;
#endif
#else
constexpr bool kMemorySanitized = false;
#endif

constexpr std::uint16_t kEchomail = 0x0010;
constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
std::int64_t StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  }
  return -1;
}

// No live line: the download runs in a forked child, which must not meet
// a lock that a worker thread of the line held at the fork. What the
// download prints then goes nowhere.
class DownloadMemoryTest : public ::testing::Test {
 protected:
  DownloadMemoryTest() : in_dir_(dir_.path()) {}

  qvtest::TempDir dir_;
  qvtest::ScopedChdir in_dir_;
  records::DoorConfig config_ = PacketTestConfig();
  records::DoorUser user_ = PacketTestUser();
  PacketTestAreas areas_;
};

TEST_F(DownloadMemoryTest, AHugeDownloadAddsLittleMemory) {
  // The sanitizer holds freed memory back for a while, so its peak says
  // nothing of the door's.
  if (kMemorySanitized) GTEST_SKIP() << "the address sanitizer keeps freed memory";
  constexpr int kAreas = 4;
  constexpr int kMessages = 2000;
  constexpr std::size_t kTextBytes = 30000;  // within what a *.MSG read takes
  std::filesystem::create_directories(dir_ / "WORK");
  config_.gateway_active = 0;
  user_.keywords = {};
  user_.filters = {};
  for (int a = 1; a <= kAreas; ++a) {
    const std::string dir = "AREA" + std::to_string(a);
    qvtest::StoredMessageFixture m;
    m.to = "All";
    m.subject = "Bulk";
    for (int n = 1; n <= kMessages; ++n) {
      m.text = "Message " + std::to_string(n) + "\r" + std::string(kTextBytes, 'x');
      qvtest::WriteStoredMessage(dir_ / dir, std::to_string(n) + ".MSG", m);
    }
    areas_.Add(std::to_string(a), true, MsgArea(dir, dir + "\\", kEchomail));
  }

  // The download runs in a child, whose peak is set back to what it holds
  // when it starts.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t start = StatusKilobytes("VmRSS");
    ScanAndBundle(areas_, config_, user_, [] {});
    const std::int64_t added = (StatusKilobytes("VmHWM") - start) * 1024;
    const bool ok = !::testing::Test::HasFailure() && start > 0;
    (void)!write(report[1], &added, sizeof added);
    _exit(ok ? 0 : 1);
  }
  close(report[1]);
  std::int64_t added = -1;
  const ssize_t got = read(report[0], &added, sizeof added);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof added));

  const std::int64_t packed = static_cast<std::int64_t>(std::filesystem::file_size(dir_ / ("WORK/" + config_.packet_id + ".DAT")));
  EXPECT_GT(packed, std::int64_t{kAreas} * kMessages * static_cast<std::int64_t>(kTextBytes));
  EXPECT_LT(added, 32 * kMiB) << "of " << packed / kMiB << " MiB packed";
  std::printf("download of %lld MiB added %lld KiB of memory\n", static_cast<long long>(packed / kMiB),
              static_cast<long long>(added / 1024));
}

}  // namespace
}  // namespace door
