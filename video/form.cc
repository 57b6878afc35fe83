// Forms: defining the fields, laying them out, moving between them and
// accepting or abandoning the form.
#include "video/form.h"

#include <cstring>
#include <new>

#include "video/cells.h"
#include "video/char_class.h"
#include "video/field_editor.h"
#include "video/help_categories.h"
#include "video/item_action.h"
#include "video/selection.h"
#include "video/video_error.h"
#include "video/window_geometry.h"

namespace video {
namespace {

// Runs one data-entry form from definition to acceptance or cancellation. BeginForm reserves the
// field slots, AddFormField fills them in order, and RunForm lays them out and acts on keys until
// the form ends. The field being worked on is held in the shared Edit record: LoadField brings it
// in, SaveField stores it back, and drawing and validation use what is loaded, so changing fields
// without saving loses state. Text is edited in work copies and reaches the callers' buffers in
// the acceptance walk. Ending the form frees it, and pointers to its fields die with it.
std::unique_ptr<Form> open_form;

constexpr KeyCode kKeyCtrlR = 0x1312;
constexpr KeyCode kKeyCtrlY = 0x1519;

bool DisplayOnly(const FormField& f) { return (f.field_flags & kFieldDisplayOnly) != 0; }
int FieldCount() { return static_cast<int>(open_form->fields.size()); }
FormField& Current() { return open_form->fields[static_cast<std::size_t>(open_form->current)]; }
bool Wraps() { return (open_form->options & kFormWrap) != 0; }

// The field has to be loaded in Edit first, because Edit is what gets drawn. Drawing a field as
// active also switches the help category to that field's.
void ShowField(FormField& field, bool active) {
  Form& form = *open_form;
  if (active) {
    SetHelpCategory(field.help_category);
    Edit.attr = form.active_attr;
  } else {
    Edit.attr = DisplayOnly(field) ? form.display_only_attr : form.normal_attr;
  }
  DrawEditField();
}

// Loads field, puts the caller's text back into its work copy and redraws it.
void RestoreCallerText(FormField& field, bool active) {
  LoadField(field);
  LoadEditText(field.buffer ? field.buffer : "");
  // The changed marks go before SaveField stores them; otherwise the acceptance walk would still
  // treat the field as changed.
  Edit.kind &= static_cast<std::uint8_t>(~kKindChangedBoth);
  SetEditPos(0);
  ShowField(field, active);
  SaveField(field);
}

std::int16_t FormCheck() {
  if (!open_form) return Fail(kErrNoFormRun);
  if (open_form->defined == 0) return Fail(kErrFieldCount);
  return 0;
}

// Refuses a form that has undefined slots or nothing to edit. Those refusals leave the form open,
// while running out of memory frees it. The editable field guaranteed here is what lets
// SearchField find a first and a last field.
std::int16_t PrepareForm() {
  Form& form = *open_form;
  if (form.defined < FieldCount()) return Fail(kErrFormIncomplete);
  bool editable = false;
  for (const FormField& f : form.fields) editable = editable || !DisplayOnly(f);
  if (!editable) return Fail(kErrNothingEditable);
  if (!form.text_area) {
    std::size_t size = 0;
    // One block holds the work copies, with a NUL after each: lengths 8 and 3 take 9 + 4 = 13
    // bytes, and the second copy starts at offset 9.
    for (const FormField& f : form.fields) size += f.length + 1u;
    form.text_area.reset(new (std::nothrow) char[size]);
    if (!form.text_area) {
      open_form.reset();
      return Fail(kErrNoMemory, -2);
    }
  }
  MouseHidden hidden;
  char* work = form.text_area.get();
  const bool symbol_behind = (Country.flags & 0x01) != 0;
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    FormField& f = form.fields[i];
    f.work = work;
    work += f.length + 1u;
    std::memset(f.work, ' ', f.length);
    f.work[f.length] = '\0';
    LoadField(f);
    if ((f.load_mode & kEditLoadModeMask) == kLoadEmpty || f.buffer == nullptr) ClearEditFrom(0);
    else LoadEditText(f.buffer);
    std::uint8_t attr = DisplayOnly(f) ? form.display_only_attr : form.normal_attr;
    if ((f.kind & kKindCurrency) && !(form.options & kFormLaidOut) && !symbol_behind) {
      // Edit was loaded before the symbol was drawn, so its start column and the position used for
      // mouse hits are taken again from f.column.
      DrawCurrencySymbol(f, attr);
      Edit.start_column = f.column;
      form.positions[i] = MakePos(f.row, f.column);
      SetEditPos(0);
    }
    ShowField(f, false);
    if ((f.kind & kKindCurrency) && symbol_behind) DrawCurrencySymbol(f, attr);
    SaveField(f);
  }
  // From here on AddFormField refuses further fields, and SetFormFieldText begins to accept text.
  form.options |= kFormLaidOut;
  VideoError = 0;
  return 0;
}

// Tests the given index itself first, then goes on in steps of 1 or -1. An index outside the form,
// such as -1 or the field count, gives -1 at once, so callers can pass current - 1 or current + 1
// unchecked.
int NextEditable(int from, int step) {
  for (int i = from; i >= 0 && i < FieldCount(); i += step) {
    if (!DisplayOnly(open_form->fields[static_cast<std::size_t>(i)])) return i;
  }
  return -1;
}

// The field a move lands on, -1 when it runs off an end of a form that does
// not wrap.
int SearchField(int target, MoveKind kind) {
  const int n = FieldCount();
  const int cur = open_form->current;
  switch (kind) {
    case kMoveFirst: return NextEditable(0, 1);
    case kMoveLast: return NextEditable(n - 1, -1);
    case kMovePrevious: {
      int i = NextEditable(cur - 1, -1);
      return i < 0 && Wraps() ? NextEditable(n - 1, -1) : i;
    }
    case kMoveNext: {
      int i = NextEditable(cur + 1, 1);
      return i < 0 && Wraps() ? NextEditable(0, 1) : i;
    }
    // Direct entry: a display-only target passes on to the next editable field, or to the first
    // one when none follows. With fields 0 and 1 editable and 2 display-only, target 2 lands on 0.
    default: {
      int i = NextEditable(target, 1);
      return i < 0 ? NextEditable(0, 1) : i;
    }
  }
}

// Leaves the current field (unless kind is kMoveEnter) and enters the field
// the move finds: 1 when it got there, 0 when no field lies that way (the
// field was left), -1 when the field refused to be left.
int MoveToField(int target, MoveKind kind) {
  Form& form = *open_form;
  if (kind != kMoveEnter && form.current >= 0) {
    FormField& leaving = Current();
    // Alignment comes before validation, so that the check is given the justified text.
    if (leaving.field_flags & kFieldLeftJustify) AlignEditText(false);
    if (leaving.field_flags & kFieldRightJustify) AlignEditText(true);
    // Validation lays out numbers first, so the field is drawn after it.
    bool refused = (Edit.kind & kKindUnvalidated) && !ValidateField();
    ShowField(leaving, refused);
    SaveField(leaving);
    // The index has not moved and the field is still loaded and drawn as active, so editing goes
    // on in it.
    if (refused) return -1;
    if (kind == kMoveLeaveOnly) return 1;
  }
  SetEditInsert(false);
  int found = SearchField(target, kind);
  // The old field is already saved and drawn as inactive, but current still names it; MoveOrStay
  // relies on that to enter it again.
  if (found < 0) return 0;
  form.current = found;
  FormField& entering = Current();
  LoadField(entering);
  if (kind == kMoveEnter || kind == kMoveEnterAtWalk) SetEditPos(0);
  ShowField(entering, true);
  return 1;
}

// Enters the field the user was on again, at its first position.
void ReenterCurrent() { MoveToField(open_form->current, kMoveEnter); }

// A move in a direction; off the end of a form that does not wrap, the user
// stays where he was. The result of the move.
int MoveOrStay(MoveKind kind) {
  int moved = MoveToField(open_form->current, kind);
  // A refusal (-1) needs no re-entry, because the refusing field was kept active.
  if (moved == 0) ReenterCurrent();
  return moved;
}

// Only editable fields count, so display-only fields at the end of the form do not keep the one
// before them from being the last.
bool OnLastField() { return NextEditable(open_form->current + 1, 1) < 0; }

bool IsBlankText(const char* text, int length) {
  for (int i = 0; i < length && text[i]; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

void CopyBack(FormField& f) {
  if (f.buffer == nullptr) return;
  int n = f.length;
  // Trimming works from the end: "AB" and three blanks in a field of 5 give n = 2. Without the
  // flag the padding is copied too, which is why the buffer needs length + 1 bytes.
  if (f.field_flags & kFieldTrimOnCopy) {
    while (n > 0 && static_cast<std::uint8_t>(f.work[n - 1]) <= ' ') --n;
  }
  std::memcpy(f.buffer, f.work, static_cast<std::size_t>(n));
  f.buffer[n] = '\0';
}

// Walks every field for acceptance; true when the form may end, else the
// field that stopped the walk is current and editing goes on.
bool AcceptWalk() {
  Form& form = *open_form;
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    FormField& f = form.fields[i];
    bool stop = false;
    LoadField(f);
    if (f.field_flags & kFieldRequired) {
      // Blankness alone does not settle a numeric field: while unchanged and with empty caller
      // text it counts as missing, whatever its work copy shows.
      bool caller_empty = f.buffer == nullptr || f.buffer[0] == '\0';
      stop = IsBlankText(f.work, f.length) ||
             ((f.kind & kKindNumeric) && !(f.kind & kKindChanged) && caller_empty);
      if (stop) SetEditPos(0);
    }
    if (!stop && (f.kind & kKindUnvalidated)) {
      stop = !ValidateField();
      // Stored even after a refusal, because the test of f.kind below reads the record and not
      // Edit.
      SaveField(f);
    }
    if (stop) {
      form.current = static_cast<int>(i);
      ShowField(f, true);
      return false;
    }
    // An unchanged field leaves the caller's buffer exactly as it was, neither padded nor trimmed.
    if (f.kind & kKindChanged) CopyBack(f);
  }
  VideoError = 0;
  return true;
}

// The current field first goes through the same leaving steps as in a move, so its text is
// aligned, validated and saved before the walk reads the records.
bool Accept() {
  if (MoveToField(open_form->current, kMoveLeaveOnly) < 0) return false;
  return AcceptWalk();
}

void AbandonChanges() {
  for (FormField& f : open_form->fields) {
    if (f.kind & kKindChanged) RestoreCallerText(f, false);
  }
}

// Ctrl-Y: the current field from the cursor on and every later field.
void ClearOnward() {
  Form& form = *open_form;
  int from = Edit.position;
  int cur = form.current;
  ClearEditFrom(from);
  Edit.kind |= kKindChangedBoth;
  // Edit is about to be used for the later fields, so the current one is stored first, then loaded
  // again after the loop with the cursor back at its old position.
  SaveField(Current());
  for (std::size_t i = static_cast<std::size_t>(cur) + 1; i < form.fields.size(); ++i) {
    FormField& f = form.fields[i];
    LoadField(f);
    ClearEditFrom(0);
    Edit.kind |= kKindChangedBoth;
    ShowField(f, false);
    SaveField(f);
  }
  LoadField(Current());
  SetEditPos(from);
  ShowField(Current(), true);
}

void ClickOnField() {
  std::int16_t hit = HitTestItems(open_form->positions.data(), open_form->lengths.data(),
                                  static_cast<std::int16_t>(FieldCount()));
  // Without the display-only test, SearchField would pass such a click on to the next editable
  // field.
  if (hit < 0 || DisplayOnly(open_form->fields[static_cast<std::size_t>(hit)])) return;
  MoveToField(hit, kMoveEnterAtWalk);
}

// The key is stored only where the caller's variable holds 0, so a value put there earlier
// survives. That has to happen before the reset, after which form refers to freed memory. The pops
// undo RunForm's pushes in reverse order.
void EndForm(KeyCode key) {
  Form& form = *open_form;
  if (form.exit_key && *form.exit_key == 0) *form.exit_key = key;
  open_form.reset();
  SetFieldKeyReader(nullptr);
  PopCursor();
  PopMouseMode();
}

}  // namespace

Form* OpenForm() { return open_form.get(); }

void FreeForm() { open_form.reset(); }

std::int16_t BeginForm(std::uint8_t normal_attr, std::uint8_t active_attr, std::int16_t count) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  if (open_form) return Fail(kErrFormOpen);
  if (count <= 0) return Fail(kErrFieldCount);
  try {
    // The form is built in a local and handed over once complete, so a failed allocation leaves no
    // form open.
    auto form = std::make_unique<Form>();
    form->fields.resize(static_cast<std::size_t>(count));
    form->positions.resize(static_cast<std::size_t>(count));
    form->lengths.resize(static_cast<std::size_t>(count));
    form->normal_attr = normal_attr;
    form->active_attr = active_attr;
    form->display_only_attr = normal_attr;
    form->origin = w->inner_top_left;
    form->window = w;
    open_form = std::move(form);
  } catch (const std::bad_alloc&) {
    return Fail(kErrNoMemory, -2);
  }
  VideoError = 0;
  return 0;
}

