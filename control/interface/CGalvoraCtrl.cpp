/*
 * Implements the calls by which a host creates and runs instruments and experiments, sends
 * commands and fetches their replies. Dispatch methods run their bodies through Guard, which
 * clears the error text of the calling thread and turns exceptions into result codes, while
 * ReportError sets the text the host reads afterwards. Instruments sit in a map guarded by a
 * mutex; experiments use their channels, so teardown ends the experiments first. A sent command
 * leaves an entry in commandStatus_ that GetCommandResponse finds by its id. Many calls first try
 * to start the readings timer, which needs a host loop to have been set.
 */
#include "control/interface/CGalvoraCtrl.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "control/instruments/CInstrument7350.h"
#include "control/instruments/CInstrumentGeneric.h"
#include "formats/CommandLimits.h"
#include "platform/cp1252.h"

namespace gctl {
namespace {

// Kept per thread, so a failure on one thread does not overwrite the text of another. The host
// must ask for the text on the thread that made the failing call.
thread_local std::string tlsErrorDescription;

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
  // A longer text is cut to 511 bytes, as vsnprintf keeps one of the 512 for the terminator.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Both ends are included: 0 and kMaxId are valid, -1 is not.
bool ValidId(int32_t id) { return id >= 0 && id <= kMaxId; }

}  // namespace

// Host text is UTF-8 and instrument text is code page 1252. An "é" is the two bytes C3 A9 on the
// host side and the single byte E9 on the other.
std::string ConvertToAnsi(const std::string& text) { return cp1252::FromUtf8(text); }
std::string ConvertToBstr(const std::string& bytes) { return cp1252::ToUtf8(bytes); }

CGalvoraCtrl::CGalvoraCtrl() : CGalvoraCtrl(MakeDefaultEngineContext()) {}

CGalvoraCtrl::CGalvoraCtrl(EngineContext context)
    : CGalvoraCtrl(std::make_shared<const EngineContext>(std::move(context))) {}

CGalvoraCtrl::CGalvoraCtrl(std::shared_ptr<const EngineContext> context) : context_(std::move(context)) {}

CGalvoraCtrl::~CGalvoraCtrl() {
  // Experiments were built with a reference to this control, so they are ended first, while its
  // members still exist.
  AbortDataTransfer();
  // The timer callback captures this, so it must not outlive the control.
  if (loop_ && readingsTimerId_) loop_->StopTimer(readingsTimerId_);
  // Destroying the window marks its State as not alive, which keeps tasks still queued on the host
  // loop from calling into this object.
  window_.reset();
  commandStatus_.clear();
  sinks_.clear();
}

void* CGalvoraCtrl::QueryInterface(std::string_view interfaceName) {
  // The cast to the interface comes before the conversion to void*, because a base class need not
  // lie at the address of the whole object and the caller can only cast back to the interface.
  if (interfaceName == IGalvoraCtrl::kInterfaceName) return static_cast<IGalvoraCtrl*>(this);
  return nullptr;
}

// The newest text replaces an earlier one: if a called object reports an error through here and
// the dispatch method then reports its own, the host reads the latter.
void CGalvoraCtrl::ReportError(const std::string& text) {
  trace_.Printf(2, "CGalvoraCtrl Error - %s\n", text.c_str());
  tlsErrorDescription = text;
}

// When this returns null the error text is already set, so callers only have to return a code.
std::shared_ptr<CInstrument> CGalvoraCtrl::ExistingInstrument(int32_t instrumentID) {
  auto inst = GetInstrument(instrumentID);
  if (!inst) ReportError(Fmt("Instrument does not exist. ID (%i)", instrumentID));
  return inst;
}

// Returns end() with the error text set, either because the id is unknown or because usable is
// false. Callers that need the readings timer pass its outcome as usable, so without a timer even
// an existing experiment is reported as not existing.
CGalvoraCtrl::ExperimentMap::iterator CGalvoraCtrl::ExistingExperiment(int32_t experimentID, bool usable) {
  auto it = experiments_.find(experimentID);
  if (usable && it != experiments_.end()) return it;
  ReportError(Fmt("Experiment does not exist. ID (%i)", experimentID));
  return experiments_.end();
}

std::string CGalvoraCtrl::GetErrorDescription() const { return tlsErrorDescription; }

void CGalvoraCtrl::ClearError() { tlsErrorDescription.clear(); }

// Clearing the text first keeps the host from reading an older failure after a success. The
// bad_alloc handler has to stand before the one for std::exception, its base class, or running out
// of memory would come back as E_FAIL.
template <class Fn>
HRESULT CGalvoraCtrl::Guard(const char* method, Fn&& fn) {
  ClearError();
  // No failure leaves a dispatch method as anything but a result code and text.
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    ReportError(Fmt("Out of memory in %s", method));
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    ReportError(Fmt("An unexpected error occurred in %s: %s", method, e.what()));
    return E_FAIL;
  } catch (...) {
    ReportError(Fmt("An unexpected error occurred in %s", method));
    return E_FAIL;
  }
}

