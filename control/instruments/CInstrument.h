#pragma once
// The base of every instrument the control creates: its worker thread, its
// transport (made and destroyed on that thread), its channels and its
// command queue. Derived types add the send pass, reply matching and
// supervision of their device.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/channels/CChannel.h"
#include "control/instruments/CCommand.h"
#include "control/comms/CCommsInterface.h"
#include "control/threads/CMutexLock.h"
#include "control/threads/COutputDebug.h"
#include "control/threads/CSignal.h"
#include "control/interface/EngineContext.h"
#include "control/interface/GalvoraTypes.h"
#include "control/interface/Variant.h"

namespace gctl {

class CInstrumentThread;
class CThreadBase;
class ControlWindowHandle;

enum INSTRUMENT_STATUS : int32_t {
  INSTRUMENT_STATUS_NEW = 0,
  INSTRUMENT_STATUS_READY = 1,
  INSTRUMENT_STATUS_NO_CHANNELS = -1,
  INSTRUMENT_STATUS_NO_COMMS = -2,
};

inline constexpr int kEthernetBoard = 4;
inline constexpr size_t kMaxChannels = 8;

class CInstrument {
 public:
  virtual ~CInstrument();
  CInstrument(const CInstrument&) = delete;
  CInstrument& operator=(const CInstrument&) = delete;

  // Second half of construction: starts the worker thread, connects and
  // (derived) prepares the device. The caller reads Status() afterwards.
  virtual void Start();

  int32_t Status() const { return status_.load(); }
  INSTRUMENT_TYPE Type() const { return type_; }
  int32_t ID() const { return instrumentID_.load(); }
  int32_t Board() const { return board_; }
  int32_t Address() const { return address_; }
  int32_t Port() const { return port_; }
  bool IsEthernet() const { return board_ == kEthernetBoard; }
  uint32_t ChannelCount() const { return channelCount_; }
  CChannel* Channel(uint32_t index) const { return index < channelCount_ ? channels_[index].get() : nullptr; }
  COutputDebug& Trace() { return trace_; }

  void SetID(int32_t instrumentID);
  // The window of the control that made the instrument, which its events
  // and command replies go to; set before Start. Without one they are lost.
  void SetControlWindow(std::shared_ptr<ControlWindowHandle> window) { window_ = std::move(window); }

  // Device operations (the control's dispatch methods reach these).
  virtual HRESULT ReceivedData(std::string reply) = 0;
  virtual HRESULT SetChannelAttribute(int32_t channel, int32_t attributeID, const Variant& value);
  virtual HRESULT GetChannelAttribute(int32_t channel, int32_t attributeID, Variant* value);
  virtual HRESULT StoreCalTable(int32_t tableNumber, const std::string& table);
  virtual HRESULT CheckInstrument() = 0;
  // Fills up to `count` texts (count in/out) for an INSTRUMENT_INFO type.
  virtual HRESULT GetInstrumentInfo(std::vector<std::string>& info, uint32_t& count, int32_t infoType) = 0;
  virtual HRESULT SetAddress(int32_t address, int32_t subnetMask, int32_t gateway, int32_t port);
  virtual HRESULT SendCommandPrivate() = 0;
  virtual HRESULT Connect();
  virtual HRESULT Disconnect();
  virtual HRESULT ProcessData(const CCommand& command);

  // Lends a channel to an experiment (one experiment at a time).
  HRESULT GetChannel(uint32_t index, CChannel** channel, CExperiment* experiment);
  // Collects the newest readings of all channels (readings timer).
  HRESULT GetRealtimeData(Reading* buffer, uint32_t& available);

