// Menu definitions and runs.
#include "video/menus.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "video/backend.h"
#include "video/cells.h"
#include "video/char_class.h"
#include "video/help_categories.h"
#include "video/video_error.h"
#include "video/window_geometry.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace video {
namespace {

// Builds trees of menus and runs them on the screen. BeginMenu opens a level, AddMenuItem and
// SetMenuItemHooks fill it and EndMenu closes it; a BeginMenu that follows an item makes that
// item's submenu. RunMenu runs current_menu through a MenuRun, whose loop takes keys from
// SelectItem or GetKey and hands them to a dispatcher; Choose runs an item's callback, and its
// submenu through a nested RunMenu. They share current_menu, top_menu and last_chosen, so code
// that moves current_menu for a while must put it back. The tree is freed when its outermost run
// ends.
constexpr std::uint8_t kRedraw = 0x80;
constexpr std::uint8_t kWindowMenu = 0x80;
constexpr std::uint8_t kOutermost = 0x10;

Menu* top_menu = nullptr;
Menu* current_menu = nullptr;
// open_levels counts menus begun but not ended; item_level is the level that last received an
// item. open_levels > item_level thus means that the innermost menu is still empty: BeginMenu
// gives 1 and 0, the first AddMenuItem 1 and 1, a nested BeginMenu 2 and 1.
int open_levels = 0;
int item_level = 0;
// Tag of the item last made current or chosen, at whatever depth; RunMenu returns it when an item
// ends the whole run.
std::int16_t last_chosen = 0;

int IndexOf(const Menu& m, const MenuItem* item) { return static_cast<int>(item - m.items); }
bool Enabled(const MenuItem& item) { return !(item.flags & kItemDisabled); }
bool IsBar(const Menu& m) { return (m.type & 7) == kMenuBar; }
bool IsPullDownOfBar(const Menu& m) { return (m.type & kMenuPullDown) && m.enclosing && IsBar(*m.enclosing); }

// Frees the submenus before the item array that points to them. BeginMenu also calls it on a
// half-allocated menu, which works because delete[] accepts null. Item texts belong to the caller
// and are not freed.
void FreeMenuTree(Menu* m) {
  if (m == nullptr) return;
  for (int i = 0; i < m->added; ++i) FreeMenuTree(m->items[i].submenu);
  delete[] m->items;
  delete[] m->selection.positions;
  delete[] m->selection.widths;
  delete m;
}

// The width of an item's bar on the screen.
int ItemWidth(const Menu& m, const MenuItem& item) {
  int w;
  if ((m.type & 7) == kMenuGrid) {
    w = m.bar_width;
  } else if (IsBar(m)) {
    w = m.bar_width ? m.bar_width : item.text_length;
  } else {
    // An indented item gets a shorter bar: bar_width 20 gives an item at column 2 a width of 18.
    w = m.bar_width - item.column;
    if (w <= 0) w = item.text_length;
  }
  // The upper bound keeps DrawMenuItem inside its cell buffer; the lower one gives an empty text
  // one cell.
  return std::clamp(w, 1, kCellBufferCells);
}

// Draws an item, or just marks it when its menu is not current_menu or the menu's tag is -1, since
// the cells could then land in another window. RedrawMarked draws the marked items later.
void DrawMenuItem(MenuItem& item, bool highlight) {
  Menu& m = *item.menu;
  if (&m != current_menu || m.tag == -1) {
    item.redraw_mark |= kRedraw;
    return;
  }
  MouseHidden hidden;
  int width = ItemWidth(m, item);
  bool disabled = !Enabled(item);
  std::uint8_t attr = m.normal_attr;
  if (highlight) {
    attr = (VideoFlags & kFlagMonoMap) ? SwapAttr(MapMonoAttr(m.normal_attr)) : m.bar_attr;
  } else if (disabled) {
    attr = m.disabled_attr;
  }
  std::uint8_t cells[kCellBufferBytes];
  for (int i = 0; i < width; ++i) {
    cells[2 * i] = ' ';
    cells[2 * i + 1] = attr;
  }
  bool hot_drawn = highlight || disabled || item.hotkey == 0;
  for (int i = 0; i < item.text_length && m.text_offset + i < width; ++i) {
    std::uint8_t ch = static_cast<std::uint8_t>(item.text[i]);
    std::uint8_t* cell = cells + 2 * (m.text_offset + i);
    cell[0] = ch;
    if (!hot_drawn && NlsToUpper(ch) == NlsToUpper(item.hotkey)) {
      cell[1] = m.hotkey_attr;
      hot_drawn = true;
    }
  }
  WriteWindowCells(MakePos(item.row, item.column), cells, static_cast<std::uint16_t>(width));
}

void MakeCurrent(Menu& m, MenuItem& item) {
  m.current_item = &item;
  m.tag = item.tag;
  last_chosen = item.tag;
  SetHelpCategory(item.help_category);
}

// Runs a callback with the caller's help category, pointer mode, window and
// current menu kept.
void RunItemAction(Menu& m, ItemAction action) {
  if (action == nullptr) return;
  bool saved = HelpIsSetUp() && PushCurrentHelpCategory() == 0;
  PushMouseMode(0);
  action();
  PopMouseMode();
  if (saved) PopHelp();
  TextWindow* w = ActiveWindow();
  if (m.window != 0 && (w == nullptr || w->handle != m.window)) ActivateWindow(m.window);
  // The callback may have run a menu of its own, while DrawMenuItem and the selection callbacks
  // rely on this pointer.
  current_menu = &m;
}

// Handed to SelectItem as enter_check, which passes an index but no menu, so the menu comes from
// current_menu. -1 refuses a disabled item; otherwise the item becomes current before its on_enter
// runs.
std::int16_t MenuItemEnter(std::int16_t index) {
  Menu& m = *current_menu;
  MenuItem& item = m.items[index];
  if (!Enabled(item)) return -1;
  MakeCurrent(m, item);
  RunItemAction(m, item.on_enter);
  return index;
}

void MenuItemLeave(std::int16_t index) {
  Menu& m = *current_menu;
  MenuItem& item = m.items[index];
  m.current_item = &item;
  DrawMenuItem(item, false);
  RunItemAction(m, item.on_leave);
}

// Depth-first search for an enabled item with the shortcut; the hotkeys that
// lead to it are collected on the way down.
MenuItem* SearchShortcut(Menu* m, KeyCode key, std::uint8_t* path, int* depth) {
  for (int i = 0; i < m->added; ++i) {
    MenuItem& item = m->items[i];
    if (!Enabled(item)) continue;
    if (item.shortcut == key && key != 0) return &item;
    // path gains the hotkey of each item descended through and loses it again when that submenu
    // has no match. The limit of 18 is the size of the caller's array.
    if (item.submenu && *depth < 18) {
      path[(*depth)++] = item.hotkey;
      if (MenuItem* found = SearchShortcut(item.submenu, key, path, depth)) return found;
      --*depth;
    }
  }
  return nullptr;
}

// An item of the current menu with the shortcut, or null after stuffing the
// keys that make the menus walk to one elsewhere in the run (*stuffed).
MenuItem* FindShortcutItem(KeyCode key, bool* stuffed) {
  *stuffed = false;
  Menu& m = *current_menu;
  for (int i = 0; i < m.added; ++i) {
    if (Enabled(m.items[i]) && key != 0 && m.items[i].shortcut == key) return &m.items[i];
  }
  int levels = 0;
  Menu* outer = current_menu;
  while (outer && !(outer->run_flags & kOutermost) && outer->enclosing) {
    outer = outer->enclosing;
    ++levels;
  }
  std::uint8_t path[18];
  int depth = 0;
  MenuItem* found = SearchShortcut(outer, key, path, &depth);
  if (found == nullptr) return nullptr;
  // One Esc for each level up to the outermost menu, then the hotkeys down to the item. From two
  // levels down, an item S in the submenu of F gives Esc, Esc, F, S.
  for (int i = 0; i < levels; ++i) StuffKey(kKeyEsc);
  for (int i = 0; i < depth; ++i) StuffKey(path[i]);
  StuffKey(found->hotkey);
  *stuffed = true;
  return nullptr;
}

// Looks at the menu's own items before its submenus, so a tag in this menu wins over the same tag
// further down.
MenuItem* FindTag(Menu* m, std::int16_t tag) {
  if (m == nullptr) return nullptr;
  for (int i = 0; i < m->added; ++i) {
    if (m->items[i].tag == tag) return &m->items[i];
  }
  for (int i = 0; i < m->added; ++i) {
    if (MenuItem* found = FindTag(m->items[i].submenu, tag)) return found;
  }
  return nullptr;
}

// Climbs to the menu that RunMenu marked kOutermost, so a callback in a submenu can reach items
// anywhere in its run.
Menu* RunRoot() {
  Menu* m = current_menu ? current_menu : top_menu;
  while (m && !(m->run_flags & kOutermost) && m->enclosing) m = m->enclosing;
  return m ? m : top_menu;
}

std::int16_t SetItemDisabled(std::int16_t tag, bool disabled) {
  MenuItem* item = FindTag(RunRoot(), tag);
  if (item == nullptr) return Fail(kErrNotFound);
  if (disabled) item->flags |= kItemDisabled;
  else item->flags &= static_cast<std::uint8_t>(~kItemDisabled);
  Menu& m = *item->menu;
  DrawMenuItem(*item, &m == current_menu && m.current_item == item && !disabled);
  VideoError = 0;
  return 0;
}

// One run of one menu.
class MenuRun {
 public:
  explicit MenuRun(Menu& m) : m_(m) {}
  std::int16_t Run();
  // Tells RunMenu whether the menu opened; a negative result alone does not, since a finished run
  // can return one too.
  bool opened() const { return opened_; }

