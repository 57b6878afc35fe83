// Writes a small seed corpus for every fuzz harness, built with the tests'
// own fixture builders, so that each harness starts from files a real
// system would hold: <out>/<harness>/<seed>.
//
//   qv_fuzz_seeds OUT
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <cstdio>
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

namespace {

namespace fs = std::filesystem;
using qvfuzz::JoinParts;

fs::path out_root;

void Seed(const std::string& harness, const std::string& name, const std::string& bytes) {
  const fs::path dir = out_root / harness;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

void OfflineConfigSeeds() {
  Seed("offline_config", "olc",
       std::string("\0", 1) +
           "[Global Mail Host Configuration]\r\nMenuHotkeys=No\r\nExpertMenus=Yes\r\nKeyword=HARBOUR\r\n"
           "Filter=SPAM\r\nMacro1=ECHO1 P\r\nPassword=Door,secret\r\nMaxPacketSize=250\r\nAreaChanges=Yes\r\n"
           "[ECHO1]\r\nScan=All\r\n[ECHO2]\r\nScan=Personal\r\n[SYSOP]\r\nScan=No\r\n");
  std::string pdq(1, '\1');
  pdq += std::string(600, '\0');
  pdq.replace(1, 8, "HARBOUR\0", 8);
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
  Seed("user_files", "users",
       JoinParts({qvtest::BuildUserFile({sysop, caller}), qvtest::BuildUserRecord(caller),
                  qvtest::BuildDoorUserFile({{.login_name = "John Smith", .alias = "John Smith"}}),
                  qvtest::BuildDoorConfig({})}));
}

void MessageBaseSeeds() {
  qvtest::StoredMessageFixture first;
  first.text = "Hello there.\r\x01MSGID: 1:234/56 12345678\r * Origin: Harbour (1:234/56)\r";
  qvtest::StoredMessageFixture second;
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

void NodelistSeeds() {
  const fs::path dir = out_root / ".nodelist";
  fs::create_directories(dir);
  qvtest::WriteVersion6Nodelist(dir, {{100, 0, 0, "Net host"}, {100, 1, 25, "Harbour Point"}});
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

void IndexSeeds() {
  const fs::path path = out_root / ".TEST.NDX";
  indexlib::InitIndexLibrary(8, 1024);
  indexlib::IndexHandle* index = indexlib::CreateIndex(path.string(), nullptr, 128);
  for (int i = 0; i < 300; ++i) {
    const std::string key = "KEY" + std::to_string(i * 7919 % 1000);
    indexlib::InsertIndexKey(index, key.data(), static_cast<std::int16_t>(key.size()), i, 1);
  }
  indexlib::CloseIndex(index);
  indexlib::ExitIndexLibrary();
  std::string ops;
  for (int i = 0; i < 60; ++i) ops += std::string(1, static_cast<char>(i % 8)) + std::string(1, static_cast<char>(i));
  Seed("index_file", "tree", JoinParts({ReadWhole(path), ops}));
  fs::remove(path);
}

void HelpSeeds() {
  videotest::HelpFileLayout layout;
  layout.topics[0] = "Index\n" + videotest::HelpLinkText(1, "Archivers") + "\n";
  layout.topics[1] = "\x02" "Archivers\x02\nPacking with @F and @I.\n" + videotest::HelpLinkText(0, "Index") + "\n";
  Seed("help_file", "help", std::string("\1\0", 2) + videotest::BuildHelpFile(layout));
}

void DupeSeeds() {
  const std::string keep = fs::current_path();
  fs::create_directories(out_root / ".dupes");
  fs::current_path(out_root / ".dupes");
  door::DupeDatabase dupes;
  dupes.LoadDupeDatabase();
  door::UplRecord record;
  for (int i = 0; i < 3; ++i) {
    record.image[0] = static_cast<std::uint8_t>(i);
    dupes.AddDupeCrc(record);
  }
  dupes.SaveDupeDatabase();
  Seed("dupe_file", "dupes", ReadWhole(door::kDupeFileName));
  fs::current_path(keep);
  fs::remove_all(out_root / ".dupes");
}

void CallerKeySeeds() {
  Seed("caller_keys", "telnet-and-utf8",
       std::string("\xFF\xFB\x18\xFF\xFA\x18\x00XTERM-UTF8\xFF\xF0\xFF\xFD\x01"
                   "\xE2\x96\x88\x1B[5;2R\xC3\xA9\r\x00\xFF\xFF\xE2\x82\xAC", 40));
}

void TextSeeds() {
  Seed("text_shaping", "message",
       "\x01MSGID: 1:234/56 1\rHello,\r\nSome text\x8Dwith a soft return.\r\n * Origin: Harbour (1:234/56)\r\n"
       "SEEN-BY: 234/56\r\n\x01PATH: 234/56\r");
}

// What one of our senders puts on the line while one of our receivers
// answers it: the receiver's side of a whole, clean transfer.
std::string SenderStream(const std::function<void(serial::GreenleafPort&)>& send,
                         const std::function<void(serial::GreenleafPort&)>& receive) {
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
        if (write(b[1], buffer.data(), static_cast<std::size_t>(n)) != n) break;
      }
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = read(b[1], buffer.data(), buffer.size());
        if (n <= 0) break;
        if (write(a[1], buffer.data(), static_cast<std::size_t>(n)) != n) break;
      }
    }
  });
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
  receiver.join();
  done = true;
  shutdown(a[0], SHUT_RDWR);
  shutdown(b[0], SHUT_RDWR);
  relay.join();
  for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
  return recorded;
}

void ReceiverSeeds() {
  fs::create_directories(out_root / ".in");
  const fs::path file = out_root / ".SEND.DAT";
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>((i * 37) & 0xFF);
  bytes += std::string("\x18\x18\x11\x13\x91\x93\x10\x90@\r\x8d*\x18", 13);
  std::ofstream(file, std::ios::binary) << bytes;
  const std::string name = file.string();
  using serial::GreenleafPort;
  Seed("zmodem_receive", "batch",
       SenderStream([&](GreenleafPort& p) { serial::ZmodemSend(p, name, nullptr, nullptr, nullptr, {0}); },
                    [](GreenleafPort& p) { serial::ZmodemReceive(p, nullptr, nullptr, nullptr, {0}); }));
  Seed("ymodem_receive", "batch",
       SenderStream([&](GreenleafPort& p) { serial::YmodemSend(p, name, nullptr, nullptr, nullptr, {0}); },
                    [](GreenleafPort& p) { serial::YmodemReceive(p, nullptr, nullptr, nullptr, {0}); }));
  Seed("xmodem_receive", "file",
       SenderStream([&](GreenleafPort& p) { serial::XmodemSend(p, name, nullptr, nullptr, nullptr, {0}); },
                    [&](GreenleafPort& p) {
                      serial::XmodemReceive(p, "XFILE", nullptr, nullptr, nullptr, {0});
                    }));
  fs::remove(file);
  fs::remove_all(out_root / ".in");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv_fuzz_seeds OUT\n");
    return 2;
  }
  out_root = fs::absolute(argv[1]);
  fs::create_directories(out_root);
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
