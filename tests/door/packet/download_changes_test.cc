// A download of *.MSG areas whose message files other programs change while
// the caller sits between the scan and the bundle: the packet holds what the
// files hold when the bundle reads them, and the received mark lands on the
// file as it is then.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "door/log/door_log.h"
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
};

// Areas of one *.MSG directory each, downloaded through the door's scan and
// bundle by the caller "Bob Reader".
class DownloadChangesTest : public PacketDirTest<::testing::Test> {
 protected:
  DownloadChangesTest() {
    ResetLogForTests();
    std::filesystem::create_directories(dir_ / "WORK");
    MsgBase() = MsgBaseContext{};
    config_.gateway_active = 0;
    user_.keywords = {};
    user_.filters = {};
  }
  ~DownloadChangesTest() override {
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
    ScanAndBundle(areas_, config_, user_, between);
    const qvtest::ReadPacket p = qvtest::ReadPacketFiles(dir_ / "WORK", config_.packet_id);
    EXPECT_TRUE(p.ok) << p.error;
    for (const qvtest::ReadFti& h : p.fti) {
      std::string text = qvtest::MessageText(p, h);
      result.messages.push_back({h.number, h.subject, text.empty() ? text : text.substr(1)});
    }
    return result;
  }

};

// A directory beside the area's.
std::string Elsewhere(const std::string& path) {
  return std::filesystem::path(path).parent_path().parent_path() / "ELSEWHERE";
}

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
  // Why the change cannot be made here, when it cannot; asked before the scan.
  std::function<std::string()> cannot = [] { return std::string(); };
  // Undone after the download has been looked at.
  std::function<void(const std::string& path)> after = [](const std::string&) {};
};

// A second name of the message file in another directory, made after the
// scan.
std::string LinkElsewhere(const std::string& path) {
  std::filesystem::create_directories(Elsewhere(path));
  const std::string link = Elsewhere(path) + "/2.LNK";
  std::filesystem::create_hard_link(path, link);
  return link;
}

// Writes the message anew in place through `file`: the same inode, its
// bytes rewritten and its length set.
void RewriteThrough(const std::string& file, const char* subject, const char* text) {
  const std::filesystem::path p(file);
  qvtest::WriteStoredMessage(p.parent_path(), p.filename(), Message("Bob Reader", subject, text));
}

std::string CannotMount() {
  if (geteuid() != 0) return "a bind mount needs the superuser";
  return {};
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
       [](const std::string& path) { LinkElsewhere(path); }},
      // The same made after the scan: nothing changes in the area's
      // directory, only the file.
      {"linked elsewhere after the scan and written through the link",
       [](const std::string& path) { RewriteThrough(LinkElsewhere(path), "Through", "Written through the link"); },
       Packed{2, "Through", "Written through the link"}},
      {"the same, the link removed again before the bundle",
       [](const std::string& path) {
         const std::string link = LinkElsewhere(path);
         RewriteThrough(link, "Through", "Written, then unlinked");
         std::filesystem::remove(link);
       },
       Packed{2, "Through", "Written, then unlinked"}},
      {"cut through a link elsewhere",
       [](const std::string& path) { std::filesystem::resize_file(LinkElsewhere(path), 190 + 5); },
       Packed{2, "Subject 2", "Origi"}},
      {"cut through a link elsewhere shorter than a header",
       [](const std::string& path) { std::filesystem::resize_file(LinkElsewhere(path), 100); }, std::nullopt},
      {"another file bind-mounted over it",
       [](const std::string& path) {
         const std::string other = qvtest::WriteStoredMessage(
             Elsewhere(path), "MOUNTED.MSG", Message("Bob Reader", "Mounted", "Mounted over it"));
         if (mount(other.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
           ADD_FAILURE() << "bind mount: " << std::strerror(errno);
         }
       },
       Packed{2, "Mounted", "Mounted over it"}, false,
       [](const std::string& path) { std::filesystem::create_directories(Elsewhere(path)); }, CannotMount,
       [](const std::string& path) { umount2(path.c_str(), MNT_DETACH); }},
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
    {
      SCOPED_TRACE(c.name);
      if (const std::string why = c.cannot(); !why.empty()) {
        std::cout << "[  SKIPPED ] " << c.name << ": " << why << "\n";
        continue;
      }
      for (const char* dir : {"ECHO", "ECHO.OLD", "ELSEWHERE"}) std::filesystem::remove_all(dir_ / dir);
      qvtest::WriteStoredMessage(dir_ / "ECHO", "1.MSG", Message("All", "Subject 1", "Original one"));
      qvtest::WriteStoredMessage(dir_ / "ECHO", "2.MSG", Message("Bob Reader", "Subject 2", "Original two"));
      qvtest::WriteStoredMessage(dir_ / "ECHO", "3.MSG", Message("All", "Subject 3", "Original three"));
      const std::string path = MessagePath("ECHO", 2);
      c.before(path);

      const Download d = Run([&] { c.change(path); });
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
        EXPECT_EQ(stored.body.substr(0, stored.body.find('\0')), packed->text)
            << "what the packet holds is what the file holds";
        EXPECT_EQ(stored.attributes & kReceived, kReceived);
        EXPECT_EQ(stored.times_read, 1);
      }
      c.after(path);
    }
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
  const Download d = Run([&] {
    std::filesystem::rename(dir_ / "NET", dir_ / "NET.OLD");
    for (int n = 1; n <= 2; ++n) {
      qvtest::WriteStoredMessage(dir_ / "NET/ECHO", std::to_string(n) + ".MSG",
                                 Message("All", "Subject", "Second " + std::to_string(n)));
    }
  });
  ASSERT_EQ(d.messages.size(), 2u);
  EXPECT_EQ(d.messages[0].text, "Second 1");
  EXPECT_EQ(d.messages[1].text, "Second 2");
}

}  // namespace
}  // namespace door