std::int16_t AddFormField(std::uint8_t row, std::uint8_t column, char* buffer, const char* picture,
                          std::uint16_t flags, std::int16_t id, std::uint8_t load_mode, FieldCheck check,
                          std::int16_t help_category) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  if (!open_form || (open_form->options & kFormLaidOut)) return Fail(kErrNoFormDefine);
  Interior in = InteriorOf(*w);
  if (!in.HasRow(row) || !in.HasColumn(column)) return Fail(kErrPosition);
  // The flags split three ways: the low four bits are initial controls, 0x10 and 0x20 permit
  // number kinds, and the high byte becomes field_flags. For 0x2810 that means no initial
  // controls, numeric allowed, and 0x28, which is required plus trim on copy.
  auto controls = static_cast<std::uint8_t>(kCtlMayLeave | (EscEnabled ? kCtlEscLeaves : 0) | (flags & 0x0F));
  PictureInfo info = ParsePicture(picture, controls);
  // Permission for currency includes plain numeric pictures, but not the other way round.
  bool numeric_allowed = (flags & (kFormNumericAllowed | kFormCurrencyAllowed)) != 0;
  bool currency_allowed = (flags & kFormCurrencyAllowed) != 0;
  if (info.length == 0 || ((info.kind & kKindNumeric) && !numeric_allowed) ||
      ((info.kind & kKindCurrency) && !currency_allowed)) {
    return Fail(kErrPicture);
  }
  Form& form = *open_form;
  if (form.defined >= FieldCount()) return Fail(kErrTooManyFields);
  auto index = static_cast<std::size_t>(form.defined);
  // The refusals all come before this point, so a failed call uses up no slot and can be repeated.
  FormField& f = form.fields[index];
  f = FormField{};
  // Buffer and picture are kept as pointers, so both must outlive the form.
  f.buffer = buffer;
  f.picture = picture;
  f.check = check;
  f.id = id;
  f.help_category = help_category;
  f.column = column;
  f.row = row;
  f.controls = controls;
  f.kind = static_cast<std::uint8_t>(info.kind | kKindFormField);
  f.field_flags = static_cast<std::uint8_t>(flags >> 8);
  // The user has to be able to reach a required field, so it loses display-only: 0x60 becomes
  // 0x20.
  if (f.field_flags & kFieldRequired) f.field_flags &= static_cast<std::uint8_t>(~kFieldDisplayOnly);
  f.load_mode = load_mode;
  f.length = static_cast<std::uint8_t>(info.length);
  f.decimal = info.decimal;
  form.positions[index] = MakePos(row, column);
  form.lengths[index] = f.length;
  form.current = form.defined++;
  VideoError = 0;
  return 0;
}

