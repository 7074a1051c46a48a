#pragma once
// Helper threads that share the items of one step of the threaded decoding
// (regions to parse, channels or stretches of rows to decode). Every thread
// taking part, the caller too, claims the next item left until none is:
// on a busy machine a helper that waits for a core holds up no more than
// the one item it has claimed, and one that wakes after the others have
// taken every item leaves at once. The steps of a stretch follow one
// another closely, so a helper waits a little before it sleeps, and so
// does the caller for the items still running.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ProgramEnd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace datareader_detail {

class DecodeCrew {
 public:
  DecodeCrew() = default;
  DecodeCrew(const DecodeCrew&) = delete;
  DecodeCrew& operator=(const DecodeCrew&) = delete;
  ~DecodeCrew() {
    const platform::InDestructor inDestructor;
    {
      std::lock_guard<std::mutex> l(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // f(0) .. f(items - 1), each once, on up to threads threads (this one
  // among them); returns once all have run.
  template <class F>
  void Run(int threads, int items, F& f) {
    if (items <= 0) return;
    const int helpers = std::min(threads, items) - 1;
    while (static_cast<int>(threads_.size()) < helpers) threads_.emplace_back([this] { Loop(); });
    uint64_t generation;
    {
      std::lock_guard<std::mutex> l(mutex_);
      call_ = [](void* c, int i) { (*static_cast<F*>(c))(i); };
      context_ = &f;
      items_ = items;
      wanted_ = helpers;
      finished_.store(0);
      generation = ++generation_;
      ticket_.store(generation << 32);
    }
    if (helpers > 0) wake_.notify_all();
    Work(generation, items, call_, context_);
    for (SpinWait spin; finished_.load() != items;) {
      if (spin.Again()) continue;
      std::unique_lock<std::mutex> l(mutex_);
      done_.wait(l, [&] { return finished_.load() == items; });
    }
  }

 private:
  // How long a thread waits awake for the next step (a helper) or for
  // the last items of this one (the caller) before it sleeps: longer than
  // what the caller does on its own between two steps, so the crew stays
  // awake through a stretch, where waking a sleeping thread costs more
  // than the step it is woken for. Past the first few microseconds a
  // waiting thread gives its core to any other thread that wants it at
  // every look: on a busy machine a thread that only spins would keep the
  // work itself from the core.
  static constexpr auto kSpinFor = std::chrono::microseconds(100);
  static constexpr auto kPauseFor = std::chrono::microseconds(4);
  class SpinWait {
   public:
    // Pauses a little, or lets another thread run; false once the wait
    // has lasted kSpinFor.
    bool Again() {
      if ((++spins_ & 15u) == 0 || yielding_) {
        const auto waited = std::chrono::steady_clock::now() - since_;
        if (waited > kSpinFor) return false;
        yielding_ = waited > kPauseFor;
      }
      if (yielding_) {
        std::this_thread::yield();
        return true;
      }
#if defined(__SSE2__)
      _mm_pause();
#endif
      return true;
    }

   private:
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
    unsigned spins_ = 0;
    bool yielding_ = false;
  };
  // Claims and runs items of this generation (items of them) until none
  // is left. A ticket holds the generation above the next item, so a
  // thread that comes late never claims an item of a later step for the
  // call of an earlier one, nor one beyond its own step's items.
  void Work(uint64_t generation, int items, void (*call)(void*, int), void* context) {
    for (;;) {
      uint64_t t = ticket_.load();
      do {
        if ((t >> 32) != generation || static_cast<int>(t & 0xFFFFFFFFu) >= items) return;
      } while (!ticket_.compare_exchange_weak(t, t + 1));
      call(context, static_cast<int>(t & 0xFFFFFFFFu));
      if (finished_.fetch_add(1) + 1 == items) {
        std::lock_guard<std::mutex> l(mutex_);
        done_.notify_one();
      }
    }
  }
  void Loop() {
    uint64_t seen = 0;
    for (;;) {
      for (SpinWait spin; generation_.load() == seen && spin.Again();) {
      }
      std::unique_lock<std::mutex> l(mutex_);
      wake_.wait(l, [&] { return stop_ || (generation_.load() != seen && wanted_ > 0); });
      if (stop_) return;
      seen = generation_.load();
      --wanted_;
      void (*call)(void*, int) = call_;
      void* context = context_;
      const int items = items_;
      l.unlock();
      Work(seen, items, call, context);
    }
  }
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::atomic<uint64_t> generation_{0};
  std::atomic<uint64_t> ticket_{0};
  std::atomic<int> finished_{0};
  void (*call_)(void*, int) = nullptr;
  void* context_ = nullptr;
  int items_ = 0;
  int wanted_ = 0;  // helpers still to join this step
  bool stop_ = false;
};

}  // namespace datareader_detail
