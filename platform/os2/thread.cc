// Threads over pthreads, so that a stack size can be asked for.
#include "platform/os2/thread.h"

#include <pthread.h>

#include <map>
#include <memory>
#include <mutex>

namespace os2 {
namespace {

std::mutex table_mutex;
Tid last_tid = 0;
std::map<Tid, pthread_t> threads;  // started and not yet waited for

void* RunBody(void* raw) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  (*body)();
  return nullptr;
}

}  // namespace

ApiRet DosCreateThread(Tid* tid, std::function<void()> body, std::uint32_t stack_bytes) {
  if (!body) return kErrorInvalidParameter;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return kErrorNotEnoughMemory;
  std::size_t default_size = 0;
  if (pthread_attr_getstacksize(&attr, &default_size) == 0 && stack_bytes > default_size) {
    pthread_attr_setstacksize(&attr, stack_bytes);
  }
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  // Holding the table lock across the start keeps the new id out of reach
  // of DosWaitThread until it is recorded.
  std::lock_guard<std::mutex> lock(table_mutex);
  pthread_t handle;
  int rc = pthread_create(&handle, &attr, RunBody, owned.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return kErrorNotEnoughMemory;
  owned.release();  // the thread owns it now
  Tid id = ++last_tid;
  threads[id] = handle;
  if (tid != nullptr) *tid = id;
  return kNoError;
}

ApiRet DosWaitThread(Tid tid) {
  pthread_t handle;
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    auto it = threads.find(tid);
    if (it == threads.end()) return kErrorInvalidHandle;
    handle = it->second;
    threads.erase(it);
  }
  pthread_join(handle, nullptr);
  return kNoError;
}

}  // namespace os2
