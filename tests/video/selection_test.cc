// The selection engine, menus, the pick list and the string pick, driven by
// scripted keys on the recording screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/video/video_fixture.h"
#include "video/backend.h"
#include "video/cells.h"
#include "video/item_action.h"
#include "video/keys.h"
#include "video/menus.h"
#include "video/pick_list.h"
#include "video/selection.h"
#include "video/string_pick.h"
#include "video/video_error.h"
#include "video/windows.h"

namespace videotest {
namespace {

using namespace video;

// Helpers here only queue input in the recorder's script. Nothing is read until the call under
// test polls, so a test queues its keys or clicks first and then runs the selection, menu or list.
class SelectionTest : public VideoTest {
 protected:
  // Each key is stamped with the current tick, so it is already waiting at the first poll, and
  // keys queued in a row are read in that order.
  void Type(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) rec().keys.push_back({rec().now, k});
  }
  // A left click at a screen cell: press, release, then the click interval.
  void Click(int row, int column, std::uint8_t button = kButtonLeft) {
    // The recorder's mouse entries take column before row, the reverse of this helper's own
    // arguments.
    MouseDriverInit();
    // The press is due one tick from now and the release one tick later. The clock moves on polls
    // that find no key, so the click arrives while the code under test waits.
    std::uint32_t t = rec().now + 1;
    rec().mouse.push_back({t, button, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)});
    rec().mouse.push_back({t + 1, 0, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)});
  }
};

// Items at the given window positions, each three cells wide.
struct Items {
  // The record holds raw pointers into these two vectors and to the key below, so an Items must
  // outlive its record's use and stay where it was built. A copy's record would still point into
  // the source.
  std::vector<std::uint16_t> positions;
  std::vector<std::uint8_t> widths;
  KeyCode key = 0;
  SelectionRecord record;
  explicit Items(std::vector<std::uint16_t> p, std::uint8_t flags) : positions(std::move(p)) {
    widths.assign(positions.size(), 3);
    record.positions = positions.data();
    record.widths = widths.data();
    record.count = static_cast<std::int16_t>(positions.size());
    // SelectItem reports the key that ended it through this pointer, so tests read items.key after
    // the call.
    record.key_pointer = &key;
    record.stride = 1;
    record.normal_attr = 0x07;
    record.bar_attr = 0x70;
    record.flags = flags;
  }
};

// Index that RefuseOne turns down; -1 matches no item, so the check can stay installed in every
// case.
std::int16_t refused = -1;
// An enter check answers with the index to accept it or -1 to refuse it.
std::int16_t RefuseOne(std::int16_t index) { return index == refused ? -1 : index; }