 private:
  enum class Step { kGoOn, kEnd };

  std::int16_t Open();
  void SetUpSelection();
  void StartItem();
  Step Dispatch(KeyCode key);
  Step DispatchNoneEnabled(KeyCode key);
  Step Choose(MenuItem& q);
  Step ClickOnBar();
  Step Finish(std::int16_t result, std::int16_t code) {
    result_ = result;
    code_ = code;
    return Step::kEnd;
  }
  MenuItem* Neighbour(MenuItem& from, int step, bool skip_disabled);
  MenuItem* HotkeyItem(std::uint8_t ch);
  void RedrawMarked();
  void CloseOwnWindow();

  Menu& m_;
  // Handle of the window active before Open, activated again by CloseOwnWindow; 0 when there was
  // none.
  std::int32_t noted_window_ = 0;
  // Stays false for a window menu, whose window is not this run's to close.
  bool window_open_ = false;
  bool opened_ = false;
  bool none_enabled_ = false;
  // Set when Left or Right in a pull-down moved the bar to a neighbour; Dispatch uses it for the
  // next key and clears it.
  bool left_sideways_ = false;
  KeyCode key_ = 0;
  std::int16_t result_ = 0;
  std::int16_t code_ = 0;
};

// A window menu runs in the window active now, not necessarily the one BeginWindowMenu measured.
// Other menus open their own window, where -2 means out of memory and -1 another failure.
std::int16_t MenuRun::Open() {
  TextWindow* w = ActiveWindow();
  if (m_.run_flags & kWindowMenu) {
    if (w == nullptr) return Fail(kErrNoWindow);
    m_.window = w->handle;
    return 0;
  }
  noted_window_ = w ? w->handle : 0;
  std::int32_t handle = OpenWindow(PosRow(m_.outer_top_left), PosColumn(m_.outer_top_left),
                                   PosRow(m_.outer_bottom_right), PosColumn(m_.outer_bottom_right),
                                   m_.box_type, m_.border_attr, m_.window_attr);
  if (handle == -1) return VideoError == kErrNoMemory ? -2 : -1;
  m_.window = handle;
  window_open_ = true;
  current_menu = &m_;
  if (m_.before_run) RunItemAction(m_, m_.before_run);
  return 0;
}

void MenuRun::SetUpSelection() {
  SelectionRecord& s = m_.selection;
  s.count = m_.added;
  s.current = 0;
  s.bar_width = 0;
  // AddMenuItem stored bare text lengths, because bar_width is not known until EndMenu; the real
  // bar widths replace them here.
  auto* widths = const_cast<std::uint8_t*>(s.widths);
  for (int i = 0; i < m_.added; ++i) widths[i] = static_cast<std::uint8_t>(ItemWidth(m_, m_.items[i]));
  s.flags = static_cast<std::uint8_t>(kSelWrap | (m_.type & 0x03));
  s.exit_flags = kSelExitAcross;
  s.stride = 1;
  s.normal_attr = m_.normal_attr;
  s.bar_attr = (VideoFlags & kFlagMonoMap) ? SwapAttr(MapMonoAttr(m_.normal_attr)) : m_.bar_attr;
  s.enter_check = MenuItemEnter;
  s.leave_notify = MenuItemLeave;
  s.key_pointer = &key_;
}

// With kMenuStartOnTag the run starts on current_item if that is enabled; otherwise on the item
// with the menu's tag, or failing that on the first item. FindTag also searches submenus, hence
// the check that the item belongs to this menu.
void MenuRun::StartItem() {
  MenuItem* start = nullptr;
  if ((m_.type & kMenuStartOnTag) && m_.current_item && Enabled(*m_.current_item)) {
    start = m_.current_item;
  } else {
    start = m_.tag == -1 ? nullptr : FindTag(&m_, m_.tag);
    if (start == nullptr || start->menu != &m_) start = &m_.items[0];
  }
  m_.tag = start->tag;  // drawing is allowed from here on
  MakeCurrent(m_, *start);
  m_.selection.current = static_cast<std::int16_t>(IndexOf(m_, start));
}

MenuItem* MenuRun::Neighbour(MenuItem& from, int step, bool skip_disabled) {
  int n = m_.added;
  int i = IndexOf(m_, &from);
  for (int k = 0; k < n; ++k) {
    // Adding n keeps the index from going negative: among 5 items, step -1 from 0 gives (0 - 1 +
    // 5) % 5 = 4. After n steps the search is back at from.
    i = (i + step + n) % n;
    if (!skip_disabled || Enabled(m_.items[i])) return &m_.items[i];
  }
  return &from;
}

MenuItem* MenuRun::HotkeyItem(std::uint8_t ch) {
  int n = m_.added;
  int from = m_.current_item ? IndexOf(m_, m_.current_item) : 0;
  // The search begins after the current item and reaches it last, so repeated presses can cycle
  // through items sharing a hotkey: among 4 items, from 2 the order is 3, 0, 1, 2.
  for (int k = 1; k <= n; ++k) {
    MenuItem& item = m_.items[(from + k) % n];
    if (Enabled(item) && item.hotkey != 0 && NlsToUpper(item.hotkey) == NlsToUpper(ch)) return &item;
  }
  return nullptr;
}

void MenuRun::RedrawMarked() {
  for (int i = 0; i < m_.added; ++i) {
    MenuItem& item = m_.items[i];
    if (!(item.redraw_mark & kRedraw)) continue;
    item.redraw_mark = 0;
    DrawMenuItem(item, &item == m_.current_item && Enabled(item));
  }
}

// A second call does nothing, which matters because Choose closes early for kItemCloseFirst and
// Run calls this again at the end. CloseWindow takes no handle, so the menu's window is made
// active first.
void MenuRun::CloseOwnWindow() {
  if (!window_open_) return;
  if (ActiveWindow() && ActiveWindow()->handle != m_.window) ActivateWindow(m_.window);
  CloseWindow();
  window_open_ = false;
  m_.window = 0;
  if (noted_window_ != 0) ActivateWindow(noted_window_);
}

// A left click in a pull-down on an item of its bar opens that item.
MenuRun::Step MenuRun::ClickOnBar() {
  Menu& bar = *m_.enclosing;
  int top = PosRow(bar.inner_top_left), left = PosColumn(bar.inner_top_left);
  for (int i = 0; i < bar.added; ++i) {
    MenuItem& item = bar.items[i];
    int row = top + item.row, column = left + item.column;
    if (ClickRow == row && ClickColumn >= column && ClickColumn < column + ItemWidth(bar, item)) {
      // The bar reads this hotkey once the pull-down has ended, and then opens the item.
      StuffKey(item.hotkey);
      return Finish(0, kErrCancelled);
    }
  }
  return Step::kGoOn;
}

// Goes through an item's enter hook, submenu, leave hook and select callback in that order, then
// decides whether the run goes on. The hooks run here only for an item that was not yet current,
// such as one reached by hotkey or shortcut.
MenuRun::Step MenuRun::Choose(MenuItem& q) {
  MenuItem* under_bar = m_.current_item;
  m_.tag = q.tag;
  last_chosen = q.tag;
  if (&q != under_bar) RunItemAction(m_, q.on_enter);
  std::int16_t sub_result = 0;
  if (q.submenu) {
    // Drawn before current_menu moves to the submenu, since DrawMenuItem would otherwise just mark
    // the item.
    DrawMenuItem(q, true);
    current_menu = q.submenu;
    bool saved = HelpIsSetUp() && PushCurrentHelpCategory() == 0;
    sub_result = RunMenu();
    std::int16_t sub_code = VideoError;
    if (saved) PopHelp();
    current_menu = &m_;
    DrawMenuItem(q, false);
    if (sub_result == -1 && sub_code != kErrCancelled) return Finish(-1, sub_code);
    if (sub_result < 0) return Finish(sub_result, sub_code);
  }
  if (&q != under_bar) RunItemAction(m_, q.on_leave);
  m_.current_item = &q;
  m_.selection.current = static_cast<std::int16_t>(IndexOf(m_, &q));
  // A submenu left with Esc returns 0, so the item's own select callback, if it has one, runs
  // then.
  if (q.submenu == nullptr || sub_result == 0) {
    if (q.flags & kItemCloseFirst) {
      CloseOwnWindow();
    } else {
      DrawMenuItem(q, true);
    }
    // Tag -1 holds back drawing: items that the callback enables or disables are just marked, and
    // RedrawMarked draws them afterwards.
    m_.tag = -1;
    RunItemAction(m_, q.select);
    m_.tag = q.tag;
    if (q.flags & kItemCloseFirst) return Finish(q.tag, 0);
    q.redraw_mark |= kRedraw;
  }
  RedrawMarked();
  // The pull-down ended with Left or Right: move along the bar to the next enabled item and open
  // it at once if it is a pull-down too. If not, left_sideways_ lets a further arrow key that
  // reaches a pull-down open it.
  if ((q.flags & kItemPullDown) && (sub_result == kMenuBarPrevious || sub_result == kMenuBarNext)) {
    MenuItem* next = Neighbour(q, sub_result == kMenuBarPrevious ? -1 : 1, true);
    MakeCurrent(m_, *next);
    m_.selection.current = static_cast<std::int16_t>(IndexOf(m_, next));
    left_sideways_ = true;
    if (next->flags & kItemPullDown) return Choose(*next);
    return Step::kGoOn;
  }
  // kMenuEndRun travels up through the Choose of each enclosing level until the outermost RunMenu
  // turns it into last_chosen.
  if (sub_result == kMenuEndRun || (q.flags & kItemEndRun)) return Finish(kMenuEndRun, 0);
  // An item with neither submenu nor callback is a plain choice, and its tag becomes the result.
  if ((q.submenu == nullptr && q.select == nullptr) || (q.flags & kItemReturnTag)) return Finish(q.tag, 0);
  return Step::kGoOn;
}

// With nothing to select, Esc and a right click leave the menu even while EscEnabled is 0.
MenuRun::Step MenuRun::DispatchNoneEnabled(KeyCode key) {
  key = MainKey(key);
  if (key == kKeyEsc || IsRightClick(key)) return Finish(0, kErrCancelled);
  if (IsPullDownOfBar(m_) && (key == kKeyLeft || key == kKeyRight)) {
    return Finish(key == kKeyLeft ? kMenuBarPrevious : kMenuBarNext, 0);
  }
  if (IsLeftClick(key)) return IsPullDownOfBar(m_) ? ClickOnBar() : Step::kGoOn;
  if (IsMouseCode(key)) return Step::kGoOn;
  bool stuffed = false;
  if (MenuItem* item = FindShortcutItem(key, &stuffed)) return Choose(*item);
  return Step::kGoOn;
}

MenuRun::Step MenuRun::Dispatch(KeyCode key) {
  key = MainKey(key);
  MenuItem& current = *m_.current_item;
  // The flag is good for one key. It is cleared before the branches because Choose may set it
  // again.
  bool sideways = left_sideways_;
  left_sideways_ = false;
  if (key == kKeyEsc || IsRightClick(key)) {
    if (EscEnabled || &m_ != top_menu) return Finish(0, kErrCancelled);
    return Step::kGoOn;
  }
  if (key == kKeyEnter || key == kKeySpace || key == kKeyPadEnter) return Choose(current);
  if (key == kKeyLeft || key == kKeyRight) {
    if (IsPullDownOfBar(m_)) return Finish(key == kKeyLeft ? kMenuBarPrevious : kMenuBarNext, 0);
    MenuItem* next = Neighbour(current, key == kKeyLeft ? -1 : 1, false);
    m_.current_item = next;
    m_.selection.current = static_cast<std::int16_t>(IndexOf(m_, next));
    // The user was walking along the pull-downs, so the stuffed Enter opens this one on the next
    // turn.
    if (sideways && (next->flags & kItemPullDown)) StuffKey(kKeyEnter);
    return Step::kGoOn;
  }
  if (key == kKeyDown) {
    if (IsBar(m_) && (current.flags & kItemPullDown)) return Choose(current);
    return Step::kGoOn;
  }
  if (IsLeftClick(key)) return IsPullDownOfBar(m_) ? ClickOnBar() : Step::kGoOn;
  // Other mouse codes carry a click kind, not a typed character.
  if (IsMouseCode(key)) return Step::kGoOn;
  bool stuffed = false;
  if (MenuItem* item = FindShortcutItem(key, &stuffed)) return Choose(*item);
  // The key has become a walk to another menu and must not be tried as a hotkey as well.
  if (stuffed) return Step::kGoOn;
  std::uint8_t ch = static_cast<std::uint8_t>(key & 0xFF);
  if (ch != 0 && !(m_.type & kMenuNoHotkeys)) {
    if (MenuItem* item = HotkeyItem(ch)) return Choose(*item);
  }
  return Step::kGoOn;
}

// Opens the menu, draws its items, then loops over selection and dispatch until a step ends the
// run. none_enabled_ is decided once, before the loop, and is not looked at afresh when a callback
// enables an item.
std::int16_t MenuRun::Run() {
  current_menu = &m_;
  std::int16_t opened = Open();
  if (opened != 0) return opened;
  opened_ = true;
  StartItem();
  none_enabled_ = true;
  for (int i = 0; i < m_.added; ++i) {
    MenuItem& item = m_.items[i];
    item.redraw_mark = 0;
    DrawMenuItem(item, false);
    if (Enabled(item)) none_enabled_ = false;
  }
  if (none_enabled_) m_.type |= kMenuNoneEnabled;
  else m_.type &= static_cast<std::uint8_t>(~kMenuNoneEnabled);
  SetUpSelection();
  // Needed a second time because SetUpSelection has put selection.current back to 0.
  StartItem();
  for (;;) {
    Step step;
    if (none_enabled_) {
      step = DispatchNoneEnabled(GetKey());
    } else {
      m_.selection.exit_flags = static_cast<std::uint8_t>(kSelExitAcross | (left_sideways_ ? kSelExitSideways : 0));
      key_ = 0;
      current_menu = &m_;
      std::int16_t index = SelectItem(m_.selection);
      MenuItem& item = m_.items[index];
      if (Enabled(item)) MakeCurrent(m_, item);
      step = Dispatch(key_);
    }
    if (step == Step::kEnd) break;
  }
  key_ = 0;
  CloseOwnWindow();
  VideoError = code_;
  return result_;
}

}  // namespace

