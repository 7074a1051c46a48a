/*
 * Keeps an FRA's queue of sweep jobs, a fixed array of unit/channel pairs, and loads, saves and
 * copies its settings. Jobs fill slots 0 to NumberOfJobs_ - 1 without gaps; new ones go to the end
 * and slot 0 is the topmost. Adding the first job allocates the array, so a count above 0 means
 * that it exists, which the removal code relies on.
 */
#include "Fra.h"

#include "hardware/System.h"
#include "platform/binio.h"
#include "shared/DbgTrace.h"
#include "shared/FileIds.h"

// The index is checked against the array's capacity, not the job count. Until a first job has been
// added there is no array, and the answer is 0.
int16_t FraClass::JobUnit() const {
  if (JobQueueIndex_ < 0 || JobQueueIndex_ >= kJobQueueSize) hardware::SubscriptOutOfRange();
  return JobQueue_ ? (*JobQueue_)[JobQueueIndex_].Unit : 0;
}

int16_t FraClass::JobChannel() const {
  if (JobQueueIndex_ < 0 || JobQueueIndex_ >= kJobQueueSize) hardware::SubscriptOutOfRange();
  return JobQueue_ ? (*JobQueue_)[JobQueueIndex_].Channel : 0;
}

void FraClass::AddJobToQueue(int16_t Unit, int16_t Channel) {
  DbgBox("Adding FRA job to queue at position " + std::to_string(NumberOfJobs_ + 1));
  if (NumberOfJobs_ < 0) NumberOfJobs_ = 0;
  // A count of 0 skips this loop, which must not touch the array before it exists.
  for (int j = 0; j < NumberOfJobs_; ++j) {
    if ((*JobQueue_)[j].Unit == Unit && (*JobQueue_)[j].Channel == Channel) {
      DbgBox("Job already in queue for unit " + std::to_string(Unit) + ", channel " + std::to_string(Channel));
      return;
    }
  }
  if (NumberOfJobs_ >= kJobQueueSize) {  // cannot happen with distinct unit/channel pairs
    DbgBox("FRA job queue full; job for unit " + std::to_string(Unit) + ", channel " + std::to_string(Channel) +
           " not queued");
    return;
  }
  if (!JobQueue_) JobQueue_ = std::make_unique<std::array<FraJob, kJobQueueSize>>();
  (*JobQueue_)[NumberOfJobs_] = {Unit, Channel};
  ++NumberOfJobs_;
}

void FraClass::RemoveTopmostJob() {
  if (NumberOfJobs_ <= 0) {
    // A sweep that ends after its job was removed by a stop or a skip finds
    // the queue empty: nothing to remove, and the count stays 0.
    NumberOfJobs_ = 0;
    DbgBox("Removing topmost FRA job from queue. Queue already empty");
    return;
  }
  DbgBox("Removing topmost FRA job from queue. Jobcount now =  " + std::to_string(NumberOfJobs_ - 1));
  for (int i = 1; i < NumberOfJobs_; ++i) (*JobQueue_)[i - 1] = (*JobQueue_)[i];
  --NumberOfJobs_;
}

// An empty queue or a different job in front gives false and changes nothing. The count is tested
// first because the array may not exist yet.
bool FraClass::RemoveTopmostJob(int16_t Unit, int16_t Channel) {
  if (NumberOfJobs_ > 0 && (*JobQueue_)[0].Unit == Unit && (*JobQueue_)[0].Channel == Channel) {
    RemoveTopmostJob();
    return true;
  }
  DbgBox("Topmost FRA job is not for unit " + std::to_string(Unit) + ", channel " + std::to_string(Channel) +
         "; queue unchanged. Jobcount =  " + std::to_string(NumberOfJobs_));
  return false;
}

void FraClass::RemoveJob(int16_t iJobIndex) {
  if (iJobIndex < 0 || iJobIndex >= NumberOfJobs_) {
    DbgBox("Removing FRA job " + std::to_string(iJobIndex) + " from queue: no such job (Jobcount " +
           std::to_string(NumberOfJobs_) + ")");
    return;
  }
  DbgBox("Removing FRA job " + std::to_string(iJobIndex) + " from queue. Jobcount now =  " +
         std::to_string(NumberOfJobs_ - 1));
  // Closes the gap and keeps the order: with jobs A, B, C, D and index 1, C moves to slot 1, D to
  // slot 2, and the count drops to 3.
  for (int i = iJobIndex + 1; i < NumberOfJobs_; ++i) (*JobQueue_)[i - 1] = (*JobQueue_)[i];
  --NumberOfJobs_;
}

namespace {
constexpr hardware::RecordHead kHead = hardware::MakeRecordHead(kIdFraRecord);
}  // namespace

template <class R>
bool FraClass::Load(R& r) {
  return hardware::Trapped([&] {
    const RecordForm form = ReadHeadAndTexts(r, kHead, "Unsupported FRA Class Version!");
    if (form == RecordForm::Unsupported) return false;
    ReadAddress(r, form == RecordForm::Headerless);
    // A headerless record holds no port. Reading one here would consume the assigned unit's two
    // bytes and shift the channel as well.
    if (form == RecordForm::Headerless) {
      PortNumber_ = 3315;
    } else {
      PortNumber_ = r.ReadI16();
    }
    AssignedToUnit_ = r.ReadI16();
    AssignedToMainChannel_ = r.ReadI16();
    return true;
  });
}

template <class W>
bool FraClass::Save(W& w) {
  return hardware::Trapped([&] {
    WriteHeadTextsAndAddress(w, kHead);
    w.WriteI16(AssignedToUnit_);
    w.WriteI16(AssignedToMainChannel_);
    return true;
  });
}

template bool FraClass::Load(binio::BinFile&);
template bool FraClass::Load(binio::BinReader&);
template bool FraClass::Save(binio::BinFile&);
template bool FraClass::Save(binio::BinWriter&);
template bool FraClass::Save(schedule::ImageWriter&);

// The job queue, its count and JobQueueIndex_ are not assigned here, so the destination keeps its
// own waiting jobs.
void FraClass::Copy(const FraClass& src) {
  CopyTextsAndAddress(src);
  AssignedToUnit_ = src.AssignedToUnit_;
  AssignedToMainChannel_ = src.AssignedToMainChannel_;
  GpibId_ = src.GpibId_;
  InUse_ = src.InUse_;
  Status_ = src.Status_;
  CurrentFrequencyIndex_ = src.CurrentFrequencyIndex_;
}
