// Naming of received files: where they go, resume and skip only onto
// matching bytes, renames that never overwrite, and names from a peer that
// cannot leave the receive directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "proto/protocol_job.h"
#include "proto/receive_naming.h"
#include "tests/support/common/temp_dir.h"

namespace {

using proto::MakeUniqueName;
using proto::NumberExtension;

// The number is written with three digits, and each leading zero gives way to the old extension's
// character in the same place, if there is one. For "ZIP" and 12, 012 becomes Z12; for "A" and 1,
// 001 becomes A01, as there is no second character to use. The 2 passed below is where the
// extension starts, just after "X.".
TEST(NumberExtension, LeadingZerosTakeTheOldExtension) {
  struct Case {
    std::string old_extension;
    int number;
    const char* result;
  };
  const Case cases[] = {{"ZIP", 1, "X.ZI1"}, {"ZIP", 12, "X.Z12"}, {"ZIP", 123, "X.123"},
                        {"", 1, "X.001"},    {"A", 1, "X.A01"},     {"QW", 99, "X.Q99"}};
  for (const Case& c : cases) {
    std::string name = "X." + c.old_extension;
    NumberExtension(name, 2, c.number, c.old_extension);
    EXPECT_EQ(name, c.result);
  }
}

// Everything up to the last slash, backslash or colon is dropped. An empty result means the name
// is refused, as for "." and "..", a trailing separator, or a control character anywhere in the
// name. Blanks are allowed, and a name that is too long is cut.
TEST(SafeOfferedName, KeepsTheLastComponentOnly) {
  struct Case {
    std::string offered;
    std::string safe;
  };
  const Case cases[] = {
      {"plain.zip", "plain.zip"},   {"../../etc/passwd", "passwd"}, {"C:\\DOOR\\BBS.NEW", "BBS.NEW"},
      {"A:evil", "evil"},           {"dir/", ""},                    {"..", ""},
      {"a/.", ""},                  {"", ""},                        {"bell\a.txt", ""},
      {"with blank.txt", "with blank.txt"}, {"del\x7f", ""},
      {std::string(400, 'n'), std::string(proto::kLongestReceivedName, 'n')},
  };
  for (const Case& c : cases) EXPECT_EQ(proto::SafeOfferedName(c.offered), c.safe) << c.offered;
}

// Calls the naming hook directly, without a line or a peer, from inside a temporary directory that
// has an empty in/. The messages of the hook and of the transfer status are collected in one list.
class Naming : public ::testing::Test {
 protected:
  Naming() : cd_(dir_.path()) { std::filesystem::create_directories(dir_ / "in"); }

  // Runs the hook as a receiving engine would, with a sender whose file
  // holds `offered` (answering the file-CRC exchange from it).
  dosfs::File Offer(int protocol, const std::string& receive_path, const std::string& name,
                    const std::string& offered, serial::TransferStatus& st, std::string mode = "AB") {
    proto::ReceiveNaming naming;
    naming.protocol = protocol;
    naming.receive_path = receive_path;
    naming.message = [this](const std::string& text) { messages_.push_back(text); };
    // The hook compares this size with the file on disk, so it has to be set before the call.
    st.file_size = static_cast<std::int64_t>(offered.size());
    st.message = [this](const std::string& text) { messages_.push_back(text); };
    // Only the Zmodem family can ask the sender for a file CRC, so other protocols get no such
    // callback. The sender's copy lies outside in/ and has a fresh number for each offer, so it
    // cannot be taken for a received file.
    if (proto::IsZmodemFamily(protocol)) {
      std::string path = dir_.WriteFile("sender/offer" + std::to_string(++offers_), offered);
      // The path is captured by value because the callback lives on in the caller's status after
      // this method returns. The CRC covers just the first `length` bytes, which is what comparing
      // a partial file needs.
      st.peer_file_crc = [this, path](std::int64_t length) {
        ++crc_requests_;
        dosfs::File f = dosfs::File::Open(path, dosfs::kRead);
        return serial::FileCrc32(f, length);
      };
    }
    // The hook may rewrite the name it is handed, so it gets a copy; the tests read the outcome
    // from st.file_name.
    std::string engine_name = name;
    return proto::OpenTransferFile(naming)(st, engine_name, mode);
  }

