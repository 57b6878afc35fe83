// Keys: the key wait, the key ring, hot keys and mouse clicks as KeyCodes.
//
// A KeyCode is scan code << 8 | character. 0 means no key, 0xFFFF a time-out
// (or a key event with neither scan code nor character), 0xD4xx a mouse
// event: bits 4-6 the kind, bits 0-2 the buttons.
#pragma once

#include <cstdint>

namespace video {

using KeyCode = std::uint16_t;

inline constexpr KeyCode kKeyNone = 0;
inline constexpr KeyCode kKeyTimeout = 0xFFFF;
inline constexpr KeyCode kKeyEsc = 0x011B;
inline constexpr KeyCode kKeyEnter = 0x1C0D;
inline constexpr KeyCode kKeyF1 = 0x3B00;
inline constexpr KeyCode kKeyUp = 0x4800;
inline constexpr KeyCode kKeyDown = 0x5000;
inline constexpr KeyCode kKeyLeft = 0x4B00;
inline constexpr KeyCode kKeyRight = 0x4D00;

inline constexpr KeyCode kMouseEvent = 0xD400;
inline constexpr std::uint8_t kMouseClick = 0x10;
inline constexpr std::uint8_t kMouseDoubleClick = 0x20;
inline constexpr std::uint8_t kMouseHeld = 0x30;
inline constexpr std::uint8_t kMouseReleased = 0x40;
inline constexpr std::uint8_t kButtonLeft = 0x01;
inline constexpr std::uint8_t kButtonRight = 0x02;
inline constexpr std::uint8_t kButtonMiddle = 0x04;

inline constexpr int kKeyRingSize = 2048;
// Clock ticks (about 55 ms each) between a press and its report.
inline constexpr std::uint8_t kClickInterval = 3;

using HotkeyCallback = void (*)();

// One binding of the hot-key list, newest first.
struct HotkeyEntry {
  HotkeyEntry* next = nullptr;
  HotkeyCallback callback = nullptr;  // null: the key passes through
  const KeyCode* macro = nullptr;     // 0-ended keys to stuff (macros)
  KeyCode key = 0;
  std::int16_t value = 0;  // binding: key returned after the callback; macro -1; region width
  std::uint8_t column = 0xFF;  // 0xFF with row 0xFF: a keyboard binding
  std::uint8_t row = 0xFF;
};

// Where GetKey took its last key from: 0 keyboard, 1 key ring, 2 mouse.
extern std::uint8_t KeySource;
// The built-in help binding, served before the list (0 / null: none).
extern KeyCode HelpKey;
extern HotkeyCallback HelpHandler;
// Work done while the library waits for a key; null at start.
extern HotkeyCallback KeyIdleHook;
extern HotkeyCallback IdleHook;
// While 0, Esc does not end forms, line input, the string pick or the top menu.
extern std::uint8_t EscEnabled;
// Set by the help system: saves the current help category around a hot-key
// callback (true when it was saved) and brings it back.
extern bool (*HelpCategoryPush)();
extern void (*HelpCategoryPop)();

// Binds key to callback, GetKey returning value afterwards (0 keeps
// waiting); a null callback with value 0 removes the binding. 0 or -2.
std::int16_t SetHotkey(KeyCode key, HotkeyCallback callback, std::int16_t value);
// The first entry for old_key gets new_key; 0, or 1 when there is none.
std::int16_t RebindHotkey(KeyCode old_key, KeyCode new_key);
// key stuffs the 0-ended keys into the ring; null removes the binding;
// 1 when the list contains key itself; 0 or -2.
std::int16_t SetHotkeyMacro(KeyCode key, const KeyCode* keys);
// Mouse code key runs callback only for a click on row, column..column+width-1.
std::int16_t AddClickRegion(KeyCode key, HotkeyCallback callback, std::uint8_t row,
                            std::uint8_t column, std::uint8_t width);
// Makes head the list; returns the previous head.
HotkeyEntry* SwapHotkeyList(HotkeyEntry* head);
// Frees the first entry for key; 0, or 1 when none.
std::int16_t RemoveHotkey(KeyCode key);
// Frees every entry.
void ClearHotkeys();

// Waits for the next key, running hot keys; never 0.
KeyCode GetKey();
// As GetKey for at most ticks clock ticks (-1: no limit); kKeyTimeout on time-out.
KeyCode WaitKey(std::int32_t ticks);
// Appends key to the ring; 0, or 1 when the ring is full.
std::int16_t StuffKey(KeyCode key);
// Drops every waiting key: keyboard, ring and mouse.
void FlushKeys();
// The next keyboard key without taking it, 0 when none.
KeyCode KeyWaiting();
// The keyboard's shift-state word.
std::uint16_t KeyShiftState();

// Number of keys in the ring.
int KeyRingCount();
// The oldest stuffed key, taken from the ring; 0 when empty.
KeyCode PopStuffedKey();
void ClearKeyRing();

// Mouse clicks as KeyCodes.
// The pending mouse code after one look at the mouse, 0 when none.
KeyCode MouseToKey();
// Takes the pending mouse code, mapped by the pointer mode.
KeyCode ReadMouseKey();
// Drops a pending click and its timing.
void ResetMouseClick();

// Library start and end of the key layer.
void KeyboardInit(bool mouse_wanted);
void KeyboardExit();

}  // namespace video
