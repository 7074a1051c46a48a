#pragma once
// An FRA option: one impedance channel, a command queue that sends every
// command as soon as it is queued (a set command stamped "DT<id>" so that
// its acknowledgement names it), binary reply packets matched to their
// commands by id or by kind, the information request, the address change
// and a watchdog that polls the option's status every second.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "control/instruments/CInstrument.h"

namespace gctl {

struct SFraInstrumentInfo {
  std::string identity;
  std::array<std::string, 3> versions;
  std::string calibPlace;
  double calibDate = 36526.0;  // OLE date of 2000-01-01 00:00:00
  bool calibDateValid = true;
  int32_t channels = 0;
  double frequencyLimit = 0.0;
  int32_t slot = 0;
  int32_t hardwareRevision = 0;
  int32_t status = 0;
};

class CInstrument8140 : public CInstrument {
 public:
  static constexpr int32_t kDefaultPort = 3315;
  static constexpr uint32_t kMaxSection = 500;
  // Packets read for one measure command on a transport read in the send
  // pass: one per input, at most five inputs, and room for a response.
  static constexpr int kMaxPacketsPerMeasure = 8;

  CInstrument8140(std::shared_ptr<const EngineContext> context, int32_t board, int32_t address, int32_t port);
  ~CInstrument8140() override;

  void Start() override;
  HRESULT InitInstrument();
  HRESULT SendCommandPrivate() override;
  HRESULT ReceivedData(std::string packet) override;
  HRESULT CheckInstrument() override;
  HRESULT ProcessData(const CCommand& command) override;
  HRESULT GetInstrumentInfo(std::vector<std::string>& info, uint32_t& count, int32_t infoType) override;
  HRESULT SetAddress(int32_t address, int32_t subnetMask, int32_t gateway, int32_t port) override;
  HRESULT ProcessResponse(int32_t code, const std::string& text);
  HRESULT ProcessQueryResponse(const std::string& text);
  HRESULT ProcessDT(const std::string& text);
  HRESULT GetFrequencyLimit(double* limit);

  // The text a command goes out as: upper case, a set command stamped
  // with "DT<id>".
  static std::string StampCommand(const std::string& text, int32_t commandID);
  // "yyyy-mm-dd hh:mm:ss" (or with a "T") as an OLE date; false when it
  // is no such date.
  static bool ParseIsoDate(const std::string& text, double& oleDate);
  SFraInstrumentInfo LastInfo();

 private:
  // Reads the replies to `text` on a transport without notifications.
  void ReadReplies(const std::string& text);

  SFraInstrumentInfo working_;
  SFraInstrumentInfo last_;
  int32_t watchdogID_ = 0;
  int32_t watchdogFailures_ = 0;
  bool replyEnded_ = false;  // the packet just received ends its command's reply
};

// Adds the FRA option to an engine context as instrument type 3.
void AddFraInstrument(EngineContext& context);

}  // namespace gctl
