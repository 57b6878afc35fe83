// Scan and read every message of a Squish base and of a *.MSG directory
// through the door's message-base layer, and read the same files whole with
// one sequential read each, in the same run; prints messages per second
// and the ratio of the two times. Both passes run on a warm page cache.
// For *.MSG it then stores fifty replies into the area as a toss does, and
// prints their time against one listing of the area: a toss lists an area
// once, not once a reply.
//
//   qv_bench_msgbase [--msg | --squish] [work-dir] [count...]
//   (default: both kinds, 10000 and 100000 messages, in a new directory under $TMPDIR)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/msgbase/area_descriptor.h"
#include "door/msgbase/msg_dir.h"
#include "door/msgbase/squish_area.h"
#include "door/msgbase/stored_message.h"
#include "platform/msgapi/msgapi.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;

// The text differs between messages only in the number, so every run with the same count builds
// the same bytes. Lines end in a bare carriage return, and lines opened by \x01 are control lines.
std::string MessageText(int i) {
  std::string text = "\x01MSGID: 1:234/56 " + std::to_string(i) + "\r\x01PID: bench\r";
  for (int line = 0; line < 12; ++line) {
    text += "Line " + std::to_string(line) + " of message " + std::to_string(i) +
            ": some words to make the text about as long as a usual echomail message.\r";
  }
  text += "--- \r * Origin: Bench (1:234/56)\rSEEN-BY: 234/56 57\r\x01PATH: 234/56\r";
  return text;
}

void BuildMsgDir(const std::string& dir, int count) {
  std::filesystem::create_directories(dir);
  for (int i = 1; i <= count; ++i) {
    door::StoredMessageHeader h;
    h.from = "Ada Sender";
    // Messages 10, 20, 30 and so on carry the name that the matcher in ScanAndRead looks for, so
    // one in ten takes the personal path. BuildSquish keeps the same share.
    h.to = i % 10 == 0 ? "Caller Name" : "All";
    h.subject = "Message " + std::to_string(i);
    h.date = "01 Jan 24  12:00:00";
    std::uint8_t raw[door::kStoredMessageHeaderSize];
    door::EncodeStoredMessageHeader(h, raw);
    std::ofstream out(dir + "/" + std::to_string(i) + ".MSG", std::ios::binary);
    out.write(reinterpret_cast<const char*>(raw), sizeof raw);
    const std::string text = MessageText(i);
    // One byte more than size() is written, which takes in the NUL that c_str() guarantees after
    // the text.
    out.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));
  }
}

// Takes a path on drive B:, so main has to set QV_DRIVE_B and open the message API before the
// call. The area stays locked from the first message to the last.
bool BuildSquish(const std::string& dos_base, int count) {
  msgapi::AreaHandle* area = msgapi::MsgOpenArea(dos_base.c_str(), msgapi::kAreaCreateWhenMissing,
                                                 msgapi::kAreaTypeSquish);
  if (area == nullptr || area->ops->LockArea(area) != 0) return false;
  for (int i = 1; i <= count; ++i) {
    msgapi::SquishMessageHeader h;
    std::snprintf(h.from, sizeof h.from, "Ada Sender");
    std::snprintf(h.to, sizeof h.to, "%s", i % 10 == 0 ? "Caller Name" : "All");
    std::snprintf(h.subject, sizeof h.subject, "Message %d", i);
    std::snprintf(h.dateText, sizeof h.dateText, "01 Jan 24  12:00:00");
    h.origin = {1, 234, 56, 0};
    std::string text = MessageText(i);
    // Here the control lines follow one another with no carriage return between them; the \x01
    // alone marks where each begins.
    const std::string control = "\x01MSGID: 1:234/56 " + std::to_string(i) + "\x01PID: bench";
    msgapi::MessageHandle* m = area->ops->OpenMessage(area, msgapi::kMessageCreate, 0);
    if (m == nullptr) return false;
    // The length counts the closing NUL. It is passed twice below because the whole text goes in
    // with a single call, so the piece and the total are equal.
    const auto length = static_cast<std::uint32_t>(text.size() + 1);
    const int rc = area->ops->WriteMessage(m, 0, &h, text.c_str(), length, length,
                                           static_cast<std::uint32_t>(control.size() + 1), control.c_str());
    // Closed before rc is looked at, so the message handle is released on a failed write too.
    area->ops->CloseMessage(m);
    if (rc != 0) return false;
  }
  area->ops->UnlockArea(area);
  area->ops->CloseArea(area);
  return true;
}

