// A download of *.MSG areas whose message files other programs change while
// the caller sits between the scan and the bundle: the packet holds what the
// files hold when the bundle reads them, whether the scan kept copies of the
// messages or not, and the received mark lands on the file as it is then.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "door/log/door_log.h"
#include "door/msgbase/kept_messages.h"
#include "door/msgbase/msgbase_context.h"
#include "door/packet/packet_files.h"
#include "door/packet/scan_list.h"
#include "tests/door/packet/packet_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/live_comm.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"
#include "tests/support/packet/packet_reader.h"

namespace door {
namespace {

constexpr std::uint16_t kEchomail = 0x0010;
constexpr std::uint16_t kReceived = 0x0004;

qvtest::StoredMessageFixture Message(const std::string& to, const std::string& subject, const std::string& text) {
  qvtest::StoredMessageFixture m;
  m.to = to;
  m.subject = subject;
  m.text = text;
  return m;
}

// What the packet carries of one message.
struct Packed {
  std::uint16_t number = 0;
  std::string subject;
  std::string text;  // after its blank
  bool operator==(const Packed&) const = default;
};

void PrintTo(const Packed& p, std::ostream* out) { *out << p.number << " [" << p.subject << "] [" << p.text << "]"; }

struct Download {
  std::vector<Packed> messages;
  std::string fti, dat, mix;  // the files as written
  std::size_t kept_after_scan = 0;
};

// Areas of one *.MSG directory each, downloaded through the door's scan and
// bundle by the caller "Bob Reader" with the clock an hour ahead, so that the
// files written by the test count as settled for the scan.
class DownloadChangesTest : public PacketDirTest<::testing::Test> {
 protected:
  DownloadChangesTest() {
    ResetLogForTests();
    std::filesystem::create_directories(dir_ / "WORK");
    MsgBase() = MsgBaseContext{};
    MsgBase().now = [] { return static_cast<std::int64_t>(std::time(nullptr)) + 3600; };
    config_.gateway_active = 0;
    user_.keywords = {};
    user_.filters = {};
  }
  ~DownloadChangesTest() override {
    ForgetKeptMessages();
    MsgBase() = MsgBaseContext{};
    ResetLogForTests();
  }

  void AddArea(const std::string& dir) {
    std::filesystem::create_directories(dir_ / dir);
    areas_.Add(std::to_string(areas_.nodes.size() + 1), true, MsgArea(dir, dir + "\\", kEchomail));
  }
  std::string MessagePath(const std::string& dir, int number) {
    return dir_ / (dir + "/" + std::to_string(number) + ".MSG");
  }

