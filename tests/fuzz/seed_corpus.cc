// Writes a seed corpus for every fuzz harness, so that each starts from
// files a real system would hold: <out>/<harness>/<seed>. The seeds come
// from the tests' own fixture builders, from the whole sample system that
// the sample-BBS builder writes (its MAX.PRM, area and user files, bases,
// messages, file lists) and from the shipped help files in SHARE (the
// build tree's share/qvmail), when given.
//
//   qv_fuzz_seeds OUT [SHARE]
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "door/reply/dupe_database.h"
#include "indexlib/index_library.h"
#include "platform/serial/directory_hook.h"
#include "platform/serial/greenleaf_port.h"
#include "platform/serial/transfer_entries.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/maximus/maximus_fixtures.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"
#include "tests/support/nodelist/nodelist_files.h"
#include "tests/support/records/records_fixtures.h"
#include "tests/support/reply/reply_packet.h"
#include "tests/support/squish/squish_fixtures.h"
#include "tests/support/video/help_file_builder.h"
#include "tools/sample-bbs/sample_install.h"

namespace {

namespace fs = std::filesystem;
using qvfuzz::JoinParts;

// Root of the corpus, set by main before any seed function runs. It is absolute because DupeSeeds
// changes the current directory and still builds paths from it.
fs::path out_root;

// Writes one seed, replacing an earlier one of the same name. The stream is a temporary, so the
// file is closed when the statement ends.
void Seed(const std::string& harness, const std::string& name, const std::string& bytes) {
  const fs::path dir = out_root / harness;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string and raises no error. In a joined seed it
// becomes an empty part, which keeps the later parts at their indexes.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The harness takes two parts, the record file and the text of REPLY.TXT. The first two seeds
// start with a header and carry the reply's text as the second part; the net seed is a bare record
// with an empty second part.
void ReplyFileSeeds() {
  const qvtest::UplHeaderFields header;
  qvtest::ReplyFields echo;
  qvtest::ReplyFields net;
  net.message_attributes = 0x0010;
  net.destination = {1, 234, 57, 0};
  net.area_tag = "NETMAIL";
  Seed("reply_files", "upl", JoinParts({qvtest::BuildUplHeader(header) + qvtest::BuildUplRecord(echo) +
                                            qvtest::BuildUplRecord(net),
                                        echo.text}));
  Seed("reply_files", "upi", JoinParts({qvtest::BuildUpiHeader("1.02") + qvtest::BuildUpiRecord(echo), echo.text}));
  Seed("reply_files", "net", JoinParts({qvtest::BuildNetRecord(net), ""}));
}

// The harness looks at bit 0 of the first byte: 0 stores the rest as PKT.OLC, 1 as PKT.PDQ. The
// zero byte needs its explicit length, since a string made from the bare literal would be empty.
void OfflineConfigSeeds() {
  Seed("offline_config", "olc",
       std::string("\0", 1) +
           "[Global Mail Host Configuration]\r\nMenuHotkeys=No\r\nExpertMenus=Yes\r\nKeyword=HARBOUR\r\n"
           "Filter=SPAM\r\nMacro1=ECHO1 P\r\nPassword=Door,secret\r\nMaxPacketSize=250\r\nAreaChanges=Yes\r\n"
           "[ECHO1]\r\nScan=All\r\n[ECHO2]\r\nScan=Personal\r\n[SYSOP]\r\nScan=No\r\n");
  std::string pdq(1, '\1');
  pdq += std::string(600, '\0');
  // Offset 1 skips the selector. Eight bytes replace eight, so the header keeps its 600 bytes and
  // the tags still start right behind it.
  pdq.replace(1, 8, "HARBOUR\0", 8);
  // Each tag fills 21 bytes, five letters and 16 zeros.
  Seed("offline_config", "pdq", pdq + "ECHO1" + std::string(16, '\0') + "SYSOP" + std::string(16, '\0'));
}

void BbsFileSeeds() {
  qvtest::PrmFields prm;
  prm.system_path = "C:\\MAX\\";
  prm.user_file = "C:\\MAX\\USER";
  prm.message_area_base = "C:\\MAX\\MAREA";
  prm.file_area_base = "C:\\MAX\\FAREA";
  Seed("max_prm", "prm", qvtest::BuildMaxPrm(prm));

  const qvtest::AreaFiles messages = qvtest::BuildMessageAreaFiles(
      {{.name = "1", .path = "C:\\MSG\\LOCAL", .tag = "LOCAL", .description = "Local"},
       {.name = "2", .acs = ">=100", .path = "C:\\SQ\\ECHO", .tag = "ECHO", .origin = "Harbour",
        .access_file = "C:\\MAX\\ECHO.ACC", .attributes = 0x0010, .base_type = 2, .extra_entries = 2}});
  const qvtest::AreaFiles files = qvtest::BuildFileAreaFiles(
      {{.name = "1", .download_path = "C:\\FILES\\", .description = "Uploads"},
       {.name = "2", .acs = ">=100", .download_path = "C:\\FILES\\", .file_list = "C:\\FILES\\FILES",
        .fixed_length = 80, .extra_entries = 1}});
  const qvtest::FileListFiles list = qvtest::BuildFileList(
      {{.name = "ONE.ZIP", .size = 1000, .description = "The first file"},
       {.name = "TWO.ZIP", .acs = ">=100", .size = 2000, .description = "A second file with a longer text"}});
  Seed("area_files", "areas", JoinParts({messages.idx, messages.dat, files.idx, files.dat, list.dat, list.dmp}));
  // Three names of 13 bytes each, padded with zeros, make the 39 bytes. The last one counts the
  // literal's own terminator: eight characters, four written zeros and that one. Without the
  // length the string would end after the first name.
  Seed("file_requests", "request",
       JoinParts({std::string("ONE.ZIP\0\0\0\0\0\0TWO.ZIP\0\0\0\0\0\0..\\X.ZIP\0\0\0\0", 39),
                  qvtest::BuildMaxFilesIndex({{"ONE.ZIP", 0, 0}, {"TWO.ZIP", 1, 1}}), files.idx, files.dat, list.dat,
                  list.dmp}));

  const std::vector<qvtest::ClassFields> classes = {{.level = 30, .name = "Normal", .ratio = 5},
                                                    {.level = 100, .name = "Sysop", .flags = 1}};
  Seed("access_files", "classes",
       JoinParts({qvtest::BuildAccessDat(classes), "!John Smith Sysop\r\n!All Normal\r\n!Twit NOACCESS\r\n"}));

  const qvtest::UserFields sysop{.name = "Ada Sysop", .privilege = 100};
  const qvtest::UserFields caller{.name = "John Smith", .connect_rate = 9600, .privilege = 30};
  // The second part is the caller's record on its own, built from the same fields as the second
  // entry of the first part.
  Seed("user_files", "users",
       JoinParts({qvtest::BuildUserFile({sysop, caller}), qvtest::BuildUserRecord(caller),
                  qvtest::BuildDoorUserFile({{.login_name = "John Smith", .alias = "John Smith"}}),
                  qvtest::BuildDoorConfig({})}));
}

void MessageBaseSeeds() {
  qvtest::StoredMessageFixture first;
  first.text = "Hello there.\r\x01MSGID: 1:234/56 12345678\r * Origin: Harbour (1:234/56)\r";
  qvtest::StoredMessageFixture second;
  // These two values meet the harness's matchers: the addressee makes the message personal and KEY
  // in the subject makes it a keyword hit.
  second.to = "Caller Name";
  second.subject = "KEY word";
  second.text = "Personal mail.\r";
  Seed("message_base", "msg",
       std::string(1, '\x10') + JoinParts({qvtest::StoredMessageBytes(first), qvtest::StoredMessageBytes(second), "",
                                            qvtest::LastreadBytes16({0, 1, 0}), "A reply.\r\n"}));

  qvtest::SquishBaseLayout layout = qvtest::SquishLayoutOfTexts({"First text.\r", "Second text.\r"});
  layout.frames[1].message.to = "Caller Name";
  layout.frames[1].message.control = "\x01MSGID: 1:234/56 1";
  layout.frames.push_back({.is_free = true, .free_room = 64});
  const qvtest::SquishFiles squish = qvtest::BuildSquishBase(layout);
  Seed("message_base", "squish",
       std::string(1, '\x11') + JoinParts({squish.sqd, squish.sqi, qvtest::LastreadBytes32({1, 0}), "", "A reply.\r\n"}));
}

// The fixture writers produce files on disk, so they work in a hidden directory that is read back
// and then removed. The harness takes the older pair as parts 0 and 1 and the indexed pair as
// parts 2 and 3; each seed fills one pair and leaves the other empty. Selector 0 looks up version
// 6 and selector 1 version 7.
void NodelistSeeds() {
  const fs::path dir = out_root / ".nodelist";
  fs::create_directories(dir);
  qvtest::WriteVersion6Nodelist(dir, {{100, 0, 0, "Net host"}, {100, 1, 25, "Harbour Point"}});
  // 2, 250, 10 is one of the addresses the harness looks up, and with selector 1 its last field is
  // 0.
  qvtest::WriteVersion7Nodelist(dir,
                                {{.zone = 2, .net = 250, .node = 10, .cost = 40, .name = "Far Away BBS"},
                                 {.zone = 2, .net = 250, .node = 10, .point = 1, .name = "A Point"}},
                                nullptr);
  const std::string v6 = JoinParts({ReadWhole(dir / "NODELIST.IDX"), ReadWhole(dir / "NODELIST.DAT"), "", ""});
  const std::string v7 = JoinParts({"", "", ReadWhole(dir / "NODEX.NDX"), ReadWhole(dir / "NODEX.DAT")});
  Seed("nodelist", "version6", std::string(1, '\0') + v6);
  Seed("nodelist", "version7", std::string(1, '\1') + v7);
  fs::remove_all(dir);
}

// A seed that could not be built stops the run: a missing seed would pass
// unnoticed.
void Require(bool done, const char* what) {
  if (done) return;
  std::fprintf(stderr, "qv_fuzz_seeds: %s failed\n", what);
  std::exit(1);
}

void IndexSeeds() {
  const fs::path path = out_root / ".TEST.NDX";
  std::string ops;
  // One byte pair per operation, as the harness reads them: the first gives the key length, the
  // second the action. For i = 10 the pair is 2 and 10, so the length is 1 + 2 = 3 and 10 % 3 = 1
  // means a delete. The key's bytes are taken from this same string, starting at the pair.
  for (int i = 0; i < 60; ++i) ops += std::string(1, static_cast<char>(i % 8)) + std::string(1, static_cast<char>(i));
  // A small tree, one deep enough for several levels, and one that lost
  // most of its keys again (the area overrides' index after a purge).
  struct Tree {
    const char* name;
    int keys;
    int deleted;
  };
  for (const Tree& tree : {Tree{"tree", 300, 0}, Tree{"deep", 1500, 0}, Tree{"purged", 600, 500}}) {
    Require(indexlib::InitIndexLibrary(8, 1024) == 1, "starting the Index library");
    indexlib::IndexHandle* index = indexlib::CreateIndex(path.string(), nullptr, 128);
    Require(index != nullptr, "creating the index seed");
    for (int i = 0; i < tree.keys; ++i) {
      // 7919 shares no factor with 10000, so the keys are distinct for every i below 10000 but
      // arrive out of order: i = 1 gives KEY7919, i = 2 gives KEY5838. A repeated key would change
      // what the tree holds.
      const std::string key = "KEY" + std::to_string(i * 7919 % 10000);
      Require(indexlib::InsertIndexKey(index, key.data(), static_cast<std::int16_t>(key.size()), i, 1) == 1,
              "inserting a key of the index seed");
    }
    // The same formula and the same i name exactly the entries inserted first. The purged tree
    // loses 500 of its 600 keys this way and keeps the last 100.
    for (int i = 0; i < tree.deleted; ++i) {
      const std::string key = "KEY" + std::to_string(i * 7919 % 10000);
      Require(indexlib::DeleteIndexKey(index, key.data(), static_cast<std::int16_t>(key.size()), i) == 1,
              "deleting a key of the index seed");
    }
    Require(indexlib::CloseIndex(index) == 1, "closing the index seed");
    Require(indexlib::ExitIndexLibrary() == 1, "stopping the Index library");
    // Read only after the index is closed and the library stopped, since blocks still in the pool
    // might not have reached the file.
    Seed("index_file", tree.name, JoinParts({ReadWhole(path), ops}));
    fs::remove(path);
  }
}

void HelpSeeds() {
  videotest::HelpFileLayout layout;
  layout.topics[0] = "Index\n" + videotest::HelpLinkText(1, "Archivers") + "\n";
  // The literal is split after \x02 because A is a hexadecimal digit: written together, the escape
  // would swallow it.
  layout.topics[1] = "\x02" "Archivers\x02\nPacking with @F and @I.\n" + videotest::HelpLinkText(0, "Index") + "\n";
  // The first two bytes are the topic, low byte first, so this seed opens topic 1. The length of 2
  // keeps the zero byte.
  Seed("help_file", "help", std::string("\1\0", 2) + videotest::BuildHelpFile(layout));
}

// The database is loaded and saved without a path, and its file is read back by a relative name,
// so the work is done with a hidden directory as the current one.
void DupeSeeds() {
  const std::string keep = fs::current_path();
  fs::create_directories(out_root / ".dupes");
  fs::current_path(out_root / ".dupes");
  door::DupeDatabase dupes;
  dupes.LoadDupeDatabase();
  door::UplRecord record;
  // A few replies, then so many that the slots have gone round.
  int added = 0;
  // added is not reset between the two seeds: the second continues from the first three records
  // and adds 617 more, numbers 3 to 619.
  for (const auto& [name, total] : {std::pair{"dupes", 3}, std::pair{"wrapped", 620}}) {
    for (; added < total; ++added) {
      // The counter, spread over two bytes, makes every record's image different: 619 is stored as
      // 0x6B and 0x02. One byte alone would repeat after 256 records.
      record.image[0] = static_cast<std::uint8_t>(added);
      record.image[1] = static_cast<std::uint8_t>(added >> 8);
      dupes.AddDupeCrc(record);
    }
    dupes.SaveDupeDatabase();
    Seed("dupe_file", name, ReadWhole(door::kDupeFileName));
  }
  // The old directory is restored first, so that the process does not stand in the one being
  // removed.
  fs::current_path(keep);
  fs::remove_all(out_root / ".dupes");
}

// The explicit length of 40 is the literal's full size without its terminator. It carries the
// string past the two zero bytes inside, the first of which would otherwise end it after six
// bytes.
void CallerKeySeeds() {
  Seed("caller_keys", "telnet-and-utf8",
       std::string("\xFF\xFB\x18\xFF\xFA\x18\x00XTERM-UTF8\xFF\xF0\xFF\xFD\x01"
                   "\xE2\x96\x88\x1B[5;2R\xC3\xA9\r\x00\xFF\xFF\xE2\x82\xAC", 40));
}

// The text mixes its line ends on purpose of coverage: a bare carriage return, a carriage return
// with line feed, and the soft return 0x8D.
void TextSeeds() {
  Seed("text_shaping", "message",
       "\x01MSGID: 1:234/56 1\rHello,\r\nSome text\x8Dwith a soft return.\r\n * Origin: Harbour (1:234/56)\r\n"
       "SEEN-BY: 234/56\r\n\x01PATH: 234/56\r");
}

// What one of our senders puts on the line while one of our receivers
// answers it: the receiver's side of a whole, clean transfer.
std::string SenderStream(const std::function<void(serial::GreenleafPort&)>& send,
                         const std::function<void(serial::GreenleafPort&)>& receive) {
  // Two socket pairs form a line with a tap in the middle. The sender's port sits on a[0] and the
  // receiver's on b[0], while the relay copies between a[1] and b[1]. Only the bytes from sender
  // to receiver are recorded; the answers are passed on but not kept. A failed socketpair gives an
  // empty string.
  int a[2], b[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, a) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, b) != 0) return "";
  std::string recorded;
  bool done = false;
  std::thread relay([&] {
    std::vector<char> buffer(65536);
    pollfd fds[2] = {{a[1], POLLIN, 0}, {b[1], POLLIN, 0}};
    while (!done) {
      if (poll(fds, 2, 50) <= 0) continue;
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = read(a[1], buffer.data(), buffer.size());
        if (n <= 0) break;
        recorded.append(buffer.data(), static_cast<std::size_t>(n));
        // A short write ends the relay, because going on would leave a gap in what the receiver
        // sees.
        if (write(b[1], buffer.data(), static_cast<std::size_t>(n)) != n) break;
      }
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = read(b[1], buffer.data(), buffer.size());
        if (n <= 0) break;
        if (write(a[1], buffer.data(), static_cast<std::size_t>(n)) != n) break;
      }
    }
  });
  // The receiver needs its own thread because each side waits for the other's answers; the sender
  // runs on the calling thread.
  std::thread receiver([&] {
    serial::GreenleafPort port(b[0], -1);
    port.open_hook = serial::DirectoryHook((out_root / ".in").string() + "/");
    receive(port);
    port.Close();
  });
  {
    serial::GreenleafPort port(a[0], -1);
    port.open_hook = serial::DirectoryHook("");
    send(port);
    port.Close();
  }
  // The receiver is joined while the relay still runs, since its last bytes and answers pass
  // through it. Shutting both outer ends then wakes the relay with an end of stream. The
  // descriptors are closed and the recording is returned only after the relay is joined, as it
  // uses both until then.
  receiver.join();
  done = true;
  shutdown(a[0], SHUT_RDWR);
  shutdown(b[0], SHUT_RDWR);
  relay.join();
  for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
  return recorded;
}

