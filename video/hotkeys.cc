// The hot-key list: keyboard bindings, macros and mouse click regions.
#include <new>

#include "video/keys.h"
#include "video/video_error.h"

namespace video {
namespace {

// The list owns its entries, which are allocated with new and freed here. Several entries may hold
// the same key, and a search takes the one nearest the head.
HotkeyEntry* head = nullptr;

HotkeyEntry* FindEntry(KeyCode key) {
  for (HotkeyEntry* e = head; e; e = e->next) {
    if (e->key == key) return e;
  }
  return nullptr;
}

// The first entry for key, or a new one at the head; null when out of memory.
HotkeyEntry* EntryFor(KeyCode key) {
  if (HotkeyEntry* e = FindEntry(key)) return e;
  auto* e = new (std::nothrow) HotkeyEntry;
  if (e == nullptr) return nullptr;
  e->key = key;
  e->next = head;
  head = e;
  return e;
}

}  // namespace

std::int16_t SetHotkey(KeyCode key, HotkeyCallback callback, std::int16_t value) {
  // A null callback with value 0 is a request to unbind, and gives 1 when the key had no entry.
  if (callback == nullptr && value == 0) return RemoveHotkey(key);
  HotkeyEntry* e = EntryFor(key);
  if (e == nullptr) return Fail(kErrNoMemory, -2);
  e->callback = callback;
  e->macro = nullptr;
  e->value = value;
  // EntryFor may return an existing click region, so its position has to be overwritten with 0xFF.
  e->column = e->row = 0xFF;
  VideoError = 0;
  return 0;
}

std::int16_t RebindHotkey(KeyCode old_key, KeyCode new_key) {
  HotkeyEntry* e = FindEntry(old_key);
  if (e == nullptr) return 1;
  e->key = new_key;
  return 0;
}

std::int16_t SetHotkeyMacro(KeyCode key, const KeyCode* keys) {
  if (keys == nullptr) return RemoveHotkey(key);
  // The macro ends at a zero key. This test runs before EntryFor, so a refused macro leaves the
  // key's present binding intact.
  for (const KeyCode* k = keys; *k; ++k) {
    if (*k == key) return 1;  // the macro would feed itself
  }
  HotkeyEntry* e = EntryFor(key);
  if (e == nullptr) return Fail(kErrNoMemory, -2);
  e->callback = nullptr;
  // Just the pointer is kept, so the caller's array must outlive the binding.
  e->macro = keys;
  e->value = -1;
  e->column = e->row = 0xFF;
  VideoError = 0;
  return 0;
}

std::int16_t AddClickRegion(KeyCode key, HotkeyCallback callback, std::uint8_t row,
                            std::uint8_t column, std::uint8_t width) {
  // Allocates directly instead of calling EntryFor, so many regions can share one key without
  // overwriting each other.
  auto* e = new (std::nothrow) HotkeyEntry;
  if (e == nullptr) return Fail(kErrNoMemory, -2);
  e->key = key;
  e->callback = callback;
  e->value = width;
  e->column = column;
  e->row = row;
  e->next = head;
  head = e;
  VideoError = 0;
  return 0;
}

// Frees nothing: the returned list passes to the caller, and ClearHotkeys then works on the new
// one.
HotkeyEntry* SwapHotkeyList(HotkeyEntry* new_head) {
  HotkeyEntry* old = head;
  head = new_head;
  return old;
}

std::int16_t RemoveHotkey(KeyCode key) {
  // link addresses the pointer that leads to the entry, so unlinking the head needs no special
  // case. One match is removed per call, and a further entry with the same key stays.
  for (HotkeyEntry** link = &head; *link; link = &(*link)->next) {
    if ((*link)->key == key) {
      HotkeyEntry* e = *link;
      *link = e->next;
      delete e;
      return 0;
    }
  }
  return 1;
}

void ClearHotkeys() {
  while (head) {
    HotkeyEntry* e = head;
    // head moves on before the delete, since next cannot be read afterwards.
    head = e->next;
    delete e;
  }
}

}  // namespace video
