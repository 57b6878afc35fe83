// The exit-routine chain.
#include "door/state/program_exit.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace door {

namespace {

struct ExitChain {
  std::mutex mutex;
  std::vector<ExitRoutine> routines;
  std::atomic<bool> running{false};
  ProcessEnder ender = nullptr;
};

ExitChain& Chain() {
  static ExitChain chain;
  return chain;
}

// A default id matches no running thread, so OnMainThread is false until MarkMainThread has run.
std::atomic<std::thread::id> main_thread{};

}  // namespace

void MarkMainThread() { main_thread.store(std::this_thread::get_id()); }

bool OnMainThread() { return main_thread.load() == std::this_thread::get_id(); }

void RegisterExitRoutine(ExitRoutine routine) {
  std::lock_guard<std::mutex> lock(Chain().mutex);
  Chain().routines.push_back(routine);
}

bool ExitRoutinesRunning() { return Chain().running.load(); }

void EndProgram(int code) {
  ExitChain& chain = Chain();
  // The exchange lets one call through: a routine that itself calls EndProgram finds true here and
  // goes straight to the flush and the end.
  if (!chain.running.exchange(true)) {
    std::vector<ExitRoutine> routines;
    {
      // Held for the swap only. The routines run unlocked, so one that calls RegisterExitRoutine
      // doesn't deadlock, though what it adds isn't run.
      std::lock_guard<std::mutex> lock(chain.mutex);
      routines.swap(chain.routines);
    }
    for (auto it = routines.rbegin(); it != routines.rend(); ++it) (*it)();
  }
  // _exit doesn't flush stdio buffers, so pending output would be lost without this.
  std::fflush(nullptr);
  if (chain.ender != nullptr) chain.ender(code);
  // The workers are never joined: end without running static destructors
  // under their feet.
  _exit(code);
}

void SetProcessEnderForTests(ProcessEnder ender) { Chain().ender = ender; }

void ResetExitChainForTests() {
  std::lock_guard<std::mutex> lock(Chain().mutex);
  Chain().routines.clear();
  Chain().running.store(false);
}

}  // namespace door