std::int16_t BeginMenu(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                       std::uint8_t box_type, std::uint8_t border_attr, std::uint8_t window_attr,
                       ItemAction before_run, std::int16_t count) {
  if (count <= 0 || open_levels > item_level) return Fail(kErrMenuOrder);
  // A submenu hangs on the item added last, so that item must exist and not carry one already.
  if (open_levels > 0 && (current_menu == nullptr || current_menu->current_item == nullptr ||
                          current_menu->current_item->submenu != nullptr)) {
    return Fail(kErrMenuOrder);
  }
  auto* m = new (std::nothrow) Menu;
  if (m == nullptr) return Fail(kErrNoMemory, -2);
  m->items = new (std::nothrow) MenuItem[static_cast<std::size_t>(count)];
  m->selection.positions = new (std::nothrow) std::uint16_t[static_cast<std::size_t>(count)];
  m->selection.widths = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(count)];
  if (!m->items || !m->selection.positions || !m->selection.widths) {
    FreeMenuTree(m);
    return Fail(kErrNoMemory, -2);
  }
  m->count = count;
  if (open_levels == 0) {
    top_menu = m;
  } else {
    current_menu->current_item->submenu = m;
  }
  // An outermost menu defined inside a callback also gets the running menu as enclosing, which
  // lets RunMenu return to it afterwards.
  m->enclosing = current_menu;
  current_menu = m;
  m->tag = -1;
  m->before_run = before_run;
  m->outer_top_left = MakePos(top, left);
  m->outer_bottom_right = MakePos(bottom, right);
  m->box_type = box_type;
  m->border_attr = border_attr;
  m->window_attr = window_attr;
  // The border takes one cell on each side, except with box type 5: left 10 and right 29 give an
  // inner width of 18.
  int inset = box_type == 5 ? 0 : 1;
  m->inner_top_left = MakePos(top + inset, left + inset);
  m->inner_width = static_cast<std::uint8_t>(std::max(0, right - left + 1 - 2 * inset));
  m->inner_height = static_cast<std::uint8_t>(std::max(0, bottom - top + 1 - 2 * inset));
  ++open_levels;
  VideoError = 0;
  return 0;
}

