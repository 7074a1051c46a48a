#pragma once
// One frequency-response analyser: identity, model, address and
// assignment (saved; version "1" record of 656 bytes, legacy version "0"
// of 272 bytes read), the run-time state of its link and sweep sequencer,
// and its queue of impedance jobs (never saved or copied).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "hardware/HardwareRecord.h"

// One queued impedance job: a main channel of a unit of the hardware list.
struct FraJob {
  int16_t Unit = 0;     // unit slot 0-11
  int16_t Channel = 0;  // main channel 0-7
};

// Model: 0-4 GPIB models 5940, 5943, 5945, 5960, 5942; 10, 11 network 3311,
// 3315.
class FraClass : public hardware::InstrumentRecord {
 public:
  static constexpr size_t kRecordSize = 656;
  static constexpr size_t kLegacyRecordSize = 272;
  static constexpr int kJobQueueSize = 100;

  int32_t CurrentFrequencyIndex() const { return CurrentFrequencyIndex_; }
  void SetCurrentFrequencyIndex(int32_t v) { CurrentFrequencyIndex_ = v; }
  // Sweep sequencer state: 0 not initialised, 1 ready, 2-16 sweeping.
  int16_t Status() const { return Status_; }
  void SetStatus(int16_t v) { Status_ = v; }
  // Unit slot 0-11, -1 every unit, 1000 unused equipment store.
  int16_t AssignedToUnit() const { return AssignedToUnit_; }
  void SetAssignedToUnit(int16_t v) { AssignedToUnit_ = v; }
  // Main channel 0-7, -1 every main channel.
  int16_t AssignedToMainChannel() const { return AssignedToMainChannel_; }
  void SetAssignedToMainChannel(int16_t v) { AssignedToMainChannel_ = v; }
  int16_t GpibId() const { return GpibId_; }
  void SetGpibId(int16_t v) { GpibId_ = v; }
  bool Initialised() const { return Initialised_; }
  void SetInitialised(bool v) { Initialised_ = v; }
  bool InUse() const { return InUse_; }
  void SetInUse(bool v) { InUse_ = v; }
  bool CreatedInActiveX() const { return CreatedInActiveX_; }
  void SetCreatedInActiveX(bool v) { CreatedInActiveX_ = v; }

  // ---- Job queue: oldest job at position 0 -------------------------------
  int16_t JobQueueIndex() const { return JobQueueIndex_; }
  void SetJobQueueIndex(int16_t v) { JobQueueIndex_ = v; }
  // The job at JobQueueIndex; an index outside 0-99 raises run-time error 9.
  int16_t JobUnit() const;
  int16_t JobChannel() const;
  int16_t NumberOfJobs() const { return NumberOfJobs_; }
  // Adds the job at the back unless that unit and channel are queued already.
  void AddJobToQueue(int16_t Unit, int16_t Channel);
  // Removes the job at position 0; an empty queue stays empty.
  void RemoveTopmostJob();
  // The end of a sweep: removes the job at position 0 only when it is that
  // unit channel's. A sweep whose own job was removed meanwhile (by a stop,
  // a skip or a read-complete report) leaves the next channel's job queued.
  // True when a job was removed.
  bool RemoveTopmostJob(int16_t Unit, int16_t Channel);
  // Removes the job at a position 0 to NumberOfJobs - 1; any other position
  // is ignored with a trace line.
  void RemoveJob(int16_t iJobIndex);

  // The record at the current position (BinFile or BinReader / BinWriter).
  template <class R> bool Load(R& r);
  template <class W> bool Save(W& w);
  // Takes the saved fields and GpibId, InUse, Status, CurrentFrequencyIndex;
  // the link flags and the job queue stay this analyser's own.
  void Copy(const FraClass& ClassToCopy);

 private:
  int16_t AssignedToUnit_ = 0;
  int16_t AssignedToMainChannel_ = 0;
  int16_t GpibId_ = 0;
  bool InUse_ = false;
  int16_t Status_ = 0;
  int32_t CurrentFrequencyIndex_ = 0;
  bool CreatedInActiveX_ = false;
  bool Initialised_ = false;
  // Made when the first job is queued: only an analyser a run uses needs
  // it, and a list of analysers is then 400 bytes an analyser smaller.
  // Until then every position holds unit 0, channel 0.
  std::unique_ptr<std::array<FraJob, kJobQueueSize>> JobQueue_;
  int16_t NumberOfJobs_ = 0;
  int16_t JobQueueIndex_ = 0;
};