// RunForm installs the reader when it starts, so it has to be set before that. The variable behind
// exit_key should hold 0 beforehand, or the ending key is not stored in it.
std::int16_t SetFormKeyHandler(KeyReader reader, std::uint16_t* exit_key) {
  if (!open_form) return Fail(kErrNoFormDefine);
  open_form->key_reader = reader;
  open_form->exit_key = exit_key;
  VideoError = 0;
  return 0;
}

std::int16_t SetFormWrap(bool on) {
  if (!open_form) return Fail(kErrNoFormDefine);
  if (on) open_form->options |= kFormWrap;
  else open_form->options &= static_cast<std::uint8_t>(~kFormWrap);
  VideoError = 0;
  return 0;
}

FormField* FindField(std::int16_t id) {
  if (FormCheck() != 0) return nullptr;
  for (FormField& f : open_form->fields) {
    // Undefined slots have length 0 and id 0, so the length test keeps a search for id 0 from
    // finding them. Among equal ids the first field wins.
    if (f.length > 0 && f.id == id) return &f;
  }
  Fail(kErrNotFound);
  return nullptr;
}

std::int16_t SetFormFieldText(std::int16_t id, const char* text) {
  if (!open_form || !(open_form->options & kFormLaidOut)) return Fail(kErrNoFormRun);
  Form& form = *open_form;
  // During a run this borrows Edit from the field under edit, which is saved here and loaded again
  // at the end. The index is tested first because it is -1 while RunForm is starting.
  bool running = form.current >= 0 && Edit.field == &Current();
  int position = Edit.position;
  bool moved = Edit.cursor_moved;
  if (running) SaveField(Current());
  FormField* f = FindField(id);
  if (f == nullptr) return -1;
  LoadField(*f);
  LoadEditText(text ? text : "");
  Edit.kind |= kKindChangedBoth;
  SetEditPos(0);
  bool active = running && f == &Current();
  ShowField(*f, active);
  SaveField(*f);
  if (running) {
    LoadField(Current());
    // The new text may end before the old cursor position: at 7 with 3 characters entered, the
    // cursor goes to 3.
    SetEditPos(active ? std::min(position, Edit.entered) : position);
    Edit.cursor_moved = moved;
    if (active) ShowField(Current(), true);
  }
  VideoError = 0;
  return 0;
}