// Sends each of three files with each of three protocols, which makes nine recordings. The sent
// file and the folder for received ones are hidden entries under the root and are removed at the
// end.
void ReceiverSeeds() {
  fs::create_directories(out_root / ".in");
  const fs::path file = out_root / ".SEND.DAT";
  const std::string name = file.string();
  // A file of every byte value with the line's control bytes at its end,
  // an empty one, and one of many blocks.
  std::string control;
  // 37 is odd, so the low byte takes all 256 values before it repeats. With the 13 bytes added
  // below, the file has 3013 bytes, which is no multiple of 128 or 1024, so an XMODEM or YMODEM
  // transfer ends in a partly filled block.
  for (int i = 0; i < 3000; ++i) control += static_cast<char>((i * 37) & 0xFF);
  control += std::string("\x18\x18\x11\x13\x91\x93\x10\x90@\r\x8d*\x18", 13);
  std::string blocks;
  // The line is 16 bytes long, so 20000 bytes hold exactly 1250 of them.
  for (int i = 0; i < 20000; ++i) blocks += static_cast<char>("SEND some text\r\n"[i % 16]);
  using serial::GreenleafPort;
  for (const auto& [suffix, bytes] :
       {std::pair{"", control}, std::pair{"-empty", std::string()}, std::pair{"-blocks", blocks}}) {
    // The same path serves all three cases. The temporary stream closes at the end of the
    // statement, so the content is complete before a sender opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    Seed("zmodem_receive", std::string("batch") + suffix,
         SenderStream([&](GreenleafPort& p) { serial::ZmodemSend(p, name, nullptr, nullptr, nullptr, {0}); },
                      [](GreenleafPort& p) { serial::ZmodemReceive(p, nullptr, nullptr, nullptr, {0}); }));
    Seed("ymodem_receive", std::string("batch") + suffix,
         SenderStream([&](GreenleafPort& p) { serial::YmodemSend(p, name, nullptr, nullptr, nullptr, {0}); },
                      [](GreenleafPort& p) { serial::YmodemReceive(p, nullptr, nullptr, nullptr, {0}); }));
    // XMODEM carries no file name, so the receiver is given one here; the other two protocols send
    // theirs along.
    Seed("xmodem_receive", std::string("file") + suffix,
         SenderStream([&](GreenleafPort& p) { serial::XmodemSend(p, name, nullptr, nullptr, nullptr, {0}); },
                      [&](GreenleafPort& p) {
                        serial::XmodemReceive(p, "XFILE", nullptr, nullptr, nullptr, {0});
                      }));
  }
  fs::remove(file);
  fs::remove_all(out_root / ".in");
}

