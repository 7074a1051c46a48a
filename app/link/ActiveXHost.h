#pragma once
// The program's host of the instrument engine: creates the engine control
// by its ProgID through Com, gives it the host's loop, advises its event
// dispatcher as the engine's one event sink and offers the calls the rest
// of the program makes (version, reading interval, aborting every
// transfer) and the command calls of the instrument command path.
#include <memory>
#include <string>
#include <vector>

#include "control/interface/IGalvoraCtrl.h"
#include "link/EngineEvents.h"
#include "link/LinkEngine.h"
#include "shared/InstrumentCommand.h"

class ActiveXHost : public CommandEngine, public LinkEngine {
 public:
  ActiveXHost();
  ~ActiveXHost() override;
  ActiveXHost(const ActiveXHost&) = delete;
  ActiveXHost& operator=(const ActiveXHost&) = delete;

  // Creates the engine control on the host's loop. Throws
  // platform::AppError when the control cannot be created.
  void Load(gctl::HostLoop& loop);
  // Hosts a control made elsewhere (tests); not owned.
  void Attach(gctl::IGalvoraCtrl& ctrl, gctl::HostLoop& loop);
  bool Loaded() const { return ctrl_ != nullptr; }
  gctl::IGalvoraCtrl* ControlDLL() const { return ctrl_; }
  // The support control (date and number conversions), when it could be
  // created; the program runs without it.
  platform::ComObject* SupportDLL() const { return support_.get(); }

  // GetVersion; throws platform::AppError on failure.
  std::string GetVersion();
  // NewReadingInterval (milliseconds); throws on failure.
  void SetNewReadingInterval(int16_t ms);
  // AbortDataTransfer: true when the engine dropped every experiment and
  // instrument; false, with the trace line "DoAbortDataTransfer Error : "
  // and the reason, when the control is missing or refused the call.
  bool DoAbortDataTransfer();

  // GetInstrumentInfo with every text: identity, firmware version,
  // calibration place, calibration date, hardware options, status, and
  // for an analyser option its slot and revision. Throws
  // platform::AppError with the engine's text on failure; an empty list
  // when the engine answered without an array.
  std::vector<std::string> GetInstrumentInfo(int16_t instrumentId);

  // CommandEngine
  void CreateInstrument(int16_t instrumentId, int16_t board, int32_t address, int32_t type, int32_t port) override;
  int32_t SendCommand(int16_t instrumentId, const std::string& commands) override;
  int32_t GetCommandResponse(int32_t commandId, std::string& response) override;

  // LinkEngine
  void DeleteInstrument(int16_t instrumentId) override;
  void SetInstrumentAddress(int16_t instrumentId, int32_t address, int32_t subnetMask, int32_t gateway,
                            int32_t port) override;
  void ControlChannel(int16_t experimentId, int16_t instrumentId, int16_t channelNumber,
                      int32_t controlCode) override;
  void DropWaitingDataFile(const std::string& fileName) override;
  // False while no engine is loaded: none writes a file then.
  bool DataFileInUse(const std::string& path) override;

  // The engine's events: the parts of the program that follow them
  // subscribe here (see EngineEvents.h for the order they hear them in).
  EngineEventDispatcher& Events() { return events_; }

 private:
  void Check(gctl::HRESULT hr, const char* what);

  std::unique_ptr<platform::ComObject> object_;
  std::unique_ptr<platform::ComObject> support_;
  gctl::IGalvoraCtrl* ctrl_ = nullptr;
  EngineEventDispatcher events_;
  int cookie_ = 0;
};
