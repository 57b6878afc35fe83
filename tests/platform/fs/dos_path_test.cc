// DOS path resolution, wildcard matching and directory search on real
// directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/dos_fs.h"
#include "tests/support/common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qvtest::ScopedChdir;
using qvtest::ScopedEnv;
using qvtest::TempDir;

// Brings both sides of a comparison to one form, since a relative path and a temporary directory
// reached through a link can spell the same place differently. The weak form also accepts a path
// whose last parts do not exist.
std::string Canonical(const std::string& path) { return fs::weakly_canonical(path).string(); }

TEST(ResolveDosPath, SeparatorsAndDrivePrefixes) {
  TempDir tmp;
  tmp.WriteFile("MAX/WORK1/FILE.TXT", "x");
  // QV_DRIVE_Q names the host directory that stands for drive Q:. The other tests map their own
  // letters in the same way.
  ScopedEnv drive("QV_DRIVE_Q", tmp.path().c_str());
  const std::string want = tmp / "MAX/WORK1/FILE.TXT";
  // Either separator, either case of the drive letter, a missing root separator, doubled
  // separators and the steps "." and ".." all have to come down to one host path.
  for (const char* dos : {"Q:\\MAX\\WORK1\\FILE.TXT", "Q:/MAX/WORK1/FILE.TXT", "q:\\MAX/WORK1\\FILE.TXT",
                          "Q:MAX\\WORK1\\FILE.TXT", "Q:\\\\MAX\\\\\\WORK1\\FILE.TXT", "Q:\\.\\MAX\\.\\WORK1\\FILE.TXT",
                          "Q:\\MAX\\WORK1\\..\\WORK1\\FILE.TXT"}) {
    EXPECT_EQ(dosfs::ResolveDosPath(dos), want) << dos;
  }
  // A separator at the end is dropped from the result.
  EXPECT_EQ(dosfs::ResolveDosPath("Q:\\MAX\\WORK1\\"), tmp / "MAX/WORK1");
  EXPECT_EQ(dosfs::ResolveDosPath("Q:\\"), tmp.path());
  // An empty name stays empty; made into the root, a missing name would pass for a real directory.
  EXPECT_EQ(dosfs::ResolveDosPath(""), "");
  const std::string with_slash = tmp.path() + "//";
  // Slashes at the end of the mapped root must not show up doubled in front of MAX.
  ScopedEnv slashed("QV_DRIVE_Q", with_slash.c_str());
  EXPECT_EQ(dosfs::ResolveDosPath("Q:\\MAX"), tmp / "MAX");
}

// A root looked up once must not outlive a change of its variable, whichever way the change comes:
// setenv, unsetenv, putenv, or a write into the string that the environment points to.
TEST(ResolveDosPath, DriveRootFollowsEveryChangeOfItsVariable) {
  ScopedEnv drive("QV_DRIVE_K", "/first");
  EXPECT_EQ(dosfs::ResolveDosPath("K:\\X"), "/first/X");
  setenv("QV_DRIVE_K", "/second", 1);
  EXPECT_EQ(dosfs::ResolveDosPath("K:\\X"), "/second/X");
  // Variables before and after it come and go, moving it in the environment.
  for (int i = 0; i < 40; ++i) setenv(("QV_PATH_TEST_" + std::to_string(i)).c_str(), "x", 1);
  EXPECT_EQ(dosfs::ResolveDosPath("K:\\X"), "/second/X");
  for (int i = 0; i < 40; ++i) unsetenv(("QV_PATH_TEST_" + std::to_string(i)).c_str());
  EXPECT_EQ(dosfs::ResolveDosPath("K:\\X"), "/second/X");
  unsetenv("QV_DRIVE_K");
  // With the variable gone the drive falls back to the host's root.
  EXPECT_EQ(dosfs::ResolveDosPath("K:\\X"), "/X");
  // An entry of the program's own, changed in place.
  static char entry[] = "QV_DRIVE_K=/third";
  // putenv keeps this pointer and makes no copy, which is why the array is static: it has to
  // outlive the call and stay writable.
  putenv(entry);
  EXPECT_EQ(dosfs::ResolveDosPath("K:\\X"), "/third/X");
  // Five bytes replace five, "third" by "forth", so neither the entry's address nor its length
  // changes. Only comparing the contents can notice it.
  std::memcpy(entry + std::strlen("QV_DRIVE_K=/"), "forth", 5);
  EXPECT_EQ(dosfs::ResolveDosPath("K:\\X"), "/forth/X");
  // An empty value counts as no mapping, just like an unset one.
  setenv("QV_DRIVE_K", "", 1);
  EXPECT_EQ(dosfs::ResolveDosPath("K:\\X"), "/X");
}