// A stored message's text: what follows its fixed header.
std::string StoredMessageText(const std::string& message) {
  // A message of 190 bytes or fewer, also one whose file was missing, has no text and gives an
  // empty string.
  constexpr std::size_t kStoredHeader = 190;
  return message.size() > kStoredHeader ? message.substr(kStoredHeader) : "";
}

// The files of the sample system, each where a harness expects it.
void SampleSystemSeeds() {
  // The whole system is written into a hidden directory, read into seeds and removed at the end,
  // so every read must come before the final remove_all.
  const fs::path root = out_root / ".sample";
  qvtool::SampleInstall sample(root.string());
  sample.Write();
  const fs::path max = root / "MAX";
  const fs::path uploads = root / "FILES" / "UPLOADS";
  const auto read = [](const fs::path& path) { return ReadWhole(path); };
  Seed("max_prm", "sample", read(max / "MAX.PRM"));
  Seed("area_files", "sample",
       JoinParts({read(max / "MAREA.IDX"), read(max / "MAREA.DAT"), read(max / "FAREA.IDX"), read(max / "FAREA.DAT"),
                  read(uploads / "FILES.DAT"), read(uploads / "FILES.DMP")}));
  // Again three names of 13 bytes, here with all padding written out, so the length of 39 stops
  // just before the literal's terminator.
  Seed("file_requests", "sample",
       JoinParts({std::string("FREEBIE.TXT\0\0NEWTOOL.ZIP\0\0*.EXE\0\0\0\0\0\0\0\0", 39), read(max / "MAXFILES.IDX"),
                  read(max / "FAREA.IDX"), read(max / "FAREA.DAT"), read(uploads / "FILES.DAT"),
                  read(uploads / "FILES.DMP")}));
  Seed("access_files", "sample", JoinParts({read(max / "ACCESS.DAT"), read(max / "INNER.ACC")}));
  Seed("user_files", "sample",
       JoinParts({read(max / "USER.BBS"), read(max / "LASTUS01.BBS"), read(root / "QVMAIL.USR"),
                  read(root / "QVMAIL.PRM")}));
  // Three messages, the lastread file and a reply make the five parts the message_base harness
  // splits off, in its order.
  for (const char* area : {"NETMAIL", "LOCAL"}) {
    const fs::path dir = root / "MSG" / area;
    std::vector<std::string> parts;
    for (const char* name : {"1.MSG", "2.MSG", "3.MSG"}) parts.push_back(read(dir / name));
    parts.push_back(read(dir / "LASTREAD.BBS"));
    parts.push_back("A reply to the sample.\r\n");
    Seed("message_base", std::string("sample-") + area, std::string(1, '\x10') + JoinParts(parts));
    // Indexes 0 to 2 are the messages, so sample-LOCAL-2 comes from 2.MSG. Messages without text
    // are skipped, as an empty seed would add nothing.
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string text = StoredMessageText(parts[i]);
      if (!text.empty()) Seed("text_shaping", std::string("sample-") + area + "-" + std::to_string(i + 1), text);
    }
  }
  // For a Squish base the fourth part stays empty, which puts the reply at index 4 as the harness
  // expects.
  for (const char* area : {"FIDOTECH", "INNER"}) {
    const fs::path base = root / "MSG" / area;
    Seed("message_base", std::string("sample-") + area,
         std::string(1, '\x11') + JoinParts({read(base.string() + ".SQD"), read(base.string() + ".SQI"),
                                              read(base.string() + ".SQL"), "", "A reply to the sample.\r\n"}));
  }
  fs::remove_all(root);
}