  qvtest::TempDir dir_;
  qvtest::ScopedChdir cd_;
  std::vector<std::string> messages_;
  int crc_requests_ = 0;
  int offers_ = 0;
};

// A skip is told by a file that is not open together with the skip status. The name reported is
// then the offered one, without the directory, and a single CRC request is enough to decide.
TEST_F(Naming, ZmodemSkipsAFileWhoseBytesAllMatch) {
  std::string bytes(10000, 'b');
  dir_.WriteFile("in/PKT.ZIP", bytes);
  serial::TransferStatus st;
  dosfs::File f = Offer(proto::kZmodem, "in\\", "PKT.ZIP", bytes, st);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(st.status_code, serial::kTransferSkipFile);
  EXPECT_EQ(st.file_name, "PKT.ZIP");
  EXPECT_EQ(crc_requests_, 1);
  EXPECT_EQ(dir_.ReadFile("in/PKT.ZIP"), bytes);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "in/PKT.ZI1"));
}

TEST_F(Naming, ZmodemResumesAPartialFileThatMatches) {
  std::string bytes = std::string(4000, 'a') + std::string(6000, 'z');
  dir_.WriteFile("in/pkt.zip", bytes.substr(0, 4000));
  serial::TransferStatus st;
  dosfs::File f = Offer(proto::kZedZap, "in/", "pkt.zip", bytes, st);
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(st.bytes_done, 4000);
  // The file must be positioned at its end, so that the next bytes received follow the 4000
  // already there.
  EXPECT_EQ(f.Tell(), 4000);
  EXPECT_EQ(st.file_name, "in/pkt.zip");
  EXPECT_EQ(messages_, std::vector<std::string>{"Resuming at offset 4000"});
}

// Each row is a reason not to touch the file on disk. The longer file starts with all 10000
// offered bytes and is still renamed. The file written in this run matches fully, but belongs to
// an earlier file of the same batch, so skipping would lose the second one.
TEST_F(Naming, ExistingFilesThatDoNotMatchAreRenamed) {
  struct Case {
    const char* label;
    int protocol;
    std::string on_disk;
    std::string offered;
    bool written_this_run;
  };
  const std::string bytes(10000, 'c');
  const Case cases[] = {
      {"same size, other bytes", proto::kZmodem, std::string(10000, 'd'), bytes, false},
      {"shorter, other bytes", proto::kZmodem, std::string(4000, 'd'), bytes, false},
      {"longer", proto::kZmodem, std::string(12000, 'c'), bytes, false},
      {"written by this run", proto::kZmodem, bytes, bytes, true},
      {"Ymodem never resumes", proto::kYmodem, bytes.substr(0, 100), bytes, false},
  };
  for (const Case& c : cases) {
    // Starts each case with an empty directory; a PKT.ZI1 left by the case before would push the
    // new name on to PKT.ZI2.
    std::filesystem::remove_all(dir_ / "in");
    dir_.WriteFile("in/PKT.ZIP", c.on_disk);
    messages_.clear();
    serial::TransferStatus st;
    // The set holds resolved paths, so the entry has to be resolved in the same way for the hook
    // to find it.
    if (c.written_this_run) st.written_this_run.insert(dosfs::ResolveDosPath("in\\PKT.ZIP"));
    dosfs::File f = Offer(c.protocol, "in\\", "PKT.ZIP", c.offered, st);
    ASSERT_TRUE(f.IsOpen()) << c.label;
    EXPECT_EQ(st.file_name, "in\\PKT.ZI1") << c.label;
    EXPECT_EQ(st.bytes_done, 0) << c.label;
    EXPECT_EQ(st.status_code, 0) << c.label;
    EXPECT_EQ(messages_, std::vector<std::string>{"Renaming in\\PKT.ZIP to in\\PKT.ZI1"}) << c.label;
    EXPECT_EQ(dir_.ReadFile("in/PKT.ZIP"), c.on_disk) << c.label;
  }
}