void CGalvoraCtrl::SetHostLoop(HostLoop* loop) {
  // The timer id belongs to the old loop, so the timer is stopped there before loop_ changes. With
  // timerStarted_ reset, the next call that needs the timer starts one on the new loop; a null
  // loop leaves the control without a window.
  if (loop_ && readingsTimerId_) loop_->StopTimer(readingsTimerId_);
  readingsTimerId_ = 0;
  timerStarted_ = false;
  window_.reset();
  loop_ = loop;
  if (loop_) {
    window_ = std::make_unique<CControlWindow>(*loop_, *this);
    window_->Publish(windowHandle_);
  }
}

// A null sink is not registered and gets 0. The same sink advised twice has two entries and two
// cookies, and each needs its own Unadvise.
int CGalvoraCtrl::Advise(IGalvoraCtrlEvents* sink) {
  if (!sink) return 0;
  int cookie = nextCookie_++;
  sinks_.emplace_back(cookie, sink);
  return cookie;
}

void CGalvoraCtrl::Unadvise(int cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
    if (it->first == cookie) {
      sinks_.erase(it);
      return;
    }
}

// Returns a shared pointer taken under the lock, so the instrument stays alive for the caller even
// if another call removes it from the map. An unknown id gives null.
std::shared_ptr<CInstrument> CGalvoraCtrl::GetInstrument(int32_t instrumentID) {
  std::lock_guard<std::mutex> g(instrumentsMutex_);
  auto it = instruments_.find(instrumentID);
  return it == instruments_.end() ? nullptr : it->second;
}

uint64_t CGalvoraCtrl::RepliesTaken(int16_t instrumentID, int16_t channelNumber) {
  auto inst = GetInstrument(instrumentID);
  // The sign is checked before the cast, since -1 would turn into 4294967295. A missing instrument
  // or channel counts as 0 replies.
  CChannel* channel = inst && channelNumber >= 0 ? inst->Channel(static_cast<uint32_t>(channelNumber)) : nullptr;
  return channel ? channel->RepliesTaken() : 0;
}

HRESULT CGalvoraCtrl::StartReadingsTimer() {
  if (!loop_ || !window_) return E_FAIL;  // no window yet: the next call tries again
  window_->Publish(windowHandle_);
  // A timer that still runs is stopped first, so that two timers do not collect readings side by
  // side.
  if (readingsTimerId_) loop_->StopTimer(readingsTimerId_);
  readingsTimerId_ = loop_->StartTimer(newReadingInterval_, [this] { CollectReadings(); });
  if (!readingsTimerId_) return E_FAIL;
  // Set only once the loop has given a nonzero id; until then later calls try again.
  timerStarted_ = true;
  return S_OK;
}

// 1
HRESULT CGalvoraCtrl::GetVersion(std::string* Version) {
  return Guard("GetVersion", [&]() -> HRESULT {
    // Filled on the first call; a null Version is accepted and simply receives nothing.
    if (version_.empty()) version_ = kEngineVersion;
    if (Version) *Version = version_;
    return S_OK;
  });
}

