// Event semaphores over the active clock's wake tickets.
#include "platform/os2/event_sem.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/os2/clock.h"

namespace os2 {
namespace {

// The post count is 16 bits wide where callers may store it.
constexpr std::uint32_t kMaxPosts = 0xFFFF;

// The mutex guards `posts` and `closed`. The clock is only referenced, and every semaphore made on
// it shares its wakes.
struct EventSem {
  explicit EventSem(Clock& c) : clock(c) {}
  Clock& clock;
  std::mutex mutex;
  std::uint32_t posts = 0;  // 0 = reset
  bool closed = false;
};

// Find hands out a shared owner, so a thread still waiting keeps the semaphore alive after Remove
// has dropped it from the map. The table's lock is released before a semaphore's own is taken, so
// the two are never nested.
class SemTable {
 public:
  Hev Add(std::shared_ptr<EventSem> sem) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Incrementing first makes the first handle 1, which keeps 0 free as the invalid one.
    Hev hev = ++last_;
    sems_[hev] = std::move(sem);
    return hev;
  }
  std::shared_ptr<EventSem> Find(Hev hev) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sems_.find(hev);
    return it == sems_.end() ? nullptr : it->second;
  }
  std::shared_ptr<EventSem> Remove(Hev hev) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sems_.find(hev);
    if (it == sems_.end()) return nullptr;
    auto sem = std::move(it->second);
    sems_.erase(it);
    return sem;
  }

 private:
  std::mutex mutex_;
  Hev last_ = 0;
  std::map<Hev, std::shared_ptr<EventSem>> sems_;
};

SemTable& Table() {
  static SemTable table;
  return table;
}

}  // namespace

ApiRet DosCreateEventSem(Hev* hev, bool initially_posted) {
  if (hev == nullptr) return kErrorInvalidParameter;
  auto sem = std::make_shared<EventSem>(ActiveClock());
  sem->posts = initially_posted ? 1 : 0;
  *hev = Table().Add(std::move(sem));
  return kNoError;
}

ApiRet DosCloseEventSem(Hev hev) {
  auto sem = Table().Remove(hev);
  if (!sem) return kErrorInvalidHandle;
  {
    std::lock_guard<std::mutex> lock(sem->mutex);
    // Set before the wake, so that a woken waiter finds it when it tests again.
    sem->closed = true;
  }
  sem->clock.Wake();
  return kNoError;
}

ApiRet DosPostEventSem(Hev hev) {
  auto sem = Table().Find(hev);
  if (!sem) return kErrorInvalidHandle;
  ApiRet rc = kNoError;
  {
    std::lock_guard<std::mutex> lock(sem->mutex);
    if (sem->posts >= kMaxPosts) return kErrorTooManyPosts;
    // A second post on a count of 1 returns kErrorAlreadyPosted, yet leaves the count at 2.
    if (sem->posts > 0) rc = kErrorAlreadyPosted;
    ++sem->posts;
  }
  sem->clock.Wake();
  return rc;
}

ApiRet DosResetEventSem(Hev hev, std::uint32_t* post_count) {
  auto sem = Table().Find(hev);
  if (!sem) return kErrorInvalidHandle;
  std::lock_guard<std::mutex> lock(sem->mutex);
  // Stored before the test, so a caller told kErrorAlreadyReset still receives a count of 0.
  if (post_count != nullptr) *post_count = sem->posts;
  if (sem->posts == 0) return kErrorAlreadyReset;
  sem->posts = 0;
  return kNoError;
}

ApiRet DosWaitEventSem(Hev hev, std::int32_t timeout_ms) {
  auto sem = Table().Find(hev);
  if (!sem) return kErrorInvalidHandle;
  Clock& clock = sem->clock;
  std::uint64_t deadline =
      timeout_ms < 0 ? kNoDeadline : clock.TickMs() + static_cast<std::uint64_t>(timeout_ms);
  for (;;) {
    // Taken before the state is tested: a post or close that lands between the test and the wait
    // is then newer than the ticket, and its wake is not lost.
    std::uint64_t ticket = clock.Ticket();
    {
      std::lock_guard<std::mutex> lock(sem->mutex);
      if (sem->closed) return kErrorInvalidHandle;
      // The post is not consumed, so further waits also succeed until a reset.
      if (sem->posts > 0) return kNoError;
    }
    // Tested after the state, so a time-out of 0 still succeeds on a posted semaphore.
    if (deadline != kNoDeadline && clock.TickMs() >= deadline) return kErrorTimeout;
    clock.WaitForWake(ticket, deadline);
  }
}

ApiRet DosQueryEventSem(Hev hev, std::uint32_t* post_count) {
  if (post_count == nullptr) return kErrorInvalidParameter;
  auto sem = Table().Find(hev);
  if (!sem) return kErrorInvalidHandle;
  std::lock_guard<std::mutex> lock(sem->mutex);
  *post_count = sem->posts;
  return kNoError;
}

}  // namespace os2
