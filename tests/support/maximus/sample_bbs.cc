/*
 * Describes a small but complete BBS in memory and writes it out as a directory tree. The
 * constructor fills the public description with two users, two classes, four message areas and two
 * file areas; a test may change it before calling Write(), which reads the members as they are
 * then. Each place has two spellings that must agree: Dos() paths go inside the BBS's files,
 * Linux() paths are where Write() puts them. The task number in `prm` picks the names of the
 * per-task files.
 */
#include "tests/support/maximus/sample_bbs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace qvtest {

namespace {

std::string TaskFile(const char* stem, unsigned task) {
  char name[16];
  // Two hex digits after a stem of six letters make an 8.3 name: "LASTUS" and task 26 give
  // LASTUS1A.BBS. The mask keeps the number to two digits.
  std::snprintf(name, sizeof name, "%s%.2X.BBS", stem, task & 0xFFu);
  return name;
}

// Upper-cased and cut to the 12 characters of a MAXFILES.IDX name.
std::string IndexName(const std::string& name) {
  std::string out = name.substr(0, 12);
  for (char& c : out) {
    // Changes ASCII letters only, whatever the locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

// The fallback for an empty `dos_root_dir` reads `root`, so `root` has to be declared before
// `dos_root` in the class. The body needs both set, as Dos() builds on `dos_root`.
SampleBbs::SampleBbs(std::string root_dir, std::string dos_root_dir)
    : root(std::move(root_dir)), dos_root(dos_root_dir.empty() ? root : std::move(dos_root_dir)) {
  prm.system_path = Dos("MAX\\");
  prm.nodelist_path = Dos("NODELIST\\");
  prm.ipc_path = Dos("MAX\\IPC\\");
  prm.user_file = UserFilePath();
  // Given without an extension; Write() stores the file as ACCESS.DAT.
  prm.access_base = Dos("MAX\\ACCESS");
  prm.echotoss_log = Dos("MAX\\ECHOTOSS.LOG");
  prm.message_area_base = MessageAreaBase();
  prm.file_area_base = FileAreaBase();

  const UserFields sysop{.name = "Ada Sysop", .city = "Harbour Town", .keys = 0xFFFFFFFFu,
                       .privilege = 100};
  const UserFields caller{.name = "John Smith",
                        .city = "Springfield",
                        .alias = "JS",
                        .lastread_slot = 7,
                        .video_mode = 0x01,  // ANSI, as every terminal of today shows
                        .screen_length = 25,
                        .credit = 200,
                        .debit = 10,
                        .keys = 0x00000101u,  // keys 1 and A
                        .kb_uploaded = 1200,
                        .kb_downloaded = 3400,
                        .kb_downloaded_today = 56,
                        .privilege = 30};
  users = {sysop, caller};
  // A separate copy: later changes to `users` do not reach the last-caller file.
  last_caller = caller;
  last_caller.time_limit = 45;
  last_caller.connect_rate = 9600;

  // The levels 30 and 100 equal the privileges of the caller and the sysop above, so each user has
  // a class.
  classes = {
      {30, "Normal", "NORM", 5, 5000, 0},
      {100, "Sysop", "", 0, 100000, 0x01000000u | 0x08000000u | 0x10000000u | 0x40000000u},
  };

  // The *.MSG areas name a directory, with a closing backslash, while the Squish areas name a base
  // file without one. FIDOTECH also has a tag in another case than its name and two extra entries
  // ahead of its heap.
  message_areas = {
      {.name = "NETMAIL",
       .path = Dos("MSG\\NETMAIL\\"),
       .tag = "NETMAIL",
       .description = "Private netmail",
       .attributes = 0x0001 | 0x0008,
       .base_type = kFixtureBaseMsg},
      {.name = "FIDOTECH",
       .acs = ">=10",
       .path = Dos("MSG\\FIDOTECH"),
       .tag = "fidotech",
       .description = "Technical echo",
       .origin = "Quiet Harbour BBS, the echo origin",
       .attributes = 0x0002 | 0x0010,
       .base_type = kFixtureBaseSquish,
       .extra_entries = 2},
      {.name = "LOCAL",
       .path = Dos("MSG\\LOCAL\\"),
       .tag = "LOCAL",
       .description = "Local chatter",
       .attributes = 0x0001 | 0x0002,
       .base_type = kFixtureBaseMsg},
      {.name = "INNER",
       .acs = ">=30",
       .path = Dos("MSG\\INNER"),
       .tag = "INNER",
       .description = "Members only",
       .access_file = Dos("MAX\\INNER.ACC"),
       .attributes = 0x0002,
       .base_type = kFixtureBaseSquish},
  };
  // The key is relative to `root` with forward slashes and must name the same file as INNER's
  // `access_file`.
  access_files["MAX/INNER.ACC"] = "; members of the inner circle\r\n!John_Smith Sysop\r\n!All NOACCESS\r\n";

  // With no `file_list` of its own, this area has its list in the download directory under the
  // base name FILES. Its entries have no path, so `files_dir` is that directory too.
  SampleFileArea uploads{
      .area = {.name = "Uploads",
               .download_path = Dos("FILES\\UPLOADS\\"),
               .description = "New uploads"},
      .list_dir = "FILES/UPLOADS",
      .list_base = "FILES",
      .files = {{"NEWTOOL.ZIP", 0, "", DosDate(2026, 11, 2), DosDate(2026, 12, 1),
                 DosTime(10, 30, 0), 1234, "A new tool for the sysop", ""},
                {"FREEBIE.TXT", 0x20, ">=10", DosDate(2026, 1, 5), DosDate(2026, 1, 5),
                 DosTime(8, 0, 0), 99, "Free to download", ""}},
      .files_dir = "FILES/UPLOADS"};
  // Its own list in the system directory, its files elsewhere, and a fixed
  // part longer than 64 bytes followed by one 8-byte entry.
  SampleFileArea utils{
      .area = {.name = "Utilities",
               .acs = ">=30",
               .download_path = Dos("FILES\\UTILS\\"),
               .file_list = Dos("MAX\\UTILS.BBS"),
               .description = "Handy utilities",
               .fixed_length = 72,
               .extra_entries = 1},
      .list_dir = "MAX",
      .list_base = "UTILS",
      .files = {{"ARCHIVER.EXE", 0x10, "", DosDate(2025, 6, 7), DosDate(2026, 12, 2),
                 DosTime(12, 0, 0), 4096, "An archiver", Dos("FILES\\ELSEWHERE")}},
      .files_dir = "FILES/ELSEWHERE"};
  // The order counts: an area's position here becomes its number in MAXFILES.IDX.
  file_areas = {uploads, utils};
}

std::string SampleBbs::Dos(const std::string& relative) const {
  return dos_root + "\\" + relative;
}

std::string SampleBbs::Linux(const std::string& relative) const { return root + "/" + relative; }

std::string SampleBbs::LastCallerPath() const {
  // Must pick the same name as Write() does, or the path returned leads to no file. Task 0 has the
  // plain name, task 1 gives LASTUS01.BBS.
  return Dos("MAX\\" + (prm.task == 0 ? std::string("LASTUSER.BBS") : TaskFile("LASTUS", prm.task)));
}

std::string SampleBbs::IpcPath() const { return Dos("MAX\\IPC\\" + TaskFile("IPC", prm.task)); }

std::string SampleBbs::RestartPath() const { return Dos("MAX\\" + TaskFile("RESTAR", prm.task)); }

void SampleBbs::Write() const {
  WriteFixtureFile(Linux("MAX/MAX.PRM"), BuildMaxPrm(prm));
  std::vector<UserFields> records = users;
  // Done on a copy, so the description stays as the test set it. The byte counts units of 20: a
  // stride of 460 gives 23, and a stride that is no multiple of 20 would be rounded down.
  for (UserFields& u : records) u.record_length = static_cast<std::uint8_t>(user_stride / 20);
  WriteFixtureFile(Linux("MAX/USER.BBS"), BuildUserFile(records, user_stride));
  const std::string last =
      prm.task == 0 ? std::string("LASTUSER.BBS") : TaskFile("LASTUS", prm.task);
  WriteFixtureFile(Linux("MAX/" + last), BuildUserRecord(last_caller));
  if (write_ipc) {
    WriteFixtureFile(Linux("MAX/IPC/" + TaskFile("IPC", prm.task)),
               std::string(kSampleIpcSize, kSampleIpcFill));
  }
  if (write_restart) {
    std::string restart(kSampleRestartSize, kSampleRestartFill);
    // These two bytes replace filler, so the restart size has to be at least 25.
    restart[23] = static_cast<char>(restart_echomail);
    restart[24] = static_cast<char>(restart_netmail);
    WriteFixtureFile(Linux("MAX/" + TaskFile("RESTAR", prm.task)), restart);
  }
  WriteFixtureFile(Linux("MAX/ACCESS.DAT"), BuildAccessDat(classes));

  const AreaFiles msg = BuildMessageAreaFiles(message_areas);
  WriteFixtureFile(Linux("MAX/MAREA.IDX"), msg.idx);
  WriteFixtureFile(Linux("MAX/MAREA.DAT"), msg.dat);
  for (const auto& [path, text] : access_files) WriteFixtureFile(Linux(path), text);
  // No fixture goes in here, so the directory has to be made on its own.
  std::filesystem::create_directories(Linux("NODELIST"));

  std::vector<FileAreaFields> areas;
  std::vector<MaxFilesFields> index;
  for (std::size_t a = 0; a < file_areas.size(); ++a) {
    const SampleFileArea& fa = file_areas[a];
    areas.push_back(fa.area);
    const FileListFiles list = BuildFileList(fa.files);
    WriteFixtureFile(Linux(fa.list_dir + "/" + fa.list_base + ".DAT"), list.dat);
    WriteFixtureFile(Linux(fa.list_dir + "/" + fa.list_base + ".DMP"), list.dmp);
    for (std::size_t f = 0; f < fa.files.size(); ++f) {
      WriteFixtureFile(Linux(fa.files_dir + "/" + fa.files[f].name),
                 std::string(static_cast<std::size_t>(fa.files[f].size), 'x'));
      // `a` and `f` are positions in FAREA and in the area's list, so both must be written in this
      // same order.
      index.push_back({IndexName(fa.files[f].name), static_cast<std::uint16_t>(a),
                       static_cast<std::uint16_t>(f)});
    }
  }
  const AreaFiles farea = BuildFileAreaFiles(areas);
  WriteFixtureFile(Linux("MAX/FAREA.IDX"), farea.idx);
  WriteFixtureFile(Linux("MAX/FAREA.DAT"), farea.dat);
  // Sorted after upper-casing, by byte value: ARCHIVER.EXE (area 1, entry 0), FREEBIE.TXT (0, 1),
  // NEWTOOL.ZIP (0, 0). Equal names end up in no fixed order.
  std::sort(index.begin(), index.end(),
            [](const MaxFilesFields& x, const MaxFilesFields& y) { return x.name < y.name; });
  WriteFixtureFile(Linux("MAX/MAXFILES.IDX"), BuildMaxFilesIndex(index));
}

}  // namespace qvtest