// 2
HRESULT CGalvoraCtrl::CreateInstrument(int16_t instrumentID, int16_t boardNumber, int32_t address,
                                       int32_t instrumentType, int32_t portNumber) {
  return Guard("CreateInstrument", [&]() -> HRESULT {
    // The outcome is ignored here: an instrument can be created before a host loop exists.
    if (!timerStarted_) StartReadingsTimer();
    bool bad = false;
    if (!ValidId(instrumentID)) {
      ReportError(Fmt("Invalid Instrument ID (%i). Valid range is (%i-%i)", instrumentID, 0, kMaxId));
      bad = true;
    } else if (GetInstrument(instrumentID)) {
      ReportError(Fmt("Instrument ID (%i) is already in use", instrumentID));
      bad = true;
    }
    if (bad) return E_INVALIDARG;
    // GPIB boards 0-3 and Ethernet (4): no other board has a transport, and
    // an instrument without one is refused as any that cannot be reached.
    if (boardNumber < 0 || boardNumber > kEthernetBoard) {
      trace_.Printf(2, "CGalvoraCtrl::CreateInstrument() - Invalid Board number (%i)\n", boardNumber);
      ReportError("Failed to create Instrument");
      return E_FAIL;
    }
    std::shared_ptr<CInstrument> inst;
    if (instrumentType == INSTRUMENT_TYPE_7350) {
      inst = std::make_shared<CInstrument7350>(context_, boardNumber, address, portNumber);
    } else if (instrumentType == INSTRUMENT_TYPE_GENERIC || instrumentType == INSTRUMENT_TYPE_3315) {
      // A factory registered in the context takes precedence. Without one the generic type falls
      // back to the built-in class, while type 3315 has no fallback and ends in the creation error
      // below.
      auto it = context_->instrumentTypes.find(instrumentType);
      if (it != context_->instrumentTypes.end() && it->second)
        inst = it->second(context_, boardNumber, address, portNumber);
      else if (instrumentType == INSTRUMENT_TYPE_GENERIC)
        inst = std::make_shared<CInstrumentGeneric>(context_, boardNumber, address, portNumber);
      if (!inst) {
        ReportError("Failed to create Instrument");
        return E_FAIL;
      }
    } else {
      ReportError(Fmt("Invalid Instrument type (%i)", instrumentType));
      return E_INVALIDARG;
    }
    // Handed over before Start, so that the instrument already has the handle when its startup
    // runs.
    inst->SetControlWindow(windowHandle_);
    inst->Start();
    // A negative status means the start failed. The instrument is not in the map yet, so no lookup
    // can have found it.
    if (inst->Status() < 0) {
      ReportError("Failed to create Instrument");
      inst.reset();
      return E_FAIL;
    }
    inst->SetID(instrumentID);
    // The lock is taken only now, when the id is set, so other threads can look up instruments
    // while this one is starting.
    std::lock_guard<std::mutex> g(instrumentsMutex_);
    instruments_[instrumentID] = std::move(inst);
    return S_OK;
  });
}

// Stops at the first experiment that uses the instrument. The id is written only on a hit, and
// experimentID may be null.
bool CGalvoraCtrl::HasExperimentUsing(int32_t instrumentID, int32_t* experimentID) {
  for (auto& [id, exp] : experiments_) {
    if (exp && exp->UsesInstrument(instrumentID)) {
      if (experimentID) *experimentID = id;
      return true;
    }
  }
  return false;
}

