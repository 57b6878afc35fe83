// The field editor's key loop, cursor walk, drawing and validation.
#include "video/field_editor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "video/backend.h"
#include "video/cells.h"
#include "video/char_class.h"
#include "video/item_action.h"
#include "video/window_output.h"

namespace video {

// Edits one field at a time through the shared Edit state. LoadField points Edit at a field's
// record and its work text, EditFieldKeys then loops over the keys, and SaveField carries the
// entered length and changed flags back. A key changes the text or picks a target position;
// SetEditPos walks the picture to find the cell and class there, and DrawEditField repaints after
// an edit. The text operations write straight into the field's work text, so LoadField has to run
// before them. Laying out a number is put off with kEditRelayout until the next draw.
EditState Edit;

namespace {

KeyReader field_key_reader = nullptr;

constexpr KeyCode kKeyCtrlT = 0x1414;
constexpr KeyCode kKeyCtrlU = 0x1615;

bool IsFill(char c) { return c == ' ' || c == Edit.fill; }
bool IsNumeric() { return (Edit.kind & kKindNumeric) != 0; }
bool IsFormField() { return (Edit.kind & 0x03) == kKindFormField; }
bool Full() { return Edit.entered >= Edit.length; }

// Mixed case wins over upper, and upper over lower, whether asked for by the class letter or by a
// control. A class L cell under the upper control therefore comes out in upper case.
std::uint8_t ConvertCase(const PictureCell& cell, int p) {
  auto c = static_cast<std::uint8_t>(Edit.text[p]);
  char cls = cell.cls.size == 1 ? cell.cls.at[0] : 0;
  if (cls == 'M' || (cell.controls & kCtlMixed)) return CapitaliseChar(Edit.text, Edit.text + p, c);
  if (cls == 'U' || (cell.controls & kCtlUpper)) return NlsToUpper(c);
  if (cls == 'L' || (cell.controls & kCtlLower)) return NlsToLower(c);
  return c;
}

// Puts the cursor on the field's cell for the current position.
void PlaceCursor() { GotoWindowXY(Edit.cursor_row, Edit.cursor_column); }

void MarkChanged() { Edit.kind |= kKindChangedBoth; }

// Copied literals take positions: is position p one of them?
bool IsLiteralPosition(int p) {
  bool literal = false;
  WalkPicture(Edit.picture, 0, 0, Edit.base_controls, 0, false, [&](const PictureCell& cell) {
    if (cell.position != p) return cell.position < p;
    literal = cell.cls.at == nullptr;
    return false;
  });
  return literal;
}

// The first and past-the-last index of the word run around the cursor.
int SkipBack(int p, bool separators) {
  while (p > 0 && IsSeparatorAt(p - 1) == separators) --p;
  return p;
}
int SkipOn(int p, bool separators) {
  while (p < Edit.entered && IsSeparatorAt(p) == separators) ++p;
  return p;
}

void DeleteRange(int from, int to) {
  if (to > from) DeleteEditChars(from, to - from);
}

// The decimal character typed in a numeric field: the fraction starts.
void StartFraction() {
  // Text from the cursor on is dropped, and the cursor jumps behind the decimal position. With
  // length 8 and the decimal at 5, typing 12 and the decimal character clears from 2 and moves to
  // 6; the next draw shows "   12.00".
  ClearEditFrom(Edit.position);
  // A picture that fixes no decimal position takes the one where the character was typed.
  if (Edit.decimal == kNoDecimal) Edit.decimal = static_cast<std::uint8_t>(Edit.position);
  if (Edit.decimal < Edit.length) Edit.position = Edit.decimal + 1;
  Edit.flags |= kEditRelayout;
}

void DeleteAtCursor() {
  int p = Edit.position;
  if (IsNumeric() && Edit.decimal != kNoDecimal && p == Edit.decimal) {
    // Without its fraction the number goes back to its typed form.
    ClearEditFrom(p);
    // The leading blanks come from right-aligning and are taken out again. "   12.00" with the
    // decimal at 5 becomes "12" with entered and position both 2.
    int lead = 0;
    while (lead < p && Edit.text[lead] == ' ') ++lead;
    DeleteEditChars(0, lead);
    Edit.entered = std::max(0, p - lead);
    while (Edit.entered > 0 && IsFill(Edit.text[Edit.entered - 1])) --Edit.entered;
    Edit.position = Edit.entered;
    return;
  }
  DeleteEditChars(p, 1);
  if (IsNumeric() && Edit.decimal != kNoDecimal && !IsBlankFrom(Edit.decimal + 1)) Edit.flags |= kEditRelayout;
}

// A character that fits the class at the cursor (or the decimal character).
void StoreChar(std::uint8_t c) {
  // The decimal character is never stored here; it has to be caught before the full test, which
  // would otherwise refuse it.
  if (IsNumeric() && c == static_cast<std::uint8_t>(DecimalCharFor(Edit.kind))) {
    StartFraction();
    return;
  }
  // Typing into a one-position field sets at_end at once, so outside insert mode the field is
  // exempt and a new character replaces the old one.
  bool one = Edit.length == 1;
  // A full field takes a character only in place of one it holds: once its
  // last position is typed, more text is not taken (nor handed on).
  if ((Full() && Edit.at_end && !one) || ((Edit.flags & kEditInsert) && Full())) return;
  if (Edit.flags & kEditInsert) {
    InsertEditBlanks(Edit.position, 1);
  } else if ((IsNumeric() && Edit.position == 0) ||
             ((Edit.flags & kEditLoadModeMask) == kLoadReplaceOnType && Edit.entered > 0 &&
              !(Edit.kind & kKindChanged) && Edit.position == 0 && !Edit.cursor_moved)) {
    // In overwrite mode, typing at position 0 of a numeric field begins a new number. Other fields
    // are cleared only in the replace-on-type mode, and only while the text is unchanged and the
    // cursor has not moved.
    ClearEditFrom(0);
  }
  // The byte is stored as typed; SetEditPos converts its case once the cursor has passed it.
  Edit.text[Edit.position] = static_cast<char>(c);
  int next = Edit.position + 1;
  if (next > Edit.entered) Edit.entered = next;
  // Past the last position the cursor stays on the last cell; the field is
  // left by a key, never by typing.
  if (next >= Edit.length) Edit.at_end = true;
  Edit.position = next;
}

// Keys handed on only from a field that may be left before it is full.
bool MayLeave() { return (Edit.controls & kCtlMayLeave) != 0; }

}  // namespace

void SetFieldKeyReader(KeyReader reader) { field_key_reader = reader; }

void SetWordSeparators(const char* set) { WordSeparators = set ? set : kDefaultWordSeparators; }

void SetEditInsert(bool on) {
  if (on) Edit.flags |= kEditInsert;
  else Edit.flags &= static_cast<std::uint8_t>(~kEditInsert);
  ChangeCursorType(on ? 2 : 0);
}

// The work text must have room for length characters and a NUL, which is written again on each
// call. Numeric fields are padded with blanks, others with the fill character. A p outside the
// field is clamped, and entered never grows here.
void ClearEditFrom(int p) {
  p = std::clamp(p, 0, Edit.length);
  for (int i = p; i < Edit.length; ++i) Edit.text[i] = IsNumeric() ? ' ' : Edit.fill;
  Edit.text[Edit.length] = '\0';
  if (Edit.entered > p) Edit.entered = p;
}

void LoadEditText(const char* s) {
  // Passing the work text itself only measures it again; clearing first would wipe the text to be
  // loaded.
  if (s != Edit.text) ClearEditFrom(0);
  // The count stops at the field's length, so a longer string is cut: length 5 takes "Singa" of
  // "Singapore".
  int n = s ? static_cast<int>(strnlen(s, static_cast<std::size_t>(Edit.length))) : 0;
  if (s != Edit.text) std::memcpy(Edit.text, s, static_cast<std::size_t>(n));
  Edit.entered = n;
}

void DeleteEditChars(int p, int n) {
  if (p < 0 || p >= Edit.length || n <= 0) return;
  n = std::min(n, Edit.length - p);
  std::memmove(Edit.text + p, Edit.text + p + n, static_cast<std::size_t>(Edit.length - p - n));
  for (int i = Edit.length - n; i < Edit.length; ++i) Edit.text[i] = IsNumeric() ? ' ' : Edit.fill;
  // The text end moves back by n but not before p. With entered 5, deleting 4 characters at 3
  // leaves entered at 3, not 1.
  if (p < Edit.entered) Edit.entered = std::max(p, Edit.entered - n);
}

// Characters pushed past the length are lost: two blanks put in at 1 turn a full "ABCDE" into "A
// BC". At or behind the text end, entered stays as it is, and StoreChar raises it after storing.
void InsertEditBlanks(int p, int n) {
  if (p < 0 || p >= Edit.length || n <= 0) return;
  n = std::min(n, Edit.length - p);
  std::memmove(Edit.text + p + n, Edit.text + p, static_cast<std::size_t>(Edit.length - p - n));
  std::memset(Edit.text + p, ' ', static_cast<std::size_t>(n));
  if (p < Edit.entered) Edit.entered = std::min(Edit.length, Edit.entered + n);
}

// Blanks and fill characters both count as empty, and a p at or past the length gives true.
bool IsBlankFrom(int p) {
  for (int i = std::max(p, 0); i < Edit.length; ++i) {
    if (!IsFill(Edit.text[i])) return false;
  }
  return true;
}

bool IsSeparatorAt(int p) {
  return p >= 0 && p < Edit.length && IsWordSeparator(static_cast<std::uint8_t>(Edit.text[p]));
}

// One walk does the whole move: cells before n get their case conversion, copied literals are
// written into the text, and the first class cell at or after n becomes the cursor's cell. The
// before-start and past-end flags are set only for form fields, and EditFieldKeys turns them into
// Left and Right.
int SetEditPos(int n) {
  Edit.flags &= static_cast<std::uint8_t>(~(kEditBeforeStart | kEditPastEnd));
  // Position length is itself past the end, so n equal to the length already sets the flag.
  if (n >= Edit.length && IsFormField()) Edit.flags |= kEditPastEnd;
  if (n > Edit.length) n = Edit.length;
  if (n < 0) {
    if (IsFormField()) Edit.flags |= kEditBeforeStart;
    n = 0;
  }
  bool found = false;
  PictureCell end;
  WalkPicture(Edit.picture, Edit.start_column, Edit.start_row, Edit.base_controls, Edit.attr, false,
      [&](const PictureCell& cell) {
        int p = cell.position;
        // Cells that hold no text position, or one past the field, are passed over.
        if (p < 0 || p >= Edit.length) return true;
        if (cell.cls.at == nullptr) {
          // With a copied literal at 2, moving to 2 writes it, raises n and entered to 3, and the
          // walk goes on to the class cell at 3.
          Edit.text[p] = cell.literal;
          if (p >= n) {
            n = p + 1;  // the cursor never rests on a copied literal
            Edit.entered = std::max(Edit.entered, n);
          }
          return true;
        }
        if (p < n) {
          Edit.text[p] = static_cast<char>(ConvertCase(cell, p));
          return true;
        }
        Edit.at = cell.cls;
        Edit.cursor_column = cell.column;
        Edit.cursor_row = cell.row;
        Edit.controls = cell.controls;
        found = true;
        return false;
      },
      &end);
  if (!found) {
    // With no class cell left, the cursor goes where the walk ended, and the empty class makes
    // CheckPictureChar refuse every character.
    Edit.at = PictureClass{};
    Edit.cursor_column = end.column;
    Edit.cursor_row = end.row;
    Edit.controls = end.controls;
    n = std::min(n, Edit.length);
  }
  Edit.position = n;
  return n;
}

void DrawEditField() {
  MouseHidden hidden;
  // The layout must come before the walk below, which reads the text and entered that
  // JustifyNumber rewrites.
  if (Edit.flags & kEditRelayout) {
    JustifyNumber();
    Edit.flags &= static_cast<std::uint8_t>(~kEditRelayout);
  }
  std::vector<std::uint8_t> cells;
  std::uint8_t row_start = Edit.start_column, row = Edit.start_row;
  auto flush = [&] {
    if (!cells.empty()) {
      // A cell is two bytes, character then attribute, so the cell count is half the size.
      WriteWindowCells(MakePos(row, row_start), cells.data(), static_cast<std::uint16_t>(cells.size() / 2));
    }
    cells.clear();
  };
  WalkPicture(Edit.picture, Edit.start_column, Edit.start_row, Edit.base_controls, Edit.attr, true,
      [&](const PictureCell& cell) {
        // A change of row writes out the staged one. Only the column of a row's first cell is
        // kept, and the others are written side by side from there.
        if (cell.row != row || cells.empty()) {
          flush();
          row = cell.row;
          row_start = cell.column;
        }
        char ch = cell.literal;
        int p = cell.position;
        if (cell.cls.at != nullptr) {
          bool masked = (cell.cls.size == 1 && cell.cls.at[0] == 'P') || (cell.controls & kCtlPassword);
          // Positions past the text show the fill even when masked, so echo characters appear only
          // for what was entered.
          if (p >= Edit.entered) ch = Edit.fill;
          else ch = masked ? Edit.echo : Edit.text[p];
        } else if (p >= 0 && p < Edit.entered) {
          ch = Edit.text[p];
        }
        // A row is staged in the line buffer: it is cut at its size.
        if (cells.size() < static_cast<std::size_t>(kCellBufferBytes)) {
          cells.push_back(static_cast<std::uint8_t>(ch));
          cells.push_back(cell.attr);
        }
        return true;
      });
  flush();
  PlaceCursor();
}

void JustifyNumber() {
  const int len = Edit.length;
  char* t = Edit.text;
  const char decimal_char = DecimalCharFor(Edit.kind);
  // Decimal characters inside the range are dropped, then blanks and fill at both ends, and the
  // rest is set against the right edge: "12   " becomes "   12". Blanks within the number stay.
  auto right_align = [&](int from, int to) {  // over [from, to)
    std::string run;
    for (int i = from; i < to; ++i) {
      if (t[i] != decimal_char) run.push_back(t[i]);
    }
    while (!run.empty() && IsFill(run.back())) run.pop_back();
    while (!run.empty() && IsFill(run.front())) run.erase(run.begin());
    if (static_cast<int>(run.size()) > to - from) run.erase(0, run.size() - static_cast<std::size_t>(to - from));
    std::memset(t + from, ' ', static_cast<std::size_t>(to - from));
    std::memcpy(t + to - run.size(), run.data(), run.size());
  };
  if (Edit.decimal == kNoDecimal || Edit.decimal >= len) {
    // An empty number stays empty instead of being marked as filling the field.
    if (IsBlankFrom(0)) return;
    right_align(0, len);
    Edit.entered = len;
    return;
  }
  const int dp = Edit.decimal;
  if (dp > 0 && t[dp - 1] == decimal_char) {
    std::memmove(t + 1, t, static_cast<std::size_t>(dp - 1));
    t[0] = ' ';
  }
  if (dp > 0) {
    right_align(0, dp);
    for (int i = 0; i < dp - 1 && t[i] == '0'; ++i) t[i] = ' ';
    char& last = t[dp - 1];
    // A sign standing alone moves one place left to make room for a zero, and an empty integer
    // part gets a zero too: "-" and a fraction of 5 become "   -0.50" with the decimal at 5 and
    // length 8.
    if (last == '-' || last == '+') {
      if (dp > 1) t[dp - 2] = last;
      last = '0';
    } else if (last == ' ') {
      last = '0';
    }
  }
  if (dp + 1 <= len) {
    // The fraction digits are packed to the left and the rest filled with zeros, so 5 in two
    // places gives 50.
    std::string fraction;
    for (int i = dp + 1; i < len; ++i) {
      if (!IsFill(t[i]) && t[i] != decimal_char) fraction.push_back(t[i]);
    }
    for (int i = dp + 1; i < len; ++i) {
      std::size_t k = static_cast<std::size_t>(i - dp - 1);
      t[i] = k < fraction.size() ? fraction[k] : '0';
    }
    t[dp] = decimal_char;
    // The laid-out number fills the whole field, so the text now ends at the length.
    Edit.entered = len;
  }
}

void AlignEditText(bool right) {
  int first = 0, last = Edit.length;
  while (first < last && IsFill(Edit.text[first])) ++first;
  while (last > first && IsFill(Edit.text[last - 1])) --last;
  // The run is copied out before ClearEditFrom wipes the buffer it came from.
  std::string run(Edit.text + first, Edit.text + last);
  ClearEditFrom(0);
  int at = right ? Edit.length - static_cast<int>(run.size()) : 0;
  std::memcpy(Edit.text + at, run.data(), run.size());
  // Right-aligned text ends at the last position, so entered covers the padding in front: "AB" in
  // length 8 gives 8, but 2 when left-aligned.
  Edit.entered = run.empty() ? 0 : (right ? Edit.length : static_cast<int>(run.size()));
}

// Numbers are laid out first so that each character is checked in its final cell. An empty field
// skips the picture check but still goes to the FieldCheck.
int ValidateField() {
  Edit.error_position = 0;
  if (IsNumeric()) JustifyNumber();
  if (!IsBlankFrom(0)) {
    int signs = 0, failed = -1;
    WalkPicture(Edit.picture, 0, 0, Edit.base_controls, 0, false, [&](const PictureCell& cell) {
      int p = cell.position;
      if (p < 0 || cell.cls.at == nullptr) return true;
      if (p >= Edit.length) return false;
      auto c = static_cast<std::uint8_t>(Edit.text[p]);
      if (IsFill(static_cast<char>(c))) return true;
      bool ok = CheckPictureChar(cell.cls, c, cell.controls);
      // The first sign passes and a second one fails.
      if (ok && IsNumeric() && (c == '+' || c == '-')) ok = ++signs < 2;
      if (ok) return true;
      failed = p;
      return false;
    });
    // error_position counts from 1, which leaves 0 to mean no error: a bad character at index 3 is
    // reported as 4, and the cursor goes back to 3.
    if (failed >= 0 && failed < Edit.entered) Edit.error_position = failed + 1;
  }
  if (Edit.error_position == 0 && Edit.check != nullptr) Edit.error_position = Edit.check(Edit.text);
  if (Edit.error_position == 0) {
    Edit.kind &= static_cast<std::uint8_t>(~kKindUnvalidated);
    return 1;
  }
  // A FieldCheck result outside the field is taken as the first position.
  if (Edit.error_position > Edit.length || Edit.error_position < 0) Edit.error_position = 1;
  SetEditPos(Edit.error_position - 1);
  return 0;
}

// The text is edited in place in field.work, so only the length and flags need saving later. The
// fill, echo and attr of Edit are not set here and keep their earlier values.
void LoadField(FormField& field) {
  Edit.field = &field;
  Edit.picture = field.picture;
  Edit.text = field.work;
  Edit.length = field.length;
  Edit.entered = std::min<int>(field.entered, field.length);
  Edit.decimal = field.decimal;
  Edit.base_controls = field.controls;
  Edit.controls = field.controls;
  Edit.kind = field.kind;
  // Insert mode carries over from field to field; the other flags start afresh from the field's
  // load mode.
  Edit.flags = static_cast<std::uint8_t>((Edit.flags & kEditInsert) | (field.load_mode & kEditLoadModeMask));
  Edit.check = field.check;
  Edit.id = field.id;
  Edit.start_column = field.column;
  Edit.start_row = field.row;
  Edit.cursor_moved = false;
  Edit.at_end = false;
  Edit.error_position = 0;
  bool resume = (field.kind & kKindChanged) && Edit.entered < Edit.length;
  // This comes last because the walk reads the picture, start cell, controls and length set above.
  SetEditPos(resume ? Edit.entered : 0);
}

void SaveField(FormField& field) {
  field.entered = static_cast<std::uint8_t>(Edit.entered);
  // Only the changed bits are replaced; the record keeps its other kind bits.
  field.kind = static_cast<std::uint8_t>((field.kind & ~kKindChangedBoth) | (Edit.kind & kKindChangedBoth));
}

void DrawCurrencySymbol(FormField& field, std::uint8_t attr) {
  const char* symbol = Country.currency_symbol ? Country.currency_symbol : "";
  std::string shown(symbol, strnlen(symbol, Country.currency_width));
  if (Country.flags & 0x01) {
    PictureCell end;
    // The walk visits every cell just to learn where the picture ends, which is where the symbol
    // goes.
    WalkPicture(field.picture, field.column, field.row, field.controls, 0, false,
                [](const PictureCell&) { return true; }, &end);
    PrintAt(end.row, end.column, attr, shown.c_str());
    return;
  }
  PrintAt(field.row, field.column, attr, shown.c_str());
  // LoadField copies the column, so the symbol has to be drawn before it. A second call would move
  // the field again: a one-character symbol takes column 10 to 11, then to 12.
  field.column = static_cast<std::uint8_t>(field.column + shown.size());
}

// In the switch, continue drops the key without a move or redraw, while break goes on to the
// common end, which moves to target and redraws if edited is set.
KeyCode EditFieldKeys() {
  for (;;) {
    // After typing into the last position the index equals the length; the cursor is pulled back
    // onto the last cell, and at_end remembers that the text was typed to its end.
    if (Edit.position >= Edit.length) SetEditPos(Edit.length - 1);
    PlaceCursor();
    KeyCode key = field_key_reader ? field_key_reader() : GetKey();
    if (Edit.length == 1) SetEditPos(0);
    KeyCode k = MainKey(key);
    bool edited = false;  // marked changed and redrawn
    int target = Edit.position;
    const bool was_at_end = Edit.at_end;
    // Cleared for each key, and put back in the default case because StoreChar's full test needs
    // it.
    Edit.at_end = false;
    if (k == kKeyEsc || IsRightClick(key)) {
      if (Edit.controls & kCtlEscLeaves) return kKeyEsc;
      continue;
    }
    if (IsLeftClick(key)) {
      if (MayLeave()) return key;
      continue;
    }
    if (IsMouseCode(key)) continue;
    switch (k) {
      case kKeyEnter:
        if (MayLeave() || Full()) return key;
        continue;
      case kKeyHome: target = 0; break;
      case kKeyLeft:
        if (Edit.position == 0) continue;
        target = Edit.position - 1;
        break;
      case kKeyRight:
        // Only typing runs out of a field; the arrow stops on its last position.
        if (Edit.position >= std::min(Edit.entered, Edit.length - 1)) continue;
        target = Edit.position + 1;
        break;
      case kKeyEnd: target = Full() ? Edit.length - 1 : Edit.entered; break;
      case kKeyIns:
        SetEditInsert(!(Edit.flags & kEditInsert));
        continue;
      case kKeyCtrlLeft:
        // Separators are skipped first, then the word: in "ab cd" the cursor goes from 5 to 3,
        // then to 0.
        target = SkipBack(SkipBack(Edit.position, true), false);
        edited = true;
        break;
      case kKeyCtrlRight:
        // Starting one position on and then skipping word and separators takes the cursor in "ab
        // cd" from 0 to 3.
        target = std::min(SkipOn(SkipOn(std::min(Edit.position + 1, Edit.entered), false), true),
                          Edit.length - 1);
        edited = true;
        break;
      case kKeyCtrlBackspace: {
        // The order is the reverse of Ctrl-Left, so the separators before the word go with it: "ab
        // cd" at 5 becomes "ab".
        int from = SkipBack(SkipBack(Edit.position, false), true);
        DeleteRange(from, Edit.position);
        target = from;
        edited = true;
        break;
      }
      case kKeyCtrlT:
        // The word and the separators after it go: "ab cd" at 0 becomes "cd".
        DeleteRange(Edit.position, SkipOn(SkipOn(Edit.position, false), true));
        edited = true;
        break;
      case kKeyCtrlU:
        ClearEditFrom(Edit.position);
        edited = true;
        break;
      case kKeyBackspace:
        if (was_at_end) {
          // The character just typed into the last position goes.
          DeleteAtCursor();
          target = Edit.position;
        } else if (Edit.position > 0) {
          // The deletion must hit a typed character, so with a literal at 2 the cursor goes from 3
          // to 1.
          int p = Edit.position - 1;
          while (p > 0 && IsLiteralPosition(p)) --p;
          Edit.position = p;
          DeleteAtCursor();
          target = Edit.position;
        }
        edited = true;
        break;
      case kKeyDel:
        DeleteAtCursor();
        target = Edit.position;
        edited = true;
        break;
      default: {
        Edit.at_end = was_at_end;
        auto c = static_cast<std::uint8_t>(key & 0xFF);
        bool hand_on = k == kKeyTab || k == kKeyShiftTab || k == kKeyCtrlEnter || c == 0;
        // A Ctrl key (a scan code with a control character) is a command
        // for the form, never text, whatever the picture accepts.
        if (c < 0x20 && (key & 0xFF00) != 0) hand_on = true;
        // The decimal character is taken whatever the class at the cursor, as it moves the cursor
        // to the fraction.
        bool decimal = IsNumeric() && c == static_cast<std::uint8_t>(DecimalCharFor(Edit.kind));
        if (!hand_on && !decimal && !CheckPictureChar(Edit.at, c, Edit.controls)) {
          // A displayable character that the class refuses is swallowed here and not handed to the
          // form.
          if (NlsIsDisplayable(c)) {
            edited = true;
            break;
          }
          hand_on = true;
        }
        if (hand_on) {
          // A full field may always be left, as with Enter.
          if (IsFormField() && (MayLeave() || Full())) return key;
          continue;
        }
        StoreChar(c);
        target = Edit.position;
        edited = true;
        break;
      }
    }
    if (edited) {
      MarkChanged();
    } else {
      // Moving the cursor ends the replace-on-type state, so later typing keeps the loaded text.
      Edit.cursor_moved = true;
    }
    SetEditPos(target);
    // Typing the last character makes the target equal to the length, which sets the past-end
    // flag; dropping it keeps typing from leaving the field.
    if (Edit.at_end) Edit.flags &= static_cast<std::uint8_t>(~kEditPastEnd);
    if (edited) DrawEditField();
    if (Edit.flags & kEditPastEnd) return kKeyRight;
    if (Edit.flags & kEditBeforeStart) return kKeyLeft;
  }
}

}  // namespace video
