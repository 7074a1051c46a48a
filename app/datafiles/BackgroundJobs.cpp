// A helper thread running jobs in order.
#include "datafiles/BackgroundJobs.h"
#include "platform/ProgramEnd.h"

namespace datafiles {

BackgroundJobs::~BackgroundJobs() {
  const platform::InDestructor inDestructor;
  {
    std::lock_guard<std::mutex> l(mutex_);
    // Jobs already queued still run, since Loop returns only once the queue is empty; the join
    // below waits for them.
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void BackgroundJobs::Submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> l(mutex_);
    jobs_.push_back(std::move(job));
    // The first job starts the thread, which then waits for mutex_ until this block ends.
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  }
  wake_.notify_one();
}

void BackgroundJobs::Wait() {
  std::unique_lock<std::mutex> l(mutex_);
  // An empty queue is not enough: a job being run has already left it, and running_ stands for
  // that one.
  idle_.wait(l, [this] { return jobs_.empty() && !running_; });
}

void BackgroundJobs::Loop() {
  std::unique_lock<std::mutex> l(mutex_);
  for (;;) {
    wake_.wait(l, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    // Released during the job so that Submit can queue more meanwhile, even from the job itself.
    l.unlock();
    job();
    l.lock();
    running_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

}  // namespace datafiles
