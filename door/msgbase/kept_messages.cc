#include "door/msgbase/kept_messages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "door/msgbase/msg_dir.h"
#include "door/msgbase/msgbase_context.h"
#include "platform/fs/change_watch.h"
#include "platform/memory/system_memory.h"

namespace door {

namespace {

// Copies are packed into blocks of this size: one allocation for many
// messages, and a waste of less than one message at each block's end. A
// whole number of huge pages, so that a large scan takes few page faults.
constexpr std::size_t kBlockBytes = 2 * platform::kHugePageBytes;

struct Entry {
  std::int32_t number = 0;
  // The watch vouches for the copy: the file was watchable when read, and
  // no change of its name has been told since.
  bool vouched = false;
  KeptMessage message;
};

struct KeptArea {
  std::string path;
  std::vector<Entry> entries;  // by rising number
  int watch = -1;              // on the directory read, -1: none
  std::uint64_t dir_device = 0, dir_inode = 0;
};

struct FreeBlock {
  void operator()(char* bytes) const { std::free(bytes); }
};

struct Block {
  std::unique_ptr<char[], FreeBlock> bytes;
  std::size_t capacity = 0;
  std::size_t used = 0;
};

struct KeptStore {
  dosfs::ChangeWatch watch;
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

void WithdrawVouching(KeptArea& area, std::string_view name) {
  if (name.empty()) {
    for (Entry& e : area.entries) e.vouched = false;
    area.watch = -1;  // the directory itself moved or went
    return;
  }
  // A name told changed stands for every message file a bundle could
  // open for its number.
  const std::int32_t number = MsgDirNumberOfName(name);
  const auto it = std::lower_bound(area.entries.begin(), area.entries.end(), number,
                                   [](const Entry& e, std::int32_t n) { return e.number < n; });
  if (it != area.entries.end() && it->number == number) it->vouched = false;
}

// Takes in every change the watch told since the last look.
void CollectChanges(KeptStore& store) {
  store.watch.Collect([&](const dosfs::ChangeWatch::Change& change) {
    for (KeptArea& area : store.areas) {
      if (area.watch < 0) continue;
      if (change.watch < 0) {
        WithdrawVouching(area, {});  // changes were lost
      } else if (area.watch == change.watch) {
        WithdrawVouching(area, change.name);
      }
    }
  });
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
  // A budget taken from the free memory may still meet a refusal (an
  // address-space limit, say): the copy is then not kept.
  Block block;
  block.bytes.reset(capacity == kBlockBytes ? platform::AllocateInHugePages(capacity)
                                            : static_cast<char*>(std::malloc(capacity)));
  if (!block.bytes) return nullptr;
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

void StartKeepingArea(std::string_view path, const dosfs::Directory& dir) {
  KeptStore& store = Store();
  // Changes told so far concern copies about to go.
  CollectChanges(store);
  KeptArea* area = AreaAt(store, path);
  if (area != nullptr) {
    store.held -= area->entries.size() * sizeof(Entry);
    area->entries.clear();
  } else {
    store.areas.push_back(KeptArea{std::string(path), {}});
    area = &store.areas.back();
  }
  store.keeping = static_cast<std::size_t>(area - store.areas.data());
  dosfs::FileIdentity self;
  area->watch = dir.Identity(self) ? store.watch.Watch(dir) : -1;
  area->dir_device = self.device;
  area->dir_inode = self.inode;
}

bool KeepMessage(std::int32_t number, const KeptFrom& from, std::string_view bytes) {
  KeptStore& store = Store();
  if (store.keeping >= store.areas.size()) return false;
  KeptArea& area = store.areas[store.keeping];
  std::vector<Entry>& entries = area.entries;
  if (!entries.empty() && entries.back().number >= number) return false;
  char* room = TakeRoom(store, bytes.size(), MsgBase().kept_message_budget);
  if (room == nullptr) return false;
  if (!bytes.empty()) std::memcpy(room, bytes.data(), bytes.size());
  const bool vouched = area.watch >= 0 && from.watchable && from.identity.links == 1;
  try {
    entries.push_back(Entry{number, vouched, KeptMessage{from.identity, std::string_view(room, bytes.size())}});
  } catch (const std::bad_alloc&) {
    return false;  // the room stays unused in its block
  }
  return true;
}

const KeptMessage* FindKeptMessage(std::string_view path, std::int32_t number, const dosfs::FileIdentity& dir,
                                   bool& unchanged) {
  unchanged = false;
  KeptStore& store = Store();
  KeptArea* area = AreaAt(store, path);
  if (area == nullptr) return nullptr;
  const auto it = std::lower_bound(area->entries.begin(), area->entries.end(), number,
                                   [](const Entry& e, std::int32_t n) { return e.number < n; });
  if (it == area->entries.end() || it->number != number) return nullptr;
  if (it->vouched && area->dir_device == dir.device && area->dir_inode == dir.inode) {
    // A change told only now, made before this look, still counts.
    CollectChanges(store);
    unchanged = it->vouched && area->watch >= 0;
  }
  return &it->message;
}

void ForgetKeptMessages() {
  Store() = KeptStore{};
}

std::size_t KeptMessageBytes() { return Store().held; }

}  // namespace door
