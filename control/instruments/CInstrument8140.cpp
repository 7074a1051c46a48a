/*
 * Drives an FRA option through a queue of text commands and the binary packets that answer them.
 * Each send pass takes the first unsent command, stamps it if it is a set command, and sends it;
 * arriving packets are attached to the command they answer, by id or by kind, and its reply target
 * is told. GetInstrumentInfo and SetAddress queue commands and then block on the one shared
 * signal_, which the reply handlers set. CheckInstrument runs periodically to time out, purge and
 * restart the queue. Where both locks are held, instrumentLock_ is taken before listLock_.
 */
#include "control/instruments/CInstrument8140.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/channels/CChannel8140.h"
#include "control/interface/CControlWindow.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/instruments/CInstrument7350.h"
#include "control/threads/CInstrumentThread.h"
#include "control/comms/FraPackets.h"

namespace gctl {

// A port of 0 selects kDefaultPort. Construction opens no channel; Start() does that, so the
// object is not usable before it.
CInstrument8140::CInstrument8140(std::shared_ptr<const EngineContext> context, int32_t board, int32_t address,
                                 int32_t port)
    : CInstrument(std::move(context), board, address, port == 0 ? kDefaultPort : port) {
  trace_.Output("CInstrument8140::CInstrument8140()\n", 3);
  type_ = INSTRUMENT_TYPE_3315;
}

// The channel holds a pointer back to this instrument, so it is released here while the derived
// object is still whole.
CInstrument8140::~CInstrument8140() { ReleaseChannels("CInstrument8140"); }

// Brings the instrument up in stages: base start, one channel, section format, lock check, ready.
// Each failing stage leaves its own status_ and skips the rest.
void CInstrument8140::Start() {
  CInstrument::Start();
  if (status_ == INSTRUMENT_STATUS_NO_COMMS) return;
  channelCount_ = 1;
  try {
    channels_[0] = std::make_unique<CChannel8140>();
    channels_[0]->SetInstrument(this);
    channels_[0]->SetNumber(0);
  } catch (const std::bad_alloc&) {
    trace_.Output("CInstrument8140::CInstrument8140() - Failed to create Channels\n", 1);
    status_ = INSTRUMENT_STATUS_NO_CHANNELS;
    // The count was raised before the allocation, so it goes back to 0 here; otherwise it would
    // promise a channel that does not exist.
    channelCount_ = 0;
    PostControlMessage(MSG_STATUS_CHANGE, 0, STATUS_MEMORY_ALLOCATION_FAILURE);
    return;
  }
  SetSectionFormat(kMaxSection, "", ";", "");
  if (FAILED(InitInstrument())) {
    trace_.Output("CInstrument8140::CInstrument8140() - Failed to initialise instrument\n", 2);
    status_ = INSTRUMENT_STATUS_NO_COMMS;
    return;
  }
  if (BecomeReady()) trace_.Output("CInstrument8140::CInstrument8140() - Instrument Created\n", 2);
}

// Sends nothing to the option: success means only that instrumentLock_ could be taken.
HRESULT CInstrument8140::InitInstrument() {
  CLockScope l(instrumentLock_);
  return l.Held() ? S_OK : E_FAIL;
}

// Text with '?', '!' or "SI" goes out unstamped, because its answer is matched by kind instead of
// by id. With id 7, "fr100" becomes "FR100;DT7"; a ';' already at the end is not doubled. The
// search for "SI" runs on the upper-cased text, so lower-case input is recognised too.
std::string CInstrument8140::StampCommand(const std::string& command, int32_t commandID) {
  std::string text = command;
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  if (text.find('?') == std::string::npos && text.find('!') == std::string::npos &&
      text.find("SI") == std::string::npos) {
    if (text.empty() || text.back() != ';') text.push_back(';');
    text += "DT" + std::to_string(commandID);
  }
  return text;
}

// Sends at most one command per pass and asks for another pass while pendingSends_ is above 0.
// Returns E_FAIL also when there was nothing to send.
HRESULT CInstrument8140::SendCommandPrivate() {
  trace_.Output("CInstrument8140::SendCommandPrivate()\n", 3);
  CLockScope il(instrumentLock_);
  if (!il.Held()) {
    trace_.Output("CInstrument8140::SendCommandPrivate() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  CLockScope ll(listLock_);
  if (!ll.Held()) {
    trace_.Output("CInstrument8140::SendCommandPrivate() - Failed to Lock List\n", 2);
    return E_FAIL;
  }
  CCommand* cmd = nullptr;
  // The list is searched from the front, so commands go out in list order.
  for (auto& c : commands_)
    if (c.Status() == COMMAND_STATUS_UNSENT) {
      cmd = &c;
      break;
    }
  HRESULT hr = E_FAIL;
  if (cmd && transport_) {
    // Counted down before sending, so that the test after the send sees only the commands still
    // waiting. A failed send uses up its count as well and is not retried.
    if (pendingSends_ > 0) --pendingSends_;
    const std::string text = StampCommand(cmd->Text(), cmd->CommandID());
    // Keeps the watchdog's repeated status polls out of the trace.
    if (text.find("ST?") == std::string::npos)
      trace_.Printf(2, "CInstrument8140::SendCommandPrivate() - Sending command, Length (%i):\n\"%s\"\n",
                    static_cast<int>(text.size()), text.c_str());
    int32_t sections = 0;
    try {
      hr = transport_->SendCommand(text, &sections);
    } catch (...) {
      // Handled as a command that could not be sent: it fails below.
      trace_.Output("CInstrument8140::SendCommandPrivate() - exception caught\n", 1);
      hr = E_FAIL;
    }
    if (FAILED(hr)) {
      cmd->SetStatus(COMMAND_STATUS_FAILED);
      trace_.Output("CInstrument8140::SendCommandPrivate() - Failed to Send command\n", 2);
      TellReplyTarget(*cmd);
    } else {
      // The status must be SENT before any reply is read: ReceivedData skips unsent commands and
      // would drop the packet as unmatched.
      cmd->SetStatus(COMMAND_STATUS_SENT);
      // A transport without notifications (GPIB) brings the replies only
      // when asked: they are read here, before the next command goes out.
      if (repliesInSendPass_) ReadReplies(text);
    }
    if (pendingSends_ > 0) RequestSendPass();
  } else if (pendingSends_ > 0) {
    pendingSends_ = 0;  // nothing left unsent: the count was stale
  }
  trace_.Output("CInstrument8140::SendCommandPrivate() exit \n", 3);
  return hr;
}

// Reads until a packet ends the reply, a read fails or the limit is reached. Called from the send
// pass with both locks held.
void CInstrument8140::ReadReplies(const std::string& text) {
  const bool measure = text.find('?') == std::string::npos && text.find('!') == std::string::npos &&
                       text.find("SI") != std::string::npos;
  // A set command brings its acknowledgement, a query or immediate command
  // its answer, a measure command one packet per input up to the last.
  const int most = measure ? kMaxPacketsPerMeasure : 1;
  for (int i = 0; i < most; ++i) {
    // Cleared before each read, since ReceivedData only ever sets it; a value left from an earlier
    // packet would stop a measurement after its first one.
    replyEnded_ = false;
    if (FAILED(transport_->ReadData(1))) {
      trace_.Output("CInstrument8140::SendCommandPrivate() - ReadData failed \n", 2);
      break;
    }
    if (replyEnded_) break;
  }
}

// Classifies the packet by its type id, works out the status it gives its command, then finds that
// command among those in flight. Packet kinds that do not end a reply leave the status at
// PARTIAL_RESPONSE, and the command stays open for more.
HRESULT CInstrument8140::ReceivedData(std::string packet) {
  trace_.Output("CInstrument8140::ReceivedData()\n", 3);
  // During a send pass SendCommandPrivate already holds instrumentLock_, so the lock is only tried
  // without waiting and failing to get it is accepted. In the other case the lock is required.
  CLockScope il(instrumentLock_, repliesInSendPass_ ? 0 : Timings().lockTimeoutMs);
  if (!repliesInSendPass_ && !il.Held()) {
    trace_.Output("CInstrument8140::ReceivedData() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  CLockScope ll(listLock_);
  if (!ll.Held()) {
    trace_.Output("CInstrument8140::ReceivedData() - Failed to Lock List\n", 2);
    return E_FAIL;
  }
  int32_t status = COMMAND_STATUS_PARTIAL_RESPONSE;
  int dtID = 0;
  bool queryMatch = false;
  const uint32_t type = FraTypeId(packet);
  if (IsFraResponseType(type)) {
    const std::string text = FraResponseText(packet);
    if (text.find("ST0") == std::string::npos)
      trace_.Printf(2, "CInstrument8140::ReceivedData() - Received Data, ID (0x%x):\n\"%-24s\"\n", type, text.c_str());
    // The low 16 bits of a response type carry the response code.
    const uint32_t code = type & 0xFFFF;
    replyEnded_ = true;
    if (code == 104 || code == 107) {
      // An acknowledgement "DT12" gives dtID 12 and can complete only command 12. If no id can be
      // read, dtID stays 0, and the packet goes to the first command in flight as a partial
      // response.
      if (std::sscanf(text.c_str(), "DT%i", &dtID) != 1) dtID = 0;
      if (dtID != 0) status = COMMAND_STATUS_COMPLETE;
    } else if ((code >= 256 && code <= 259) || (code >= 512 && code <= 515)) {
      // These answers carry no id, so they are matched to the first command in flight that
      // contains '?' or '!'.
      queryMatch = true;
      status = COMMAND_STATUS_COMPLETE;
    }
  } else if (type == 0x7F6A) {
    trace_.Output("CInstrument8140::ReceivedData() - Received Raw Measurement Data\n", 2);
    status = COMMAND_STATUS_COMPLETE;
  } else if (IsFraMeasurementType(type)) {
    trace_.Printf(2, "CInstrument8140::ReceivedData() - Received Measurement Packet TypeID (%i) Size (%i)\n",
                  static_cast<int>(type), static_cast<int>(packet.size()));
    // Only the packet flagged as last completes the measure command. Earlier ones leave it at
    // PARTIAL_RESPONSE, which the search below still accepts, so all inputs gather on the same
    // command.
    if (FraMeasurementStatus(packet) & FRA_PACKET_LAST) {
      status = COMMAND_STATUS_COMPLETE;
      replyEnded_ = true;
    }
  } else if (type == 2000 || type == 2001) {
    trace_.Output("CInstrument8140::ReceivedData() - Received Calibration Packet\n", 2);
  } else {
    trace_.Output("###################################################\n", 2);
    trace_.Output("###################################################\n", 2);
    trace_.Printf(2, "CInstrument8140::ReceivedData() - Unknown TypeID (%i) Size (%i)\n", static_cast<int>(type),
                  static_cast<int>(packet.size()));
    trace_.Output("###################################################\n", 2);
    trace_.Output("###################################################\n", 2);
  }
  CCommand* match = nullptr;
  for (auto& c : commands_) {
    // Unsent, failed and completed commands cannot take a packet, so a reply arriving after its
    // command timed out is not attached to it.
    if (c.Status() != COMMAND_STATUS_SENT && c.Status() != COMMAND_STATUS_PARTIAL_RESPONSE) continue;
    if (dtID != 0) {
      if (c.CommandID() == dtID) match = &c;
    } else if (queryMatch) {
      if (c.Text().find('?') != std::string::npos || c.Text().find('!') != std::string::npos) match = &c;
    } else {
      match = &c;
    }
    if (match) break;
  }
  // An unmatched packet is dropped but still reported as S_OK.
  if (!match) {
    trace_.Output("CInstrument8140::ReceivedData() - Data received, but no command sent\n", 2);
    return S_OK;
  }
  // The response and status are stored before the reply target is told, so the target finds both
  // in place. The packet is moved from here and must not be read afterwards.
  match->AddResponse(std::move(packet));
  match->SetStatus(status);
  TellReplyTarget(*match);
  trace_.Output("CInstrument8140::ReceivedData() exit\n", 3);
  return S_OK;
}

// Watchdog work is done on every second call: an even call judges the "ST?" sent by the previous
// even call, then sends a new one. Time-outs, purging and restarting the queue run on each call
// that gets the list lock.
HRESULT CInstrument8140::CheckInstrument() {
  ++fraField2_;
  const bool even = fraField2_ % 2 == 0;
  {
    CLockScope ll(listLock_);
    if (!ll.Held()) {
      trace_.Output("CInstrument8140::CheckInstrument() - Failed to Lock List\n", 2);
    } else {
      if (even && watchdogID_ != 0) {
        auto it = std::find_if(commands_.begin(), commands_.end(),
                               [&](const CCommand& c) { return c.CommandID() == watchdogID_; });
        // A poll no longer in the list counts as answered, just like a completed one, and resets
        // the failure count.
        if (it != commands_.end() && it->Status() != COMMAND_STATUS_COMPLETE) {
          trace_.Output("CInstrument8140::CheckInstrument() - Watchdog command failed\n", 2);
          commands_.erase(it);
          ListChanged();
          if (++watchdogFailures_ >= 2) {
            // Two failed polls in a row clear the status. This also clears the busy bits tested
            // below; left set, they would keep restarting the time-out of a sent command for an
            // option that has stopped answering.
            last_.status = 0;
            trace_.Output("CInstrument8140::CheckInstrument() - Comms Failure\n", 2);
          }
        } else {
          watchdogFailures_ = 0;
        }
      }
      const int64_t now = NowMs();
      CCommand* sent = nullptr;
      for (auto& c : commands_)
        if (c.Status() == COMMAND_STATUS_SENT) {
          sent = &c;
          break;
        }
      if (sent) {
        // Either bit is enough: a status of 0x04, 0x20 or 0x24 restarts the time-out.
        if (last_.status & (0x04 | 0x20)) {
          sent->SetStatus(COMMAND_STATUS_SENT);  // the FRA is busy: its time-out starts again
        } else if (now - sent->StatusTick() > Timings().genericReplyTimeoutMs) {
          sent->SetStatus(COMMAND_STATUS_FAILED);
          trace_.Printf(2, "CInstrument8140::CheckInstrument() - No response to Command\n%s\n", sent->Text().c_str());
          TellReplyTarget(*sent);
          // With the timed-out command failed, the queue can move on to the next one.
          if (pendingSends_ > 0) RequestSendPass();
        }
      } else if (pendingSends_ > 0) {
        RequestSendPass();
      }
      // Finished commands stay listed for purgeMs after their last status change. erase() returns
      // the next element, so the iterator advances only when nothing was removed.
      for (auto it = commands_.begin(); it != commands_.end();) {
        if (it->IsFinished() && now - it->StatusTick() > Timings().purgeMs) it = commands_.erase(it);
        else ++it;
      }
      ListChanged();
    }
  }
  // The new poll is queued after the block above has released the list lock.
  if (!even) return S_OK;
  int32_t id = 0;
  HRESULT hr = SendCommand("ST?", &id, 0, ReplyTarget::Own(), kNoId);
  // 0 means that no poll is outstanding, so the next even call skips the check.
  watchdogID_ = SUCCEEDED(hr) ? id : 0;
  return hr;
}

// Starts at the first response not yet handed out, so a command whose replies come in several
// packets is not processed twice. Only text responses are interpreted; measurement packets are
// merely traced.
HRESULT CInstrument8140::ProcessData(const CCommand& command) {
  trace_.Output("CInstrument8140::ProcessData()\n", 3);
  HRESULT hr = S_OK;
  const auto& responses = command.Responses();
  for (size_t i = static_cast<size_t>(command.ResponsesHandedOut()); i < responses.size() && SUCCEEDED(hr); ++i) {
    const std::string& r = responses[i];
    // Too short to hold a four-byte type id, so it is skipped before the id is read.
    if (r.size() <= 3) continue;
    const uint32_t type = FraTypeId(r);
    if (IsFraResponseType(type)) {
      trace_.Output("CInstrument8140::ProcessData() - Response Packet\n", 3);
      hr = ProcessResponse(static_cast<int32_t>(type & 0xFFFF), FraResponseText(r));
    } else if (IsFraMeasurementType(type)) {
      trace_.Output("CInstrument8140::ProcessData() - Unexpected Measurement Data Recieved\n", 2);
    } else {
      trace_.Output("CInstrument8140::ProcessData() - Unknown Type ID\n", 2);
    }
  }
  return hr;
}

// Only codes 107 and 256 lead to further action; the rest are traced or passed over silently.
// Failure codes still return S_OK, so they do not stop the loop in ProcessData.
HRESULT CInstrument8140::ProcessResponse(int32_t code, const std::string& text) {
  if (code == 107) return ProcessDT(text);
  if (code == 256) return ProcessQueryResponse(text);
  if ((code >= 257 && code <= 259) || (code >= 513 && code <= 515))
    trace_.Printf(2, "CInstrument8140::ProcessResponse() - Query or Immediate command failed: (%s)\n", text.c_str());
  else if (code >= 1 && code <= 3)
    trace_.Printf(2, "CInstrument8140::ProcessResponse() - Bad command: (%s)\n", text.c_str());
  else if (code != 0 && code != 101 && code != 102 && code != 103 && code != 104 && code != 108 && code != 512)
    trace_.Printf(2, "CInstrument8140::ProcessResponse() - Unknown response code (%i)\n", code);
  return S_OK;
}

bool CInstrument8140::ParseIsoDate(const std::string& text, double& ole) {
  int y, mo, d, h = 0, mi = 0, s = 0;
  char sep = ' ';
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s);
  // Three fields are a bare date, seven a full date and time. Anything between, such as
  // "2000-01-01 12:00" with six, is refused.
  if (n != 3 && n != 7) return false;
  if (n == 7 && sep != ' ' && sep != 'T') return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) return false;
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  const int64_t yy = y - (mo <= 2);
  // Rounds down for negative years: for yy = -1, (-1 - 399) / 400 gives era -1, where plain
  // division would give 0.
  const int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
  const int64_t yoe = yy - era * 400;
  const int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // 719468 moves the count to start at 1970-01-01, and 25569 from there to the OLE epoch. For
  // 2000-01-01: yy 1999, era 4, yoe 399, doy 306, which gives 10957 + 25569 = 36526.
  const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468 + 25569;
  // The time is the fraction of a day: 18:00:00 adds 64800 / 86400 = 0.75.
  ole = static_cast<double>(days) + (h * 3600 + mi * 60 + s) / 86400.0;
  return true;
}

// Splits an answer into a two-letter key and its value, so "CN2" sets channels to 2. A value that
// is out of range or cannot be parsed leaves the field alone but still counts as a reply, so the
// waiting request is not held up by it.
HRESULT CInstrument8140::ProcessQueryResponse(const std::string& text) {
  if (text.empty()) return S_OK;
  const std::string key = text.substr(0, 2);
  const std::string value = text.size() > 2 ? text.substr(2) : std::string();
  const int32_t number = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
  bool counts = true;
  // working_ collects the answers for the current request; last_ keeps the latest known values
  // across requests.
  auto both = [&](auto fn) {
    fn(working_);
    fn(last_);
  };
  if (key == "CN") {
    if (number >= 1 && number <= 6) both([&](SFraInstrumentInfo& i) { i.channels = number; });
  } else if (key == "FL") {
    const double limit = std::strtod(value.c_str(), nullptr);
    both([&](SFraInstrumentInfo& i) { i.frequencyLimit = limit; });
  } else if (key == "HR") {
    both([&](SFraInstrumentInfo& i) { i.hardwareRevision = number; });
  } else if (key == "ID") {
    if (!value.empty()) both([&](SFraInstrumentInfo& i) { i.identity = value; });
  } else if (key == "KD") {
    double date = 0;
    if (!value.empty()) {
      if (ParseIsoDate(value, date)) both([&](SFraInstrumentInfo& i) {
          i.calibDate = date;
          i.calibDateValid = true;
        });
      else trace_.Output("CInstrument8140::ProcessQueryResponse() - Cound not Parse Calibration Date\n", 2);
    }
  } else if (key == "PC") {
    if (!value.empty()) both([&](SFraInstrumentInfo& i) { i.calibPlace = value; });
  } else if (key == "SL") {
    both([&](SFraInstrumentInfo& i) { i.slot = number; });
  } else if (key == "ST") {
    both([&](SFraInstrumentInfo& i) { i.status = number; });
    // Status answers come from the watchdog and not from the information request, so they must not
    // use up one of its awaited replies.
    counts = false;
  } else if (key == "SV") {
    // "SV<n>,<text>": an answer too short to hold its text changes nothing.
    const int32_t n = value.size() > 2 ? value[0] - '0' : -1;
    if (n >= 0 && n <= 2) both([&](SFraInstrumentInfo& i) { i.versions[static_cast<size_t>(n)] = value.substr(2); });
  } else {
    counts = false;
  }
  if (counts) --infoRepliesAwaited_;
  if (infoRepliesAwaited_ == 0) {
    signal_.Set();
    // -1 marks that no request is waiting, so later answers do not set the signal again.
    infoRepliesAwaited_ = -1;
  }
  return S_OK;
}

// Wakes SetAddress when the acknowledged id is the one it stored in fraField1_. Clearing the field
// means that a repeated acknowledgement has no effect.
HRESULT CInstrument8140::ProcessDT(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  int id = 0;
  if (start != std::string::npos && std::sscanf(text.c_str() + start, "DT%i", &id) == 1 && id != 0 && id == fraField1_) {
    signal_.Set();
    fraField1_ = 0;
  }
  return S_OK;
}

// Queues the queries for the wanted items, waits until all are answered, then formats the result.
// On entry count is the room the caller offers; on success it is the number of strings written.
HRESULT CInstrument8140::GetInstrumentInfo(std::vector<std::string>& out, uint32_t& count, int32_t infoType) {
  trace_.Output("CInstrument8140::GetInstrumentInfo()\n", 3);
  HRESULT queued = S_OK;
  {
    CLockScope l(instrumentLock_);
    if (!l.Held()) {
      trace_.Output("CInstrument8140::GetInstrumentInfo() - Failed to Lock\n", 2);
    } else {
      // Starting from defaults keeps an earlier request's answers out of this one. The status is
      // carried over because no query is sent for it.
      working_ = SFraInstrumentInfo{};
      working_.status = last_.status;
      std::vector<std::string> queries;
      auto want = [&](int32_t item) { return infoType == item || infoType == INSTRUMENT_INFO_ALL; };
      if (want(INSTRUMENT_INFO_IDENTITY)) queries.push_back("ID?");
      if (want(INSTRUMENT_INFO_VERSION)) queries.insert(queries.end(), {"SV0?", "SV1?", "SV2?"});
      if (want(INSTRUMENT_INFO_CALIB_PLACE)) queries.push_back("PC?");
      if (want(INSTRUMENT_INFO_CALIB_DATE)) queries.push_back("KD?");
      if (want(INSTRUMENT_INFO_HARDWARE)) queries.insert(queries.end(), {"CN?", "FL?"});
      if (want(INSTRUMENT_INFO_SLOT)) queries.push_back("SL?");
      if (want(INSTRUMENT_INFO_REVISION)) queries.push_back("HR?");
      int32_t n = 0;
      // Signal and counter are set before the first query goes out, so no answer can arrive ahead
      // of them. For INSTRUMENT_INFO_ALL ten replies are awaited.
      signal_.Reset();
      infoRepliesAwaited_ = static_cast<int32_t>(queries.size());
      for (const auto& q : queries) {
        int32_t id = 0;
        queued = SendCommand(q, &id, 0, ReplyTarget::Own(), kNoId);
        if (FAILED(queued)) break;
        ++n;
      }
      infoRepliesAwaited_ = n;
    }
  }
  if (FAILED(queued)) return queued;
  // The status alone needs no query, so there is nothing to wait for.
  if (infoType != INSTRUMENT_INFO_STATUS) {
    // Waits without instrumentLock_, which ReceivedData needs in order to take in the answers.
    if (!signal_.Wait(Timings().infoWaitMs)) {
      trace_.Output("CInstrument8140::GetInstrumentInfo() - Failed to get info\n", 1);
      return E_FAIL;
    }
  }
  signal_.Reset();
  SFraInstrumentInfo info;
  {
    CLockScope l(instrumentLock_);
    info = working_;
  }
  char hw[64];
  std::snprintf(hw, sizeof hw, "%i, %1.0f", info.channels, info.frequencyLimit);
  // The order must match the INSTRUMENT_INFO values, because infoType is used below as the index.
  const std::string items[8] = {info.identity,
                                info.versions[0] + ", " + info.versions[1] + ", " + info.versions[2],
                                info.calibPlace,
                                info.calibDateValid ? CInstrument7350::FormatCalDate(info.calibDate) : std::string(),
                                hw,
                                std::to_string(info.status),
                                std::to_string(info.slot),
                                std::to_string(info.hardwareRevision)};
  if (infoType == INSTRUMENT_INFO_ALL && count >= 8) {
    // The vector only grows; elements beyond those written keep their content.
    if (out.size() < 8) out.resize(8);
    std::copy(std::begin(items), std::end(items), out.begin());
    count = 8;
  } else if (infoType >= 0 && infoType <= 7 && count >= 1) {
    if (out.empty()) out.resize(1);
    out[0] = items[infoType];
    count = 1;
  } else {
    return E_INVALIDARG;
  }
  trace_.Output("CInstrument8140::GetInstrumentInfo() exit \n", 3);
  return S_OK;
}

// Reports the last known limit without asking the option. A limit of 0.0, as before any "FL"
// answer, is still written but returns E_FAIL.
HRESULT CInstrument8140::GetFrequencyLimit(double* limit) {
  trace_.Output("CInstrument8140::GetFrequencyLimit()\n", 3);
  CLockScope l(instrumentLock_);
  const double v = last_.frequencyLimit;
  if (limit) *limit = v;
  trace_.Output("CInstrument8140::GetInstrumentInfo() exit \n", 3);
  return v == 0.0 ? E_FAIL : S_OK;
}

SFraInstrumentInfo CInstrument8140::LastInfo() {
  CLockScope l(instrumentLock_);
  return last_;
}

// Sends the wanted changes as one command, so a single acknowledgement covers them all. The port
// argument is ignored.
HRESULT CInstrument8140::SetAddress(int32_t address, int32_t subnetMask, int32_t gateway, int32_t) {
  trace_.Output("CInstrument8140::SetAddress()\n", 3);
  HRESULT hr = S_OK;
  {
    CLockScope l(instrumentLock_);
    if (!l.Held()) {
      trace_.Output("CInstrument8140::SetAddress() - Failed to Lock\n", 2);
      return E_FAIL;  // nothing was queued: no reply can come
    }
    std::string text;
    auto add = [&](const char* tag, int32_t v) {
      if (v == INSTRUMENT_ADDRESS_NO_CHANGE) return;
      const auto u = static_cast<uint32_t>(v);
      char buf[40];
      std::snprintf(buf, sizeof buf, "%s%i.%i.%i.%i;", tag, static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                    static_cast<int>((u >> 16) & 0xFF), static_cast<int>(u >> 24));
      text += buf;
    };
    add("NA", address);
    add("SM", subnetMask);
    add("GA", gateway);
    // All three values were INSTRUMENT_ADDRESS_NO_CHANGE.
    if (text.empty()) return E_INVALIDARG;
    signal_.Reset();
    int32_t id = 0;
    hr = SendCommand(text, &id, 0, ReplyTarget::Own(), kNoId);
    if (FAILED(hr)) return hr;
    // Stored while instrumentLock_ is still held, so that ReceivedData, which needs the lock,
    // cannot take in the acknowledgement before ProcessDT has an id to compare.
    fraField1_ = id;
  }
  if (!signal_.Wait(Timings().infoWaitMs)) {
    trace_.Output("CInstrument8140::SetAddress() - Failed to get info\n", 1);
    return E_FAIL;
  }
  signal_.Reset();
  return hr;
}

// The registered factory only constructs the instrument; Start() must still be called on it.
void AddFraInstrument(EngineContext& context) {
  context.instrumentTypes[INSTRUMENT_TYPE_3315] = [](std::shared_ptr<const EngineContext> c, int32_t board,
                                                     int32_t address, int32_t port) -> std::shared_ptr<CInstrument> {
    return std::make_shared<CInstrument8140>(std::move(c), board, address, port);
  };
}

}  // namespace gctl
