#pragma once
// The double-buffered newest reading set of a channel. The decoder fills a
// set of its own on the experiment's thread and hands it over complete with
// Publish; the control's readings timer copies the last complete set out
// with Collect. Only the hand-over and the copy take the lock, so no value
// of a half-filled set is ever seen by the collector.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "control/datafiles/DataPathTypes.h"

namespace gctl {

class CLatestReadings {
 public:
  explicit CLatestReadings(size_t valueCount)
      : complete_(valueCount, datapath::kNoValue) {}

  size_t ValueCount() const { return complete_.size(); }

  // Marks every value as absent and forgets an uncollected set.
  void Clear() {
    std::lock_guard lock(mutex_);
    std::fill(complete_.begin(), complete_.end(), datapath::kNoValue);
    newReadings_ = false;
  }

  // Takes a complete set. When the previous set was not collected yet, the
  // values named in `carried` that the new set lacks keep their previous
  // value (a reading without its own time stamp keeps the last one).
  void Publish(const double* set, size_t count, std::initializer_list<int> carried = {}) {
    std::lock_guard lock(mutex_);
    size_t n = std::min(count, complete_.size());
    Merge(complete_.data(), set, n, newReadings_, carried);
    for (size_t i = n; i < complete_.size(); ++i) complete_[i] = datapath::kNoValue;
    newReadings_ = true;
  }

  // Lays `set` over `into`; with `carry`, the values named in `carried`
  // that the set lacks keep what `into` holds.
  static void Merge(double* into, const double* set, size_t count, bool carry, std::initializer_list<int> carried) {
    for (size_t i = 0; i < count; ++i) {
      bool keep = false;
      if (carry && set[i] == datapath::kNoValue)
        for (int c : carried) keep |= static_cast<size_t>(c) == i;
      if (!keep) into[i] = set[i];
    }
  }

  bool HasNewReadings() const {
    std::lock_guard lock(mutex_);
    return newReadings_;
  }

  // Calls fn(index, value) for every present value of a set not yet
  // collected, then marks it collected. Returns the number of values given.
  template <class Fn>
  size_t Collect(Fn&& fn) {
    std::lock_guard lock(mutex_);
    if (!newReadings_) return 0;
    size_t given = 0;
    for (size_t i = 0; i < complete_.size(); ++i) {
      if (complete_[i] == datapath::kNoValue) continue;
      fn(static_cast<uint32_t>(i), complete_[i]);
      ++given;
    }
    newReadings_ = false;
    return given;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<double> complete_;
  bool newReadings_ = false;
};

}  // namespace gctl
