/*
 * Assembles the default context by value, so a caller can still swap a part, such as the GPIB bus,
 * before sharing it as const.
 */
#include "control/interface/EngineContext.h"

#include "control/comms/CCommsEthernet.h"
#include "control/comms/CCommsGPIB.h"
#include "control/instruments/CInstrument.h"
#include "platform/Gpib.h"

namespace gctl {

EngineContext DefaultEngineContext() {
  EngineContext c;
  c.clock = SteadyEngineClock();
  c.ethernet = [](CInstrument& owner, CThreadBase& thread) -> std::unique_ptr<CCommsInterface> {
    return std::make_unique<CCommsEthernet>(&owner, &thread);
  };
  c.gpib = [](CInstrument& owner, CThreadBase&) -> std::unique_ptr<CCommsInterface> {
    return std::make_unique<CCommsGPIB>(&owner);
  };
  c.gpibBus = platform::gpib::ServiceBus();
  // Without this call the instrument type map and the channel and experiment makers would stay
  // empty.
  AddEngineParts(c);
  return c;
}

std::shared_ptr<const EngineContext> MakeDefaultEngineContext() {
  return std::make_shared<const EngineContext>(DefaultEngineContext());
}

}  // namespace gctl