// 3
HRESULT CGalvoraCtrl::DeleteInstrument(int16_t instrumentID) {
  HRESULT hr = Guard("DeleteInstrument", [&]() -> HRESULT {
    if (!timerStarted_) StartReadingsTimer();
    if (!ValidId(instrumentID)) {
      ReportError(Fmt("Invalid Instrument ID (%i). Valid range is (%i-%i)", instrumentID, 0, kMaxId));
      return E_INVALIDARG;
    }
    if (!ExistingInstrument(instrumentID)) return E_INVALIDARG;
    // An experiment that still holds the instrument's channels would be
    // left pointing at a destroyed instrument.
    int32_t expId = 0;
    if (HasExperimentUsing(instrumentID, &expId)) {
      ReportError(Fmt("Instrument ID (%i) is in use by experiment %i", instrumentID, expId));
      return E_FAIL;
    }
    // Moved out of the map under the lock but released after it, so lookups from other threads are
    // not held up while the instrument shuts down. If someone else still holds the shared pointer,
    // the reset only drops this reference.
    std::shared_ptr<CInstrument> doomed;
    {
      std::lock_guard<std::mutex> g(instrumentsMutex_);
      auto it = instruments_.find(instrumentID);
      doomed = std::move(it->second);
      instruments_.erase(it);
    }
    doomed.reset();  // stops its thread and closes its connection
    return S_OK;
  });
  bool empty;
  {
    std::lock_guard<std::mutex> g(instrumentsMutex_);
    empty = instruments_.empty();
  }
  // Reached after a refused call as well: deleting an unknown id while no instruments exist also
  // raises this status.
  if (empty) OnStatusChange(0, STATUS_INSTRUMENT_READ_COMPLETE);
  return hr;
}

// 4
HRESULT CGalvoraCtrl::CreateExperiment(int16_t experimentID, const std::string& fileName,
                                       const std::string& fileIdentifier, int32_t flags) {
  return Guard("CreateExperiment", [&]() -> HRESULT {
    if (!timerStarted_) StartReadingsTimer();
    // Starts as true and only the last branch clears it, so a condition added to the chain refuses
    // by default. The first check that fails decides the text, and DataFilesHeld is asked last,
    // when the name and the flags are known to be valid. Flags must have at least one of the three
    // file bits and no others.
    bool bad = true;
    if (!ValidId(experimentID))
      ReportError(Fmt("Invalid Experiment ID (%i). Valid range is (%i-%i)", experimentID, 0, kMaxId));
    else if (fileName.empty()) ReportError("No Filename");
    else if (fileIdentifier.empty()) ReportError("No File Identifier");
    else if (flags == 0) ReportError("No Flags set");
    else if (flags & ~(EXPERIMENT_FLAGS_DAT_FILE | EXPERIMENT_FLAGS_RES_FILE | EXPERIMENT_FLAGS_FRA_FILE))
      ReportError(Fmt("Invalid Flags (%i)", flags));
    else if (experiments_.count(experimentID)) ReportError(Fmt("Experiment ID (%i) is already in use", experimentID));
    else if (std::string held = DataFilesHeld(fileName, flags); !held.empty())
      // A new file of that name would take the place of the one another
      // experiment writes, or of one still waiting for the disk.
      ReportError(held);
    else bad = false;
    if (bad) return E_INVALIDARG;
    const ExperimentFactory& f = context_->experiments;
    if (!f) {
      ReportError("Experiments are not available in this engine");
      return E_FAIL;
    }
    // Paths stay UTF-8 (the file system's form); the data files encode the
    // identifier into their fixed code page 1252 fields themselves.
    std::unique_ptr<CExperiment> exp = f(experimentID, fileName, fileIdentifier, flags, *this);
    // A factory that returns null is reported as out of memory, in contrast to an experiment that
    // was built but has a negative status.
    if (!exp) return E_OUTOFMEMORY;
    if (exp->Status() < 0) return E_FAIL;  // the construction has set the error text
    experiments_[experimentID] = std::move(exp);
    return S_OK;
  });
}

// 5
HRESULT CGalvoraCtrl::DeleteExperiment(int16_t experimentID) {
  return Guard("DeleteExperiment", [&]() -> HRESULT {
    if (!timerStarted_) StartReadingsTimer();
    auto it = ExistingExperiment(experimentID);
    if (it == experiments_.end()) return E_INVALIDARG;
    // Taken out of the map before it is stopped, so the id no longer finds it while the shutdown
    // goes on.
    std::unique_ptr<CExperiment> exp = std::move(it->second);
    experiments_.erase(it);
    HRESULT hr = exp->Enable(false);
    // A failed stop does not keep the experiment: it is destroyed all the same and the host gets
    // the failure code.
    if (FAILED(hr)) ReportError("The experiment may not have stopped cleanly");
    // The pause has to stay between disabling and destroying; EndTransfers keeps the same order.
    EngineClock().SleepMs(100);
    exp.reset();
    return SUCCEEDED(hr) ? S_OK : hr;
  });
}

