#pragma once
// The engine control: registries of instruments and experiments, the list
// of host command results, the dispatch methods with their exact error
// texts, and the control window's handlers that fire the events on the
// host's thread.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "control/interface/CControlWindow.h"
#include "control/datafiles/CDataFile.h"
#include "control/experiments/CExperiment.h"
#include "control/instruments/CInstrument.h"
#include "control/threads/COutputDebug.h"
#include "control/interface/EngineContext.h"
#include "control/interface/IGalvoraCtrl.h"

namespace gctl {

struct COMMAND_STATUS_S {
  int32_t commandID = 0;
  int32_t status = COMMAND_STATUS_NONE;
  std::string response;  // code page 1252 bytes
};

// Text conversion at the interface: UTF-8 in the host, code page 1252 in
// the engine; every byte value converts both ways.
std::string ConvertToAnsi(const std::string& text);
std::string ConvertToBstr(const std::string& bytes);

// How a running or waiting data file was lost from outside (any state but
// Named), as the host hears it and in the trace's words.
inline int32_t DataFileLossStatus(CDataFile::NameState name) {
  return name == CDataFile::NameState::Removed    ? STATUS_DATA_FILE_REMOVED
         : name == CDataFile::NameState::Replaced ? STATUS_DATA_FILE_REPLACED
                                                  : STATUS_DATA_FILE_CUT_SHORT;
}
inline const char* DataFileLossText(CDataFile::NameState name) {
  return name == CDataFile::NameState::Removed    ? "removed"
         : name == CDataFile::NameState::Replaced ? "replaced by another file"
                                                  : "cut short";
}

class CGalvoraCtrl : public IGalvoraCtrl {
 public:
  static constexpr size_t kMaxCommandStatus = 100;

  // The engine made with its context: its clock, timings, transports and
  // the makers of its instruments, channels and experiments, handed down
  // to all of them. Without one, the program's (MakeDefaultEngineContext).
  CGalvoraCtrl();
  explicit CGalvoraCtrl(EngineContext context);
  explicit CGalvoraCtrl(std::shared_ptr<const EngineContext> context);
  ~CGalvoraCtrl() override;

  // platform::ComObject
  void* QueryInterface(std::string_view interfaceName) override;

  // IGalvoraCtrl
  HRESULT GetVersion(std::string* Version) override;
  HRESULT CreateInstrument(int16_t instrumentID, int16_t boardNumber, int32_t address, int32_t instrumentType,
                           int32_t portNumber = 0) override;
  HRESULT DeleteInstrument(int16_t instrumentID) override;
  HRESULT CreateExperiment(int16_t experimentID, const std::string& fileName, const std::string& fileIdentifier,
                           int32_t flags = EXPERIMENT_FLAGS_DAT_FILE) override;
  HRESULT DeleteExperiment(int16_t experimentID) override;
  HRESULT AddChannelToExperiment(int16_t experimentID, int16_t instrumentID, int16_t channelNumber) override;
  HRESULT StartExperiment(int16_t experimentID) override;
  HRESULT SetChannelAttribute(int16_t instrumentID, int16_t channelNumber, int32_t attributeID,
                              const Variant& value) override;
  HRESULT SendCommand(int16_t instrumentID, const std::string& commandString, int32_t* commandID) override;
  HRESULT GetCommandResponse(int32_t commandID, std::string* response, int32_t* status) override;
  HRESULT get_NewReadingInterval(int16_t* pVal) override;
  HRESULT put_NewReadingInterval(int16_t newVal) override;
  HRESULT AbortDataTransfer() override;
  HRESULT DropWaitingDataFile(const std::string& fileName) override;
  HRESULT DataFileInUse(const std::string& path, bool* inUse) override;
  HRESULT ControlChannel(int16_t experimentID, int16_t instrumentID, int16_t channelNumber,
                         int32_t controlCode) override;
  HRESULT AddImpedanceStep(int16_t experimentID, int16_t pstatID, int16_t pstatChannel, int16_t stepNumber,
                           int16_t fraID, int16_t fraChannel, const Variant& measurements,
                           const Variant& options) override;
  HRESULT StoreCalTable(int16_t instrumentID, int16_t tableNumber, const std::string& calTableString) override;
  using IGalvoraCtrl::GetInstrumentInfo;
  HRESULT GetInstrumentInfo(int16_t instrumentID, int32_t infoType, Variant* info) override;
  HRESULT SetInstrumentAddress(int16_t instrumentID, int32_t address = INSTRUMENT_ADDRESS_DEFAULT,
                               int32_t subnetMask = INSTRUMENT_ADDRESS_DEFAULT,
                               int32_t gateway = INSTRUMENT_ADDRESS_NO_CHANGE,
                               int32_t portNumber = INSTRUMENT_ADDRESS_NO_CHANGE) override;
  HRESULT Invoke(int32_t dispid, std::vector<Variant>& args, Variant* result, bool propertyPut = false) override;
  void SetHostLoop(HostLoop* loop) override;
  int Advise(IGalvoraCtrlEvents* sink) override;
  void Unadvise(int cookie) override;
  std::string GetErrorDescription() const override;