// The help file the setup program ships, at a few of its topics.
void ShippedHelpSeeds(const fs::path& share) {
  // A missing or empty help file adds no seeds and does not stop the run.
  const std::string help = ReadWhole(share / "QVSETUP.HLP");
  if (help.empty()) return;
  for (int topic : {0, 1, 7, 40}) {
    // The topic goes in front as two bytes, low byte first, the way the harness joins them: 40
    // becomes 0x28 and 0x00.
    Seed("help_file", "shipped-" + std::to_string(topic),
         std::string{static_cast<char>(topic & 0xFF), static_cast<char>(topic >> 8)} + help);
  }
}

}  // namespace

// Returns 2 for a wrong number of arguments and 0 at the end; a failed step in IndexSeeds exits
// with 1 through Require. out_root must be set before the first seed function. The functions
// remove their own hidden working files, so a completed run leaves just the harness folders.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: qv_fuzz_seeds OUT [SHARE]\n");
    return 2;
  }
  out_root = fs::absolute(argv[1]);
  fs::create_directories(out_root);
  SampleSystemSeeds();
  if (argc == 3) ShippedHelpSeeds(argv[2]);
  ReplyFileSeeds();
  OfflineConfigSeeds();
  BbsFileSeeds();
  MessageBaseSeeds();
  NodelistSeeds();
  IndexSeeds();
  HelpSeeds();
  DupeSeeds();
  TextSeeds();
  CallerKeySeeds();
  ReceiverSeeds();
  return 0;
}