TEST(ResolveDosPath, UnmappedDriveAndRootedPathsUseTheRoot) {
  ScopedEnv drive("QV_DRIVE_Z", nullptr);
  EXPECT_EQ(dosfs::ResolveDosPath("Z:\\"), "/");
  // Parts with no match on disk pass through in the case they were written in.
  EXPECT_EQ(dosfs::ResolveDosPath("Z:\\no-such-dir\\X"), "/no-such-dir/X");
  EXPECT_EQ(dosfs::ResolveDosPath("\\no-such-dir\\X"), "/no-such-dir/X");
}

TEST(ResolveDosPath, RelativePathsFollowTheCurrentDirectory) {
  TempDir tmp;
  tmp.WriteFile("top/QVMAIL.PRM", "x");
  tmp.WriteFile("top/run/x", "x");
  ScopedChdir cd(tmp / "top/run");
  // The current directory is top/run, so ".." leads to top, where the small letters still find
  // QVMAIL.PRM.
  EXPECT_EQ(Canonical(dosfs::ResolveDosPath("..\\qvmail.prm")), Canonical(tmp / "top/QVMAIL.PRM"));
  // Neither work nor x.inf exists, so both stay as written below the current directory.
  EXPECT_EQ(Canonical(dosfs::ResolveDosPath("work\\x.inf")), Canonical(tmp / "top/run/work/x.inf"));
  EXPECT_EQ(Canonical(dosfs::ResolveDosPath(".")), Canonical(tmp / "top/run"));
}

TEST(ResolveDosPath, MixedCaseTreeIsFoundCaseBlind) {
  TempDir tmp;
  tmp.WriteFile("Max/Work1/QvMail.Prm", "config");
  ScopedEnv drive("QV_DRIVE_C", tmp.path().c_str());
  // Each part is matched on its own against the names in its directory, so Max, Work1 and the file
  // may all differ in case from the path asked for.
  EXPECT_EQ(dosfs::ResolveDosPath("C:\\MAX\\WORK1\\QVMAIL.PRM"), tmp / "Max/Work1/QvMail.Prm");
  EXPECT_EQ(dosfs::ResolveDosPath("c:/max/work1/qvmail.prm"), tmp / "Max/Work1/QvMail.Prm");
  EXPECT_TRUE(dosfs::IsRegularFile("C:\\MAX\\WORK1\\QVMAIL.PRM"));
  EXPECT_TRUE(dosfs::IsDirectory("C:\\MAX\\WORK1\\"));
  // The queries and the read find the file by the same case-blind rules; 6 is the length of
  // "config".
  EXPECT_EQ(dosfs::FileSize("C:\\max\\WORK1\\qvmail.PRM"), 6);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(dosfs::ReadWholeFile("C:\\MAX\\WORK1\\QVMAIL.PRM", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "config");
}

TEST(ResolveDosPath, ExactCaseWinsAndTiesAreStable) {
  TempDir tmp;
  tmp.WriteFile("abc", "lower");
  tmp.WriteFile("ABC", "upper");
  tmp.WriteFile("aBc", "mixed");
  ScopedEnv drive("QV_DRIVE_C", tmp.path().c_str());
  // aBc is there exactly, so the byte order does not matter. Abc is not, and ABC wins because
  // capitals sort below small letters.
  EXPECT_EQ(dosfs::ResolveDosPath("C:\\aBc"), tmp / "aBc");
  EXPECT_EQ(dosfs::ResolveDosPath("C:\\Abc"), tmp / "ABC");  // byte-wise smallest of the three
}

// The stamp a directory's entries change with, as stat gives it.
timespec ChangedAt(const std::string& dir) {
  struct stat st {};
  EXPECT_EQ(stat(dir.c_str(), &st), 0) << dir;
  return st.st_mtim;
}

// Sets the access and the modification time alike. A failed ASSERT leaves only this helper, so the
// calling test runs on after it.
void SetChangedAt(const std::string& dir, timespec when) {
  const timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0) << dir;
}

