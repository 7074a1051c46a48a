#include "RunningExperiments.h"

#include <vector>

#include "DbgTrace.h"
#include "InstrumentCommand.h"
#include "ProjectPaths.h"
#include "platform/ErrorReport.h"
#include "platform/ProgramEnd.h"

namespace {
size_t SlotIndex(int slot) {
  if (slot < 0 || slot >= kExperimentSlots) throw platform::AppError(9, "Subscript out of range");
  return static_cast<size_t>(slot);
}
}  // namespace

// Marks an operation of the owner on the stack; when the outermost one
// ends, the runs removed meanwhile are destroyed.
class RunControl::Guard {
 public:
  explicit Guard(RunControl& owner) : owner_(owner) { ++owner_.depth_; }
  ~Guard() {
    const platform::InDestructor inDestructor;
    if (--owner_.depth_ > 0) return;
    // A run's destructor may remove another run: take the list first.
    while (!owner_.removed_.empty()) {
      auto gone = std::move(owner_.removed_);
      gone.clear();
    }
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  RunControl& owner_;
};

RunControl::RunControl() = default;
RunControl::~RunControl() = default;

RunningExperiment* RunControl::Run(int slot) const {
  const size_t i = SlotIndex(slot);
  return starting_[i] ? nullptr : slots_[i].get();
}

RunningExperiment* RunControl::Holder(int slot) const { return slots_[SlotIndex(slot)].get(); }

int RunControl::FirstFreeSlot() const {
  for (int i = 0; i < kExperimentSlots; ++i)
    if (!slots_[static_cast<size_t>(i)]) return i;
  return -1;
}

RunningExperiment& RunControl::Install(int slot, std::unique_ptr<RunningExperiment> run) {
  auto& s = slots_[SlotIndex(slot)];
  if (s) throw platform::AppError(5, "Experiment slot " + std::to_string(slot) + " is already in use");
  if (!run) throw platform::AppError(91, "No experiment to run in slot " + std::to_string(slot));
  s = std::move(run);
  starting_[SlotIndex(slot)] = false;
  return *s;
}

RunningExperiment& RunControl::Reserve(int slot, std::unique_ptr<RunningExperiment> run) {
  RunningExperiment& held = Install(slot, std::move(run));
  starting_[SlotIndex(slot)] = true;
  return held;
}

void RunControl::Admit(int slot) { starting_[SlotIndex(slot)] = false; }

void RunControl::Remove(int slot) {
  const size_t i = SlotIndex(slot);
  std::unique_ptr<RunningExperiment> run = std::move(slots_[i]);
  starting_[i] = false;
  if (run && depth_ > 0) removed_.push_back(std::move(run));
}

void RunControl::RemoveAll() {
  for (int i = 0; i < kExperimentSlots; ++i) Remove(i);
  running_ = 0;
}

bool RunControl::Call(int slot, const std::function<void(RunningExperiment&)>& fn) {
  RunningExperiment* run = Run(slot);
  if (!run) return false;
  Guard guard(*this);
  fn(*run);
  return true;
}

void RunControl::Guarded(const std::function<void()>& fn) {
  Guard guard(*this);
  fn();
}

bool RunControl::StopExperiment(int slot) {
  return Call(slot, [](RunningExperiment& run) { run.StopExperiment(); });
}

void RunControl::TidyUpAll() {
  for (int slot = 0; slot < kExperimentSlots; ++slot) Call(slot, [](RunningExperiment& run) { run.TidyUp(); });
}

void RunControl::StopAllExperiments(CommandHost& commands) {
  Guard guard(*this);
  // What would start a run by itself halts first, so that nothing starts
  // one while the runs are being stopped.
  stoppingAll_.Emit();
  for (int i = 0; i < kExperimentSlots; ++i) {
    // A stop may end a run at once and empty its slot; the slot is read
    // afresh each time. A run still starting is stopped too: its start
    // ends at its next check, before its channels are started.
    RunningExperiment* run = Holder(i);
    if (!run) continue;
    DbgBox("Calling StopExperiment for experiment slot " + std::to_string(i));
    run->StopExperiment();
  }
  if (running_ == 0 && instrumentRegistry(commands)) instrumentRegistry(commands)->ReleaseAllBookings();
}

std::string RunControl::DataFile(int slot) const {
  const RunningExperiment* run = Run(slot);
  return run ? run->DataFile() : std::string();
}

std::vector<std::string> RunControl::DataFiles() const {
  std::vector<std::string> files;
  for (int i = 0; i < kExperimentSlots; ++i) {
    std::string f = DataFile(i);
    if (!f.empty()) files.push_back(std::move(f));
  }
  return files;
}

int RunControl::Occupied() const {
  int n = 0;
  for (int i = 0; i < kExperimentSlots; ++i) n += SlotInUse(i) ? 1 : 0;
  return n;
}

void ResetActiveXIDs(CommandHost& commands) {
  if (instrumentRegistry(commands)) instrumentRegistry(commands)->ForgetAllCreated();
}

std::string RunningExpCaption(const RunControl& runs, int slot) {
  const RunningExperiment* run = runs.Run(slot);
  if (!run) return std::to_string(slot + 1) + ") - Not Running - ";
  return std::to_string(slot + 1) + ") " + CreateRelativePath(run->ExperimentFile());
}
