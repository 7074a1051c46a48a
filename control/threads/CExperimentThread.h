#pragma once
// The worker thread of one experiment: it hands the progress of its
// channels' commands to the experiment and runs the experiment's
// supervision on every tick.
#include "control/threads/CThreadBase.h"

namespace gctl {

class CExperiment;

class CExperimentThread : public CThreadBase {
 public:
  CExperimentThread() = default;
  ~CExperimentThread() override;
  HRESULT SetOwner(CExperiment* owner);
  bool HandleCommandDoneHere(uint32_t wParam, int64_t lParam) override;

 protected:
  void InitInstance() override;
  void ExitInstance() override;
  void OnMessage(uint32_t msg, uint32_t wParam, int64_t lParam) override;
  void OnTimer() override;

 private:
  // The command-done handler, under the thread's lock (taken or not).
  void CommandDone(const CLockScope& l, uint32_t wParam, int64_t lParam);
  CExperiment* owner_ = nullptr;
};

}  // namespace gctl