// 6
HRESULT CGalvoraCtrl::AddChannelToExperiment(int16_t experimentID, int16_t instrumentID, int16_t channelNumber) {
  return Guard("AddChannelToExperiment", [&]() -> HRESULT {
    if (!timerStarted_) StartReadingsTimer();
    auto it = ExistingExperiment(experimentID);
    if (it == experiments_.end()) return E_INVALIDARG;
    // Checked here so that the host reads which id is missing, and not the general text given when
    // the experiment refuses the channel.
    if (!ExistingInstrument(instrumentID)) return E_INVALIDARG;
    HRESULT hr = it->second->AddChannel(instrumentID, channelNumber);
    if (FAILED(hr))
      ReportError(Fmt("Could not add channel %i of Instrument %i to experiment %i", channelNumber, instrumentID,
                      experimentID));
    return hr;
  });
}

// 7
HRESULT CGalvoraCtrl::StartExperiment(int16_t experimentID) {
  return Guard("StartExperiment", [&]() -> HRESULT {
    // Unlike the calls that ignore the outcome, this one needs the timer, because it is what
    // triggers CollectReadings.
    HRESULT timer = timerStarted_ ? S_OK : StartReadingsTimer();
    auto it = ExistingExperiment(experimentID, SUCCEEDED(timer));
    if (it == experiments_.end()) return E_INVALIDARG;
    // An experiment is started once: started again, every channel would
    // have two readings requests out and the run would never end.
    if (it->second->Status() != 0) {
      trace_.Printf(2, "CGalvoraCtrl::StartExperiment() - Experiment %i has been started already\n", experimentID);
      ReportError("The experiment did not start");
      return E_FAIL;
    }
    HRESULT hr = it->second->Enable(true);
    // Start runs only if Enable succeeded, and a failure of either gives the same text but its own
    // code.
    if (SUCCEEDED(hr)) hr = it->second->Start();
    if (FAILED(hr)) {
      ReportError("The experiment did not start");
      return hr;
    }
    return S_OK;
  });
}

// 8
HRESULT CGalvoraCtrl::SetChannelAttribute(int16_t instrumentID, int16_t channelNumber, int32_t attributeID,
                                          const Variant& value) {
  return Guard("SetChannelAttribute", [&]() -> HRESULT {
    if (!timerStarted_) StartReadingsTimer();
    auto inst = ExistingInstrument(instrumentID);
    if (!inst) return E_INVALIDARG;
    // The instrument works on a copy, so whatever it does with it, the error text below shows the
    // value the host passed.
    Variant copy(value);
    HRESULT hr = inst->SetChannelAttribute(channelNumber, attributeID, copy);
    if (FAILED(hr)) {
      // A value without a text form is shown as empty; the attribute still counts as not set.
      std::string text = value.ToStr().value_or(std::string());
      ReportError(Fmt("Could not set attribute %i on channel %i of Instrument %i to %s", attributeID, channelNumber,
                      instrumentID, text.c_str()));
    }
    return hr;
  });
}

// 9
HRESULT CGalvoraCtrl::SendCommand(int16_t instrumentID, const std::string& commandString, int32_t* commandID) {
  return Guard("SendCommand", [&]() -> HRESULT {
    if (!timerStarted_) StartReadingsTimer();
    if (!commandID) {
      ReportError("Bad pointer for Command ID");
      return E_INVALIDARG;
    }
    auto inst = ExistingInstrument(instrumentID);
    if (!inst) return E_INVALIDARG;
    // A command longer than any window or script sends would hold the
    // unit's link through a section pause per 900 characters.
    if (commandString.size() > formats::kLongestCommand) {
      *commandID = 0;
      ReportError("The command is too long: " + std::to_string(commandString.size()) + " characters, at most " +
                  std::to_string(formats::kLongestCommand) + " are sent");
      return E_INVALIDARG;
    }
    int32_t id = 0;
    std::string text = ConvertToAnsi(commandString);
    HRESULT hr = inst->SendCommand(text, &id, -1500, ReplyTarget::Host(), kNoId);
    if (FAILED(hr)) {
      ReportError("The command could not be sent");
      id = 0;  // no command carries an id: the host gets none
    }
    *commandID = id;
    if (id != 0) {
      // The newest entry goes to the front and the oldest drops off the back once there are more
      // than kMaxCommandStatus. An id that has dropped off is answered by GetCommandResponse as a
      // command that does not exist. A new entry has no status and no response yet.
      commandStatus_.push_front(COMMAND_STATUS_S{id, COMMAND_STATUS_NONE, std::string()});
      if (commandStatus_.size() > kMaxCommandStatus) commandStatus_.pop_back();
    }
    return hr;
  });
}

