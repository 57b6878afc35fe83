// The Message Area Override Editor: its screen, its key loop, the area pick
// and the tag search.
#include "setup/lists/override_editor.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "common/support/text_helpers.h"
#include "indexlib/index_library.h"
#include "setup/kit/screen_routines.h"
#include "setup/lists/list_fields.h"
#include "setup/lists/list_help.h"
#include "video/field_picture.h"
#include "video/help_categories.h"
#include "video/item_action.h"
#include "video/keys.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {

namespace {

using records::AreaOverride;

// Edits the records of OVERRIDE.QV one at a time through a copy held in OverrideSession.
// EditOverrides opens the files, makes a first record current, then alternates between
// ShowOverrideRecord and HandleEditorKey until a key ends the loop. Field edits change only the
// copy, so the keys that move, search, pick or leave call RewriteCurrent first. The current record
// and its offset must change together, since the offset decides where the copy is written. On
// leaving, the files are closed and then packed against the tag CRCs of the area list.
constexpr std::uint8_t kEditorAttr = 7;
constexpr std::uint8_t kEditorBorderAttr = 9;
constexpr std::uint8_t kTitleAttr = 30;
constexpr std::uint8_t kLabelAttr = 7;
constexpr std::uint8_t kKeyLetterAttr = 14;
constexpr std::uint8_t kHeadingAttr = 10;
constexpr std::uint8_t kValueAttr = 11;
constexpr std::uint8_t kDeletedMarkAttr = 138;
constexpr std::uint8_t kFootKeyAttr = 30;
constexpr std::uint8_t kFootTextAttr = 27;
constexpr std::uint8_t kSearchAttr = 27;
constexpr std::uint8_t kSearchBorderAttr = 30;

constexpr int kValueColumn = 19;
constexpr int kValueWidth = 52;  // to the right side of the window
// The window covers columns 3 to 75, which is 73 cells, less two for the border. The value column
// and width add up to the same 71, so a change to one of the three affects the others.
constexpr int kInteriorWidth = 71;

constexpr int kEditorHelp = 1406;
// Also the help of the note that OVERRIDE.QV cannot be opened.
constexpr int kNoAreasHelp = 1402;
constexpr int kSearchHelp = 1403;
constexpr int kNotFoundHelp = 1404;
constexpr int kForcedNoteHelp = 1405;
constexpr int kPickHelp = 1401;

// Signed like the offsets it is added to and subtracted from, one step being one record.
constexpr std::int32_t kRecordSize = static_cast<std::int32_t>(records::kAreaOverrideSize);

// The low byte of these codes is 0, so they match no character case in HandleEditorKey and reach
// its second switch.
constexpr video::KeyCode kKeyF2 = 0x3C00, kKeyF5 = 0x3F00, kKeyF9 = 0x4300;

struct ScreenText {
  int row, column;
  std::uint8_t attr;
  const char* text;
};

// Printed in order, later entries over earlier ones, so the key letters must follow their labels.
// "Area Number" starts in column 1, which puts its N in column 6; moving a label means moving its
// letter too.
constexpr ScreenText kEditorLabels[] = {
    {1, 1, kLabelAttr, "Area Tag        :"},
    {2, 1, kLabelAttr, "Area Number     :"},
    {3, 1, kLabelAttr, "Area Description:"},
    {4, 1, kLabelAttr, "Area Origin Line:"},
    {6, 1, kHeadingAttr, "Security"},
    {6, 19, kHeadingAttr, "ACS String"},
    {8, 1, kLabelAttr, "Read Access     :"},
    {9, 1, kLabelAttr, "Write Access    :"},
    {11, 1, kLabelAttr, "*)Default for New Users :"},
    {11, 35, kLabelAttr, "!)Force this Msg Area On:"},
    // The key letters again, highlighted.
    {2, 6, kKeyLetterAttr, "N"},
    {3, 6, kKeyLetterAttr, "D"},
    {4, 6, kKeyLetterAttr, "O"},
    {8, 1, kKeyLetterAttr, "R"},
    {9, 1, kKeyLetterAttr, "W"},
    {11, 1, kKeyLetterAttr, "*"},
    {11, 35, kKeyLetterAttr, "!"},
    // The foot: keys, then what they do.
    {16, 1, kFootKeyAttr, "\x19\x1A"},
    {16, 3, kFootTextAttr, ")Next"},
    {16, 19, kFootKeyAttr, "\x18\x1B"},
    {16, 21, kFootTextAttr, ")Prev"},
    {16, 37, kFootKeyAttr, "HOME"},
    {16, 41, kFootTextAttr, ")First"},
    {16, 55, kFootKeyAttr, " END"},
    {16, 59, kFootTextAttr, ")Last"},
    {17, 1, kFootKeyAttr, "F5,INS"},
    {17, 7, kFootTextAttr, ")Add Override"},
    {17, 21, kFootKeyAttr, "F9,DEL"},
    {17, 27, kFootTextAttr, ")Toggle Delete"},
    {17, 44, kFootKeyAttr, " F2"},
    {17, 47, kFootTextAttr, ")Find"},
    {17, 55, kFootKeyAttr, "ESC"},
    {17, 58, kFootTextAttr, ")Quit"},
};

void PrintScreenTexts(const ScreenText* first, const ScreenText* last) {
  for (const ScreenText* t = first; t != last; ++t) {
    video::PrintAt(static_cast<std::uint8_t>(t->row), static_cast<std::uint8_t>(t->column), t->attr, t->text);
  }
}

void DrawEditorScreen() {
  video::OpenWindow(2, 3, 21, 75, 0, kEditorBorderAttr, kEditorAttr);
  AddWindowShadow();
  video::SetWindowTitle(" Message Area Override Editor ", 1, kTitleAttr);
  video::DrawSeparator(7, 0, kInteriorWidth, 0, kEditorAttr);
  video::DrawSeparator(15, 0, kInteriorWidth, 0, kEditorBorderAttr);
  // Colours the two foot rows, and must run before the labels are printed or it would blank the
  // key texts there.
  video::FillWindowRect(16, 0, 17, kInteriorWidth - 1, ' ', kFootTextAttr);
  PrintScreenTexts(std::begin(kEditorLabels), std::end(kEditorLabels));
  // A replacing field clears at the first letter: said before it happens.
  video::PrintCenteredRow(12, kEditorAttr, "Typing replaces a field's text; a cursor key first keeps it.");
  video::PrintCenteredRow(13, kEditorAttr, "Default and Forced Areas are not given to a user unless they");
  video::PrintCenteredRow(14, kEditorAttr, "actually have READ access to the message area.");
}

// Padding to the full width wipes what a longer value of the previous record left behind.
void PrintValue(int row, const std::string& text) {
  video::PrintPaddedAt(static_cast<std::uint8_t>(row), kValueColumn, kValueAttr, text.c_str(), kValueWidth);
}


// Draws from the copy in memory, not from the file, so edits not yet written back are shown too.
void ShowOverrideRecord(const OverrideSession& s) {
  const AreaOverride& r = s.current;
  // "Marked for Deletion" is 19 characters long; the empty text padded to 19 cells erases it
  // again.
  video::PrintPaddedAt(0, 50, (r.flags & records::kOverrideDeleted) ? kDeletedMarkAttr : kEditorAttr,
                       (r.flags & records::kOverrideDeleted) ? "Marked for Deletion" : "", 19);
  PrintValue(1, r.tag);
  PrintValue(2, r.area_number);
  PrintValue(3, r.description);
  PrintValue(4, r.origin);
  PrintValue(8, r.read_acs);
  PrintValue(9, r.write_acs);
  video::PrintAt(11, 27, kValueAttr, support::YesNo(r.flags & records::kOverrideDefaultArea));
  video::PrintAt(11, 61, kValueAttr, support::YesNo(r.flags & records::kOverrideForced));
}

// Makes the record at `offset` current; false (current unchanged) when
// there is none.
bool ReadCurrent(OverrideSession& s, std::int32_t offset) {
  // Read into a separate record, so that a failed read cannot disturb the current one.
  AreaOverride record;
  if (offset < 0 || !s.file.ReadAt(offset, record)) return false;
  s.current = record;
  s.current_offset = offset;
  return true;
}

// An offset of -1 means there is no current record, and nothing is written.
void RewriteCurrent(OverrideSession& s) {
  if (s.current_offset >= 0) s.file.Rewrite(s.current_offset, s.current);
}

// The division drops an incomplete record at the end: a file of three records and a few bytes
// gives the offset of the third, 2 * kRecordSize. A file shorter than one record gives 0, where
// ReadCurrent then finds nothing.
std::int32_t LastRecordOffset() {
  const std::int64_t size = dosfs::FileSize(overrides::OverridePath("", overrides::kOverrideDataName));
  const std::int64_t records = size / kRecordSize;
  return records > 0 ? static_cast<std::int32_t>((records - 1) * kRecordSize) : 0;
}

// Uses a window of its own because the 61 positions do not fit the 52 cells of the value column.
// On Esc the origin stays as it was.
void EditOrigin(std::string& origin) {
  video::OpenCenteredWindow(3, 0, 0, 2, 64, 0, kSearchBorderAttr, kSearchAttr);
  video::SetWindowTitle(" Origin Line ", 1, kTitleAttr);
  AddWindowShadow();
  EditReplacingField(0, 1, origin, 61, '*', 0, kEditorHelp);
  video::CloseWindow();
}

// The keys of the editor's loop; false for the keys that leave it.
bool HandleEditorKey(OverrideSession& s, video::KeyCode key) {
  const int ch = key & 0xFF;
  if (ch == 0x1B || ch == 'Q' || ch == 'q') {
    // Esc saves as well: it drops the edit of a field while its form is open, but here the
    // accepted edits are written.
    RewriteCurrent(s);
    return false;
  }
  // A reference into the session, so an accepted field changes the current record at once and
  // reaches the file with the next RewriteCurrent.
  AreaOverride& r = s.current;
  switch (ch) {
    case 'N': case 'n':
      EditReplacingField(2, kValueColumn, r.area_number, 9, '*', video::kCtlUpper, kEditorHelp);
      return true;
    case 'D': case 'd':
      EditReplacingField(3, kValueColumn, r.description, 51, '*', 0, kEditorHelp);
      return true;
    case 'O': case 'o':
      EditOrigin(r.origin);
      return true;
    case 'R': case 'r':
      EditAcsField(8, kValueColumn, r.read_acs);
      return true;
    case 'W': case 'w':
      EditAcsField(9, kValueColumn, r.write_acs);
      return true;
    case '*':
      // The note is due only when both flags were set: "forced" is cleared, then "default" flips
      // off. With "default" alone, or neither flag, it just flips.
      if (ToggleDefaultFlag(r.flags)) ShowNote("Non-Default areas cannot be forced.", 27, kForcedNoteHelp);
      return true;
    case '!':
      // Switching "forced" on also sets "default"; switching it off leaves "default" set.
      ToggleForcedFlag(r.flags);
      return true;
    default:
      break;
  }
  switch (video::MainKey(key)) {
    // Down the file as down the screen.
    case video::kKeyDown:
    case video::kKeyRight:
      // Write first, because the read replaces the copy. Past the last record the read fails and
      // the same record stays current.
      RewriteCurrent(s);
      ReadCurrent(s, s.current_offset + kRecordSize);
      break;
    case video::kKeyUp:
    case video::kKeyLeft:
      RewriteCurrent(s);
      // The first record has none before it, so the key only saves there.
      if (s.current_offset > 0) ReadCurrent(s, s.current_offset - kRecordSize);
      break;
    case video::kKeyHome:
      RewriteCurrent(s);
      ReadCurrent(s, 0);
      break;
    case video::kKeyEnd:
      RewriteCurrent(s);
      ReadCurrent(s, LastRecordOffset());
      break;
    case kKeyF2:
      // The search reads from the file and may find this very record; without the write its older
      // contents would replace the edits.
      RewriteCurrent(s);
      FindOverrideTag(s);
      break;
    case kKeyF5:
    case video::kKeyIns:
      // Picking the area already being edited reads its record back from the file, so the edits
      // must be there first.
      RewriteCurrent(s);
      PickOverrideArea(s);
      break;
    case kKeyF9:
    case video::kKeyDel:
      s.file.ToggleDeleted(s.current_offset, r);
      break;
    default:
      break;
  }
  return true;
}

// New records go to the end of OVERRIDE.QV, and every reader steps through
// it in whole records: a damaged file whose length is no multiple of a
// record is first completed with zeros (a record without tag, which the
// pack drops), so that what is appended lies where it will be read.
// False when the file stays unaligned: appended records would then lie
// where no read finds them.
bool AlignOverrideData() {
  const std::string path = overrides::OverridePath("", overrides::kOverrideDataName);
  const std::int64_t size = dosfs::FileSize(path);
  // An empty file needs no filling and is left to OpenForEditing.
  if (size <= 0 || size % kRecordSize == 0) return true;
  dosfs::File data = dosfs::File::Open(path, dosfs::kReadWrite);
  // Adds just what the last record lacks: if records were 100 bytes, a file of 250 would grow by
  // 50 to 300.
  return data.IsOpen() && data.Truncate(size + (kRecordSize - size % kRecordSize));
}

// Files that stay are empty ones the editor made; the door reads them as
// no overrides.
void RemoveOverrideFiles() {
  static_cast<void>(dosfs::RemoveFile(overrides::OverridePath("", overrides::kOverrideDataName)));
  static_cast<void>(dosfs::RemoveFile(overrides::OverridePath("", overrides::kOverrideIndexName)));
}

// One CRC for each listed area, in list order. Call it before FreeAreaList empties the list.
std::vector<std::uint32_t> AreaTagCrcs(const SetupAreaList& areas) {
  std::vector<std::uint32_t> crcs;
  crcs.reserve(areas.size());
  for (const SetupAreaNode& node : areas) crcs.push_back(node.tag_crc);
  return crcs;
}

// Leaves without a pack. Files that were new, or held nothing, go again;
// anything else stays for the next run to pack.
void AbandonNewFiles(OverrideSession& s, bool created) {
  // Closed first, so that the size is taken and the files are removed with no handle of this
  // session on them.
  s.file.Close();
  s.area_file.Close();
  if (created || dosfs::FileSize(overrides::OverridePath("", overrides::kOverrideDataName)) == 0) {
    RemoveOverrideFiles();
  }
}

}  // namespace

