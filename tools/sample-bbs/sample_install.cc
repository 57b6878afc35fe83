/*
 * Builds a sample BBS in memory and writes it to disk together with the door's own files. The
 * constructor fills in the configuration, the caller's record and the messages from the BBS
 * fixture, and nothing is written until Write is called. Callers may therefore change the public
 * fields in between, such as the protocol module or the source of the door files. Write puts down
 * the BBS first, then each area's messages in the format of its base, then the door's files.
 */
#include "tools/sample-bbs/sample_install.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/records/door_user.h"
#include "common/support/crc32.h"
#include "common/support/text_helpers.h"
#include "tests/support/maximus/maximus_fixtures.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"
#include "tests/support/squish/squish_fixtures.h"

namespace qvtool {

namespace {

constexpr std::uint32_t kAttrPrivate = 0x0001;
constexpr std::uint32_t kAttrLocal = 0x0100;

// The messages, area by area (indexes of the sample's message areas:
// 0 NETMAIL and 2 LOCAL are *.MSG, 1 FIDOTECH and 3 INNER Squish). Some are
// to the caller, and each area keeps some messages past the lastread.
std::vector<SampleAreaMail> SampleMail() {
  // The last value of each area is the caller's lastread. In area 1 it is 1 of 3 messages, which
  // leaves messages 2 and 3 unread.
  return {
      {0,
       {{"Ada Sysop", "John Smith", "Welcome aboard", "Hello John,\rglad to have you here.\r", true},
        {"Ada Sysop", "Mary Jones", "Your points", "Mary, your points are in.\r", true}},
       0},
      {1,
       {{"Wes Tinker", "All", "Modem settings", "Which init string do you use?\r"},
        {"John Smith", "Wes Tinker", "Re: Modem settings", "The factory one works here.\r"},
        {"Wes Tinker", "John Smith", "Re: Modem settings", "Thanks, that did it.\r"}},
       1},
      {2,
       {{"Mary Jones", "All", "Picnic", "The picnic is on Saturday.\r"},
        {"Ada Sysop", "John Smith", "Picnic list", "Put your name on the list, John.\r"},
        {"Mary Jones", "All", "Picnic weather", "Bring an umbrella.\r"}},
       1},
      {3,
       {{"Ada Sysop", "All", "Members' news", "The inner circle meets on Friday.\r"},
        {"Mary Jones", "John Smith", "Friday", "Will you bring the slides?\r"}},
       0},
  };
}

constexpr std::uint32_t kFirstStamp[] = {2026, 12, 1};

// Gives each message of an area its own day, counted from the first stamp: index 2 is 3 December.
// The index is added to the day without a carry into the next month, so it must not go above 30.
std::uint32_t Stamp(std::size_t n) {
  return qvtest::SquishStamp(static_cast<int>(kFirstStamp[0]), static_cast<int>(kFirstStamp[1]),
                             static_cast<int>(kFirstStamp[2] + n), 10, 30, 0);
}

// The text form of the date Stamp gives for the same index, so index 0 is "01 Dec 26  10:30:00".
// Only the day is derived from kFirstStamp. The month, year and time are written out here and have
// to be changed along with Stamp.
std::string DateText(std::size_t n) {
  const std::string day = std::to_string(kFirstStamp[2] + n);
  return (day.size() < 2 ? "0" + day : day) + " Dec 26  10:30:00";
}

void WriteMsgDirectory(const std::string& dir, const SampleAreaMail& area, int slot) {
  std::filesystem::create_directories(dir);
  for (std::size_t n = 0; n < area.messages.size(); ++n) {
    const SampleMessage& m = area.messages[n];
    qvtest::StoredMessageFixture stored;
    stored.from = m.from;
    stored.to = m.to;
    stored.subject = m.subject;
    stored.date_text = DateText(n);
    stored.written = stored.arrived = Stamp(n);
    stored.attributes = static_cast<std::uint16_t>(kAttrLocal | (m.is_private ? kAttrPrivate : 0));
    stored.text = m.text;
    // File names count from 1, so that the caller's lastread can be given as a message number.
    qvtest::WriteStoredMessage(dir, std::to_string(n + 1) + ".MSG", stored);
  }
  // The lastread file is an array indexed by user slot. It is made just long enough for the
  // caller's entry to come last: slot 2 gives three entries, the first two of them zero.
  std::vector<std::uint16_t> entries(static_cast<std::size_t>(slot) + 1, 0);
  entries.back() = static_cast<std::uint16_t>(area.caller_lastread);
  qvtest::WriteFixtureFile(dir + "/LASTREAD.BBS", qvtest::LastreadBytes16(entries));
}

void WriteSquishArea(const std::string& base, const SampleAreaMail& area, int slot) {
  qvtest::SquishBaseLayout layout;
  for (std::size_t n = 0; n < area.messages.size(); ++n) {
    const SampleMessage& m = area.messages[n];
    qvtest::SquishFixtureFrame frame;
    frame.message.from = m.from;
    frame.message.to = m.to;
    frame.message.subject = m.subject;
    frame.message.text = m.text;
    frame.message.date_text = DateText(n);
    frame.message.written = frame.message.arrived = Stamp(n);
    frame.message.attributes = kAttrLocal | (m.is_private ? kAttrPrivate : 0);
    // Ids run from 1 in message order. The lastread written below is such an id, in 32 bits, where
    // the *.MSG kind stores a 16-bit message number.
    frame.message.uid = static_cast<std::uint32_t>(n + 1);
    layout.frames.push_back(frame);
  }
  // The base path ends in a file name without its extension, so only its parent is made as a
  // directory.
  std::filesystem::create_directories(std::filesystem::path(base).parent_path());
  qvtest::WriteSquishFiles(base, qvtest::BuildSquishBase(layout));
  std::vector<std::uint32_t> entries(static_cast<std::size_t>(slot) + 1, 0);
  entries.back() = area.caller_lastread;
  qvtest::WriteFixtureFile(base + ".SQL", qvtest::LastreadBytes32(entries));
}

}  // namespace

std::string BuiltDoorFilesDirectory() { return QV_SAMPLE_DOOR_FILES; }

SampleInstall::SampleInstall(const std::string& root_dir)
    : root(root_dir), bbs(root_dir, kSampleDrive), mail(SampleMail()) {
  const std::string drive = kSampleDrive;
  config.log_file = drive + "\\QVMAX%N.LOG";
  config.work_directory = drive + "\\WORK%N\\";
  config.download_directory = drive + "\\DOWN%N\\";
  config.upload_directory = drive + "\\UP%N\\";
  config.swap_directory = drive + "\\";
  // Taken from the BBS fixture, like the path of its PRM file below, so that the door's
  // configuration and the BBS agree on both.
  config.echotoss_path = bbs.prm.echotoss_log;
  config.max_prm_path = bbs.PrmPath();
  config.archivers[0] = {"ZIP", "Zip archives", 'Z', "zip -j -q @F @I", "unzip -o -j -qq @F -d @I", 1};

  // This must be the same user that CallerSlot reads, or the lastread entries would belong to
  // someone other than the door's caller.
  const qvtest::UserFields& bbs_caller = bbs.users[1];
  caller.login_name = bbs_caller.name;
  caller.alias = bbs_caller.alias;
  // The caller reads every area of the sample.
  for (const auto& area : bbs.message_areas) {
    // A selection identifies its area by the CRC-32 of the tag in upper case, so the case in which
    // the tag is written makes no difference.
    caller.selections.push_back({0, support::Crc32String(support::UpperCased(area.tag))});
  }
  // The name is copied into the text now, so a later change to config.bbs_name does not reach this
  // file.
  reader_file_text = "News of " + config.bbs_name + "\r\nThe sample system is open.\r\n";
}

std::string SampleInstall::AreaLinuxPath(std::size_t area) const {
  // The area's DOS path below the drive, with forward slashes and no
  // trailing separator.
  std::string path = bbs.message_areas[area].path.substr(bbs.dos_root.size() + 1);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

bool SampleInstall::IsMsgDirectory(std::size_t area) const {
  return bbs.message_areas[area].base_type == qvtest::kFixtureBaseMsg;
}

void SampleInstall::Write() const {
  bbs.Write();
  for (const SampleAreaMail& area : mail) {
    // The path is the message directory itself for a *.MSG area, but the common stem of several
    // files for a Squish area.
    const std::string path = bbs.Linux(AreaLinuxPath(area.area));
    if (IsMsgDirectory(area.area)) {
      WriteMsgDirectory(path, area, CallerSlot());
    } else {
      WriteSquishArea(path, area, CallerSlot());
    }
  }
  qvtest::WriteFixtureFile(bbs.Linux("QVMAIL.PRM"), qvtest::BuildDoorConfig(config));
  qvtest::WriteFixtureFile(bbs.Linux(records::kUserFileName), qvtest::BuildDoorUserFile({caller}));
  if (protocol_module.empty()) {
    qvtest::WriteFixtureFile(bbs.Linux("QVMAIL2.OVR"), "");
  } else {
    // This overload throws on failure, so a module path that is given but cannot be copied ends
    // the run instead of leaving an empty file.
    std::filesystem::copy_file(protocol_module, bbs.Linux("QVMAIL2.OVR"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  qvtest::WriteFixtureFile(bbs.Linux(config.bulletin_files[0]), reader_file_text);
  for (const char* name : kSampleDoorFiles) {
    const std::filesystem::path from = std::filesystem::path(door_files) / name;
    std::error_code error;
    // The error code form is used so that the exception can name the source file. Files written
    // before a failure stay where they are.
    std::filesystem::copy_file(from, bbs.Linux(name), std::filesystem::copy_options::overwrite_existing, error);
    if (error) throw std::runtime_error("cannot copy " + from.string() + ": " + error.message());
  }
}

}  // namespace qvtool
