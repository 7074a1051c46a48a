#pragma once
// The engine calls the hardware editor makes: creating an instrument for
// Get Info, deleting one when its item is removed or its address changes,
// reading its information texts and stopping every transfer when the
// communication mode changes. The program's implementation goes through
// the engine host; tests use a fake.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/InstrumentCommand.h"

namespace platform {
class Ui;
}

namespace hwedit {

class HardwareEngine {
 public:
  virtual ~HardwareEngine() = default;
  // Each throws platform::AppError with the engine's text on failure.
  virtual void CreateInstrument(int16_t instrumentId, const InstrumentAddress& where) = 0;
  virtual void DeleteInstrument(int16_t instrumentId) = 0;
  virtual std::vector<std::string> GetInstrumentInfo(int16_t instrumentId) = 0;
  // True when the engine dropped every experiment and instrument.
  virtual bool AbortDataTransfer() = 0;
};

// The program's engine: the engine host installed as the command path's
// engine. Every call fails with "The communications ActiveX is not loaded"
// while there is none.
class HostEngine : public HardwareEngine {
 public:
  explicit HostEngine(CommandHost* host = nullptr) : commands(host) {}
  void CreateInstrument(int16_t instrumentId, const InstrumentAddress& where) override;
  void DeleteInstrument(int16_t instrumentId) override;
  std::vector<std::string> GetInstrumentInfo(int16_t instrumentId) override;
  bool AbortDataTransfer() override;

  // Whose engine the calls reach (nullptr: none loaded).
  CommandHost* commands = nullptr;
};

// Deletes an instrument from the engine. An id the engine does not hold
// counts as deleted (the engine answers "Instrument does not exist"). On
// any other failure the user is told on `ui` that `what` stays as it is,
// and the answer is false.
bool DeleteFromEngine(platform::Ui& ui, HardwareEngine& engine, int16_t instrumentId, const std::string& what);

// Engine instrument id of an analyser slot.
inline constexpr int16_t kFraIdOffset = 100;

}  // namespace hwedit