bool PickOverrideArea(OverrideSession& s) {
  if (s.areas.empty()) {
    ShowNote("No valid message areas could be found.", kNoteAttribute, kNoAreasHelp);
    return false;
  }
  // Nodes keep only a shortened name and an offset, so the full records are read again for the
  // rows. Rows, records and areas share one index, which is why every area gets a row and the
  // chosen number can select the record directly.
  std::vector<maximus::MaxAreaRecord> records(s.areas.size());
  std::vector<std::string> rows;
  rows.reserve(s.areas.size());
  for (std::size_t i = 0; i < s.areas.size(); ++i) {
    ReadMaxArea(s.area_file, s.areas[i].offset, records[i]);
    rows.push_back(FormatAreaPickRow(records[i]));
  }
  const int chosen = RunAreaPickList(rows, " Select Area to Override ", "Select Message Area to Override",
                                     kPickHelp);
  if (chosen < 0) return false;
  const maximus::MaxAreaRecord& area = records[static_cast<std::size_t>(chosen)];
  AreaOverride record = overrides::BlankOverride(
      {area.name, area.tag, area.description, area.origin, area.read_acs}, s.state.config.default_origin);
  std::int32_t offset = -1;
  // The new record's tag is the search key and the same record receives a match, so a tag already
  // on file is edited rather than appended twice. After a miss the record built above is what gets
  // appended.
  if (s.file.Lookup(record.tag, record, &offset)) {
    s.current = record;
    s.current_offset = offset;
    return true;
  }
  offset = s.file.Append(record);
  // The session is still untouched here, so the previous record stays current.
  if (offset < 0) return false;
  s.current = record;
  s.current_offset = offset;
  return true;
}