// A lookup in a directory that has not changed for a while is kept; every
// change of its entries shows at the next lookup all the same.
TEST(ResolveDosPath, ACaseBlindLookupFollowsEveryChangeOfItsDirectory) {
  TempDir tmp;
  fs::create_directories(tmp / "bbs");
  ScopedEnv drive("QV_DRIVE_C", tmp.path().c_str());
  // Counted back from the directory's own stamp, not from the system clock, so the result is in
  // the file system's own time.
  const timespec hour_ago{ChangedAt(tmp.path()).tv_sec - 3600, 0};
  const struct {
    const char* change;
    void (*make)(const TempDir&);
    // With bbs and Bbs both there, Bbs is smaller byte by byte and wins. With neither there, the
    // name comes back as asked for, BBS.
    const char* want;
  } cases[] = {
      {"as it was", [](const TempDir&) {}, "bbs"},
      {"a smaller twin added", [](const TempDir& t) { fs::create_directories(t / "Bbs"); }, "Bbs"},
      {"the twin removed", [](const TempDir& t) { fs::remove(t / "Bbs"); }, "bbs"},
      {"renamed away", [](const TempDir& t) { fs::rename(t / "bbs", t / "other"); }, "BBS"},
      {"back again", [](const TempDir& t) { fs::rename(t / "other", t / "bbs"); }, "bbs"},
  };
  SetChangedAt(tmp.path(), hour_ago);
  // Each round works on the tree the one before it left, so the order of the cases matters. A
  // round ends by putting the old stamp back, which makes the directory look settled; the next
  // change then moves the stamp, and an answer kept from before must give way.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.make(tmp);
    EXPECT_EQ(dosfs::ResolveDosPath("C:\\BBS"), tmp / c.want);
    EXPECT_EQ(dosfs::ResolveDosPath("C:\\BBS"), tmp / c.want);  // the kept answer, when kept
    SetChangedAt(tmp.path(), hour_ago);
  }
}

// A directory changed just now is listed again at every lookup: a second
// change within one tick of the file system's clock leaves its stamp as it
// was, which the test stands in for by putting the stamp back.
TEST(ResolveDosPath, ADirectoryChangedJustNowIsListedAgain) {
  TempDir tmp;
  fs::create_directories(tmp / "bbs");
  ScopedEnv drive("QV_DRIVE_C", tmp.path().c_str());
  const timespec now = ChangedAt(tmp.path());
  EXPECT_EQ(dosfs::ResolveDosPath("C:\\BBS"), tmp / "bbs");
  fs::create_directories(tmp / "Bbs");
  // The stamp is now the one the first lookup saw, so comparing stamps alone would still answer
  // bbs.
  SetChangedAt(tmp.path(), now);
  EXPECT_EQ(dosfs::ResolveDosPath("C:\\BBS"), tmp / "Bbs");
}

TEST(ResolveDosPath, NewNamesKeepTheCaseAsGiven) {
  TempDir tmp;
  fs::create_directories(tmp / "Max");
  ScopedEnv drive("QV_DRIVE_C", tmp.path().c_str());
  // Only Max exists, so it takes its case from the disk, and the two parts after it keep the case
  // asked for.
  EXPECT_EQ(dosfs::ResolveDosPath("C:\\MAX\\NewDir\\Reply.UPL"), tmp / "Max/NewDir/Reply.UPL");
  ASSERT_TRUE(dosfs::MakeDirectory("C:\\MAX\\NewDir"));
  EXPECT_FALSE(dosfs::MakeDirectory("C:\\max\\newdir"));  // exists already, in another case
  // NEWDIR finds the NewDir made above, so the file lands there and no second directory appears.
  ASSERT_TRUE(dosfs::WriteWholeFile("C:\\MAX\\NEWDIR\\Reply.UPL", "r", 1));
  EXPECT_TRUE(fs::is_regular_file(tmp / "Max/NewDir/Reply.UPL"));
  EXPECT_EQ(tmp.ReadFile("Max/NewDir/Reply.UPL"), "r");
}

