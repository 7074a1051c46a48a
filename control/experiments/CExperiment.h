#pragma once
// What the control and the experiment worker thread need of an experiment.
// The experiment itself (channels, data files, impedance coordination)
// derives from this; the control creates it through the factory in its
// engine context (EngineContext::experiments).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "control/threads/CThreadBase.h"
#include "control/interface/EngineContext.h"

#include "control/interface/GalvoraTypes.h"
#include "control/interface/Variant.h"
#include "platform/FileIdentity.h"

namespace gctl {

class CGalvoraCtrl;

class CExperiment {
 public:
  virtual ~CExperiment() = default;

  // Negative after a failed construction (the control then destroys it).
  virtual int32_t Status() const = 0;
  virtual HRESULT Enable(bool enable) = 0;
  virtual HRESULT Start() = 0;
  virtual HRESULT AddChannel(int32_t instrumentID, int32_t channelNumber) = 0;
  virtual HRESULT ControlChannel(int32_t instrumentID, int32_t channelNumber, int32_t controlCode) = 0;
  virtual HRESULT AddImpedanceStep(int32_t pstatID, int32_t pstatChannel, int32_t stepNumber, int32_t fraID,
                                   int32_t fraChannel, const Variant& measurements, const Variant& options) = 0;
  // True while the experiment holds a channel of that instrument: the
  // control refuses to delete such an instrument.
  virtual bool UsesInstrument(int32_t instrumentID) const = 0;
  // Whether one of the experiment's data files (.dat, .fra) is that file:
  // the control opens no other experiment's data file on it. Decided by
  // the file itself, whatever name it is reached by.
  virtual bool WritesDataFile(const platform::FileIdentity& file) const { return false; }
  // Worker-thread entry points (CExperimentThread).
  virtual HRESULT NewData(int32_t instrumentID, int32_t commandID) = 0;
  virtual HRESULT CheckExperiment() = 0;

  // What a channel held by the experiment needs of it.
  // The id under which the control holds the experiment (255: none).
  virtual int32_t ExperimentID() const { return kNoId; }
  // The worker thread told of its channels' command replies.
  virtual std::weak_ptr<CThreadBase> WorkerThread() const { return {}; }
  // Posts an event to the host (MSG_STATUS_CHANGE .. MSG_SAFETY_LIMIT);
  // `data` rides along (the step record of MSG_STEP_CHANGE).
  virtual HRESULT FireEvent(uint32_t message, uint32_t wParam, int64_t lParam,
                            std::shared_ptr<const void> data = nullptr) {
    return E_FAIL;
  }
};

}  // namespace gctl
