#pragma once
// One helper thread that runs the jobs given to it one at a time, in the
// order given, while its owner goes on: a CSV export writes one piece of
// its text while it formats the next.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace datafiles {

class BackgroundJobs {
 public:
  BackgroundJobs() = default;
  // A copy gets a helper of its own, idle.
  BackgroundJobs(const BackgroundJobs&) {}
  BackgroundJobs& operator=(const BackgroundJobs&) { return *this; }
  ~BackgroundJobs();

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