  // For the engine's other classes.
  const EngineContext& Context() const { return *context_; }
  const std::shared_ptr<const EngineContext>& ContextPtr() const { return context_; }
  // The handle of the control's window, which its instruments and
  // experiments post to.
  const std::shared_ptr<ControlWindowHandle>& WindowHandle() const { return windowHandle_; }
  // The instrument under the id, or none; safe from any thread.
  std::shared_ptr<CInstrument> GetInstrument(int32_t instrumentID);
  // Sets the calling thread's error description (and traces it).
  void ReportError(const std::string& text);
  // Clears it: a call that fails without a text of its own must not show
  // the text of an earlier call.
  void ClearError();
  // Window message handler: runs on the host's thread.
  void OnWindowMessage(uint32_t msg, uint32_t wParam, int64_t lParam, const void* data);
  // The status path of the window, also called directly.
  void OnStatusChange(uint32_t eventWord, int64_t code);
  // Readings timer tick: one NewReadings event with every instrument's
  // readings; then the data files that wait for the disk are tried again.
  void CollectReadings();
  // Takes a data file closed at its run's end while the disk still refused
  // the blocks kept for it (CDataFile::Waiting): it outlives its experiment,
  // is closed with its summary on the first tick on which the disk takes
  // them, and dropped only at the user's word (DropWaitingDataFile, or
  // AbortDataTransfer at the program's end). The host hears of it (DataFileWaiting) before it hears
  // of the run's end. Safe from any thread.
  void KeepWaitingDataFile(std::unique_ptr<CDataFile> file);
  // The readings requests of a unit channel (0-based) that the engine has
  // finished with since the unit was created: each reply decoded into the
  // data file with the host's events about it posted, or each request
  // given up. A host sees from it that the engine still hears from a
  // channel, and that a request made after a given moment has been
  // answered: then everything the channel had sent by that moment is in
  // its record. 0 for no such unit or channel.
  uint64_t RepliesTaken(int16_t instrumentID, int16_t channelNumber);
  // The paths of the data files that wait for the disk.
  std::vector<std::string> WaitingDataFiles() const;
  bool TimerStarted() const { return timerStarted_; }
  size_t CommandStatusCount() const { return commandStatus_.size(); }
  COutputDebug& Trace() { return trace_; }

