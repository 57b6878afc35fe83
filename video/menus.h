// Menus: defined by calls (BeginMenu, AddMenuItem, EndMenu, nested for
// submenus), then run by RunMenu, which shows each menu in a window of its
// own (or in the active window), moves a bar with the selection engine,
// hotkey letters, shortcut keys and the mouse, runs the items' callbacks and
// finally returns a tag. The outermost run frees the definition; a callback
// may define and run another menu, and such runs nest.
#pragma once

#include <cstdint>

#include "video/item_action.h"
#include "video/keys.h"
#include "video/selection.h"

namespace video {

// MenuItem flags.
inline constexpr std::uint8_t kItemPullDown = 0x01;
inline constexpr std::uint8_t kItemDisabled = 0x02;
inline constexpr std::uint8_t kItemReturnTag = 0x04;
inline constexpr std::uint8_t kItemEndRun = 0x08;
inline constexpr std::uint8_t kItemCloseFirst = 0x10;
// Menu types.
inline constexpr std::uint8_t kMenuBar = 0x01;
inline constexpr std::uint8_t kMenuVertical = 0x02;
inline constexpr std::uint8_t kMenuGrid = 0x07;
inline constexpr std::uint8_t kMenuPullDown = 0x08;
inline constexpr std::uint8_t kMenuNoHotkeys = 0x10;
inline constexpr std::uint8_t kMenuStartOnTag = 0x20;
inline constexpr std::uint8_t kMenuNoneEnabled = 0x40;
// Results that travel between a bar and its pull-downs.
inline constexpr std::int16_t kMenuEndRun = 0x7FFD;
inline constexpr std::int16_t kMenuBarPrevious = 0x7FFE;
inline constexpr std::int16_t kMenuBarNext = 0x7FFF;

struct Menu;

struct MenuItem {
  Menu* menu = nullptr;
  Menu* submenu = nullptr;
  const char* text = nullptr;  // the caller's, not copied
  ItemAction select = nullptr;
  ItemAction on_enter = nullptr;
  ItemAction on_leave = nullptr;
  KeyCode shortcut = 0;
  std::int16_t tag = 0;
  std::int16_t help_category = 0;
  std::uint8_t column = 0, row = 0;  // relative to the menu's interior
  std::uint8_t hotkey = 0;
  std::uint8_t flags = 0;
  std::uint8_t text_length = 0;
  std::uint8_t redraw_mark = 0;  // 0x80: draw again
};

struct Menu {
  Menu* enclosing = nullptr;
  MenuItem* items = nullptr;
  MenuItem* last_item = nullptr;
  MenuItem* current_item = nullptr;
  SelectionRecord selection;
  ItemAction before_run = nullptr;
  std::int16_t tag = -1;
  std::uint16_t outer_top_left = 0, outer_bottom_right = 0;
  std::uint16_t inner_top_left = 0;
  std::uint8_t inner_width = 0, inner_height = 0;
  std::uint8_t box_type = 0, border_attr = 0;
  std::uint8_t type = 0;
  std::uint8_t bar_width = 0;
  std::uint8_t text_offset = 0;
  std::uint8_t window_attr = 0;
  std::uint8_t normal_attr = 0, hotkey_attr = 0, disabled_attr = 0, bar_attr = 0;
  std::uint8_t run_flags = 0;  // 0x80 window menu, 0x10 outermost menu of a run
  // Bookkeeping of this library.
  std::int16_t count = 0;
  std::int16_t added = 0;
  std::int32_t window = 0;  // the menu's window while it runs
};

// Begins a menu definition (a submenu of the latest item when one is open);
// 0, -1 (14), -2 (2).
std::int16_t BeginMenu(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                       std::uint8_t box_type, std::uint8_t border_attr, std::uint8_t window_attr,
                       ItemAction before_run, std::int16_t count);
// BeginMenu over the active window; the menu draws in that window.
std::int16_t BeginWindowMenu(std::int16_t count);
// The next item of the open definition; 0 or -1 (17, 5, 32).
std::int16_t AddMenuItem(std::uint8_t row, std::uint8_t column, const char* text, std::uint8_t hotkey,
                         std::int16_t tag, std::uint8_t flags, ItemAction select, KeyCode shortcut,
                         std::int16_t help_category);
// Hooks of the latest item; 0 or -1 (14).
std::int16_t SetMenuItemHooks(ItemAction on_enter, ItemAction on_leave);
// Ends the open definition; 0 or -1 (14, 25, 16).
std::int16_t EndMenu(std::int16_t initial_tag, std::uint8_t type, std::uint8_t bar_width,
                     std::uint8_t text_offset, std::uint8_t normal_attr, std::uint8_t hotkey_attr,
                     std::uint8_t disabled_attr, std::uint8_t bar_attr);
// Runs the current menu: the ending tag; 0 with 1 on Esc; -1 (15, 16, a
// window's code); -2 (2).
std::int16_t RunMenu();
// Disables or enables the item with tag anywhere in the run; 0 or -1 (3).
std::int16_t DisableMenuItem(std::int16_t tag);
std::int16_t EnableMenuItem(std::int16_t tag);
// The item of the current menu with tag; null (16, 3).
MenuItem* FindMenuItem(std::int16_t tag);

}  // namespace video
