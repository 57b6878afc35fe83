#include "door/msgbase/kept_messages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"

namespace door {

namespace {

// Copies are packed into blocks of this size: one allocation for many
// messages, and a waste of less than one message at each block's end.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

struct Entry {
  std::int32_t number = 0;
  KeptMessage message;
};

struct KeptArea {
  std::string path;
  std::vector<Entry> entries;  // by rising number
};

struct Block {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t used = 0;
};

struct KeptStore {
  std::vector<KeptArea> areas;
  std::vector<Block> blocks;
  std::size_t held = 0;        // block capacities and entries
  std::size_t keeping = 0;     // index of the area being kept into
  std::size_t last_found = 0;  // the area the last look-up found
};

KeptStore& Store() {
  static KeptStore store;
  return store;
}

KeptArea* AreaAt(KeptStore& store, std::string_view path) {
  // A bundle asks for one area's messages in a run, so the last area
  // found is nearly always the one asked for again.
  if (store.last_found < store.areas.size() && store.areas[store.last_found].path == path) {
    return &store.areas[store.last_found];
  }
  for (std::size_t i = 0; i < store.areas.size(); ++i) {
    if (store.areas[i].path == path) {
      store.last_found = i;
      return &store.areas[i];
    }
  }
  return nullptr;
}

// Room for a copy of `size` bytes and its entry within `budget`, counted
// into the bytes held; null when there is none.
char* TakeRoom(KeptStore& store, std::size_t size, std::size_t budget) {
  constexpr std::size_t kEntry = sizeof(Entry);
  if (!store.blocks.empty()) {
    Block& last = store.blocks.back();
    if (last.capacity - last.used >= size) {
      if (store.held + kEntry > budget) return nullptr;
      char* room = last.bytes.get() + last.used;
      last.used += size;
      store.held += kEntry;
      return room;
    }
  }
  // A block of a small budget takes no more than an eighth of it, leaving
  // room for the entries of the copies it holds.
  const std::size_t capacity = std::max(size, std::min(kBlockBytes, budget / 8));
  if (store.held + capacity + kEntry > budget) return nullptr;
  Block block;
  block.bytes = std::make_unique_for_overwrite<char[]>(capacity);
  block.capacity = capacity;
  block.used = size;
  store.held += capacity + kEntry;
  store.blocks.push_back(std::move(block));
  return store.blocks.back().bytes.get();
}

}  // namespace

bool SettledBefore(const dosfs::FileIdentity& identity, std::int64_t scan_start) {
  const std::int64_t limit = scan_start - kSettledSeconds;
  return identity.modified_seconds < limit && identity.changed_seconds < limit;
}

void StartKeepingArea(std::string_view path) {
  KeptStore& store = Store();
  if (KeptArea* area = AreaAt(store, path)) {
    store.held -= area->entries.size() * sizeof(Entry);
    area->entries.clear();
    store.keeping = static_cast<std::size_t>(area - store.areas.data());
    return;
  }
  store.areas.push_back(KeptArea{std::string(path), {}});
  store.keeping = store.areas.size() - 1;
}

bool KeepMessage(std::int32_t number, const dosfs::FileIdentity& identity, std::string_view bytes) {
  KeptStore& store = Store();
  if (store.keeping >= store.areas.size()) return false;
  std::vector<Entry>& entries = store.areas[store.keeping].entries;
  if (!entries.empty() && entries.back().number >= number) return false;
  char* room = TakeRoom(store, bytes.size(), MsgBase().kept_message_budget);
  if (room == nullptr) return false;
  if (!bytes.empty()) std::memcpy(room, bytes.data(), bytes.size());
  entries.push_back(Entry{number, KeptMessage{identity, std::string_view(room, bytes.size())}});
  return true;
}

const KeptMessage* FindKeptMessage(std::string_view path, std::int32_t number) {
  const KeptArea* area = AreaAt(Store(), path);
  if (area == nullptr) return nullptr;
  const auto it = std::lower_bound(area->entries.begin(), area->entries.end(), number,
                                   [](const Entry& e, std::int32_t n) { return e.number < n; });
  return it != area->entries.end() && it->number == number ? &it->message : nullptr;
}

void ForgetKeptMessages() {
  Store() = KeptStore{};
  SquishForgetKeptFiles();
}

std::size_t KeptMessageBytes() { return Store().held; }

}  // namespace door
