#include "platform/msgapi/kept_base_files.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace msgapi {
namespace {

// Each base keeps two descriptors; three quarters of the limit stay free
// for the packet's files and everything else the program opens.
constexpr std::size_t kLimitShare = 4;

struct KeptBase {
  std::string path;
  KeptFiles files;
};

struct KeptStore {
  std::list<KeptBase> bases;  // oldest first
  std::unordered_map<std::string_view, std::list<KeptBase>::iterator> byPath;  // views of bases' paths
  std::size_t mostBases = kDefaultKeptBaseLimit;
  std::size_t bound = 0;
  bool boundKnown = false;  // worked out since the store was last emptied
};

KeptStore& Store() {
  static KeptStore store;
  return store;
}

std::size_t Bound(KeptStore& store) {
  if (store.boundKnown) return store.bound;
  rlimit limit{};
  std::size_t descriptors = 1024;  // the usual soft limit, when it cannot be asked
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
    descriptors = limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(limit.rlim_cur);
  store.bound = std::min(store.mostBases, descriptors / kLimitShare / 2);
  store.boundKnown = true;
  return store.bound;
}

void Erase(KeptStore& store, std::list<KeptBase>::iterator at) {
  store.byPath.erase(at->path);
  store.bases.erase(at);  // closes its files
}

// A base renamed over or removed since its files were kept leaves them
// without a name. This asks the open file, not the path: a look-up of the
// path would cost nearly what the open it saves does. A base moved to
// another name keeps its links and is not told apart; the run that takes
// it reads it afresh under its lock all the same.
bool StillLinked(const dosfs::File& file) {
  struct stat st {};
  return fstat(file.Descriptor(), &st) == 0 && st.st_nlink > 0;
}

}  // namespace

void KeepBaseFiles(std::string_view basePath, KeptFiles files) {
  KeptStore& store = Store();
  DropKeptBaseFiles(basePath);
  const std::size_t bound = Bound(store);
  if (bound == 0) return;  // `files` close here
  while (store.bases.size() >= bound) Erase(store, store.bases.begin());
  store.bases.push_back(KeptBase{std::string(basePath), std::move(files)});
  const auto last = std::prev(store.bases.end());
  store.byPath.emplace(std::string_view(last->path), last);
}

bool TakeKeptBaseFiles(std::string_view basePath, KeptFiles& out) {
  KeptStore& store = Store();
  if (store.byPath.empty()) return false;
  const auto found = store.byPath.find(basePath);
  if (found == store.byPath.end()) return false;
  const auto at = found->second;
  const bool linked = StillLinked(at->files.sqd) && StillLinked(at->files.sqi);
  if (linked) out = std::move(at->files);
  Erase(store, at);
  return linked;
}

void DropKeptBaseFiles(std::string_view basePath) {
  KeptStore& store = Store();
  if (store.byPath.empty()) return;
  const auto found = store.byPath.find(basePath);
  if (found != store.byPath.end()) Erase(store, found->second);
}

void DropAllKeptBaseFiles() {
  KeptStore& store = Store();
  store.byPath.clear();
  store.bases.clear();
  store.boundKnown = false;  // the limit may have changed by the next keeping
}

std::size_t KeptBaseCount() { return Store().bases.size(); }

void MakeRoomForKeptFiles() {
  KeptStore& store = Store();
  store.boundKnown = false;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const rlim_t wanted = static_cast<rlim_t>(kDefaultKeptBaseLimit) * 2 * kLimitShare;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
  setrlimit(RLIMIT_NOFILE, &limit);
}

void SetKeptBaseLimit(std::size_t bases) {
  KeptStore& store = Store();
  store.mostBases = bases;
  store.boundKnown = false;
  while (store.bases.size() > Bound(store)) Erase(store, store.bases.begin());
}

}  // namespace msgapi
