#pragma once
// The engine's experiment calls a run makes: create, fill, start and
// delete the engine experiment whose id is the run's slot. Each call
// throws platform::AppError carrying the engine's own text when the
// engine refuses it.
//
// The program's engine is the control of the engine host that serves the
// instrument command path; tests install a double in the session's
// RunEngines.
#include <cstdint>
#include <memory>
#include <string>

#include "control/interface/Variant.h"
#include "shared/InstrumentCommand.h"

namespace run {

class RunEngine {
 public:
  virtual ~RunEngine() = default;
  virtual void CreateExperiment(int16_t experimentId, const std::string& fileName, const std::string& fileIdentifier,
                                int32_t flags) = 0;
  virtual void AddChannelToExperiment(int16_t experimentId, int16_t instrumentId, int16_t channelNumber) = 0;
  virtual void SetChannelAttribute(int16_t instrumentId, int16_t channelNumber, int32_t attributeId,
                                   const gctl::Variant& value) = 0;
  virtual void StartExperiment(int16_t experimentId) = 0;
  virtual void DeleteExperiment(int16_t experimentId) = 0;
};

// A session's run engine: the one installed, else the control of the
// engine host that serves the command path, whose calls throw
// platform::AppError 91 when there is none.
class RunEngines {
 public:
  RunEngines();
  ~RunEngines();
  RunEngines(const RunEngines&) = delete;
  RunEngines& operator=(const RunEngines&) = delete;
  // The installed double, else the control of the engine that serves the
  // command path of `commands`.
  RunEngine& Engine(CommandHost& commands) const {
    commands_ = &commands;
    return installed_ ? *installed_ : *host_;
  }
  // Installs a double (nullptr goes back to the host's control).
  void Install(RunEngine* engine) { installed_ = engine; }

 private:
  mutable CommandHost* commands_ = nullptr;
  RunEngine* installed_ = nullptr;
  std::unique_ptr<RunEngine> host_;
};

}  // namespace run
