#pragma once
// A plain text instrument (type 1), in practice one on GPIB: no channels,
// no calibration tables, replies not interpreted. Each command goes out
// whole and its first reply completes it; the host reads the reply text
// through GetCommandResponse. On GPIB a command without "?" expects no
// answer and completes at once with an empty one.
#include <cstdint>
#include <string>
#include <vector>

#include "control/instruments/CInstrument.h"

namespace gctl {

class CInstrumentGeneric : public CInstrument {
 public:
  static constexpr int32_t kDefaultPort = 1999;

  CInstrumentGeneric(std::shared_ptr<const EngineContext> context, int32_t board, int32_t address, int32_t port);
  ~CInstrumentGeneric() override;

  void Start() override;
  HRESULT InitInstrument();
  HRESULT SendCommandPrivate() override;
  HRESULT ReceivedData(std::string reply) override;
  HRESULT CheckInstrument() override;
  HRESULT GetInstrumentInfo(std::vector<std::string>& info, uint32_t& count, int32_t infoType) override;
};

}  // namespace gctl
