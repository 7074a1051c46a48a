// The helper threads of the threaded decodings: a bound step runs every
// item once and each item on the same thread at every bound step, shared
// steps between them or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "datafiles/DecodeCrew.h"

using datareader_detail::DecodeCrew;

namespace {

// Each item's runs and the thread of its last run, of one bound step.
struct Seen {
  explicit Seen(int items) : runs(static_cast<size_t>(items)), on(static_cast<size_t>(items)) {}
  std::vector<std::atomic<int>> runs;
  std::vector<std::thread::id> on;
  std::mutex m;
  void Run(DecodeCrew& crew, int threads) {
    auto f = [&](int i) {
      runs[static_cast<size_t>(i)].fetch_add(1);
      std::lock_guard<std::mutex> l(m);
      on[static_cast<size_t>(i)] = std::this_thread::get_id();
    };
    crew.RunBound(threads, static_cast<int>(runs.size()), f);
  }
};

}  // namespace

TEST(DecodeCrew, BoundItemsRunOnceEachOnTheSameThreadEveryStep) {
  struct Case {
    int threads, items;
  };
  for (const Case c : {Case{4, 4}, Case{4, 9}, Case{3, 2}, Case{1, 5}, Case{8, 3}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.items << " items");
    DecodeCrew crew;
    std::vector<std::thread::id> first;
    for (int step = 0; step < 20; ++step) {
      Seen seen(c.items);
      seen.Run(crew, c.threads);
      // A shared step between bound ones leaves the binding alone.
      std::atomic<int> shared{0};
      auto g = [&](int) { shared.fetch_add(1); };
      crew.Run(c.threads, c.items * 2, g);
      ASSERT_EQ(shared.load(), c.items * 2);
      for (int i = 0; i < c.items; ++i) ASSERT_EQ(seen.runs[static_cast<size_t>(i)].load(), 1) << "item " << i;
      if (step == 0) first = seen.on;
      else EXPECT_EQ(seen.on, first);
    }
    const std::thread::id self = std::this_thread::get_id();
    for (int i = 0; i < c.items; ++i) {
      const int parts = std::min(c.threads, c.items);
      // Items a thread count apart share their thread; the first part is this one's.
      EXPECT_EQ(first[static_cast<size_t>(i)], first[static_cast<size_t>(i % parts)]);
      if (i % parts == 0) EXPECT_EQ(first[static_cast<size_t>(i)], self);
      else EXPECT_NE(first[static_cast<size_t>(i)], self);
    }
  }
}