TEST(ResolveDosPath, DotDotNeverLeavesAMappedDrive) {
  TempDir tmp;
  fs::create_directories(tmp / "drive/sub");
  const std::string root = tmp / "drive";
  ScopedEnv drive("QV_DRIVE_D", root.c_str());
  const struct {
    const char* dos;
    // Appended to the root as text, so "/etc/passwd" means a path inside the temporary drive.
    const char* want;  // below the drive's root
  } cases[] = {
      {"D:\\..\\..\\etc\\passwd", "/etc/passwd"},
      {"D:..\\x", "/x"},
      {"D:\\sub\\..\\..\\..\\x", "/x"},
      {"D:\\SUB\\new\\..\\..\\..\\y", "/y"},
      {"D:/sub/../sub/z", "/sub/z"},
  };
  // A ".." at the drive's root stays at the root: sub\..\..\..\x goes into sub, back out, then
  // twice nowhere, and ends as /x. A part that does not exist, such as new, is cancelled by the
  // ".." after it all the same.
  for (const auto& c : cases) {
    EXPECT_EQ(dosfs::ResolveDosPath(c.dos), root + c.want) << c.dos;
  }
  // The limit has to hold for writing too: the file must land in the drive's root, not beside it.
  ASSERT_TRUE(dosfs::WriteWholeFile("D:\\..\\escape.txt", "e", 1));
  EXPECT_TRUE(fs::exists(tmp / "drive/escape.txt"));
  EXPECT_FALSE(fs::exists(tmp / "escape.txt"));
}

// Pattern and name are matched in two parts, split at the last dot. That is why "*" alone misses
// QVMAIL.PRM, whose extension is not empty, while "QVMAIL.*" takes QVMAIL, which has none. In
// id.tar.gz the stem is id.tar, so "ID.*" fails and "*.GZ" fits.
TEST(MatchDosWildcard, Rules) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},
      {"*.*", "QVMAIL.PRM", true},
      {"*.*", ".hidden", true},
      {"*", "README", true},
      {"*", "QVMAIL.PRM", false},
      {"QVMAIL.*", "QVMAIL", true},
      {"QVMAIL.*", "qvmail.prm", true},
      {"QVMAIL.*", "QVMAIL2.PRM", false},
      {"qvmail.prm", "QVMAIL.PRM", true},
      {"QVMAIL.PRM", "QVMAIL.PR", false},
      {"*.MSG", "12.msg", true},
      {"*.MSG", "12.MSGX", false},
      {"*.MSG", "12", false},
      {"?.MSG", "1.MSG", true},
      {"?.MSG", "12.MSG", false},
      {"??.MSG", "1.MSG", false},
      {"A*.?Q?", "ABC.XQZ", true},
      {"A*.?Q?", "ABC.QZ", false},
      {"*1.*", "WORK1.X", true},
      {"*1.*", "WORK2.X", false},
      {"TWXYZCTL.???", "twxyzctl.001", true},
      {"ID.*", "id.tar.gz", false},  // the extension follows the last dot
      {"*.GZ", "id.tar.gz", true},
      {"A*B*C", "AXXBYYC", true},
      {"A*B*C", "AXXBYY", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dosfs::MatchDosWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(FindFiles, MatchesRegularFilesSortedAndCaseBlindDirectory) {
  TempDir tmp;
  tmp.WriteFile("Work/b.txt", "22");
  tmp.WriteFile("Work/A.TXT", "1");
  tmp.WriteFile("Work/NODOT", "333");
  fs::create_directories(tmp / "Work/Sub.dir");
  ScopedEnv drive("QV_DRIVE_W", tmp.path().c_str());

  // Joins the names into one string, so a single comparison checks both which entries came and in
  // what order. A slash marks a directory.
  auto names = [](const std::vector<dosfs::DirEntry>& list) {
    std::string out;
    for (const auto& e : list) out += e.name + (e.is_directory ? "/ " : " ");
    return out;
  };
  EXPECT_EQ(names(dosfs::FindFiles("W:\\WORK\\*.*")), "A.TXT NODOT b.txt ");
  // The order goes by bytes, capitals first, which puts b.txt last, after Sub.dir. Directories are
  // listed only when the second argument asks for them.
  EXPECT_EQ(names(dosfs::FindFiles("W:\\WORK\\*.*", true)), "A.TXT NODOT Sub.dir/ b.txt ");
  EXPECT_EQ(names(dosfs::FindFiles("W:\\work\\*.txt")), "A.TXT b.txt ");
  EXPECT_EQ(names(dosfs::FindFiles("W:\\WORK\\nodot")), "NODOT ");
  EXPECT_EQ(names(dosfs::FindFiles("W:\\MISSING\\*.*")), "");
  // Nothing follows the last separator, so there is no pattern, and the result is empty rather
  // than the whole directory.
  EXPECT_EQ(names(dosfs::FindFiles("W:\\WORK\\")), "");
  const auto list = dosfs::FindFiles("W:\\WORK\\NODOT");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].size, 3u);
  EXPECT_GT(list[0].mtime, 0);

  ScopedChdir cd(tmp / "Work");
  // A pattern without a directory searches the current one.
  EXPECT_EQ(names(dosfs::FindFiles("*.TXT")), "A.TXT b.txt ");
}

