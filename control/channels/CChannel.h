#pragma once
// One measurement channel of an instrument: a main channel of a unit
// (CChannel7350) or the impedance channel of an analyser. The instrument
// creates its channels, owns them and lends each to one experiment at a
// time (Request / Release). While lent, the experiment's worker thread
// polls the channel for data and hands it the replies, and the control's
// readings timer collects its newest complete reading set.
//
// The base keeps what every kind shares: the channel number, the reading
// key (instrument type << 24 | instrument id << 16 | channel << 8 |
// experiment id, 255 when none), the owner pointers, the channel lock, the
// double-buffered newest reading set and the disabled flag; it sends
// commands through its instrument with the experiment's worker thread as
// the reply target.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control/datafiles/CLatestReadings.h"
#include "control/threads/CMutexLock.h"
#include "control/threads/COutputDebug.h"
#include "control/interface/GalvoraTypes.h"
#include "control/interface/Variant.h"

namespace gctl {

class CInstrument;
class CExperiment;
class CDataFile;

// One entry handed out by GetRealtimeData: a value and its reading key
// (instrument type << 24 | instrument id << 16 | channel << 8 | reading index).
struct Reading {
  double value = 0;
  uint32_t key = 0;
};

inline constexpr uint32_t kReadingsPerTick = 64;  // collection buffer of the readings timer

class CChannel {
 public:
  // valueCount: values in one reading set (8 for a unit channel).
  explicit CChannel(size_t valueCount = 0);
  virtual ~CChannel() = default;
  CChannel(const CChannel&) = delete;
  CChannel& operator=(const CChannel&) = delete;

  // Called by the instrument right after construction: the channel reads
  // the instrument's engine clock and takes its lock time-out.
  virtual void SetInstrument(CInstrument* instrument);
  // Channel index on the instrument; renews the reading key with the
  // instrument's type and id (also after the instrument gets its id).
  virtual HRESULT SetNumber(int32_t number);
  // Takes the channel for an experiment (runs Initialise); fails when
  // another holds it.
  virtual HRESULT Request(CExperiment* experiment);
  virtual HRESULT Release();
  virtual bool InUse() const;
  virtual HRESULT SetAttribute(int32_t attributeID, const Variant& value) = 0;
  virtual HRESULT GetAttribute(int32_t attributeID, Variant* value) = 0;
  // Copies the newest complete reading set into entries, lowering `available`
  // by the number written; fails (negative) when `available` is below the
  // channel's reading count, which ends the collection for this tick.
  virtual HRESULT GetRealtimeData(Reading* entries, uint32_t& available);

  // The run of a channel, driven by its experiment.
  virtual HRESULT Start() { return E_FAIL; }
  // Disables the channel: it sends nothing further.
  virtual HRESULT Stop();
  virtual HRESULT ControlChannel(int32_t* commandID, int32_t controlCode) { return E_FAIL; }
  // Asks for the next readings; `previousLength` is the size of the last
  // reply. S_FALSE (1) when the channel is disabled: its run has ended.
  virtual HRESULT GetData(int32_t* commandID, size_t previousLength) { return S_FALSE; }
  virtual HRESULT CheckChannel() { return S_OK; }
  virtual HRESULT CommandFailed() { return S_OK; }
  // Decodes a reply from `position` into `out` (capacity bytes); the
  // channel writes what it put there to its data file itself. S_FALSE
  // when the output filled: call again while the position moves.
  virtual HRESULT ProcessData(std::string_view reply, size_t& position, uint8_t* out, size_t capacity) {
    return E_FAIL;
  }
  virtual HRESULT AddDataFile(CDataFile* file) { return E_FAIL; }
  virtual HRESULT Initialise() { return S_OK; }
  // A readings reply of the channel was lost, or given up, on the link:
  // its end of schedule may have been in it. `warned`: the host was told
  // of the gap then.
  virtual void NoteReplyLost(bool warned) {}

  // Sends a command to the instrument for this channel; its replies go to
  // the holding experiment's worker thread. S_FALSE and nothing sent while
  // the channel is disabled.
  HRESULT SendCommand(const std::string& command, int32_t* commandID, int64_t biasMs, int64_t notBeforeMs = 0);

  uint32_t Key() const { return key_.load(); }
  int32_t Number() const { return number_; }
  uint32_t InstrumentID() const { return (Key() >> 16) & 0xFF; }
  bool Disabled() const { return disabled_.load(); }
  CInstrument* Instrument() const { return instrument_; }
  CExperiment* Experiment() const { return experiment_.load(); }
  size_t ValueCount() const { return readings_.ValueCount(); }
  COutputDebug& Trace() { return trace_; }
  // The channel's requests its experiment has finished with since the
  // channel was made: answered and decoded into the data file, or given up.
  // Counted on the experiment's thread, read from any.
  uint64_t RepliesTaken() const { return repliesTaken_.load(); }
  void NoteReplyTaken() { repliesTaken_.fetch_add(1); }

 protected:
  // The engine's clock of the channel's instrument; before the channel has
  // an instrument, 0 and the system's wall clock.
  int64_t NowMs() const;
  std::chrono::system_clock::time_point WallNow() const;

  CInstrument* instrument_ = nullptr;
  std::atomic<CExperiment*> experiment_{nullptr};
  COutputDebug trace_;
  CMutexLock lock_;
  CLatestReadings readings_;
  int32_t number_ = 255;
  std::atomic<uint32_t> key_{0};
  std::atomic<bool> disabled_{true};
  CDataFile* dataFile_ = nullptr;
  std::atomic<uint64_t> repliesTaken_{0};
};

}  // namespace gctl
