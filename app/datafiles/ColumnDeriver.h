#pragma once
// A helper thread of one data-file reader: works out the derived columns
// (dates, fractions, charge) of rows already read while the reader goes on
// reading the rows after them. Jobs run one at a time, in the order given,
// so each channel's charge is summed in row order as on one thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace datafiles {

class ColumnDeriver {
 public:
  ColumnDeriver() = default;
  // A reader copied gets a helper of its own, idle.
  ColumnDeriver(const ColumnDeriver&) {}
  ColumnDeriver& operator=(const ColumnDeriver&) { return *this; }
  ~ColumnDeriver();

  // Queues a job; the thread starts with the first.
  void Submit(std::function<void()> job);
  // Returns once every job given so far has run.
  void Wait();

 private:
  void Loop();
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;  // a job is being run
  bool stop_ = false;
};

}  // namespace datafiles