  // Scans every area, runs `between` and bundles every new message.
  Download Run(const std::function<void()>& between) {
    Download result;
    ScanAndBundle(areas_, config_, user_, [&] {
      result.kept_after_scan = KeptMessageBytes();
      between();
    });
    ForgetKeptMessages();
    const qvtest::ReadPacket p = qvtest::ReadPacketFiles(dir_ / "WORK", config_.packet_id);
    EXPECT_TRUE(p.ok) << p.error;
    for (const qvtest::ReadFti& h : p.fti) {
      std::string text = qvtest::MessageText(p, h);
      result.messages.push_back({h.number, h.subject, text.empty() ? text : text.substr(1)});
    }
    result.fti = dir_.ReadFile("WORK/" + config_.packet_id + ".FTI");
    result.dat = dir_.ReadFile("WORK/" + config_.packet_id + ".DAT");
    result.mix = dir_.ReadFile("WORK/" + config_.packet_id + ".MIX");
    return result;
  }

};

// What another program does to message 2, the caller's own, between the
// scan and the bundle, and what the packet then holds of it.
struct ChangeCase {
  const char* name;
  std::function<void(const std::string& path)> change;
  // Message 2 in the packet, and in its file afterwards; none: left out.
  std::optional<Packed> packed;
  // Left out all the same when the test may not read the file.
  bool needs_reading = false;
  // Done to the area's files before the scan.
  std::function<void(const std::string& path)> before = [](const std::string&) {};
};

// A directory beside the area's.
std::string Elsewhere(const std::string& path) {
  return std::filesystem::path(path).parent_path().parent_path() / "ELSEWHERE";
}

std::vector<ChangeCase> ChangeCases() {
  const auto rewrite = [](const char* subject, const char* text) {
    return [=](const std::string& path) {
      const std::string dir = std::filesystem::path(path).parent_path();
      qvtest::WriteStoredMessage(dir, "2.MSG", Message("Bob Reader", subject, text));
    };
  };
  return {
      {"left alone", [](const std::string&) {}, Packed{2, "Subject 2", "Original two"}},
      {"rewritten, same size", rewrite("Changed 2", "Replaced two"), Packed{2, "Changed 2", "Replaced two"}},
      {"rewritten longer", rewrite("Subject 2", "Original two, and a good deal more"),
       Packed{2, "Subject 2", "Original two, and a good deal more"}},
      {"deleted", [](const std::string& path) { std::filesystem::remove(path); }, std::nullopt},
      {"replaced by another file",
       [](const std::string& path) {
         const std::string dir = std::filesystem::path(path).parent_path();
         const std::string other =
             qvtest::WriteStoredMessage(dir, "NEW.TMP", Message("Bob Reader", "Moved in", "Another file"));
         std::filesystem::rename(other, path);
       },
       Packed{2, "Moved in", "Another file"}},
      {"cut shorter than a header", [](const std::string& path) { std::filesystem::resize_file(path, 100); },
       std::nullopt},
      // Whoever may read it anyway (the superuser) bundles it as it is.
      {"made unreadable", [](const std::string& path) { chmod(path.c_str(), 0); },
       Packed{2, "Subject 2", "Original two"}, true},
      // Changes that pass outside the area's directory.
      {"written through a second link elsewhere",
       [=](const std::string& path) {
         qvtest::WriteStoredMessage(Elsewhere(path), "2.LNK", Message("Bob Reader", "Linked", "Written elsewhere"));
       },
       Packed{2, "Linked", "Written elsewhere"}, false,
       [](const std::string& path) {
         std::filesystem::create_directories(Elsewhere(path));
         std::filesystem::create_hard_link(path, Elsewhere(path) + "/2.LNK");
       }},
      {"a link to a file elsewhere, rewritten there",
       [=](const std::string& path) {
         qvtest::WriteStoredMessage(Elsewhere(path), "2.REAL", Message("Bob Reader", "Target", "Rewritten there"));
       },
       Packed{2, "Target", "Rewritten there"}, false,
       [](const std::string& path) {
         std::filesystem::create_directories(Elsewhere(path));
         std::filesystem::rename(path, Elsewhere(path) + "/2.REAL");
         std::filesystem::create_symlink(Elsewhere(path) + "/2.REAL", path);
       }},
      {"the directory put away, another in its place",
       [](const std::string& path) {
         const std::filesystem::path dir = std::filesystem::path(path).parent_path();
         std::filesystem::rename(dir, dir.string() + ".OLD");
         qvtest::WriteStoredMessage(dir, "1.MSG", Message("All", "Subject 1", "Original one"));
         qvtest::WriteStoredMessage(dir, "2.MSG", Message("Bob Reader", "Other directory", "Its own two"));
         qvtest::WriteStoredMessage(dir, "3.MSG", Message("All", "Subject 3", "Original three"));
       },
       Packed{2, "Other directory", "Its own two"}},
  };
}

TEST_F(DownloadChangesTest, PacketHoldsTheFilesAsTheBundleFindsThem) {
  AddArea("ECHO");
  for (const ChangeCase& c : ChangeCases()) {
    for (const bool keeping : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (keeping ? ", copies kept" : ", no copies"));
      for (const char* dir : {"ECHO", "ECHO.OLD", "ELSEWHERE"}) std::filesystem::remove_all(dir_ / dir);
      qvtest::WriteStoredMessage(dir_ / "ECHO", "1.MSG", Message("All", "Subject 1", "Original one"));
      qvtest::WriteStoredMessage(dir_ / "ECHO", "2.MSG", Message("Bob Reader", "Subject 2", "Original two"));
      qvtest::WriteStoredMessage(dir_ / "ECHO", "3.MSG", Message("All", "Subject 3", "Original three"));
      const std::string path = MessagePath("ECHO", 2);
      c.before(path);
      qvtest::WaitForLaterChangeTimes(dir_ / "ECHO");
      MsgBase().kept_message_budget = keeping ? std::size_t{1} << 20 : 0;

      const Download d = Run([&] { c.change(path); });
      EXPECT_EQ(d.kept_after_scan > 0, keeping);
      std::optional<Packed> packed = c.packed;
      if (c.needs_reading && access(path.c_str(), R_OK) != 0) packed.reset();
      std::vector<Packed> expected{{1, "Subject 1", "Original one"}};
      if (packed) expected.push_back(*packed);
      expected.push_back({3, "Subject 3", "Original three"});
      EXPECT_EQ(d.messages, expected);

      if (packed) {
        // The mark went onto the file as it was, not onto the scan's copy.
        const qvtest::ParsedStoredMessage stored = qvtest::ParseStoredMessage(dir_.ReadFile("ECHO/2.MSG"));
        EXPECT_EQ(stored.subject, packed->subject);
        EXPECT_EQ(stored.body, packed->text + std::string(1, '\0'));
        EXPECT_EQ(stored.attributes & kReceived, kReceived);
        EXPECT_EQ(stored.times_read, 1);
      }
    }
  }
}

TEST_F(DownloadChangesTest, KeptAndReadPacketsAreTheSameToTheByte) {
  const std::vector<std::string> texts = {
      "\x01MSGID: 1:234/56.7 1a2b\r\x01PID: Ed\rHello there\r--- \r * Origin: Far (1:234/56.7)\rSEEN-BY: 234/56\r",
      "Plain\r\n\r\n",
      std::string("Cut at a NUL\0after", 18),
      std::string(40000, 'L'),  // longer than a text is read
      "",
  };
  for (const char* dir : {"ONE", "TWO"}) {
    AddArea(dir);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      qvtest::StoredMessageFixture m = Message(i == 1 ? "Bob Reader" : "All", "Subject", texts[i]);
      m.nul_after_text = i != 2;
      qvtest::WriteStoredMessage(dir_ / dir, std::to_string(i + 1) + ".MSG", m);
    }
    qvtest::WriteStoredMessage(dir_ / dir, "9.msg", Message("All", "Lower case name", "Found all the same"));
  }
  // The received mark would change the second download's files.
  MsgBase().mark_personal_received = false;
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended information" : "shaped texts");
    MsgBase().extended_info = extended;
    MsgBase().kept_message_budget = MsgBaseContext{}.kept_message_budget;
    const Download kept = Run([] {});
    MsgBase().kept_message_budget = 0;
    const Download read = Run([] {});
    EXPECT_GT(kept.kept_after_scan, 0u);
    EXPECT_EQ(read.kept_after_scan, 0u);
    ASSERT_EQ(read.messages.size(), 12u);
    EXPECT_EQ(read.messages.back().subject, "Lower case name");
    EXPECT_TRUE(kept.fti == read.fti);
    EXPECT_TRUE(kept.dat == read.dat);
    EXPECT_TRUE(kept.mix == read.mix);
  }
}