TEST_F(SelectionTest, MovesToTheNearestItemAndEndsOnKeysItDoesNotUse) {
  // Two rows of three items, the second row shorter by one.
  std::vector<std::uint16_t> grid = {MakePos(0, 0), MakePos(0, 10), MakePos(0, 20), MakePos(1, 0), MakePos(1, 10)};
  // Grid items are numbered along the rows: 0, 1, 2 on top and 3, 4 below. The column's items are
  // simply 0 to 3 going down.
  std::vector<std::uint16_t> column = {MakePos(0, 1), MakePos(1, 1), MakePos(2, 1), MakePos(3, 1)};
  struct Case {
    const char* what;
    std::vector<std::uint16_t> positions;
    // Both are bit sets: flags picks directions, wrapping and the more-above state, while
    // exit_flags lets an otherwise unused arrow end the call.
    std::uint8_t flags, exit_flags;
    // Stride is the number of items per row, 3 for the grid and 1 for the column; refuse is the
    // index given to RefuseOne.
    std::int16_t stride, start, refuse;
    std::vector<KeyCode> keys;
    std::int16_t expect;
    KeyCode ending;
  };
  // 'x' is a key the engine does not use, so it ends a case once the moves are done. Grey arrows
  // from item 0 go 1, 2, 1. PgDn from item 2 of the grid finds no item at column 20 of the last
  // row, so it settles on the row above, which is item 2 again.
  const Case cases[] = {
      {"wrap: up from the first goes to the last", column, kSelVertical | kSelWrap, 0, 1, 0, -1, {kKeyUp, 'x'}, 3, 'x'},
      {"wrap: down from the last goes to the first", column, kSelVertical | kSelWrap, 0, 1, 3, -1, {kKeyDown, 'x'}, 0, 'x'},
      {"no wrap: up on the first ends", column, kSelVertical, 0, 1, 0, -1, {kKeyUp}, 0, kKeyUp},
      {"grey arrows act as the main ones", column, kSelVertical, 0, 1, 0, -1, {0x50E0, 0x50E0, 0x48E0, 'x'}, 1, 'x'},
      {"a refused item is passed over", column, kSelVertical, 0, 1, 0, 1, {kKeyDown, 'x'}, 2, 'x'},
      {"refused going up too", column, kSelVertical, 0, 1, 3, 2, {kKeyUp, 'x'}, 1, 'x'},
      {"stride 0: PgDn ends at once", column, kSelVertical, 0, 0, 1, -1, {kKeyPgDn}, 1, kKeyPgDn},
      {"grid: right from the row's last goes to the next row", grid, kSelVertical | kSelHorizontal, 0, 3, 2, -1, {kKeyRight, 'x'}, 3, 'x'},
      {"grid: down keeps the column", grid, kSelVertical | kSelHorizontal, 0, 3, 1, -1, {kKeyDown, 'x'}, 4, 'x'},
      {"grid: PgDn to a short last row goes above", grid, kSelVertical | kSelHorizontal, 0, 3, 2, -1, {kKeyPgDn, 'x'}, 2, 'x'},
      {"grid: PgDn in a full column", grid, kSelVertical | kSelHorizontal, 0, 3, 0, -1, {kKeyPgDn, 'x'}, 3, 'x'},
      {"more above: Home ends", column, kSelVertical | kSelMoreAbove, 0, 1, 2, -1, {kKeyHome}, 2, kKeyHome},
      {"a function key ends with the bar kept", column, kSelVertical, 0, 1, 2, -1, {0x3C00}, 2, 0x3C00},
      {"across a column Left ends with exit flag 1", column, kSelVertical, kSelExitAcross, 1, 2, -1, {kKeyLeft}, 2, kKeyLeft},
      {"esc ends with esc", column, kSelVertical, 0, 1, 2, -1, {kKeyEsc}, 2, kKeyEsc},
  };
  // Item positions are relative to the active window, so each case opens its own on a fresh
  // screen.
  for (const Case& c : cases) {
    ResetVideo();
    OpenWindow(2, 2, 10, 40, 0, 0x1F, 0x1F);
    Items items(c.positions, c.flags);
    items.record.exit_flags = c.exit_flags;
    items.record.stride = c.stride;
    items.record.current = c.start;
    // The callback has no argument for the case, so the refused index travels through this
    // variable and must be set before the call, -1 included.
    refused = c.refuse;
    items.record.enter_check = RefuseOne;
    // Type takes an initializer list, which a vector cannot turn into, so the keys go in one by
    // one.
    for (KeyCode k : c.keys) Type({k});
    // The call has to come before the check of items.key, which it fills in.
    EXPECT_EQ(SelectItem(items.record), c.expect) << c.what;
    EXPECT_EQ(items.key, c.ending) << c.what;
  }
}

// The bar must not stay behind when an unused key ends the selection; the function-key case above
// covers the ending that keeps it.
TEST_F(SelectionTest, BarIsDrawnOnTheCurrentItemAndRemovedOnLeaving) {
  OpenWindow(2, 2, 10, 40, 0, 0x1F, 0x1F);
  Items items({MakePos(0, 0), MakePos(1, 0)}, kSelVertical);
  Type({kKeyDown, 'x'});
  SelectItem(items.record);
  // Screen: interior starts at row 3, column 3.
  EXPECT_EQ(rec().Attr(3, 3), 0x07);
  EXPECT_EQ(rec().Attr(4, 3), 0x07);  // the bar was taken away on the ending key
  // The move is written back to the record: Down took current from 0 to 1, and a later call with
  // this record would start there.
  EXPECT_EQ(items.record.current, 1);
}

TEST_F(SelectionTest, MouseClicksChooseAnItemOrCancel) {
  OpenWindow(2, 2, 10, 40, 0, 0x1F, 0x1F);
  MouseDriverInit();
  // The mode pushed here is popped at the end of the test, and the fixture's teardown fails if
  // hiding and showing the mouse do not balance.
  PushMouseMode(3);
  Items items({MakePos(0, 0), MakePos(1, 0), MakePos(2, 0)}, kSelVertical);
  Click(5, 4);  // interior row 2, column 1: the third item
  EXPECT_EQ(SelectItem(items.record), 2);
  EXPECT_EQ(items.key, kKeyEnter);
  // The same cell with the right button gives Esc, so the button decides and not the place. This
  // click is queued after the first call has returned, so its ticks count from the clock as that
  // call left it.
  Click(5, 4, kButtonRight);
  SelectItem(items.record);
  EXPECT_EQ(items.key, kKeyEsc);
  PopMouseMode();
}

// ---- menus ----

int selected = 0;
// Stands in for a menu item's action; the counter shows how often an action ran, and is shared by
// the tests, so a case that checks it must zero it first.
void CountSelect() { ++selected; }

