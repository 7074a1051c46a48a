// Latest-only publication of a unit channel's reading sets: each completed
// set laid over the newest one, and the newest handed to the channel once
// at the end of a ProcessData call.
#include "control/datafiles/CReadingDecoder.h"

namespace gctl {
using namespace datapath;

void CReadingDecoder::KeepLatest() {
  const double auxT = latest_[kReadingAuxT];
  const double time = latest_[kReadingTime];
  latest_ = fill_;
  if (haveLatest_) {
    if (fill_[kReadingAuxT] == kNoValue) latest_[kReadingAuxT] = auxT;
    if (fill_[kReadingTime] == kNoValue) latest_[kReadingTime] = time;
  }
  haveLatest_ = true;
}

int32_t CReadingDecoder::PublishLatest(int32_t result) {
  if (!haveLatest_) return result;
  haveLatest_ = false;
  if (!sink_.PublishReading(latest_)) {
    Trace(2, "CChannel7350::ResetSequenceNumber() - Failed to Lock\n");
    return kFail;
  }
  return result;
}

}  // namespace gctl