 private:
  HRESULT StartReadingsTimer();
  void OnCommandDone(int32_t instrumentID, int32_t commandID);
  template <class Fn>
  void Fire(Fn&& fn);
  template <class Fn>
  HRESULT Guard(const char* method, Fn&& fn);
  bool HasExperimentUsing(int32_t instrumentID, int32_t* experimentID);
  // The instrument under the id; without one the caller's error
  // description says it does not exist and none is answered.
  std::shared_ptr<CInstrument> ExistingInstrument(int32_t instrumentID);
  using ExperimentMap = std::map<int32_t, std::unique_ptr<CExperiment>>;
  // The experiment under the id; without one, or when `usable` is false
  // (the readings timer would not start), the caller's error description
  // says it does not exist and the end of the map is answered.
  ExperimentMap::iterator ExistingExperiment(int32_t experimentID, bool usable = true);
  HRESULT InvokeImpl(int32_t dispid, std::vector<Variant>& args, Variant* result, bool propertyPut);
  // Every experiment and instrument stopped and destroyed; with
  // `dropWaiting` also the blocks of the data files that wait for the disk.
  HRESULT EndTransfers(bool dropWaiting);
  // AbortDataTransfer on the unit's emergency stop: the data files that
  // wait for the disk are no part of the stop and keep their readings.
  HRESULT AbortForEmergencyStop();
  // The waiting data files the disk takes again are closed, and the host
  // hears they hold every reading.
  void CloseWaitingDataFiles();
  // The waiting data files are closed without the blocks kept for them,
  // and the host hears how many readings were lost.
  void DropWaitingDataFiles();
  // One waiting data file, taken out of the list, closed with what the
  // disk takes or without its kept blocks; the host hears which.
  void DropWaiting(std::unique_ptr<CDataFile> file);
  // The waiting data file at `path` dropped so; false when none waits there.
  bool DropOneWaitingDataFile(const std::string& path);
  // The host hears that the data file at `path` waits, if it still does.
  void AnnounceWaitingDataFile(const std::string& path);
  // Whether a data file that waits for the disk is that file.
  bool IsWaitingDataFile(const platform::FileIdentity& file) const;
  // Who writes the file a name leads to, decided by the file itself (its
  // device and inode), whatever spelling reaches it: an experiment, or a
  // data file that waits for the disk. Empty when none does; else the
  // refusal's text, naming the file as given. Host thread only.
  std::string DataFileHolder(const std::string& path) const;
  // The same for the data files an experiment with these flags would
  // create at fileName (.dat, and .fra when asked for).
  std::string DataFilesHeld(const std::string& fileName, int32_t flags) const;

  platform::Clock& EngineClock() const { return *context_->clock; }

  // First: what the control's instruments and experiments share outlives them.
  const std::shared_ptr<const EngineContext> context_;
  const std::shared_ptr<ControlWindowHandle> windowHandle_ = std::make_shared<ControlWindowHandle>();
  std::mutex instrumentsMutex_;
  std::map<int32_t, std::shared_ptr<CInstrument>> instruments_;
  ExperimentMap experiments_;
  std::list<COMMAND_STATUS_S> commandStatus_;  // newest first
  int16_t newReadingInterval_ = 1000;
  int readingsTimerId_ = 0;
  bool timerStarted_ = false;
  std::string version_;
  COutputDebug trace_;
  HostLoop* loop_ = nullptr;
  std::unique_ptr<CControlWindow> window_;
  std::vector<std::pair<int, IGalvoraCtrlEvents*>> sinks_;
  // Data files of ended runs that wait for the disk. Kept by experiments'
  // threads, closed on the host's thread.
  mutable std::mutex waitingMutex_;
  std::vector<std::unique_ptr<CDataFile>> waiting_;
  int nextCookie_ = 1;
};

// Hands an event to every advised sink; a sink that throws is traced and
// the others still hear of the event.
template <class Fn>
inline void CGalvoraCtrl::Fire(Fn&& fn) {
  auto sinks = sinks_;  // a sink may unadvise while it is called
  for (auto& [cookie, sink] : sinks) {
    if (!sink) continue;
    try {
      fn(*sink);
    } catch (...) {
      trace_.Output("CGalvoraCtrl::Fire() - exception from event sink\n", 2);
    }
  }
}

}  // namespace gctl