std::int16_t BeginWindowMenu(std::int16_t count) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  std::int16_t r = BeginMenu(PosRow(w->outer_top_left), PosColumn(w->outer_top_left),
                             PosRow(w->outer_bottom_right), PosColumn(w->outer_bottom_right), w->box_type,
                             w->border_attr, w->fill_attr, nullptr, count);
  if (r == 0) current_menu->run_flags |= kWindowMenu;
  return r;
}

std::int16_t AddMenuItem(std::uint8_t row, std::uint8_t column, const char* text, std::uint8_t hotkey,
                         std::int16_t tag, std::uint8_t flags, ItemAction select, KeyCode shortcut,
                         std::int16_t help_category) {
  if (open_levels == 0 || current_menu == nullptr) return Fail(kErrItemOutsideMenu);
  Menu& m = *current_menu;
  // Items lie inside the interior.
  if (column >= m.inner_width || row >= m.inner_height) return Fail(kErrPosition);
  if (m.added >= m.count) return Fail(kErrTooManyItems);
  MenuItem& item = m.items[m.added];
  item = MenuItem{};
  item.menu = &m;
  // The pointer is kept, not a copy, so the text must last as long as the menu.
  item.text = text ? text : "";
  item.hotkey = hotkey;
  item.tag = tag;
  item.flags = flags;
  item.select = select;
  item.shortcut = shortcut;
  item.help_category = help_category;
  item.row = row;
  item.column = column;
  item.text_length = static_cast<std::uint8_t>(std::min<std::size_t>(std::strlen(item.text), 255));
  const_cast<std::uint16_t*>(m.selection.positions)[m.added] = MakePos(row, column);
  const_cast<std::uint8_t*>(m.selection.widths)[m.added] = item.text_length;
  m.current_item = &item;
  m.last_item = &item;
  ++m.added;
  item_level = open_levels;
  VideoError = 0;
  return 0;
}