// Tags run from 1 to 4 from top to bottom. Bravo answers to R because B already belongs to Beta,
// and its flags are the part that varies between cases.
void DefineVertical(std::uint8_t flags_of_third, std::uint8_t type = kMenuVertical) {
  // The last argument is the number of items the menu may hold. Item positions count from the
  // interior, so row 0, column 1 lands on screen row 6, column 12.
  BeginMenu(5, 10, 11, 30, 0, 0x1F, 0x1F, nullptr, 4);
  AddMenuItem(0, 1, "Alpha", 'A', 1, 0, nullptr, 0, 0);
  AddMenuItem(1, 1, "Beta", 'B', 2, 0, nullptr, 0, 0);
  AddMenuItem(2, 1, "Bravo", 'R', 3, flags_of_third, nullptr, 0, 0);
  AddMenuItem(3, 1, "Delta", 'D', 4, 0, nullptr, 0, 0);
  // The first argument is the tag the bar starts on and must name an item of this menu.
  EndMenu(1, type, 0, 0, 0x1F, 0x1E, 0x18, 0x70);
}

// Expected values are tags, not indexes. The screen and window count are compared as well, so a
// menu that returns the right tag but leaves its window open still fails.
TEST_F(SelectionTest, VerticalMenuKeys) {
  struct Case {
    const char* what;
    std::uint8_t third_flags;
    std::vector<KeyCode> keys;
    std::int16_t expect;
  };
  // With the third item disabled, two Downs go 1, 2, 4 and two Ups go 4, 2. End, Home, Down go 4,
  // 1, 2. The ignored 'r' leaves the bar on the first item, so Enter gives 1.
  const Case cases[] = {
      {"enter on the first", 0, {kKeyEnter}, 1},
      {"up wraps to the last", 0, {kKeyUp, kKeyEnter}, 4},
      {"down skips a disabled item", kItemDisabled, {kKeyDown, kKeyDown, kKeyEnter}, 4},
      {"up skips it too", kItemDisabled, {kKeyUp, kKeyUp, kKeyEnter}, 2},
      {"hotkey letter in lower case", 0, {'d'}, 4},
      {"hotkey letter in upper case", 0, {'B'}, 2},
      {"end and home", 0, {kKeyEnd, kKeyHome, kKeyDown, kKeyEnter}, 2},
      {"pgdn to the last", 0, {kKeyPgDn, kKeyEnter}, 4},
      {"a disabled item's hotkey does nothing", kItemDisabled, {'r', kKeyEnter}, 1},
  };
  for (const Case& c : cases) {
    ResetVideo();
    auto before = rec().Snapshot();
    // A run uses up its definition, so each case has to define the menu again.
    DefineVertical(c.third_flags);
    for (KeyCode k : c.keys) Type({k});
    EXPECT_EQ(RunMenu(), c.expect) << c.what;
    EXPECT_EQ(VideoError, 0) << c.what;
    EXPECT_EQ(OpenWindowCount(), 0) << c.what;
    EXPECT_EQ(rec().Snapshot(), before) << c.what << ": the screen is put back";
  }
}

TEST_F(SelectionTest, MenuShowsItsItemsWithHotkeyAndBar) {
  DefineVertical(kItemDisabled);
  Type({kKeyDown});
  // Down is taken at once but Esc only falls due 50 ticks later. In between the menu polls without
  // finding a key, and that is when the hook sees the bar on Beta.
  rec().keys.push_back({rec().now + 50, kKeyEsc});
  // Look at the screen while the menu waits: the idle hook runs on polls.
  static std::string seen;
  // Static, so that the hook, a lambda without captures, can write to them.
  static std::uint8_t bar_attr, hot_attr, disabled_attr;
  // An empty string means that no look has been taken yet, so it is cleared here in case the test
  // runs more than once in a process.
  seen.clear();
  KeyIdleHook = [] {
    // Only the first idle poll is recorded; later ones would replace it with a later state of the
    // screen.
    if (!seen.empty()) return;
    seen = Rec().Text(7, 12, 5);
    bar_attr = Rec().Attr(7, 12);
    hot_attr = Rec().Attr(6, 12);
    disabled_attr = Rec().Attr(8, 12);
  };
  EXPECT_EQ(RunMenu(), 0);
  EXPECT_EQ(VideoError, kErrCancelled);
  EXPECT_EQ(seen, "Beta ");
  // This cell is Beta's hotkey letter, so the bar attribute wins over the hotkey attribute on the
  // current item.
  EXPECT_EQ(bar_attr, 0x70);
  EXPECT_EQ(hot_attr, 0x1E);  // the A of Alpha
  EXPECT_EQ(disabled_attr, 0x18);
}