  // Command queue.
  // `notBeforeMs` (engine clock) holds the command back until then; 0 or a
  // time already past serves it in its turn.
  HRESULT SendCommand(const std::string& text, int32_t* commandID, int64_t biasMs, const ReplyTarget& target,
                      int32_t channel, int64_t notBeforeMs = 0);
  HRESULT GetCommand(int32_t commandID, CCommand* copy);
  // GetCommand, and for a command that has ended (complete or failed) its
  // removal too, under one hold of the list lock: the ended command is
  // moved out whole rather than copied.
  HRESULT TakeCommand(int32_t commandID, CCommand* out);
  HRESULT RemoveCommand(int32_t commandID);
  HRESULT DumpCommandList(std::string* text);
  HRESULT NewData(int32_t instrumentID, int32_t commandID);
  size_t CommandCount();
  bool HasListedCommands() const { return listedCommands_.load(std::memory_order_relaxed) > 0; }
  // Milliseconds until the first command held back falls due (0: due now),
  // -1 when none is held: the worker thread wakes then for a send pass.
  int64_t HeldCommandDueInMs() const;

  // The engine context the instrument was made with: its clock, timings
  // and transports, shared with its threads, transport, channels and
  // commands.
  const EngineContext& Context() const { return *context_; }
  const EngineTimings& Timings() const { return context_->timings; }
  platform::Clock& EngineClock() const { return *context_->clock; }
  int64_t NowMs() const { return context_->clock->NowMs(); }

 protected:
  CInstrument(std::shared_ptr<const EngineContext> context, int32_t board, int32_t address, int32_t port);

  // Posts a message to the control's window; false when there is none.
  bool PostControlMessage(uint32_t msg, uint32_t wParam, int64_t lParam, std::shared_ptr<const void> data = nullptr);

  // Tells a command's reply target that it has progressed.
  void TellReplyTarget(const CCommand& command);
  // Asks the worker thread for a send pass.
  bool RequestSendPass();
  // Under the list lock: whether the command on the wire, past its reply
  // time-out by now, still waits for its reply; marking it overdue tells
  // its reply target once.
  bool WaitsForLateReply(const CCommand& command, int64_t waitedMs);
  void MarkOverdue(const std::string& name, CCommand& command);
  // Runs `fn` on one created channel for the request `name` (as the trace
  // names it): E_INVALIDARG for a channel number outside the instrument,
  // E_FAIL when the channels are not created or `fn` throws.
  HRESULT OnChannel(const char* name, int32_t channel, const std::function<HRESULT(CChannel&)>& fn);
  // Stops and joins the worker thread; derived destructors call it first,
  // so that no handler runs while the derived part goes away.
  void StopThread();
  // The destruction of an instrument with channels (traced as `className`'s
  // destructor): the worker thread stopped first, then the channels
  // released under the instrument lock.
  void ReleaseChannels(const std::string& className);
  // The transport's section format: the longest section, and the text
  // before each section, between commands and after the last.
  void SetSectionFormat(uint32_t maxSection, const std::string& prefix, const std::string& separator,
                        const std::string& suffix);
  // The end of a start whose set-up the instrument answered: the worker
  // thread is enabled and the instrument's information read. An instrument
  // that does not answer has no communications (false).
  bool BecomeReady();
  CCommsInterface* Transport() { return transport_.get(); }
  std::shared_ptr<CInstrumentThread> WorkerThread() { return thread_; }
  // Call under the list lock after the list has changed.
  void ListChanged() {
    listedCommands_.store(commands_.size(), std::memory_order_relaxed);
    NoteHeldCommands(nullptr);
  }
  // Under the list lock: keeps when the first unsent command held back
  // falls due, leaving out `serving` (the command a send pass takes now).
  void NoteHeldCommands(const CCommand* serving);
  // Under the list lock, when a send pass cannot serve the queue (a command
  // is on the wire): the pass that follows its reply looks at the held
  // commands again, so the thread does not wake for them meanwhile.
  void ForgetHeldCommands() { heldDueMs_.store(kNoneHeld, std::memory_order_relaxed); }
  // The supervision of every tick (traced as `className`::CheckInstrument):
  // the command on the wire (SENT, or also PARTIAL_RESPONSE when
  // `partialOnWire`) fails once it has waited replyTimeoutMs since its
  // last section or reply; a queue left waiting with nothing on the wire
  // gets a send pass; finished commands go after the purge delay.
  HRESULT SuperviseCommands(const char* className, int64_t replyTimeoutMs, bool partialOnWire);
  // A command whose late reply is worth waiting for past the reply
  // time-out (the unit's readings requests): it stays on the wire, nothing
  // else is sent, and its reply target is told it is overdue; it fails
  // only once the wait is over or the connection has closed.
  virtual bool AwaitsLateReply(const CCommand&) const { return false; }
  // Called under the list lock when a command that went out fails without
  // its replies (its reply time-out, its late-reply wait or its connection
  // is over). True when the connection it went out on is not to be trusted
  // again: its reply could still come and would be taken for the next
  // command's.
  virtual bool ReplyLost(const CCommand&) { return false; }
  // Whether a connection whose reply may still come, for a command no
  // longer on the wire, is dropped (the unit's replies carry no command id).
  virtual bool DistrustsLateReplies() const { return false; }
  // Under the list lock: whether a reply to the command on the wire could
  // still come on the connection it went out on: that connection stands
  // and has brought nothing since the command last heard from it, or holds
  // part of a frame.
  bool ReplyMayStillCome() const;
  // Under the list lock: fails the command on the wire past its reply
  // time-out and tells its reply target; true when its connection is to be
  // dropped (ReplyLost).
  bool FailOnWire(const std::string& name, CCommand& command);
  // Under the list lock, when a command's (next) section has gone out or a
  // reply to it has come: what a late reply is measured against.
  void NoteWireActivity();
  // Closes the connection (with any part of a frame it holds) and starts
  // a new one, traced as `name`.
  void DropLink(const std::string& name, const char* why);

