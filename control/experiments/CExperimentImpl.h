#pragma once
// The engine's experiment: the unit channels it has taken, the .dat file
// they write, the worker thread that drives their reading requests and
// the bookkeeping that tells the host when every channel has finished.
//
// Every unit channel has one reading request outstanding while it runs:
// Start sends the first, and each reply (NewData on the worker thread)
// sends the next before the reply is decoded into the .dat file. A channel
// whose run has ended (completion, stop, emergency stop) answers the next
// request with S_FALSE; it is stopped, released and dropped, and when the
// last one goes the file is closed and STATUS_EXPERIMENT_COMPLETE goes to
// the host.
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "control/channels/CChannel.h"
#include "control/datafiles/CDataFileDat.h"
#include "control/datafiles/CDataFileFra.h"
#include "control/experiments/CExperiment.h"
#include "control/threads/CExperimentThread.h"
#include "control/threads/CMutexLock.h"
#include "control/threads/COutputDebug.h"

namespace gctl {

class CCommand;
class CGalvoraCtrl;
class CChannel7350;
class CChannel8140;

class CExperimentImpl : public CExperiment {
 public:
  static constexpr size_t kOutputBufferSize = 65536;

  // Status values.
  static constexpr int32_t kStatusCreated = 0;
  static constexpr int32_t kStatusStarted = 1;
  static constexpr int32_t kStatusComplete = 3;
  static constexpr int32_t kStatusNoBuffer = -1;
  static constexpr int32_t kStatusNoDataFile = -2;

  // fileName: the data file's path without extension. A construction that
  // fails leaves a negative Status() and the reason in the control's error
  // text.
  CExperimentImpl(int32_t experimentID, const std::string& fileName, const std::string& fileIdentifier,
                  int32_t flags, CGalvoraCtrl& control);
  ~CExperimentImpl() override;

  // CExperiment
  int32_t Status() const override { return status_.load(); }
  HRESULT Enable(bool enable) override;
  HRESULT Start() override;
  HRESULT AddChannel(int32_t instrumentID, int32_t channelNumber) override;
  HRESULT ControlChannel(int32_t instrumentID, int32_t channelNumber, int32_t controlCode) override;
  HRESULT AddImpedanceStep(int32_t pstatID, int32_t pstatChannel, int32_t stepNumber, int32_t fraID,
                           int32_t fraChannel, const Variant& measurements, const Variant& options) override;
  bool UsesInstrument(int32_t instrumentID) const override;
  bool WritesDataFile(const platform::FileIdentity& file) const override;
  HRESULT NewData(int32_t instrumentID, int32_t commandID) override;
  HRESULT CheckExperiment() override;
  int32_t ExperimentID() const override { return id_; }
  std::weak_ptr<CThreadBase> WorkerThread() const override { return thread_; }
  HRESULT FireEvent(uint32_t message, uint32_t wParam, int64_t lParam,
                    std::shared_ptr<const void> data = nullptr) override;

  HRESULT ExperimentComplete();
  // The unit channel of the experiment on that instrument and channel.
  CChannel* FindChannel(int32_t instrumentID, int32_t channelNumber) const;
  // The FRA channel of the experiment on that instrument and channel.
  CChannel* FindFraChannel(int32_t instrumentID, int32_t channelNumber) const;
  CDataFileDat* DataFile() const { return dat_.get(); }
  CDataFileFra* FraFile() const { return fra_.get(); }
  // Gives the FRA channel the unit channel's identity and auxiliary links.
  HRESULT CopyAuxChannelMap(CChannel* unitChannel, CChannel* fraChannel);
  // One coordination pass of an FRA channel and the unit channel it serves
  // (none for an FRA channel named in no impedance step).
  HRESULT ImpedanceCheckState(CChannel* unitChannel, CChannel* fraChannel);
  // The FRA partner of a unit channel, or the unit partner of an FRA channel.
  CChannel* Partner(CChannel* channel) const;
  int32_t ActiveChannels() const { return active_; }
  // The experiment's trace writer (level 2 unless set otherwise).
  COutputDebug& Trace() { return trace_; }

 protected:
  mutable CMutexLock lock_;