// EscEnabled governs only the top level here; without that difference the user could not get back
// out of a submenu.
TEST_F(SelectionTest, EscAtTheTopIsIgnoredWhileEscIsDisabledButClosesASubmenu) {
  EscEnabled = 0;
  BeginMenu(2, 2, 6, 20, 0, 0x1F, 0x1F, nullptr, 2);
  AddMenuItem(0, 0, "Open", 'O', 10, 0, nullptr, 0, 0);
  // A BeginMenu that follows an AddMenuItem hangs the new menu under that item, here Open.
  BeginMenu(4, 10, 8, 30, 0, 0x1F, 0x1F, nullptr, 1);
  AddMenuItem(0, 0, "Inner", 'I', 20, 0, CountSelect, 0, 0);
  EndMenu(20, kMenuVertical, 0, 0, 0x1F, 0x1E, 0x18, 0x70);
  // The EndMenu before this closed the inner menu, so Quit goes to the outer one.
  AddMenuItem(1, 0, "Quit", 'Q', 11, 0, nullptr, 0, 0);
  EndMenu(10, kMenuVertical, 0, 0, 0x1F, 0x1E, 0x18, 0x70);
  // Esc ignored at the top; into the submenu, Esc closes it; then Quit.
  Type({kKeyEsc, kKeyEnter, kKeyEsc, kKeyDown, kKeyEnter});
  // The first Esc is ignored, Enter opens Inner, the second Esc closes it, and Down with Enter
  // takes Quit. A first Esc that counted would give 0.
  EXPECT_EQ(RunMenu(), 11);
  EscEnabled = 1;
}

// Tags show the tree: 1 File holds 11 New and 12 Exit, and 2 Edit holds 21 More, which holds 31
// Deep. Exit and Deep carry the flag that ends the whole run from inside a submenu.
void DefineBar(KeyCode deep_shortcut) {
  // A bar of two pull-downs; the second holds a submenu with a deep item.
  BeginMenu(0, 0, 2, 79, 0, 0x1F, 0x1F, nullptr, 2);
  AddMenuItem(0, 1, "File", 'F', 1, kItemPullDown, nullptr, 0, 0);
  BeginMenu(1, 1, 5, 20, 0, 0x1F, 0x1F, nullptr, 2);
  AddMenuItem(0, 0, "New", 'N', 11, 0, CountSelect, 0, 0);
  AddMenuItem(1, 0, "Exit", 'X', 12, kItemEndRun, CountSelect, 0, 0);
  EndMenu(11, kMenuPullDown, 0, 0, 0x1F, 0x1E, 0x18, 0x70);
  AddMenuItem(0, 10, "Edit", 'E', 2, kItemPullDown, nullptr, 0, 0);
  BeginMenu(1, 10, 5, 30, 0, 0x1F, 0x1F, nullptr, 1);
  AddMenuItem(0, 0, "More", 'M', 21, 0, nullptr, 0, 0);
  BeginMenu(3, 20, 6, 40, 0, 0x1F, 0x1F, nullptr, 1);
  AddMenuItem(0, 0, "Deep", 'D', 31, kItemEndRun, CountSelect, deep_shortcut, 0);
  // Each EndMenu closes the innermost open menu, so these three close Deep's menu, then Edit's
  // pull-down, then the bar. Another order would give an initial tag that is not in the menu being
  // closed.
  EndMenu(31, kMenuVertical, 0, 0, 0x1F, 0x1E, 0x18, 0x70);
  EndMenu(21, kMenuPullDown, 0, 0, 0x1F, 0x1E, 0x18, 0x70);
  EndMenu(1, kMenuBar, 0, 0, 0x1F, 0x1E, 0x18, 0x70);
}

TEST_F(SelectionTest, BarWithPullDownsAndNestedSubmenus) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    std::int16_t expect;
    // Number of action calls expected, which catches an action that is run twice or skipped on the
    // way out.
    int selects;
  };
  // In the third case Down opens File's pull-down, Right swaps it for Edit's, one Enter opens More
  // and the next takes Deep. The shortcut case starts inside File, so the search has to reach a
  // branch that is not open.
  const Case cases[] = {
      {"an end-run item in a pull-down ends the whole run", {kKeyEnter, kKeyDown, kKeyEnter}, 12, 1},
      {"hotkeys open the path", {'e', 'm', 'd'}, 31, 1},
      {"right from a pull-down opens the next one", {kKeyDown, kKeyRight, kKeyEnter, kKeyEnter}, 31, 1},
      {"a shortcut two submenus deep from another pull-down", {kKeyEnter, 0x2000}, 31, 1},
      {"esc closes the pull-down, the top takes esc", {kKeyEnter, kKeyEsc, kKeyEsc}, 0, 0},
  };
  for (const Case& c : cases) {
    ResetVideo();
    // Left over counts from the previous case would otherwise add up.
    selected = 0;
    DefineBar(0x2000);
    for (KeyCode k : c.keys) Type({k});
    EXPECT_EQ(RunMenu(), c.expect) << c.what;
    EXPECT_EQ(selected, c.selects) << c.what;
    EXPECT_EQ(OpenWindowCount(), 0) << c.what;
  }
}