// Applies to the item added last at this level; once a submenu has ended, that is again the item
// carrying it.
std::int16_t SetMenuItemHooks(ItemAction on_enter, ItemAction on_leave) {
  if (open_levels == 0 || open_levels > item_level || current_menu == nullptr ||
      current_menu->current_item == nullptr) {
    return Fail(kErrMenuOrder);
  }
  current_menu->current_item->on_enter = on_enter;
  current_menu->current_item->on_leave = on_leave;
  VideoError = 0;
  return 0;
}

std::int16_t EndMenu(std::int16_t initial_tag, std::uint8_t type, std::uint8_t bar_width,
                     std::uint8_t text_offset, std::uint8_t normal_attr, std::uint8_t hotkey_attr,
                     std::uint8_t disabled_attr, std::uint8_t bar_attr) {
  // The checks come before the first change to the menu, so after a failure the level is still
  // open and EndMenu can be called again.
  if (open_levels == 0 || open_levels > item_level || current_menu == nullptr) return Fail(kErrMenuOrder);
  Menu& m = *current_menu;
  if (m.added != m.count) return Fail(kErrMenuOrder);
  MenuItem* initial = nullptr;
  for (int i = 0; i < m.added && !initial; ++i) {
    if (m.items[i].tag == initial_tag) initial = &m.items[i];
  }
  if (initial == nullptr && initial_tag != 0 && initial_tag != -1) return Fail(kErrInitialTag);
  if (type & kMenuPullDown) type |= kMenuVertical;
  int kind = type & 7;
  if (kind != kMenuBar && kind != kMenuVertical && kind != kMenuGrid) return Fail(kErrNoMenu);
  m.type = type;
  m.tag = initial ? initial->tag : m.items[0].tag;
  m.normal_attr = normal_attr;
  m.hotkey_attr = hotkey_attr;
  m.disabled_attr = disabled_attr;
  m.bar_attr = bar_attr;
  m.current_item = (type & kMenuStartOnTag) && initial ? initial : &m.items[0];
  if (kind == kMenuBar) {
    // In a bar, 0 stays 0 and makes each item as wide as its text; the other kinds turn 0 into the
    // full inner width.
    m.bar_width = std::min(bar_width, m.inner_width);
    m.text_offset = m.bar_width ? text_offset : 0;
  } else {
    m.bar_width = (bar_width == 0 || bar_width > m.inner_width) ? m.inner_width : bar_width;
    m.text_offset = text_offset;
  }
  --open_levels;
  --item_level;
  current_menu = open_levels == 0 ? top_menu : m.enclosing;
  VideoError = 0;
  return 0;
}

