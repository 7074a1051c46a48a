#pragma once
// The engine's experiment calls a run makes: create, fill, start and
// delete the engine experiment whose id is the run's slot. Each call
// throws platform::AppError carrying the engine's own text when the
// engine refuses it.
//
// The program's engine is the control of the engine host that serves the
// instrument command path; tests install a double with SetRunEngine.
#include <cstdint>
#include <string>

#include "control/Variant.h"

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

// The installed engine; without one, the control of the engine host that
// serves the command path. Throws platform::AppError 91 when there is none.
RunEngine& TheRunEngine();
// Installs a double (nullptr goes back to the host's control).
void SetRunEngine(RunEngine* engine);

}  // namespace run