TEST_F(DownloadChangesTest, MessagesPastTheBudgetAreReadFromTheirFiles) {
  AddArea("BIG");
  constexpr int kMessages = 40;
  const auto text = [](int n, const char* word) {
    std::string t = std::string(word) + " " + std::to_string(n) + ":";
    while (t.size() < 1500) t += " filler";
    return t;
  };
  for (int n = 1; n <= kMessages; ++n) {
    qvtest::WriteStoredMessage(dir_ / "BIG", std::to_string(n) + ".MSG", Message("All", "Subject", text(n, "First")));
  }
  qvtest::WaitForLaterChangeTimes(dir_ / "BIG");
  constexpr std::size_t kBudget = 16 * 1024;  // a few of the forty
  MsgBase().kept_message_budget = kBudget;
  // Rewritten in place, the kept ones and the others alike.
  const Download d = Run([&] {
    for (int n = 1; n <= kMessages; n += 3) {
      qvtest::WriteStoredMessage(dir_ / "BIG", std::to_string(n) + ".MSG", Message("All", "Subject", text(n, "Later")));
    }
  });
  EXPECT_GT(d.kept_after_scan, kBudget / 2);
  EXPECT_LE(d.kept_after_scan, kBudget);
  ASSERT_EQ(d.messages.size(), static_cast<std::size_t>(kMessages));
  for (int n = 1; n <= kMessages; ++n) {
    EXPECT_EQ(d.messages[n - 1].text, text(n, n % 3 == 1 ? "Later" : "First")) << n;
  }
}