// 10
HRESULT CGalvoraCtrl::GetCommandResponse(int32_t commandID, std::string* response, int32_t* status) {
  return Guard("GetCommandResponse", [&]() -> HRESULT {
    // Id 0 stands for no command: SendCommand hands it out on failure and stores no entry for it.
    if (commandID == 0 || !response || !status) {
      ReportError("Invalid Argument");
      return E_INVALIDARG;
    }
    auto it = commandStatus_.begin();
    while (it != commandStatus_.end() && it->commandID != commandID) ++it;
    if (it == commandStatus_.end()) {
      *status = COMMAND_STATUS_NONE;
      response->clear();
      ReportError(Fmt("Command does not exist. ID (%i)", commandID));
      return E_INVALIDARG;
    }
    // Copied, because the entry may be erased next and its response is still needed below.
    COMMAND_STATUS_S entry = *it;
    // A final status is reported once.
    if (entry.status == COMMAND_STATUS_COMPLETE || entry.status == COMMAND_STATUS_FAILED) commandStatus_.erase(it);
    *status = entry.status;
    std::string text = ConvertToBstr(entry.response);
    // Converting back must give the same bytes. If a character did not survive the round trip, the
    // host gets an error and an empty response instead of an altered text.
    if (ConvertToAnsi(text) != entry.response) {
      *status = COMMAND_STATUS_NONE;
      response->clear();
      ReportError(Fmt("Command Response could not be converted to a BSTR. ID (%i)", commandID));
      return E_FAIL;
    }
    *response = std::move(text);
    return S_OK;
  });
}

// 11
HRESULT CGalvoraCtrl::get_NewReadingInterval(int16_t* pVal) {
  return Guard("NewReadingInterval", [&]() -> HRESULT {
    if (!pVal) {
      ReportError("Bad pointer for Reading Interval");
      return E_INVALIDARG;
    }
    *pVal = newReadingInterval_;
    return S_OK;
  });
}

HRESULT CGalvoraCtrl::put_NewReadingInterval(int16_t newVal) {
  return Guard("NewReadingInterval", [&]() -> HRESULT {
    HRESULT timer = timerStarted_ ? S_OK : StartReadingsTimer();
    if (newVal <= 0) {
      ReportError(Fmt("Bad value for Reading Interval (%i)", newVal));
      return E_INVALIDARG;
    }
    // Stored even when the timer could not be started, so a later start uses the new interval,
    // though this call still returns the failure. A value of 0 or less is refused before anything
    // changes.
    newReadingInterval_ = newVal;
    if (FAILED(timer)) return timer;
    if (loop_) {
      // The interval is passed when a timer starts, so a change needs a new timer. This also
      // replaces one that this very call has just started with the old interval.
      if (readingsTimerId_) loop_->StopTimer(readingsTimerId_);
      readingsTimerId_ = loop_->StartTimer(newReadingInterval_, [this] { CollectReadings(); });
    }
    return S_OK;
  });
}

// 12
HRESULT CGalvoraCtrl::AbortDataTransfer() {
  return Guard("AbortDataTransfer", [&]() -> HRESULT { return EndTransfers(true); });
}