// The receive path has no separator at its end, so it names the file and the offered names are
// ignored. The second file gets a numbered extension, although its new status knows nothing of the
// first: finding the file on disk is enough.
TEST_F(Naming, FixedTargetTakesEveryFileOfABatch) {
  serial::TransferStatus st;
  dosfs::File first = Offer(proto::kYmodem, "in/BBS.NEW", "one.zip", "1", st, "WB");
  ASSERT_TRUE(first.IsOpen());
  EXPECT_EQ(st.file_name, "in/BBS.NEW");
  ASSERT_TRUE(first.Write("1", 1));
  serial::TransferStatus next;
  dosfs::File second = Offer(proto::kYmodem, "in/BBS.NEW", "two.zip", "2", next, "WB");
  ASSERT_TRUE(second.IsOpen());
  EXPECT_EQ(next.file_name, "in/BBS.NE1");
  EXPECT_EQ(dir_.ReadFile("in/BBS.NEW"), "1");
}

TEST_F(Naming, HostileNamesStayInTheReceiveDirectory) {
  // Each of these still has a usable last part, so the file is accepted, but under that part alone
  // and inside in/.
  for (std::string name : {"../escape.txt", "..\\..\\escape2.txt", "C:escape3.txt"}) {
    serial::TransferStatus st;
    dosfs::File f = Offer(proto::kZmodem, "in/", name, "data", st);
    ASSERT_TRUE(f.IsOpen()) << name;
    EXPECT_EQ(st.file_name.rfind("in/escape", 0), 0u) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.txt"));
  // Nothing usable is left of these names, so no file is opened, and the status keeps the name as
  // offered for the report.
  for (std::string name : {"..", "dir/", "ctl\x01name", ""}) {
    serial::TransferStatus st;
    dosfs::File f = Offer(proto::kYmodem, "in/", name, "data", st, "WB");
    EXPECT_FALSE(f.IsOpen()) << name;
    EXPECT_EQ(st.file_name, name);
  }
  // Three files for the three accepted names; the refused ones must have left nothing behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "in"), {}), 3);
}

// The key is the name used on the line and the value the file on disk. The hook also changes the
// caller's name to the real one.
TEST_F(Naming, SendAliasesOpenTheRealFile) {
  dir_.WriteFile("My Packet.zip", "pk");
  proto::ReceiveNaming naming;
  naming.send_aliases["My_Packet.zip"] = "My Packet.zip";
  serial::TransferStatus st;
  std::string name = "My_Packet.zip";
  dosfs::File f = proto::OpenTransferFile(naming)(st, name, "rb");
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(name, "My Packet.zip");
  std::string other = "x.zip";
  EXPECT_FALSE(proto::OpenTransferFile(naming)(st, other, "RW").IsOpen());
}

// Numbers are tried upwards until a name is free. X.ZI1 is taken by a file in lower case, so the
// result is X.ZI2.
TEST_F(Naming, UniqueNamesMoveOnAndStopAfterTheLast) {
  dir_.WriteFile("in/X.ZIP", "0");
  dir_.WriteFile("in/x.zi1", "1");  // names compare case-blind
  std::string name = "in/X.ZIP";
  ASSERT_TRUE(MakeUniqueName(name, nullptr));
  EXPECT_EQ(name, "in/X.ZI2");

  // The extension is looked for in the last component only.
  dir_.WriteFile("in.d/FILE", "f");
  // The dot in "in.d" must not be taken for the start of an extension; a name without one has the
  // number added after a new dot.
  std::string plain = "in.d/FILE";
  ASSERT_TRUE(MakeUniqueName(plain, nullptr));
  EXPECT_EQ(plain, "in.d/FILE.001");

  dir_.WriteFile("full/F", "f");
  // Takes every number from 001 to 999, so no free name is left.
  for (int n = 1; n <= 999; ++n) {
    char ext[8];
    std::snprintf(ext, sizeof ext, "%03d", n);
    dir_.WriteFile(std::string("full/F.") + ext, "");
  }
  std::string full = "full/F";
  std::vector<std::string> shown;
  // On failure the name stays as it was and no rename is announced, so a caller must go by the
  // result and not by the name.
  EXPECT_FALSE(MakeUniqueName(full, [&](const std::string& t) { shown.push_back(t); }));
  EXPECT_EQ(full, "full/F");
  EXPECT_TRUE(shown.empty());
}

}  // namespace