// The directory above the area's put away and another put in its place:
// nothing changed in the directory the scan read, yet the area's path now
// names another, and the packet holds what that one holds.
TEST_F(DownloadChangesTest, AnotherDirectoryUnderTheAreasPathIsRead) {
  std::filesystem::create_directories(dir_ / "NET");
  AddArea("NET/ECHO");
  for (int n = 1; n <= 2; ++n) {
    qvtest::WriteStoredMessage(dir_ / "NET/ECHO", std::to_string(n) + ".MSG",
                               Message("All", "Subject", "First " + std::to_string(n)));
  }
  qvtest::WaitForLaterChangeTimes(dir_ / "NET/ECHO");
  const Download d = Run([&] {
    std::filesystem::rename(dir_ / "NET", dir_ / "NET.OLD");
    for (int n = 1; n <= 2; ++n) {
      qvtest::WriteStoredMessage(dir_ / "NET/ECHO", std::to_string(n) + ".MSG",
                                 Message("All", "Subject", "Second " + std::to_string(n)));
    }
  });
  EXPECT_GT(d.kept_after_scan, 0u);
  ASSERT_EQ(d.messages.size(), 2u);
  EXPECT_EQ(d.messages[0].text, "Second 1");
  EXPECT_EQ(d.messages[1].text, "Second 2");
}

// A file written moments before the scan may be written again within the
// same tick of the file system's clock, its times unchanged: the scan keeps
// no copy of it, and the bundle reads it.
TEST_F(DownloadChangesTest, FilesChangedJustBeforeTheScanAreNotKept) {
  MsgBase().now = nullptr;  // the system clock
  AddArea("FRESH");
  qvtest::WriteStoredMessage(dir_ / "FRESH", "1.MSG", Message("All", "Subject", "As first written"));
  const Download d = Run([&] {
    qvtest::WriteStoredMessage(dir_ / "FRESH", "1.MSG", Message("All", "Subject", "At once rewritten"));
  });
  EXPECT_EQ(d.kept_after_scan, 0u);
  ASSERT_EQ(d.messages.size(), 1u);
  EXPECT_EQ(d.messages[0].text, "At once rewritten");
}

// The budget follows the memory free to the process, so that a machine
// with room keeps the whole of a large download and opens no message
// twice, while a small container is not pushed past its limit.
TEST(KeptMessageBudget, FollowsTheFreeMemory) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  const struct {
    std::uint64_t available;
    std::uint64_t budget;
  } cases[] = {
      {0, 128 * kMiB},              // unknown
      {64 * kMiB, 16 * kMiB},       // a quarter of a small room
      {256 * kMiB, 64 * kMiB},
      {1024 * kMiB, 128 * kMiB},    // the floor
      {8192 * kMiB, 1024 * kMiB},   // an eighth
      {22528 * kMiB, 2816 * kMiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.available / kMiB);
    EXPECT_EQ(KeptMessageBudgetFor(c.available), c.budget);
  }
}

}  // namespace
}  // namespace door
