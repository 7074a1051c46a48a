#pragma once
// The engine control's interface as its host sees it: the seventeen
// methods of the type library with their parameters and defaults, the
// late-bound Invoke by dispatch id, and the event interface with the
// eight events. Failures return the result code and leave an English
// description that GetErrorDescription gives back (the error information
// of the calling thread).
#include <cstdint>
#include <string>
#include <vector>

#include "control/interface/GalvoraTypes.h"
#include "control/interface/HostLoop.h"
#include "control/interface/Variant.h"
#include "platform/Com.h"

namespace gctl {

// The event interface (_IGalvoraCtrlEvents of the type library). Every
// event arrives on the host's thread, from its HostLoop.
class IGalvoraCtrlEvents {
 public:
  virtual ~IGalvoraCtrlEvents() = default;
  virtual void ChannelPause(int16_t instrumentID, int16_t channelNumber, float timeStamp) {}
  virtual void ChannelResume(int16_t instrumentID, int16_t channelNumber, float timeStamp) {}
  virtual void StepNumberChange(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat,
                                int16_t stepNumber, int32_t stepRepeat) {}
  virtual void VoltageRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) {}
  virtual void CurrentRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) {}
  // A 2 x n array: (0, i) the reading key as I4, (1, i) the value as R8.
  virtual void NewReadings(const Variant& readings) {}
  virtual void SafetyLimitExceeded(int16_t instrumentID, int16_t channelNumber, int16_t reasonCode) {}
  virtual void StatusChange(int16_t instrumentID, int16_t channelNumber, int16_t experimentID, int32_t commandCode) {}
  // A data file whose run ended while the disk still refused the blocks
  // kept for it (`readings` readings, in memory), or only its summary
  // (`readings` 0: every reading is in the file). The file outlives its
  // experiment. commandCode:
  //   STATUS_DATA_FILE_WAITING        it waits, open, for the disk to take them
  //   STATUS_DATA_FILE_WRITE_RESUMED  they are written, the file is closed
  //                                   with its summary: it is complete and
  //                                   nothing was lost
  //   STATUS_DATA_FILE_FULL           they were dropped (DropWaitingDataFile,
  //                                   AbortDataTransfer; `readings` lost): the
  //                                   file is closed without its summary, for
  //                                   the repair to complete
  virtual void DataFileWaiting(const std::string& fileName, int32_t commandCode, uint64_t readings) {}
  // A unit's replies were found out of step with its commands after some of
  // them had been taken: the channel's data may hold readings of another
  // channel of the same unit, and may miss readings of its own, taken from
  // fromMs to toMs (the engine's wall clock, milliseconds since 1970-01-01
  // 00:00 UTC). Not one of the type library's events.
  virtual void ReadingsMayBeMisfiled(int16_t instrumentID, int16_t channelNumber, int16_t experimentID,
                                     int64_t fromMs, int64_t toMs) {}
};

class IGalvoraCtrl : public platform::ComObject {
 public:
  static constexpr const char* kInterfaceName = "IGalvoraCtrl";

  // Dispatch methods (dispatch ids 1-17).
  virtual HRESULT GetVersion(std::string* Version) = 0;
  virtual HRESULT CreateInstrument(int16_t instrumentID, int16_t boardNumber, int32_t address,
                                   int32_t instrumentType, int32_t portNumber = 0) = 0;
  virtual HRESULT DeleteInstrument(int16_t instrumentID) = 0;
  virtual HRESULT CreateExperiment(int16_t experimentID, const std::string& fileName, const std::string& fileIdentifier,
                                   int32_t flags = EXPERIMENT_FLAGS_DAT_FILE) = 0;
  virtual HRESULT DeleteExperiment(int16_t experimentID) = 0;
  virtual HRESULT AddChannelToExperiment(int16_t experimentID, int16_t instrumentID, int16_t channelNumber) = 0;
  virtual HRESULT StartExperiment(int16_t experimentID) = 0;
  virtual HRESULT SetChannelAttribute(int16_t instrumentID, int16_t channelNumber, int32_t attributeID,
                                      const Variant& value) = 0;
  virtual HRESULT SendCommand(int16_t instrumentID, const std::string& commandString, int32_t* commandID) = 0;
  virtual HRESULT GetCommandResponse(int32_t commandID, std::string* response, int32_t* status) = 0;
  virtual HRESULT get_NewReadingInterval(int16_t* pVal) = 0;
  virtual HRESULT put_NewReadingInterval(int16_t newVal) = 0;
  virtual HRESULT AbortDataTransfer() = 0;
  // Drops the readings kept for one data file that waits for the disk after
  // its run (DataFileWaiting), at the user's word; no other file and no
  // running experiment is touched. The host hears what was lost in
  // DataFileWaiting. S_FALSE when the file no longer waits (written or
  // dropped meanwhile). Not one of the type library's dispatch methods.
  virtual HRESULT DropWaitingDataFile(const std::string& fileName) = 0;
  // Whether the file a path leads to is a data file the engine writes: one
  // an experiment records into, or one that waits for the disk after its
  // run. Decided by the file itself (device and inode), whatever spelling
  // or link reaches it; a path that leads to no file is in no one's use.
  // Not one of the type library's dispatch methods.
  virtual HRESULT DataFileInUse(const std::string& path, bool* inUse) = 0;
  virtual HRESULT ControlChannel(int16_t experimentID, int16_t instrumentID, int16_t channelNumber,
                                 int32_t controlCode) = 0;
  virtual HRESULT AddImpedanceStep(int16_t experimentID, int16_t pstatID, int16_t pstatChannel, int16_t stepNumber,
                                   int16_t fraID, int16_t fraChannel, const Variant& measurements,
                                   const Variant& options) = 0;
  virtual HRESULT StoreCalTable(int16_t instrumentID, int16_t tableNumber, const std::string& calTableString) = 0;
  virtual HRESULT GetInstrumentInfo(int16_t instrumentID, int32_t infoType, Variant* info) = 0;
  // infoType left out: every information text (INSTRUMENT_INFO_ALL).
  HRESULT GetInstrumentInfo(int16_t instrumentID, Variant* info) {
    return GetInstrumentInfo(instrumentID, INSTRUMENT_INFO_ALL, info);
  }
  virtual HRESULT SetInstrumentAddress(int16_t instrumentID, int32_t address = INSTRUMENT_ADDRESS_DEFAULT,
                                       int32_t subnetMask = INSTRUMENT_ADDRESS_DEFAULT,
                                       int32_t gateway = INSTRUMENT_ADDRESS_NO_CHANGE,
                                       int32_t portNumber = INSTRUMENT_ADDRESS_NO_CHANGE) = 0;

  // Late-bound call: arguments in declared order (omitted trailing optional
  // arguments take their defaults); an out-parameter that is not the
  // result (GetCommandResponse's response) is written back into its
  // argument; the retval goes to *result. propertyPut selects the put of
  // NewReadingInterval.
  virtual HRESULT Invoke(int32_t dispid, std::vector<Variant>& args, Variant* result, bool propertyPut = false) = 0;

  // Hosting: the host's loop (where events are fired and the readings timer
  // runs), event sinks, and the description of the last failure.
  virtual void SetHostLoop(HostLoop* loop) = 0;
  virtual int Advise(IGalvoraCtrlEvents* sink) = 0;
  virtual void Unadvise(int cookie) = 0;
  virtual std::string GetErrorDescription() const = 0;
};

}  // namespace gctl