 private:
  // The experiment is refused for one of its data files (`kind` "DAT" or
  // "FRA" at `path`, `why` in the user's words): its status says so, the
  // control's error text names the file, and no file is kept open.
  void RefuseDataFile(const char* kind, const std::string& path, const std::string& why, CGalvoraCtrl& control);
  HRESULT ProcessData(CChannel* channel, const CCommand& command);
  // Whether the command's state is a communications error the host has
  // not yet heard of.
  bool CommunicationsErrorDue(const CCommand& command);
  HRESULT ProcessData7350(CChannel* channel, const CCommand& command);
  HRESULT ProcessData8140(CChannel* fraChannel, const CCommand& command);
  // Mirrors a unit channel's event onto its FRA partner.
  HRESULT ForwardToPartner(uint32_t message, uint32_t wParam, int64_t lParam, const std::shared_ptr<const void>& data);
  // Performs what the FRA channel's state asks for; sets `endPass` when
  // the pass is over after it.
  HRESULT ImpedanceAction(int32_t state, CChannel7350* unit, CChannel8140& fra, int32_t& commandID,
                          bool& endPass);
  // One function per state that works on the unit channel as well.
  HRESULT ImpedanceSetUpUnit(CChannel7350& unit, CChannel8140& fra);
  HRESULT ImpedanceGetDc(CChannel7350& unit, CChannel8140& fra, bool& endPass);
  HRESULT ImpedanceScaleMeasurement(CChannel7350& unit, CChannel8140& fra);
  HRESULT ImpedanceCalibrateMeasurement(CChannel7350& unit, CChannel8140& fra);
  HRESULT ImpedanceChangeUnitRange(CChannel7350& unit, CChannel8140& fra);
  HRESULT ImpedanceStopped(CChannel7350* unit, CChannel8140& fra, bool& endPass);
  // A unit channel's command sent with its reply thrown away: entered
  // with no channel; `text` (with the id) is traced when given.
  void ThrowAwayReply(HRESULT sent, int32_t id, const char* text);
  // Whether an FRA channel named in no impedance step has no unit channel
  // for a state that works on one: the pass ends.
  bool MissingUnit(const CChannel7350* unit, bool& endPass);

  // Tells the host when a data file's disk refuses blocks, takes them
  // again, or the blocks kept overflow.
  void ReportDataFiles();
  // Tells the host, once for each file, when a data file's name no longer
  // leads to the file being written: removed, or replaced by another file.
  void CheckDataFileNames();

  std::unique_ptr<CDataFileDat> dat_;
  std::unique_ptr<CDataFileFra> fra_;
  // The write state of the .dat and .fra files the host last heard of.
  std::array<CDataFile::WriteState, 2> reportedWriteState_{CDataFile::WriteState::Writing,
                                                           CDataFile::WriteState::Writing};
  // What the .dat and .fra files are, as created; kept for the
  // experiment's life, also once a file has gone to wait for the disk.
  std::array<platform::FileIdentity, 2> fileIdentity_{};
  // The host has heard that the name of the .dat / .fra file is lost.
  std::array<bool, 2> nameLostTold_{};
  int32_t id_;
  std::vector<CChannel*> unitChannels_;
  std::vector<CChannel*> fraChannels_;
  // Impedance pairing, both ways: unit channel to FRA channel and back.
  std::unordered_map<CChannel*, CChannel*> pairs_;
  // Commands sent on the experiment's behalf: the channel that gets the
  // reply, or none for a reply that is thrown away.
  std::unordered_map<int32_t, CChannel*> commands_;
  // Overdue requests already reported to the host, until they end.
  std::unordered_set<int32_t> overdueReported_;
  std::vector<uint8_t> output_;
  int32_t active_ = 0;
  std::atomic<int32_t> status_{kStatusCreated};
  bool emergencyStop_ = false;  // a channel reported the unit's emergency stop
  std::shared_ptr<CExperimentThread> thread_;
  COutputDebug trace_;
  CGalvoraCtrl* control_;
  // The control's engine context: its clock paces the data files' syncs.
  std::shared_ptr<const EngineContext> context_;
  const EngineTimings& Timings() const { return context_->timings; }
};

}  // namespace gctl