// Opening and stat-ing try the path as written before any lookup; each
// must still land on the file the resolution names.
TEST(ResolveDosPath, OpenAndQueriesAgreeWithTheResolution) {
  TempDir tmp;
  tmp.WriteFile("drive/abc", "lower");
  tmp.WriteFile("drive/ABC", "upper");
  tmp.WriteFile("drive/Sub/data.bin", "inside");
  // The same name exists beside the drive and inside it with different text, so a ".." that got
  // out of the drive would show as "outside".
  tmp.WriteFile("escape.txt", "outside");
  tmp.WriteFile("drive/escape.txt", "inside!");
  const std::string root = tmp / "drive";
  ScopedEnv drive("QV_DRIVE_D", root.c_str());
  // Gives a file's text, or "(closed)" when it does not open, so that one table can hold both
  // outcomes.
  auto read = [](const char* dos) {
    dosfs::File f = dosfs::File::Open(dos, dosfs::kRead);
    char buf[16] = {};
    const std::int64_t n = f.IsOpen() ? f.Read(buf, sizeof buf) : -1;
    return n < 0 ? std::string("(closed)") : std::string(buf, static_cast<std::size_t>(n));
  };
  const struct {
    const char* dos;
    const char* text;
  } cases[] = {
      {"D:\\abc", "lower"},           {"D:\\ABC", "upper"},
      {"D:\\Abc", "upper"},           {"D:\\sub\\DATA.BIN", "inside"},
      {"D:\\Sub\\data.bin", "inside"}, {"D:\\..\\escape.txt", "inside!"},
      {"D:\\Sub\\..\\..\\ESCAPE.TXT", "inside!"}, {"D:\\none", "(closed)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.dos), c.text) << c.dos;
    // The size expected follows from the text: "inside!" makes 7. The bracket at the start of
    // "(closed)" marks a file that is not there, for which the size is -1.
    EXPECT_EQ(dosfs::FileSize(c.dos), c.text[0] == '(' ? -1 : static_cast<std::int64_t>(std::strlen(c.text)))
        << c.dos;
  }
  // A name that may be created opens the case-blind match, never a twin.
  EXPECT_FALSE(dosfs::File::Open("D:\\Sub\\DATA.BIN", dosfs::kWrite | dosfs::kCreate | dosfs::kExclusive).IsOpen());
  // "new" is shorter than "inside", so reading it back also shows that the old tail is cut off.
  ASSERT_TRUE(dosfs::WriteWholeFile("D:\\Sub\\DATA.BIN", "new", 3));
  EXPECT_EQ(tmp.ReadFile("drive/Sub/data.bin"), "new");
  EXPECT_FALSE(fs::exists(tmp / "drive/Sub/DATA.BIN"));
  // The exact name too, and a new name is made as given.
  EXPECT_FALSE(dosfs::File::Open("D:\\Sub\\data.bin", dosfs::kWrite | dosfs::kCreate | dosfs::kExclusive).IsOpen());
  ASSERT_TRUE(dosfs::WriteWholeFile("D:\\Sub\\data.bin", "exact", 5));
  EXPECT_EQ(tmp.ReadFile("drive/Sub/data.bin"), "exact");
  ASSERT_TRUE(dosfs::File::Open("D:\\sub\\New.Bin", dosfs::kReadWrite | dosfs::kCreate).IsOpen());
  EXPECT_TRUE(fs::exists(tmp / "drive/Sub/New.Bin"));
  // The two are data.bin and New.Bin; a twin in another case left by one of the opens above would
  // make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "drive/Sub"), fs::directory_iterator()), 2);
}

TEST(Directory, ListsAndOpensByTheNamesOnDisk) {
  TempDir tmp;
  tmp.WriteFile("Area/1.MSG", "one");
  tmp.WriteFile("Area/2.msg", "two");
  tmp.WriteFile("Area/notes.txt", "x");
  tmp.WriteFile("outside.MSG", "out");
  fs::create_directories(tmp / "Area/3.MSG");  // a directory is no message
  // A link counts as what it points to: 4.MSG leads to a file and is listed, 5.MSG leads to a
  // directory and is not.
  fs::create_symlink(tmp / "Area/1.MSG", tmp / "Area/4.MSG");
  fs::create_symlink(tmp / "Area/3.MSG", tmp / "Area/5.MSG");
  ScopedEnv drive("QV_DRIVE_A", tmp.path().c_str());

  const dosfs::Directory dir = dosfs::Directory::Open("A:\\AREA\\");
  ASSERT_TRUE(dir.IsOpen());
  auto joined = [](const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += n + " ";
    return out;
  };
  EXPECT_EQ(joined(dir.FindFileNames("*.MSG")), "1.MSG 2.msg 4.MSG ");
  EXPECT_EQ(joined(dir.FindFileNames("*.MSG")), "1.MSG 2.msg 4.MSG ");  // every listing starts afresh
  EXPECT_EQ(joined(dir.FindFileNames("NOTES.*")), "notes.txt ");
  // A visit sees the same names, in the directory's own order.
  std::vector<std::string> visited;
  // The names are copied out during the visit and sorted afterwards, because the order they come
  // in is not fixed.
  dir.VisitFileNames("*.MSG", [&](std::string_view name) { visited.emplace_back(name); });
  std::sort(visited.begin(), visited.end());
  EXPECT_EQ(joined(visited), "1.MSG 2.msg 4.MSG ");
  // One listing also finds a name in any case, of any type.
  const struct {
    const char* any_case;
    const char* found;
  } spellings[] = {{"NOTES.TXT", "notes.txt"}, {"notes.txt", "notes.txt"}, {"3.msg", "3.MSG"}, {"LASTREAD", ""}};
  for (const auto& c : spellings) {
    // Starts with a value, so that LASTREAD, which is not there, shows that the result is emptied
    // and not just left alone.
    std::string found = "stale";
    EXPECT_EQ(joined(dir.FindFileNames("*.MSG", c.any_case, found)), "1.MSG 2.msg 4.MSG ") << c.any_case;
    EXPECT_EQ(found, c.found) << c.any_case;
  }

  dosfs::File two = dir.OpenFile("2.msg", dosfs::kRead);
  ASSERT_TRUE(two.IsOpen());
  char buf[8] = {};
  EXPECT_EQ(two.Read(buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "two");
  EXPECT_FALSE(dir.OpenFile("2.MSG", dosfs::kRead).IsOpen());  // exact names only
  // A name has to be one plain entry, so the empty name, the dot names and names with either
  // separator are refused. ../outside.MSG does exist, so its refusal cannot come from a missing
  // file.
  for (const char* refused : {"", ".", "..", "../outside.MSG", "..\\outside.MSG", "sub/1.MSG"}) {
    EXPECT_FALSE(dir.OpenFile(refused, dosfs::kRead).IsOpen()) << refused;
  }
  dosfs::File made = dir.OpenFile("6.MSG", dosfs::kWrite | dosfs::kCreate | dosfs::kExclusive);
  ASSERT_TRUE(made.IsOpen());
  EXPECT_TRUE(fs::exists(tmp / "Area/6.MSG"));

  // MISSING is not there and OUTSIDE.MSG is a file, so neither opens as a directory.
  EXPECT_FALSE(dosfs::Directory::Open("A:\\MISSING\\").IsOpen());
  EXPECT_FALSE(dosfs::Directory::Open("A:\\OUTSIDE.MSG").IsOpen());
  // A directory that was never opened acts like an empty one: no names, no call of the visitor and
  // no file to open.
  const dosfs::Directory closed;
  EXPECT_TRUE(closed.FindFileNames("*.*").empty());
  int seen = 0;
  closed.VisitFileNames("*.*", [&](std::string_view) { ++seen; });
  EXPECT_EQ(seen, 0);
  EXPECT_FALSE(closed.OpenFile("1.MSG", dosfs::kRead).IsOpen());
}

// Links, removals and looks by exact names: a name taken in any form is
// never replaced, and nothing outside the directory is reached.
TEST(Directory, LinksAndRemovesByExactNames) {
  TempDir tmp;
  tmp.WriteFile("Area/NEW.TMP", "new");
  tmp.WriteFile("Area/1.MSG", "one");
  tmp.WriteFile("outside.MSG", "out");
  fs::create_symlink(tmp / "nowhere", tmp / "Area/2.MSG");  // a dangling link holds its name
  ScopedEnv drive("QV_DRIVE_A", tmp.path().c_str());
  const dosfs::Directory dir = dosfs::Directory::Open("A:\\AREA\\");
  ASSERT_TRUE(dir.IsOpen());

  EXPECT_FALSE(dir.LinkFile("NEW.TMP", "1.MSG"));
  // A check that followed the link would find nothing at its target and take 2.MSG for a free
  // name.
  EXPECT_FALSE(dir.LinkFile("NEW.TMP", "2.MSG"));
  EXPECT_EQ(tmp.ReadFile("Area/1.MSG"), "one");
  EXPECT_TRUE(dir.LinkFile("NEW.TMP", "3.MSG"));
  EXPECT_EQ(tmp.ReadFile("Area/3.MSG"), "new");
  for (const char* refused : {"", "..", "../outside.MSG", "sub/1.MSG"}) {
    EXPECT_FALSE(dir.LinkFile("NEW.TMP", refused)) << refused;
    // 4.MSG is free here, so only the source name can be the reason for the refusal.
    EXPECT_FALSE(dir.LinkFile(refused, "4.MSG")) << refused;
    EXPECT_FALSE(dir.RemoveFile(refused)) << refused;
    EXPECT_FALSE(dir.Holds(refused)) << refused;
  }
  EXPECT_TRUE(fs::exists(tmp / "outside.MSG"));

  // Holds looks at the entry itself, not at what it points to, so a dangling link counts.
  EXPECT_TRUE(dir.Holds("2.MSG"));
  EXPECT_FALSE(dir.Holds("1.msg"));  // exact names only
  EXPECT_TRUE(dir.RemoveFile("NEW.TMP"));
  EXPECT_FALSE(dir.RemoveFile("NEW.TMP"));
  EXPECT_FALSE(dir.Holds("NEW.TMP"));
  // 3.MSG is a second name of the same file, so removing the first name leaves the contents in
  // place.
  EXPECT_EQ(tmp.ReadFile("Area/3.MSG"), "new");
}

// A link into another directory keeps the same rules: exact names, a taken
// name never replaced, nothing outside either directory reached.
TEST(Directory, LinksIntoAnotherDirectory) {
  TempDir tmp;
  tmp.WriteFile("Work/NEW.TMP", "new");
  tmp.WriteFile("Area/1.MSG", "one");
  ScopedEnv drive("QV_DRIVE_A", tmp.path().c_str());
  const dosfs::Directory work = dosfs::Directory::Open("A:\\WORK\\");
  const dosfs::Directory area = dosfs::Directory::Open("A:\\AREA\\");
  ASSERT_TRUE(work.IsOpen() && area.IsOpen());

  EXPECT_FALSE(work.LinkFileInto("NEW.TMP", area, "1.MSG"));
  EXPECT_EQ(tmp.ReadFile("Area/1.MSG"), "one");
  EXPECT_TRUE(work.LinkFileInto("NEW.TMP", area, "2.MSG"));
  EXPECT_EQ(tmp.ReadFile("Area/2.MSG"), "new");
  // A link adds a name and moves nothing, so the source stays until it is removed.
  EXPECT_TRUE(fs::exists(tmp / "Work/NEW.TMP"));
  for (const char* refused : {"", "..", "../outside.MSG", "sub/3.MSG"}) {
    EXPECT_FALSE(work.LinkFileInto("NEW.TMP", area, refused)) << refused;
  }
  EXPECT_FALSE(fs::exists(tmp / "outside.MSG"));
  // The name is fine, but the target directory did not open, and that alone must fail the link.
  EXPECT_FALSE(work.LinkFileInto("NEW.TMP", dosfs::Directory::Open("A:\\NONE\\"), "4.MSG"));
}

// 1073741824, the bound the gap between the two free-space figures below has to stay under.
constexpr std::uint64_t kCloseEnough = 1ull << 30;

TEST(FileQueries, SizesTimesAndFreeSpace) {
  TempDir tmp;
  tmp.WriteFile("d/f.bin", std::string(1000, 'x'));
  ScopedEnv drive("QV_DRIVE_E", tmp.path().c_str());
  EXPECT_EQ(dosfs::FileSize("E:\\D\\F.BIN"), 1000);
  // A directory gets -1 like a missing name, a value no real size can have.
  EXPECT_EQ(dosfs::FileSize("E:\\D"), -1);
  EXPECT_EQ(dosfs::FileSize("E:\\D\\NONE"), -1);
  EXPECT_GT(dosfs::FileTime("E:\\D\\F.BIN"), 0);
  EXPECT_EQ(dosfs::FileTime("E:\\D\\NONE"), -1);
  EXPECT_TRUE(dosfs::Exists("E:\\D"));
  EXPECT_FALSE(dosfs::IsRegularFile("E:\\D"));
  // A file still to be written is measured on the directory that will hold it.
  // Other writers share the file system, so the two figures only come close.
  const std::uint64_t missing = dosfs::FreeSpace("E:\\D\\NEW\\DEEPER\\FILE.TMP");
  const std::uint64_t existing = dosfs::FreeSpace("E:\\D");
  EXPECT_GT(missing, 0u);
  // Both figures are unsigned, so the smaller is taken from the larger; a plain difference could
  // wrap round to a huge number.
  EXPECT_LT(missing > existing ? missing - existing : existing - missing, kCloseEnough);
}

TEST(FileQueries, RenameAndRemove) {
  TempDir tmp;
  tmp.WriteFile("Old.Txt", "o");
  fs::create_directories(tmp / "Dir");
  ScopedEnv drive("QV_DRIVE_E", tmp.path().c_str());
  // OLD.TXT and DIR find their entries in any case, while the new name keeps the case given,
  // New.Txt.
  ASSERT_TRUE(dosfs::RenameFile("E:\\OLD.TXT", "E:\\DIR\\New.Txt"));
  EXPECT_TRUE(fs::exists(tmp / "Dir/New.Txt"));
  EXPECT_FALSE(dosfs::RemoveDirectory("E:\\DIR"));  // not empty
  // The file has to go before its directory can. Removing it a second time is a failure, not a
  // quiet success.
  EXPECT_TRUE(dosfs::RemoveFile("E:\\dir\\new.txt"));
  EXPECT_FALSE(dosfs::RemoveFile("E:\\dir\\new.txt"));
  EXPECT_TRUE(dosfs::RemoveDirectory("E:\\DIR"));
  EXPECT_FALSE(fs::exists(tmp / "Dir"));
}

}  // namespace