// One definition is carried through all the refused calls. A refusal must leave it as it was,
// because the valid calls in between still have to succeed.
TEST_F(SelectionTest, DefinitionErrors) {
  EXPECT_EQ(BeginMenu(0, 0, 5, 20, 0, 0, 0, nullptr, 0), -1);
  EXPECT_EQ(VideoError, kErrMenuOrder);
  EXPECT_EQ(AddMenuItem(0, 0, "x", 'x', 1, 0, nullptr, 0, 0), -1);
  EXPECT_EQ(VideoError, kErrItemOutsideMenu);
  // ASSERT, since everything below needs this menu to be open. It has room for one item.
  ASSERT_EQ(BeginMenu(0, 0, 5, 20, 0, 0, 0, nullptr, 1), 0);
  EXPECT_EQ(BeginMenu(0, 0, 5, 20, 0, 0, 0, nullptr, 1), -1) << "a submenu needs an item first";
  EXPECT_EQ(AddMenuItem(9, 0, "x", 'x', 1, 0, nullptr, 0, 0), -1);
  EXPECT_EQ(VideoError, kErrPosition);
  // The add refused for its position did not use up the single slot, so this one fits and the next
  // is one too many.
  EXPECT_EQ(AddMenuItem(0, 0, "x", 'x', 1, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(AddMenuItem(1, 0, "y", 'y', 2, 0, nullptr, 0, 0), -1);
  EXPECT_EQ(VideoError, kErrTooManyItems);
  // A menu cannot run before its EndMenu, and the refusal leaves it open for the calls below.
  EXPECT_EQ(RunMenu(), -1);
  EXPECT_EQ(VideoError, kErrMenuOpen);
  // No item has tag 7. The menu stays open after this, and also after the unaccepted type 3 that
  // follows, so the last EndMenu can still close it.
  EXPECT_EQ(EndMenu(7, kMenuVertical, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(VideoError, kErrInitialTag);
  EXPECT_EQ(EndMenu(1, 3, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(VideoError, kErrNoMenu);
  EXPECT_EQ(EndMenu(1, kMenuVertical, 0, 0, 0, 0, 0, 0), 0);
  Type({kKeyEnter});
  EXPECT_EQ(RunMenu(), 1);
  EXPECT_EQ(RunMenu(), -1) << "the run consumed the definition";
  EXPECT_EQ(VideoError, kErrNoMenu);
}

TEST_F(SelectionTest, AllDisabledMenuShowsAndTakesOnlyEscAndShortcuts) {
  BeginMenu(5, 10, 8, 30, 0, 0x1F, 0x1F, nullptr, 2);
  AddMenuItem(0, 0, "One", 'O', 1, kItemDisabled, nullptr, 0, 0);
  AddMenuItem(1, 0, "Two", 'T', 2, kItemDisabled, nullptr, 0, 0);
  // The starting tag may name a disabled item; it only has to exist.
  EndMenu(1, kMenuVertical, 0, 0, 0x1F, 0x1E, 0x18, 0x70);
  // Enter and 'o' must both be swallowed: either one choosing an item would return 1 and not 0.
  Type({kKeyEnter, 'o', kKeyEsc});
  EXPECT_EQ(RunMenu(), 0);
  EXPECT_EQ(VideoError, kErrCancelled);
}

void DisableTwo() { DisableMenuItem(2); }

// One has an action but no end-run flag, so after Enter the menu keeps running. Down then passes
// Two, which the action has just disabled, and Enter takes Three.
TEST_F(SelectionTest, ActionDisablesAnotherItemWhichIsThenSkipped) {
  BeginMenu(5, 10, 9, 30, 0, 0x1F, 0x1F, nullptr, 3);
  AddMenuItem(0, 0, "One", 'O', 1, 0, DisableTwo, 0, 0);
  AddMenuItem(1, 0, "Two", 'T', 2, 0, nullptr, 0, 0);
  AddMenuItem(2, 0, "Three", 'H', 3, 0, nullptr, 0, 0);
  EndMenu(1, kMenuVertical, 0, 0, 0x1F, 0x1E, 0x18, 0x70);
  Type({kKeyEnter, kKeyDown, kKeyEnter});
  EXPECT_EQ(RunMenu(), 3);
}

// ---- the pick list ----

class PickListTest : public SelectionTest {
 protected:
  void SetUp() override {
    // The base resets the screen and library first; the list's fields are then set on top of that.
    SelectionTest::SetUp();
    list.top = 2;
    list.left = 10;
    list.bottom = 8;  // five rows
    list.right = 40;
    list.box_type = 0;
    list.border_attr = 0x1F;
    list.back_attr = 0x17;
    list.bar_attr = 0x70;
    list.mark_attr = 0x1E;
    list.marker_attr = 0x1B;
    // Row 8 is the window's bottom border, so the page markers are drawn over the frame and cost
    // no list row.
    list.marker_row = 8;
    list.mark_char = '*';
  }
  void TearDown() override {
    // The fixture owns the chain: RunPickList returns a pointer into it, so a result must not be
    // used after this.
    FreePickList(list.first_item, true);
    SelectionTest::TearDown();
  }
  // Appends n items and makes the first one the list's head. With n of 0 the old head stays, and
  // an older chain is not freed here.
  void Build(int n) {
    PickItem* last = nullptr;
    for (int i = 0; i < n; ++i) {
      last = NewPickItem(last, ("Item " + std::to_string(i)).c_str(), 0x17, 0, nullptr, true);
      if (i == 0) list.first_item = last;
    }
  }
  // Counts the steps from the head. A null or foreign item gives the length of the chain, which
  // equals no valid index.
  std::int32_t IndexOf(PickItem* item) {
    std::int32_t i = 0;
    for (PickItem* p = list.first_item; p && p != item; p = p->next) ++i;
    return i;
  }
  PickList list;
};

TEST_F(PickListTest, ScrollingAndPaging) {
  struct Case {
    const char* what;
    int items;
    std::vector<KeyCode> keys;
    // Indexes counted from the head: the item under the bar, and the item on the top row of the
    // page.
    std::int32_t current, first_visible;
  };
  // Five rows are visible. Five Downs reach item 5, so the top moves from 0 to 1; Ctrl-End puts
  // the top at 20 - 5 = 15. Home goes to the top row of the page, not of the list, so PgDn, Home,
  // Up go 5, 5, 4 and pull the top to 4.
  const Case cases[] = {
      {"down within the page", 20, {kKeyDown, kKeyDown}, 2, 0},
      {"down past the page scrolls one line", 20, {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown}, 5, 1},
      {"pgdn pages", 20, {kKeyPgDn}, 5, 5},
      {"pgup on the first page goes to the first row", 20, {kKeyDown, kKeyDown, kKeyPgUp}, 0, 0},
      {"ctrl-end to the end", 20, {kKeyCtrlEnd}, 19, 15},
      {"ctrl-end then ctrl-home", 20, {kKeyCtrlEnd, kKeyCtrlHome}, 0, 0},
      {"one page: pgdn goes to the last item", 5, {kKeyPgDn}, 4, 0},
      {"one item: down, pgdn and ctrl-end change nothing", 1, {kKeyDown, kKeyPgDn, kKeyCtrlEnd}, 0, 0},
      {"up at the top of a scrolled page scrolls back", 20, {kKeyPgDn, kKeyHome, kKeyUp}, 4, 4},
  };
  for (const Case& c : cases) {
    ResetVideo();
    // The old chain is freed before the list is cleared, because clearing drops the only pointer
    // to it. SetUp then fills in the fields again.
    FreePickList(list.first_item, true);
    list = PickList{};
    SetUp();
    Build(c.items);
    for (KeyCode k : c.keys) Type({k});
    // Enter ends the run without moving the bar, so the result shows where the keys left it.
    Type({kKeyEnter});
    PickItem* got = RunPickList(&list);
    ASSERT_NE(got, nullptr) << c.what;
    EXPECT_EQ(IndexOf(got), c.current) << c.what;
    EXPECT_EQ(list.first_visible, c.first_visible) << c.what;
    EXPECT_EQ(list.exit_key, kKeyEnter) << c.what;
    EXPECT_EQ(list.count, c.items) << c.what << ": the count is filled in";
  }
}

TEST_F(PickListTest, PageShowsItemsMarkersAndTheBar) {
  Build(20);
  // PgDn makes item 5 the top and the current item, and Down moves to 6. The late Esc leaves time
  // for the hook to read the page.
  Type({kKeyPgDn, kKeyDown});
  rec().keys.push_back({rec().now + 50, kKeyEsc});
  static std::vector<std::string> rows;
  static std::uint8_t bar;
  rows.clear();
  KeyIdleHook = [] {
    if (!rows.empty()) return;
    // Text starts at column 12; column 11, just inside the frame, is kept for the mark.
    for (int r = 3; r <= 7; ++r) rows.push_back(Rec().Text(r, 12, 7));
    // Both markers are expected because items 0 to 4 lie above the page and 10 to 19 below it.
    rows.push_back(Rec().Text(8, 20, 6));
    rows.push_back(Rec().Text(8, 30, 6));
    // Item 6 is one below the top item 5, so the bar is on screen row 3 + 1.
    bar = Rec().Attr(4, 12);
  };
  PickItem* got = RunPickList(&list);
  EXPECT_EQ(IndexOf(got), 6) << "esc returns the current item";
  EXPECT_EQ(list.exit_key, kKeyEsc);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], "Item 5 ");
  EXPECT_EQ(rows[4], "Item 9 ");
  EXPECT_EQ(rows[5], "[PgUp]");
  EXPECT_EQ(rows[6], "[PgDn]");
  EXPECT_EQ(bar, 0x70);
}

TEST_F(PickListTest, InsMarksAndMovesOnSpaceEndsLikeEnter) {
  Build(10);
  list.multi_select = 1;
  // Each Ins marks the current item and steps down: items 0 and 1 are marked and the bar ends on
  // 2. Space ends the run but is reported as Enter.
  Type({kKeyIns, kKeyIns, kKeySpace});
  PickItem* got = RunPickList(&list);
  EXPECT_EQ(IndexOf(got), 2);
  EXPECT_EQ(list.exit_key, kKeyEnter);
  EXPECT_TRUE(list.first_item->flags & kPickMarked);
  EXPECT_TRUE(list.first_item->next->flags & kPickMarked);
  // Searches from the third item on, so it proves that the item under the bar was not marked by
  // Space.
  EXPECT_EQ(AnyPickItemMarked(list.first_item->next->next), 0);
  EXPECT_EQ(rec().Char(3, 11), '*');
  EXPECT_EQ(rec().Attr(3, 11), 0x1E);
}

TEST_F(PickListTest, ExitKeysAndMouse) {
  Build(10);
  // Each entry is a key followed by its click region as first and last row, then first and last
  // column; a zero key ends the table. Column 7 of row 20 lies in both regions.
  static const PickExitKey keys[] = {{0x3C00, 20, 20, 0, 9}, {0x3D00, 20, 20, 5, 9}, {0, 0, 0, 0, 0}};
  list.exit_keys = keys;
  Type({0x3C00});
  RunPickList(&list);
  EXPECT_EQ(list.exit_key, 0x3C00);

  // A click on the fourth row moves the bar; a click on the bar's row chooses.
  Click(6, 15);
  // Queued by hand because Click would stamp it one tick from now, on top of the first click. By
  // tick 20 the bar has moved to row 6, item 3, so this one chooses it.
  rec().mouse.push_back({rec().now + 20, kButtonLeft, 15, 6});
  rec().mouse.push_back({rec().now + 21, 0, 15, 6});
  PickItem* got = RunPickList(&list);
  EXPECT_EQ(IndexOf(got), 3);
  EXPECT_EQ(list.exit_key, kKeyEnter);

  // A click in an exit region: the last matching entry wins.
  Click(20, 7);
  RunPickList(&list);
  EXPECT_EQ(list.exit_key, 0x3D00);
}

TEST_F(PickListTest, LoaderProducesMissingTexts) {
  PickItem* last = nullptr;
  static int loads = 0;
  loads = 0;
  for (int i = 0; i < 300; ++i) {
    // The item has no text, and its user pointer carries its index for the loader to print.
    last = NewPickItem(last, nullptr, 0x17, 0, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)), false);
    if (i == 0) list.first_item = last;
  }
  // The loader fills the caller's buffer, within kPickTextBuffer bytes, and sets the attribute;
  // both results are then kept in the item.
  list.loader = [](PickList*, void* user, char* buffer, std::uint8_t* attr) {
    ++loads;
    std::snprintf(buffer, kPickTextBuffer, "User %d", static_cast<int>(reinterpret_cast<std::intptr_t>(user)));
    *attr = 0x1A;
  };
  Type({kKeyEnter});
  RunPickList(&list);
  EXPECT_STREQ(list.first_item->text, "User 0");
  EXPECT_EQ(list.first_item->attr, 0x1A);
  // The screen has 25 rows, so 50 of the 300 items are loaded before the first key. Loading them
  // all would show up as 300 calls.
  EXPECT_EQ(loads, 2 * 25) << "two screens ahead, not the whole chain";
  EXPECT_EQ(FindPickItem(list.first_item, 299)->text, nullptr);
  EXPECT_EQ(rec().Text(3, 12, 6), "User 0");
}

TEST_F(PickListTest, EmptyListReturnsNullWithoutDrawing) {
  auto before = rec().Snapshot();
  EXPECT_EQ(RunPickList(&list), nullptr);
  EXPECT_EQ(rec().Snapshot(), before);
}

// The literals are split where a hex escape would otherwise swallow a following letter from a to f
// as one more digit.
TEST_F(PickListTest, AttributeCodesInTexts) {
  // ESC A sets, ESC + raises; a code without its operand at the end is dropped.
  DrawAttrText(1, 0, 10, "ab\x1b" "A\x4F" "cd\x1b+e\x1b" "A", 0x07);
  EXPECT_EQ(rec().Text(1, 0, 6), "abcde ");
  EXPECT_EQ(rec().Attr(1, 1), 0x07);
  EXPECT_EQ(rec().Attr(1, 2), 0x4F);
  // The + adds one to the attribute in force, 0x4F, and not to the base attribute 0x07.
  EXPECT_EQ(rec().Attr(1, 4), 0x50);
  EXPECT_EQ(rec().Attr(1, 10), 0x07) << "width + 1 cells are cleared";
}

// ---- the string pick ----

TEST_F(SelectionTest, StringPickLaysOutColumnsAndJumpsByLetter) {
  // Each string is six wide, so a column takes 6 + 2 = 8 cells; the null pointer ends the array.
  // Strings fill the rows from left to right, two to a row.
  const char* strings[] = {"apple ", "banana", "cherry", "avocad", "bean  ", nullptr};
  // Interior 18 wide: (18 - 2) / 8 = 2 columns, three rows.
  static std::vector<std::string> rows;
  rows.clear();
  KeyIdleHook = [] {
    if (!rows.empty()) return;
    for (int r = 3; r <= 5; ++r) rows.push_back(Rec().Text(r, 3, 18));
  };
  Type({'a'});
  // Enter comes late, so the hook gets an idle poll while the pick is still on the screen.
  rec().keys.push_back({rec().now + 50, kKeyEnter});
  // The search starts after the current string: from "apple" at 0, 'a' goes on to "avocad" at 3.
  EXPECT_EQ(PickString(2, 2, 8, 21, 0, 0x1F, 0x17, 0x70, strings, 0, nullptr), 3)
      << "the letter of the current string moves to the next one with it";
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "  apple   banana  ");
  EXPECT_EQ(rows[1], "  cherry  avocad  ");
  EXPECT_EQ(rows[2], "  bean            ");

  struct Case {
    std::vector<KeyCode> keys;
    std::int16_t expect;
    std::int16_t code;
  };
  // No string starts with 'z', so the bar stays on 0. Right goes from 0 to 1 and Down adds the two
  // columns, giving 3.
  const Case cases[] = {
      {{'z', kKeyEnter}, 0, 0},
      {{kKeyRight, kKeyDown, kKeyEnter}, 3, 0},
      {{kKeyEnd, kKeySpace}, 4, 0},
      {{kKeyEsc}, -1, kErrCancelled},
  };
  for (const Case& c : cases) {
    ResetVideo();
    for (KeyCode k : c.keys) Type({k});
    EXPECT_EQ(PickString(2, 2, 8, 21, 0, 0x1F, 0x17, 0x70, strings, 0, nullptr), c.expect);
    EXPECT_EQ(VideoError, c.code);
    EXPECT_EQ(OpenWindowCount(), 0);
  }
}

TEST_F(SelectionTest, StringPickScrollsAndRefusesTooWideStrings) {
  const char* strings[] = {"one", "two", "six", "ten", "red", "tan", "fig", nullptr};
  // Negative right: one column; three rows of seven strings scroll.
  Type({kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter});
  // Only three strings fit at once, so the third and fourth Down must each bring a new row into
  // view.
  EXPECT_EQ(PickString(2, 2, 6, -1, 0, 0x1F, 0x17, 0x70, strings, 0, nullptr), 4);
  EXPECT_EQ(rec().scroll_calls > 0, true);

  // The interior is seven cells wide and the string has 21 characters. The width is checked before
  // anything is drawn, so the screen stays as it was.
  const char* wide[] = {"a string far too wide", nullptr};
  auto before = rec().Snapshot();
  EXPECT_EQ(PickString(2, 2, 6, 10, 0, 0x1F, 0x17, 0x70, wide, 0, nullptr), -1);
  EXPECT_EQ(VideoError, kErrTooLong);
  EXPECT_EQ(rec().Snapshot(), before);

  EscEnabled = 0;
  // The Esc is ignored and the pick goes on: Down then Enter choose index 1, not -1.
  Type({kKeyEsc, kKeyDown, kKeyEnter});
  EXPECT_EQ(PickString(2, 2, 6, -1, 0, 0x1F, 0x17, 0x70, strings, 0, nullptr), 1);
  EscEnabled = 1;
}

}  // namespace
}  // namespace videotest