// One sequential read of each file, whole.
std::size_t ReadWhole(const std::vector<std::string>& paths, std::vector<char>& buffer) {
  std::size_t total = 0;
  for (const std::string& path : paths) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0) {
      // The buffer only grows. Once one pass has met the largest file, later passes over the same
      // files allocate nothing, and their time is that of the system calls and the copying.
      if (buffer.size() < static_cast<std::size_t>(st.st_size)) buffer.resize(static_cast<std::size_t>(st.st_size));
      const ssize_t got = read(fd, buffer.data(), static_cast<std::size_t>(st.st_size));
      if (got > 0) total += static_cast<std::size_t>(got);
    }
    close(fd);
  }
  return total;
}

// Seconds of one round. Opening the area is counted in scan, and closing a Squish area in read.
struct LayerTimes {
  double scan = 0;
  double read = 0;
  double total() const { return scan + read; }
};

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The layer's work for a download: open and scan the area, then read every
// message, then close.
LayerTimes ScanAndRead(door::AreaDescriptor& area, int count) {
  // Compares the whole name exactly and ignores the other arguments, so matching adds next to
  // nothing to the measured time.
  area.personalMatch = [](std::string_view to, std::string_view, bool, bool& personal) {
    personal = to == "Caller Name";
    return 1;
  };
  LayerTimes times;
  const bool squish = area.baseKind == door::kBaseKindSquish;
  auto start = Clock::now();
  if (squish ? !door::SquishOpenArea(area, door::kOpenForRead) : !door::MsgDirOpen(area)) return times;
  door::ScanCounts counts;
  squish ? door::SquishScan(area, counts) : door::MsgDirScan(area, counts);
  times.scan = Since(start);
  start = Clock::now();
  std::size_t bytes = 0;
  std::string text;
  // Messages are asked for by number from 1, which relies on the builders having stored exactly
  // `count` of them without gaps.
  for (int i = 1; i <= count; ++i) {
    door::FtiRecord fti;
    bool personal = false;
    // Emptied for each message, so that text left from the one before cannot be counted again in
    // bytes.
    text.clear();
    const bool read = squish ? door::SquishReadMessage(i, area, fti, personal, text)
                             : door::MsgDirReadMessage(i, area, fti, personal, text);
    if (read) bytes += text.size();
  }
  if (squish) door::SquishCloseArea(area);
  times.read = Since(start);
  // Every round expects the full count again, so a round that found fewer or more messages than
  // were built is reported here. The line is also printed when no text at all was read.
  if (counts.new_count != count || bytes == 0) std::fprintf(stderr, "scan counted %d of %d\n", counts.new_count, count);
  return times;
}

double BestWholeReads(const std::vector<std::string>& paths, std::vector<char>& buffer) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    ReadWhole(paths, buffer);
    best = std::min(best, Since(start));
  }
  return best;
}

// Keeps one whole round, the one with the least total, and not the least scan and the least read
// apart. The two printed parts thus add up to the time that the rate and the ratio come from.
LayerTimes BestLayer(door::AreaDescriptor& area, int count) {
  LayerTimes best{1e30, 0};
  for (int round = 0; round < kRounds; ++round) {
    const LayerTimes t = ScanAndRead(area, count);
    if (t.total() < best.total()) best = t;
  }
  return best;
}

void Report(const char* kind, int count, const LayerTimes& layer, double whole) {
  std::printf(
      "%-6s %6d messages: scan+read %8.0f msg/s (scan %.3f s, read %.3f s); whole-file reads %9.0f msg/s "
      "(%.3f s); ratio %.2f\n",
      kind, count, count / layer.total(), layer.scan, layer.read, count / whole, whole, layer.total() / whole);
}

// Both passes over one area, the whole-file reads first so that the layer
// also meets a warm cache.
void Measure(const char* kind, const std::string& dos_path, std::uint16_t base_type,
             const std::vector<std::string>& files, int count) {
  std::vector<char> buffer;
  // This untimed pass also grows the buffer to its final size, which keeps the allocation out of
  // the timed rounds.
  ReadWhole(files, buffer);
  const double whole = BestWholeReads(files, buffer);
  door::AreaDescriptor area;
  door::FillAreaDescriptor({dos_path, "BENCH", base_type, 0x10, {1, 234, 56, 0}}, door::kLastreadCaller, "", area);
  Report(kind, count, BestLayer(area, count), whole);
}