// S_FALSE passes SUCCEEDED, so a host that wants to know whether a file was dropped must compare
// with S_OK.
HRESULT CGalvoraCtrl::DropWaitingDataFile(const std::string& fileName) {
  // Written meanwhile, or dropped already: the host has heard that.
  return Guard("DropWaitingDataFile", [&]() -> HRESULT { return DropOneWaitingDataFile(fileName) ? S_OK : S_FALSE; });
}

// Ends experiments and instruments as AbortDataTransfer does but leaves data files that still wait
// for the disk. Errors are reported under that method's name.
HRESULT CGalvoraCtrl::AbortForEmergencyStop() {
  return Guard("AbortDataTransfer", [&]() -> HRESULT { return EndTransfers(false); });
}

HRESULT CGalvoraCtrl::EndTransfers(bool dropWaiting) {
  // Experiments first: none may outlive the instruments whose channels it uses.
  while (!experiments_.empty()) {
    // The first entry is fetched anew in each round, so no iterator is held across the erase or
    // the shutdown of an experiment.
    auto it = experiments_.begin();
    std::unique_ptr<CExperiment> exp = std::move(it->second);
    experiments_.erase(it);
    if (exp) {
      exp->Enable(false);
      // Asked for once per experiment: three experiments add up to 300 ms.
      EngineClock().SleepMs(100);
    }
  }
  std::map<int32_t, std::shared_ptr<CInstrument>> doomed;
  {
    std::lock_guard<std::mutex> g(instrumentsMutex_);
    // The swap empties the shared map in one step under the lock; the instruments are then
    // released without it, so lookups meanwhile find nothing and do not wait.
    doomed.swap(instruments_);
  }
  doomed.clear();
  if (dropWaiting) DropWaitingDataFiles();
  return S_OK;
}

// 13
HRESULT CGalvoraCtrl::ControlChannel(int16_t experimentID, int16_t instrumentID, int16_t channelNumber,
                                     int32_t controlCode) {
  return Guard("ControlChannel", [&]() -> HRESULT {
    HRESULT timer = timerStarted_ ? S_OK : StartReadingsTimer();
    // The unsigned cast checks both ends at once: -1 becomes 4294967295 and is refused like 4,
    // leaving 0 to 3.
    if (static_cast<uint32_t>(controlCode) > 3) {
      ReportError(Fmt("Invalid Control code (%i)", controlCode));
      return E_INVALIDARG;
    }
    auto it = ExistingExperiment(experimentID, SUCCEEDED(timer));
    if (it == experiments_.end()) return E_INVALIDARG;
    if (!ExistingInstrument(instrumentID)) return E_INVALIDARG;
    HRESULT hr = it->second->ControlChannel(instrumentID, channelNumber, controlCode);
    if (FAILED(hr))
      ReportError(Fmt("Could not control channel %i of Instrument %i to experiment %i (code: %i)", channelNumber,
                      instrumentID, experimentID, controlCode));
    return hr;
  });
}

// 14
HRESULT CGalvoraCtrl::AddImpedanceStep(int16_t experimentID, int16_t pstatID, int16_t pstatChannel,
                                       int16_t stepNumber, int16_t fraID, int16_t fraChannel,
                                       const Variant& measurements, const Variant& options) {
  return Guard("AddImpedanceStep", [&]() -> HRESULT {
    // The same cast in 16 bits: -1 becomes 65535, so the valid steps are 0 to 249.
    if (static_cast<uint16_t>(stepNumber) > 249) {
      ReportError(Fmt("Invalid step number (%i)", stepNumber));
      return E_INVALIDARG;
    }
    auto it = ExistingExperiment(experimentID);
    if (it == experiments_.end()) return E_INVALIDARG;
    // Looked up with GetInstrument and not ExistingInstrument, so that the text says which of the
    // two roles has the bad id. Nothing here requires the two ids to differ.
    if (!GetInstrument(pstatID)) {
      ReportError(Fmt("PSTAT does not exist. ID (%i)", pstatID));
      return E_INVALIDARG;
    }
    if (!GetInstrument(fraID)) {
      ReportError(Fmt("FRA does not exist. ID (%i)", fraID));
      return E_INVALIDARG;
    }
    HRESULT hr = it->second->AddImpedanceStep(pstatID, pstatChannel, stepNumber, fraID, fraChannel, measurements,
                                              options);
    if (FAILED(hr)) ReportError(Fmt("Could not add Impedance Step %i to experiment %i", stepNumber, experimentID));
    return hr;
  });
}