// Runs current_menu: the outermost menu when a caller starts it, a submenu when Choose has set it.
// Freeing the tree and converting kMenuEndRun belong to the outermost run, so a definition serves
// one such run, while its submenus can be opened repeatedly in it.
std::int16_t RunMenu() {
  if (current_menu == nullptr) return Fail(kErrNoMenu);
  if (open_levels > 0) return Fail(kErrMenuOpen);
  Menu& m = *current_menu;
  bool outermost = &m == top_menu;
  // A callback may run a whole menu of its own, and the suspended run's last choice must survive
  // that.
  std::int16_t saved_last = last_chosen;
  if (outermost) {
    PushMouseMode(ComponentPointerMode(kMenuPointer));
    m.run_flags |= kOutermost;
  }
  MenuRun run(m);
  std::int16_t result = run.Run();
  std::int16_t code = VideoError;
  if (!run.opened()) {
    // The window could not be opened: the definition stays.
    if (outermost) {
      m.run_flags &= static_cast<std::uint8_t>(~kOutermost);
      PopMouseMode();
    }
    return result;
  }
  if (outermost) {
    if (result == kMenuEndRun) result = last_chosen;
    Menu* enclosing = m.enclosing;
    FreeMenuTree(&m);
    current_menu = enclosing;
    // The enclosing menu can be a submenu of a suspended run, so the loop climbs on to the one
    // marked kOutermost.
    top_menu = enclosing;
    while (top_menu && !(top_menu->run_flags & kOutermost)) top_menu = top_menu->enclosing;
    last_chosen = saved_last;
    PopMouseMode();
  }
  VideoError = code;
  return result;
}

std::int16_t DisableMenuItem(std::int16_t tag) { return SetItemDisabled(tag, true); }
std::int16_t EnableMenuItem(std::int16_t tag) { return SetItemDisabled(tag, false); }

// Searches the items of current_menu alone, without the submenus that DisableMenuItem covers. The
// pointer is good until the outermost run frees the tree.
MenuItem* FindMenuItem(std::int16_t tag) {
  if (current_menu == nullptr) {
    VideoError = kErrNoMenu;
    return nullptr;
  }
  Menu& m = *current_menu;
  for (int i = 0; i < m.added; ++i) {
    if (m.items[i].tag == tag) {
      VideoError = 0;
      return &m.items[i];
    }
  }
  VideoError = kErrNotFound;
  return nullptr;
}

}  // namespace video
