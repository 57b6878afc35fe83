// The key wait: polling the sources, hot keys, time-outs and flushing.
#include "video/keys.h"

#include "video/backend.h"
#include "video/cells.h"
#include "video/windows.h"

namespace video {

std::uint8_t KeySource = 0;
KeyCode HelpKey = 0;
HotkeyCallback HelpHandler = nullptr;
HotkeyCallback KeyIdleHook = nullptr;
HotkeyCallback IdleHook = nullptr;
std::uint8_t EscEnabled = 1;
bool (*HelpCategoryPush)() = nullptr;
void (*HelpCategoryPop)() = nullptr;

namespace {

enum Source : int { kNothing = -1, kFromKeyboard = 0, kFromRing = 1, kFromMouse = 2 };

// One look at the sources, in their order of precedence.
int PollKey() {
  if (KeyRingCount() > 0) return KeySource = kFromRing;
  if (PeekKey() != 0) return KeySource = kFromKeyboard;
  if (MouseToKey() != 0) return KeySource = kFromMouse;
  if (KeyIdleHook) KeyIdleHook();
  if (IdleHook) IdleHook();
  return kNothing;
}

KeyCode TakeKey(int source) {
  switch (source) {
    case kFromRing: return PopStuffedKey();
    case kFromMouse: return ReadMouseKey();
    default: return ReadKey();
  }
}

void StuffMacroKeys(const KeyCode* keys) {
  for (const KeyCode* k = keys; *k; ++k) {
    if (StuffKey(*k) != 0) return;
  }
}

// Runs a callback with the cursor, pointer mode, help category and active
// window of the caller kept.
void RunHotkeyCallback(HotkeyCallback fn) {
  TextWindow* w = ActiveWindow();
  std::int32_t handle = w ? w->handle : 0;
  bool help_pushed = HelpCategoryPush && HelpCategoryPush();
  PushCursor(-1, -1, -1, -1);
  PushMouseMode(0);
  fn();
  PopMouseMode();
  PopCursor();
  if (help_pushed && HelpCategoryPop) HelpCategoryPop();
  if (handle != 0 && (ActiveWindow() == nullptr || ActiveWindow()->handle != handle)) {
    ActivateWindow(handle);
  }
}

// Serves a key through the help key and the hot-key list; 0 when consumed.
KeyCode ServeHotkeys(KeyCode key) {
  if (HelpKey != 0 && key == HelpKey && HelpHandler) {
    RunHotkeyCallback(HelpHandler);
    return 0;
  }
  HotkeyEntry* list = SwapHotkeyList(nullptr);
  SwapHotkeyList(list);
  for (HotkeyEntry* e = list; e; e = e->next) {
    if (e->key != key) continue;
    // The callback may free this entry: take what is needed first.
    HotkeyCallback callback = e->callback;
    std::int16_t value = e->value;
    if (value == -1 && e->macro) {
      StuffMacroKeys(e->macro);
      return 0;
    }
    if (callback == nullptr) return key;
    if (e->column == 0xFF && e->row == 0xFF) {
      RunHotkeyCallback(callback);
      return static_cast<KeyCode>(value);
    }
    int width = value & 0xFF;
    if (ClickRow == e->row && ClickColumn >= e->column && ClickColumn < e->column + width) {
      HotkeyEntry* own = SwapHotkeyList(nullptr);
      RunHotkeyCallback(callback);
      SwapHotkeyList(own);
      return 0;
    }
  }
  return key;
}

// Waits for a key from the sources and serves hot keys until one is left.
KeyCode NextKey(int source) {
  for (;;) {
    while (source == kNothing) source = PollKey();
    KeyCode key = ServeHotkeys(TakeKey(source));
    if (key != 0) return key;
    source = kNothing;
  }
}

}  // namespace

KeyCode GetKey() {
  ResetMouseClick();
  return NextKey(kNothing);
}

KeyCode WaitKey(std::int32_t ticks) {
  bool limited = ticks != -1;
  std::uint32_t last = limited ? ReadTicks() : 0;
  std::uint64_t elapsed = 0;
  FlushKeys();
  for (;;) {
    if (limited) {
      // Elapsed ticks add up poll by poll; a count that went back (midnight,
      // or the counter wrapping) restarted from 0.
      std::uint32_t now = ReadTicks();
      elapsed += now >= last ? now - last : now;
      last = now;
      if (elapsed >= static_cast<std::uint64_t>(ticks)) return kKeyTimeout;
    }
    int source = PollKey();
    // The key found is taken as it is: a fresh GetKey would drop a mouse click.
    if (source != kNothing) return NextKey(source);
    if (IdleHook) IdleHook();
  }
}

void FlushKeys() {
  while (PeekKey() != 0) ReadKey();
  ClearKeyRing();
  while (MouseToKey() != 0) ReadMouseKey();
  ResetMouseClick();
}

KeyCode KeyWaiting() { return PeekKey(); }

std::uint16_t KeyShiftState() { return GetShiftState(); }

void KeyboardInit(bool mouse_wanted) {
  if (!mouse_wanted || MouseDriverInit() == 0) MouseFlags = 0;
  KeyboardSetup();
}

void KeyboardExit() {}

}  // namespace video