// 15
HRESULT CGalvoraCtrl::StoreCalTable(int16_t instrumentID, int16_t tableNumber, const std::string& calTableString) {
  return Guard("StoreCalTable", [&]() -> HRESULT {
    if (!timerStarted_) StartReadingsTimer();
    auto inst = ExistingInstrument(instrumentID);
    if (!inst) return E_INVALIDARG;
    std::string bytes = ConvertToAnsi(calTableString);  // one byte per character
    HRESULT hr = inst->StoreCalTable(tableNumber, bytes);
    if (FAILED(hr)) ReportError(Fmt("Could not store Calibration Table %i for Instrument %i", tableNumber, instrumentID));
    return hr;
  });
}

// 16
HRESULT CGalvoraCtrl::GetInstrumentInfo(int16_t instrumentID, int32_t infoType, Variant* info) {
  // Emptied before any check, so a failed call does not leave an earlier result in the host's
  // variable.
  if (info) *info = Variant();
  HRESULT hr = Guard("GetInstrumentInfo", [&]() -> HRESULT {
    if (!ValidId(instrumentID)) {
      ReportError(Fmt("Invalid Instrument ID (%i). Valid range is (%i-%i)", instrumentID, 0, kMaxId));
      return E_INVALIDARG;
    }
    auto inst = ExistingInstrument(instrumentID);
    if (!inst) return E_INVALIDARG;
    if (infoType < INSTRUMENT_INFO_IDENTITY || infoType > INSTRUMENT_INFO_ALL) {
      ReportError(Fmt("Invalid Information type (%i)", infoType));
      return E_INVALIDARG;
    }
    // Eight slots are offered; the instrument sets count to the number it filled.
    std::vector<std::string> texts(8);
    uint32_t count = 8;
    HRESULT r;
    // Caught here so the host reads that the instrument query failed, and not the general text
    // from Guard.
    try {
      r = inst->GetInstrumentInfo(texts, count, infoType);
    } catch (...) {
      ReportError("An Error ocured trying to Get Information from the Instrument");
      return E_FAIL;
    }
    if (FAILED(r)) {
      ReportError("An Error ocured trying to Get Information from the Instrument");
      return r;
    }
    // With a null info the arguments are checked and the instrument is asked, but nothing is
    // handed back.
    if (!info) return S_OK;
    // Asking for all gives an array indexed from 0 even for a single text, so a generic instrument
    // yields one element. A single type gives a plain string, and if count is not 1 the result
    // stays empty.
    if (infoType == INSTRUMENT_INFO_ALL) {
      Variant arr = Variant::MakeArray({ArrayBound{0, count}});
      for (uint32_t i = 0; i < count && i < texts.size(); ++i)
        *arr.At({static_cast<int32_t>(i)}) = Variant::Str(ConvertToBstr(texts[i]));
      *info = std::move(arr);
    } else if (count == 1) {
      *info = Variant::Str(ConvertToBstr(texts[0]));
    }
    return S_OK;
  });
  return hr;
}

// 17
HRESULT CGalvoraCtrl::SetInstrumentAddress(int16_t instrumentID, int32_t address, int32_t subnetMask,
                                           int32_t gateway, int32_t portNumber) {
  return Guard("SetInstrumentAddress", [&]() -> HRESULT {
    if (!timerStarted_) StartReadingsTimer();
    auto inst = ExistingInstrument(instrumentID);
    if (!inst) return E_INVALIDARG;
    // The address, mask, gateway and port go on unchecked by this method; whether they are
    // acceptable is for the instrument to decide.
    HRESULT hr = inst->SetAddress(address, subnetMask, gateway, portNumber);
    if (FAILED(hr)) ReportError(Fmt("Could not set address for Instrument %i", instrumentID));
    return hr;
  });
}

}  // namespace gctl