// Fifty replies stored into the area at `dos_path`, one after another as a
// toss stores them, against one listing of the area.
void MeasureToss(const std::string& dos_path, int count) {
  constexpr int kReplies = 50;
  door::AreaDescriptor area;
  door::FillAreaDescriptor({dos_path, "BENCH", 1, 0x10, {1, 234, 56, 0}}, door::kLastreadCaller, "", area);
  area.text = "A reply of the bench\r--- \r * Origin: Bench (1:234/56)\r";
  door::ReplyFields reply;
  reply.from = "Caller Name";
  reply.to = "Ada Sender";
  reply.subject = "Re: bench";
  auto start = Clock::now();
  for (int i = 0; i < kReplies; ++i) {
    std::int32_t number = 0;
    // Each reply must get the next free number: after 10000 messages the fifty replies become
    // 10001 to 10050. A mismatch is printed and the run goes on.
    if (door::MsgDirWriteMessage(area, reply, number) != 1 || number != count + 1 + i) {
      std::fprintf(stderr, "reply %d stored as %d\n", i, number);
    }
  }
  const double toss = Since(start);
  start = Clock::now();
  // Listed after the replies are stored, so the listing covers count + 50 files.
  std::int32_t highest = 0;
  door::MsgDirCount(area, highest);
  const double listing = Since(start);
  // A ratio near 50 would mean about one listing's time for each reply; a toss that lists the area
  // once can stay far below that.
  std::printf("*.MSG  %6d messages: %d replies stored in %.3f s (%.0f us a reply); one listing of the area "
              "%.4f s; replies / listing %.2f\n",
              count, kReplies, toss, toss / kReplies * 1e6, listing, toss / listing);
}

}  // namespace

int main(int argc, char** argv) {
  std::string work;
  std::vector<int> counts;
  bool run_msg = true, run_squish = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--msg") == 0) {
      run_squish = false;
    } else if (std::strcmp(argv[i], "--squish") == 0) {
      run_msg = false;
    } else if (std::isdigit(static_cast<unsigned char>(argv[i][0]))) {
      // A word that starts with a digit is taken as a count, so a work directory named 2024 has to
      // be given as ./2024. atoi stops at the first other character: 10k means 10.
      counts.push_back(std::atoi(argv[i]));
    } else {
      work = argv[i];
    }
  }
  if (counts.empty()) counts = {10000, 100000};
  // Only a directory made here is deleted at the end; one named on the command line is kept with
  // its bases.
  bool remove_work = false;
  if (work.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/qvbench-msgbase-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards pattern holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    work = pattern;
    remove_work = true;
  }
  // Ties the two spellings of each path together: B:\MSG10000 for the door's layer and
  // work/MSG10000 for plain reads are the same directory. It has to come before the first use of a
  // B: path.
  setenv("QV_DRIVE_B", work.c_str(), 1);
  msgapi::ApiOpenBlock block;
  block.defaultZone = 1;
  if (msgapi::MsgOpenApi(&block) != 0) return 1;

  for (int count : counts) {
    // The count is part of the name, so each size gets an area of its own.
    const std::string tag = std::to_string(count);
    if (run_msg) {
      const std::string dir = work + "/MSG" + tag;
      BuildMsgDir(dir, count);
      std::vector<std::string> files;
      for (int i = 1; i <= count; ++i) files.push_back(dir + "/" + std::to_string(i) + ".MSG");
      Measure("*.MSG", "B:\\MSG" + tag, 1, files, count);
      // Has to come after Measure: it leaves fifty more files in the area, and the scan there
      // expects exactly `count` messages.
      MeasureToss("B:\\MSG" + tag, count);
    }
    if (run_squish) {
      if (!BuildSquish("B:\\SQ" + tag, count)) {
        std::fprintf(stderr, "building the Squish base failed: %s\n", msgapi::MsgLastErrorText());
        return 1;
      }
      // A Squish base is two files here, data and index, and the plain pass reads both.
      Measure("Squish", "B:\\SQ" + tag, 2, {work + "/SQ" + tag + ".SQD", work + "/SQ" + tag + ".SQI"}, count);
    }
  }
  door::SquishCloseApi();
  msgapi::MsgCloseApi();
  if (remove_work) std::filesystem::remove_all(work);
  return 0;
}