  const std::shared_ptr<const EngineContext> context_;
  std::shared_ptr<ControlWindowHandle> window_;
  std::atomic<INSTRUMENT_TYPE> type_{static_cast<INSTRUMENT_TYPE>(0)};
  std::atomic<int32_t> instrumentID_{kNoId};
  std::unique_ptr<CCommsInterface> transport_;
  int32_t address_;
  int32_t board_;
  int32_t port_;
  CSignal signal_;
  std::list<CCommand> commands_;
  CMutexLock listLock_;
  uint32_t pendingSends_ = 0;
  bool awaitingReply_ = false;
  std::array<std::unique_ptr<CChannel>, kMaxChannels> channels_;
  uint32_t channelCount_ = 0;
  bool repliesInSendPass_ = true;
  std::atomic<int32_t> status_{INSTRUMENT_STATUS_NEW};
  int32_t infoRepliesAwaited_ = 0;
  int32_t fraField1_ = 0;
  int32_t fraField2_ = 0;
  std::shared_ptr<CInstrumentThread> thread_;
  COutputDebug trace_;
  CMutexLock instrumentLock_;
  bool threadStopped_ = false;
  // The command counted as on the wire although its send failed (under the
  // list lock): it never waits for a late reply.
  int32_t unsentID_ = 0;
  // The connection the command on the wire went out on, and the bytes that
  // connection had brought when the command last sent or heard something
  // (under the list lock).
  uint32_t wireConnection_ = 0;
  uint32_t wireReceived_ = 0;
  // A command removed from the list while it was on the wire (its reply
  // target gave it up: its channel stopped, its experiment ended), kept
  // where replies carry no command id: its reply is still due, in step,
  // within its reply time-out, and answers nothing (under the list lock).
  std::optional<CCommand> removedOnWire_;
  std::atomic<size_t> listedCommands_{0};
  static constexpr int64_t kNoneHeld = INT64_MAX;
  std::atomic<int64_t> heldDueMs_{kNoneHeld};
};

}  // namespace gctl
