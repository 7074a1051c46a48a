#pragma once
// What an engine is given when it is made: its clock, its timings, the
// transports its instruments talk through (TCP and GPIB), and the makers
// of its instruments, unit channels and experiments. The control holds it
// and hands it down to its instruments, their threads, transports,
// channels and commands, and to its experiments; nothing of it is
// process-wide, so two engines made with different contexts never see
// each other's clock, timings or transports.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "control/interface/EngineClock.h"
#include "platform/Clock.h"

namespace platform::gpib {
class GpibBus;
}

namespace gctl {

class CChannel;
class CCommsInterface;
class CExperiment;
class CGalvoraCtrl;
class CInstrument;
class CInstrument7350;
class CThreadBase;
struct EngineContext;

// Makes the transport of an instrument on its worker thread (the thread
// that serves the transport's socket).
using TransportFactory = std::function<std::unique_ptr<CCommsInterface>(CInstrument& owner, CThreadBase& thread)>;
// Builds an instrument of one INSTRUMENT_TYPE (context, board, address,
// port); the control starts it and reads its status.
using InstrumentFactory = std::function<std::shared_ptr<CInstrument>(
    std::shared_ptr<const EngineContext> context, int32_t board, int32_t address, int32_t port)>;
// Makes the main channels of a unit; with none the unit's channel slots
// stay empty.
using UnitChannelFactory = std::function<std::unique_ptr<CChannel>(CInstrument7350& owner, int32_t index)>;
// Builds an experiment for CreateExperiment: (id, file name without
// extension, file identifier, EXPERIMENT_FLAGS, control); both texts are
// UTF-8 as the host gave them. The error text of a failed construction
// goes through CGalvoraCtrl::ReportError.
using ExperimentFactory = std::function<std::unique_ptr<CExperiment>(
    int32_t experimentID, const std::string& fileName, const std::string& fileIdentifier, int32_t flags,
    CGalvoraCtrl& control)>;

struct EngineContext {
  std::shared_ptr<platform::Clock> clock;  // 64-bit monotonic milliseconds and the wall clock
  EngineTimings timings;
  TransportFactory ethernet;  // instruments on the Ethernet board
  TransportFactory gpib;      // instruments on GPIB boards 0-3
  // The bus the GPIB transports talk on; with none every GPIB call fails
  // as "no board".
  std::shared_ptr<platform::gpib::GpibBus> gpibBus;
  // Instrument types other than the unit and the generic instrument,
  // which the control builds itself.
  std::map<int32_t, InstrumentFactory> instrumentTypes;
  UnitChannelFactory unitChannels;
  ExperimentFactory experiments;
};

// The context the program's engine runs with: the steady clock, the
// default timings, real TCP, the GPIB service's bus, and the engine's own
// instruments, channels and experiments.
EngineContext DefaultEngineContext();
// The same, shared as an engine holds it.
std::shared_ptr<const EngineContext> MakeDefaultEngineContext();
// Fills in the instrument types, unit channels and experiments of the
// engine's parts (CExperimentImpl.cpp).
void AddEngineParts(EngineContext& context);

}  // namespace gctl