void FindOverrideTag(OverrideSession& s) {
  video::OpenCenteredWindow(3, 0, 0, 2, 62, 0, kSearchBorderAttr, kSearchAttr);
  video::SetWindowTitle(" Area Tag Search ", 1, kTitleAttr);
  AddWindowShadow();
  video::PrintAt(0, 0, kSearchAttr, " Enter Search String:");
  const bool entered = EditReplacingField(0, 22, s.search, 38, '*', video::kCtlUpper, kSearchHelp);
  // Closed before the search, so the "not found" note does not appear on top of the search box.
  video::CloseWindow();
  if (!entered || s.search.empty()) return;
  AreaOverride found;
  // Each search starts at offset 0, so repeating the same text finds the same record again, not
  // the next match.
  const std::int32_t offset = FindOverrideByTag(s.file, s.search, found);
  if (offset < 0) {
    ShowNote("Area not found.", kNoteAttribute, kNotFoundHelp);
    return;
  }
  s.current = found;
  s.current_offset = offset;
}

void EditOverrides(SetupState& state) {
  OverrideSession s(state);
  s.area_file = OpenMaxAreaFile(state);
  if (!s.area_file.IsOpen()) return;
  const bool aligned = AlignOverrideData();
  // The library is started only for an aligned file, so testing library_started below covers both
  // failures.
  const bool library_started = aligned && indexlib::InitIndexLibrary(5, 512) == 1;
  bool created = false;
  // The editor closes its index before each exit of the library below, so
  // the exit has nothing to write back and its result tells nothing more.
  if (!library_started || !s.file.OpenForEditing("", &created)) {
    if (library_started) static_cast<void>(indexlib::ExitIndexLibrary());
    ShowNote("Unable to open OVERRIDE.QV.", kNoteAttribute, kNoAreasHelp);
    return;
  }
  DrawEditorScreen();
  // No caller is given, so no selections are marked; the editor needs only the offsets and tag
  // CRCs.
  s.areas = LoadAreaList(s.area_file, nullptr);
  if (s.areas.empty()) {
    ShowNote("No valid message areas found!", kNoteAttribute, kNoAreasHelp);
    AbandonNewFiles(s, created);
    static_cast<void>(indexlib::ExitIndexLibrary());
    video::CloseWindow();
    return;
  }
  // An existing file without a single whole record is as good as a new one.
  if (created || !ReadCurrent(s, 0)) {
    // With no record to show, the pick must supply the first one; if it gives none, the editor
    // ends before its loop.
    if (!PickOverrideArea(s)) {
      AbandonNewFiles(s, created);
      static_cast<void>(indexlib::ExitIndexLibrary());
      FreeAreaList(s.areas);
      video::CloseWindow();
      return;
    }
  }
  video::PushHelp(kEditorHelp);
  do {
    // Drawn before each wait for a key, so the effect of the last key is visible. The first pass
    // relies on the current record set above.
    ShowOverrideRecord(s);
  } while (HandleEditorKey(s, video::GetKey()));
  video::PopHelp();

  OpenWaitWindow("Packing and Reindexing Override File");
  // The pack works on the files by directory, so the session gives up its own handles first.
  s.file.Close();
  s.area_file.Close();
  // Runs while the area list still exists and the index library is still started; both are
  // released only afterwards.
  overrides::PackOverrideFile("", AreaTagCrcs(s.areas));
  FreeAreaList(s.areas);
  static_cast<void>(indexlib::ExitIndexLibrary());
  video::CloseWindow();  // the wait window
  video::CloseWindow();  // the editor
}

// Must list each help number this file uses, since ListEditorHelpCategories collects them from
// here; a new constant above needs an entry too.
void AddOverrideEditorHelp(HelpCategoryList& out) {
  out.insert(out.end(), {kPickHelp, kNoAreasHelp, kSearchHelp, kNotFoundHelp, kForcedNoteHelp, kEditorHelp});
}

}  // namespace setup
