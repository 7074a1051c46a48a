#pragma once
// The worker thread of one instrument: it owns the transport's socket,
// runs the send passes, hands replies of the instrument's own commands to
// it and runs its supervision on every tick.
#include "control/threads/CThreadBase.h"

namespace gctl {

class CInstrument;

class CInstrumentThread : public CThreadBase {
 public:
  CInstrumentThread();
  ~CInstrumentThread() override;
  HRESULT SetOwner(CInstrument* owner);

 protected:
  void InitInstance() override;
  void ExitInstance() override;
  void OnMessage(uint32_t msg, uint32_t wParam, int64_t lParam) override;
  void OnTimer() override;
  bool WantsTick() const override;
  // A command the instrument holds back falls due: a send pass serves it.
  int64_t DueInMs() const override;
  void OnDue() override { OnSendCommand(); }

 private:
  void OnSendCommand();
  void NewData(uint32_t wParam, int64_t lParam);
  CInstrument* owner_ = nullptr;
};

}  // namespace gctl