std::int16_t RunForm(std::int16_t start_id) {
  if (ActiveWindow() == nullptr) return Fail(kErrNoWindow);
  if (FormCheck() != 0) return -1;
  if (PrepareForm() != 0) return -1;
  Form& form = *open_form;
  PushMouseMode(ComponentPointerMode(kFormPointer));
  PushCursor(1, 0, -1, -1);
  SetFieldKeyReader(form.key_reader);
  SetEditInsert(false);

  int start = 0;
  if (start_id != 0) {
    FormField* f = FindField(start_id);
    if (f != nullptr) start = static_cast<int>(f - form.fields.data());
  }
  // AddFormField left current on the last defined field; with -1 and kMoveEnter nothing is left or
  // validated before the first entry. An unknown id has kept start at 0.
  form.current = -1;
  MoveToField(start, kMoveEnter);

  for (;;) {
    KeyCode key = EditFieldKeys();
    KeyCode k = MainKey(key);
    const bool keep = (Current().field_flags & kFieldKeepCursor) != 0;
    if (k == kKeyEsc) {
      if (!EscEnabled) continue;
      // AbandonChanges reads the changed marks from the records, so those of the field still in
      // Edit are stored first.
      SaveField(Current());
      AbandonChanges();
      EndForm(key);
      return Fail(kErrCancelled);
    }
    bool accept = false;
    if (k == kKeyTab || k == kKeyDown) {
      MoveOrStay(kMoveNext);
    } else if (k == kKeyShiftTab || k == kKeyUp) {
      MoveOrStay(kMovePrevious);
    } else if (k == kKeyCtrlHome) {
      MoveOrStay(kMoveFirst);
    } else if (k == kKeyCtrlEnd) {
      MoveOrStay(kMoveLast);
    } else if (key == kKeyEnter || key == kKeyPadEnter) {
      if (!OnLastField()) MoveOrStay(kMoveNext);
      else if (Wraps()) MoveOrStay(kMoveFirst);
      else accept = true;
    } else if (key == kKeyCtrlEnter || key == kKeyPadCtrlEnter) {
      accept = true;
    } else if (k == kKeyRight) {
      if (keep) continue;
      // On the last field without wrap the move is not tried, because Accept does the leaving
      // itself.
      int moved = OnLastField() && !Wraps() ? 0 : MoveToField(form.current, kMoveNext);
      if (moved == 0) {
        accept = true;
      } else if (moved > 0) {
        SetEditPos(0);
        DrawEditField();
      }
    } else if (k == kKeyLeft) {
      if (keep) continue;
      if (MoveOrStay(kMovePrevious) > 0) {
        // Coming from the right, the cursor lands behind the text but inside the field: 3 of 8
        // entered gives 3, 8 of 8 gives 7.
        SetEditPos(std::min(Edit.entered, Edit.length - 1));
        DrawEditField();
      }
    } else if (key == kKeyCtrlR) {
      if (Edit.kind & kKindChanged) RestoreCallerText(Current(), true);
    } else if (key == kKeyCtrlY) {
      ClearOnward();
    } else if (IsLeftClick(key)) {
      ClickOnField();
    }
    if (accept && Accept()) {
      // The id is read before EndForm frees the field.
      std::int16_t result = Current().id;
      EndForm(key);
      VideoError = 0;
      return result;
    }
  }
}

}  // namespace video
