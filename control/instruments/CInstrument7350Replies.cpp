#include "control/instruments/CInstrument7350.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace gctl {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// How the unit's replies are matched to its commands, and what a reply
// that never came, or one that came out of step, costs the channels.

HRESULT CInstrument7350::ReceivedData(std::string reply) {
  trace_.Output("CInstrument7350::ReceivedData()\n", 3);
  CLockScope il(instrumentLock_, repliesInSendPass_ ? 0 : Timings().lockTimeoutMs);
  if (!repliesInSendPass_ && !il.Held()) {
    trace_.Output("CInstrument7350::ReceivedData() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  trace_.Output("CInstrument7350::ReceivedData() - Locked\n", 3);
  HRESULT hr = E_FAIL;
  {
    CLockScope ll(listLock_);
    if (!ll.Held()) {
      trace_.Output("CInstrument7350::ReceivedData() - Failed to Lock List\n", 2);
      return E_FAIL;
    }
    trace_.Output("CInstrument7350::ReceivedData(...) - Locked List\n", 3);
    CCommand* cmd = OnWire();
    const bool ethernet = transport_ && transport_->IsEthernet();
    if (untrustedConnection_ != 0 && transport_ && transport_->ConnectionNumber() == untrustedConnection_) {
      trace_.Printf(2, "CInstrument7350::ReceivedData() - Reply on a connection out of step discarded (%zu bytes)\n",
                    reply.size());
    } else if (ethernet && StatusQueryOnWire() && AnswersStatusQuery(reply)) {
      TakeStatusAnswer();
      hr = S_OK;
    } else if (ethernet && RepeatsTakenReply(reply)) {
      // Checked before any reply is taken: a copy is never taken for the
      // request on the wire, and the replies after it stay in step.
      HoldOrDiscardCopy(std::move(reply), cmd);
      hr = S_OK;
    } else {
      const bool held = !heldCopies_.empty();
      // A reply for the request that held replies wait for: they were copies.
      if (held) DiscardHeldCopies("another reply came for the request");
      const CCommand* waiting = held ? WaitingRequest(cmd) : nullptr;
      const int32_t heldFor = waiting ? waiting->Channel() : -1;
      if (!cmd && TakeRemovedCommandsReply(reply)) {
        if (waiting) HeldCopiesOvertaken(heldFor, false);
        hr = S_OK;
      } else if (!cmd) {
        trace_.Printf(2, "CInstrument7350::ReceivedData() - Data received, but no command sent:\n%s\n", reply.c_str());
        ExtraReply(reply, nullptr);
      } else if (ethernet && !ReplyFits(*cmd, reply)) {
        ExtraReply(reply, cmd);
      } else {
        if (waiting) HeldCopiesOvertaken(heldFor, ReadingsRequest(*cmd));
        TakeReply(*cmd, std::move(reply));
        hr = S_OK;
      }
    }
    trace_.Output("CInstrument7350::ReceivedData(...) - Unlocked List\n", 3);
  }
  if (!repliesInSendPass_) trace_.Output("CInstrument7350::ReceivedData() - Unlocked\n", 3);
  il.Release();
  trace_.Output("CInstrument7350::ReceivedData() exit\n", 3);
  return hr;
}

void CInstrument7350::TakeReply(CCommand& cmd, std::string reply) {
  if (cmd.Overdue())
    trace_.Printf(2, "CInstrument7350::ReceivedData() - Late reply to Command ID (%i) taken\n", cmd.CommandID());
  NoteWireActivity();
  // A reading reply is not traced: it is handed over whole, not copied.
  const bool readings = cmd.Text().find("GR") != std::string::npos;
  if (readings && reply.size() > 3 && transport_) {
    const uint32_t connection = transport_->ConnectionNumber();
    if (connection != suspectConnection_) suspectChannels_ = 0;  // a new connection starts in step
    suspectConnection_ = connection;
    const int32_t channel = cmd.Channel();
    if (channel >= 0 && channel < static_cast<int32_t>(kMaxChannels)) {
      if (!(suspectChannels_ & (1u << channel))) {
        suspectSinceMs_[channel] = WallMs();
        // Its experiment as it is now: the channel may have left it by the
        // time the replies are found out of step.
        suspectKeys_[channel] = channels_[channel] ? channels_[channel]->Key()
                                                   : MakeEventWord(INSTRUMENT_TYPE_7350, ID(), channel, kNoId);
      }
      suspectChannels_ |= 1u << channel;
    }
    lastTakenChannel_ = channel;
    lastTakenWallMs_ = WallMs();
    NoteTakenReadings(reply);
  }
  if (readings) cmd.AddResponse(std::move(reply));
  else cmd.AddResponse(reply);
  if (static_cast<int32_t>(cmd.Responses().size()) >= cmd.ExpectedReplies()) {
    awaitingReply_ = false;
    if (pendingSends_ > 0) RequestSendPass();
    else quietSinceMs_ = NowMs();
    cmd.SetStatus(COMMAND_STATUS_COMPLETE);
  } else {
    cmd.SetStatus(COMMAND_STATUS_PARTIAL_RESPONSE);
  }
  if (!readings) trace_.Printf(2, "CInstrument7350::ReceivedData() - %s\n", reply.c_str());
  TellReplyTarget(cmd);
}

bool CInstrument7350::TakeRemovedCommandsReply(const std::string& reply) {
  if (!removedOnWire_ || !awaitingReply_) return false;
  CCommand& removed = *removedOnWire_;
  // The unit answers in order and nothing went out after the removed
  // command: a reply of its form is its own, not one out of step.
  if (transport_ && transport_->IsEthernet() && !ReplyFits(removed, reply)) return false;
  NoteWireActivity();
  trace_.Printf(2, "CInstrument7350::ReceivedData() - Reply to removed Command ID (%i) discarded (%zu bytes)\n",
                removed.CommandID(), reply.size());
  const int32_t channel = removed.Channel();
  if (removed.Text().find("GR") != std::string::npos && reply.size() > 3) {
    NoteTakenReadings(reply);
    // A channel that stopped, or whose experiment has ended, records
    // nothing more: its readings are not missing from any open data file.
    if (ChannelRecords(channel)) ReportGap(channel, true);
  }
  removed.AddResponse(reply);
  if (static_cast<int32_t>(removed.Responses().size()) < removed.ExpectedReplies()) return true;
  removedOnWire_.reset();
  awaitingReply_ = false;
  if (pendingSends_ > 0) RequestSendPass();
  else quietSinceMs_ = NowMs();
  return true;
}

bool CInstrument7350::ChannelRecords(int32_t channel) const {
  if (channel < 0 || channel >= static_cast<int32_t>(kMaxChannels) || !channels_[channel]) return false;
  return channels_[channel]->InUse() && !channels_[channel]->Disabled();
}

bool CInstrument7350::ReadingsRequest(const CCommand& command) {
  const std::string& text = command.Text();
  return text.compare(0, 2, "GR") == 0 || text.find(";GR") != std::string::npos;
}

bool CInstrument7350::ReplyFits(const CCommand& command, const std::string& reply) {
  // A readings request: "GRnn,wwwww;", on its own or behind a channel prefix.
  const std::string& text = command.Text();
  const size_t gr = text.compare(0, 2, "GR") == 0 ? 0 : text.find(";GR");
  if (gr == std::string::npos) return true;  // text replies take many forms
  const size_t comma = text.find(',', gr);
  const long asked = comma == std::string::npos ? 0 : std::strtol(text.c_str() + comma + 1, nullptr, 10);
  if (reply.size() < 3 || !IsDigit(reply[0]) || !IsDigit(reply[1]) || reply[2] != ':') return false;
  const size_t bytes = reply.size() - 3;
  return bytes % 2 == 0 && bytes / 2 <= static_cast<size_t>(asked > 0 ? asked : 0);
}

void CInstrument7350::ExtraReply(const std::string& reply, CCommand* onWire, bool mayHoldReadings) {
  // GPIB replies are read inside the send pass of their own command.
  if (!transport_ || !transport_->IsEthernet()) return;
  const uint32_t connection = transport_->ConnectionNumber();
  trace_.Printf(1, "CInstrument7350::ReceivedData() - Unit %i: a reply of %zu bytes %s: the replies are out of step "
                "with the commands, the connection is made again\n", ID(), reply.size(),
                onWire ? "does not fit the command on the wire" : "came with no command on the wire");
  // Every readings reply taken since the replies were last known in step
  // may be another channel's: the one taken before it may have answered
  // its request, and its own may have gone to the next.
  const uint32_t misfiled = connection == suspectConnection_ ? suspectChannels_ : 0;
  uint32_t lost = 0;
  // Readings that no channel has taken yet may belong to any channel that
  // reads: they are missing from its data.
  if (mayHoldReadings && reply.size() > 3) {
    for (uint32_t i = 0; i < channelCount_; ++i)
      if (ChannelRecords(static_cast<int32_t>(i))) lost |= 1u << i;
  }
  if (onWire) {
    // Its own reply is still to come on the connection given up.
    const int32_t channel = onWire->Channel();
    if (AwaitsLateReply(*onWire) && channel >= 0 && channel < static_cast<int32_t>(kMaxChannels))
      lost |= 1u << channel;
    onWire->SetStatus(COMMAND_STATUS_FAILED);
    TellReplyTarget(*onWire);
  }
  awaitingReply_ = false;
  removedOnWire_.reset();
  heldCopies_.clear();
  untrustedConnection_ = connection;
  suspectChannels_ = 0;
  quietSinceMs_ = -1;
  const int64_t now = WallMs();
  for (int32_t c = 0; c < static_cast<int32_t>(kMaxChannels); ++c) {
    if (misfiled & (1u << c)) ReportMisfiled(c, suspectKeys_[c], suspectSinceMs_[c], now);
    else if (lost & (1u << c)) ReportGap(c, false);
  }
  // The connection is made again before the next command goes out.
  RequestSendPass();
}

bool CInstrument7350::RepeatsTakenReply(const std::string& reply) const {
  if (reply.size() <= 3 || !transport_ || transport_->ConnectionNumber() != takenConnection_) return false;
  const size_t hash = std::hash<std::string>{}(reply);
  return std::any_of(takenReplies_.begin(), takenReplies_.end(),
                     [&](const TakenReply& t) { return t.size == reply.size() && t.hash == hash; });
}

void CInstrument7350::NoteTakenReadings(const std::string& reply) {
  if (!transport_) return;
  const uint32_t connection = transport_->ConnectionNumber();
  if (connection != takenConnection_) takenReplies_.clear();
  takenConnection_ = connection;
  takenReplies_.push_back(TakenReply{std::hash<std::string>{}(reply), reply.size()});
  if (takenReplies_.size() > kTakenRepliesKept) takenReplies_.pop_front();
}

CCommand* CInstrument7350::OnWire() {
  for (auto& c : commands_)
    if (c.Status() == COMMAND_STATUS_SENT || c.Status() == COMMAND_STATUS_PARTIAL_RESPONSE) return &c;
  return nullptr;
}

CCommand* CInstrument7350::WaitingRequest(CCommand* onWire) {
  if (onWire) return onWire;
  return removedOnWire_ && awaitingReply_ ? &*removedOnWire_ : nullptr;
}

void CInstrument7350::HoldOrDiscardCopy(std::string reply, CCommand* onWire) {
  CCommand* waiting = WaitingRequest(onWire);
  if (!waiting || !ReadingsRequest(*waiting) || !ReplyFits(*waiting, reply)) {
    trace_.Printf(2, "CInstrument7350::ReceivedData() - Unit %i: a copy of a readings reply taken before discarded "
                  "(%zu bytes)\n", ID(), reply.size());
    // A copy of the reply taken last comes right behind it. One of an
    // earlier reply may instead be the last request's own, come after a
    // frame no command asked for was taken for it.
    if (!RepeatsLastTaken(reply) && lastTakenChannel_ >= 0)
      NameShiftedReply(lastTakenChannel_, true, lastTakenWallMs_);
    return;
  }
  const uint32_t connection = transport_->ConnectionNumber();
  if (heldConnection_ != connection) heldCopies_.clear();
  if (heldCopies_.empty()) {
    heldSinceMs_ = NowMs();
    heldSinceWallMs_ = WallMs();
  }
  heldConnection_ = connection;
  // The request has heard from its connection: its own reply may still
  // come on it, within its time.
  NoteWireActivity();
  trace_.Printf(2, "CInstrument7350::ReceivedData() - Unit %i: a reply with the words of a readings reply taken "
                "before is held: it is Command ID (%i)'s own only if no other reply comes for it (%zu bytes)\n",
                ID(), waiting->CommandID(), reply.size());
  // Copies of one reply are the same words: one is kept.
  if (std::find(heldCopies_.begin(), heldCopies_.end(), reply) == heldCopies_.end())
    heldCopies_.push_back(std::move(reply));
  SendStatusQuery();
}

void CInstrument7350::SendStatusQuery() {
  const uint32_t connection = transport_->ConnectionNumber();
  if (queryConnection_ == connection) return;  // one is on its way
  int32_t sections = 0;
  HRESULT sent = E_FAIL;
  try {
    sent = transport_->SendCommand(kStatusQuery, &sections);
  } catch (...) {
    sent = E_FAIL;
  }
  if (FAILED(sent)) {
    // The held reply waits for the request's reply time-out instead.
    trace_.Printf(2, "CInstrument7350::ReceivedData() - Unit %i: the status query behind a held reply could not be "
                  "sent\n", ID());
    return;
  }
  queryConnection_ = connection;
  querySentMs_ = NowMs();
}

bool CInstrument7350::StatusQueryOnWire() const {
  return queryConnection_ != 0 && transport_ && transport_->ConnectionNumber() == queryConnection_;
}

bool CInstrument7350::AnswersStatusQuery(const std::string& reply) {
  if (reply.size() < 5 || !IsDigit(reply[0]) || !IsDigit(reply[1]) || reply[2] != ':') return false;
  if (reply[3] != 'H' || reply[4] != 'S') return false;
  return std::all_of(reply.begin() + 5, reply.end(), IsDigit);
}

void CInstrument7350::GiveUpStatusQuery(int64_t replyTimeoutMs) {
  if (!StatusQueryOnWire() || NowMs() - querySentMs_ <= replyTimeoutMs) return;
  // Its answer may still come: it would be taken for the next command's.
  trace_.Printf(2, "CInstrument7350::CheckInstrument() - Unit %i: no answer to the status query\n", ID());
  queryConnection_ = 0;
  untrustedConnection_ = transport_->ConnectionNumber();
  RequestSendPass();
}

void CInstrument7350::TakeStatusAnswer() {
  queryConnection_ = 0;
  // The unit answers in order: no other reply for the request waiting is
  // on its way.
  CCommand* cmd = OnWire();
  CCommand* waiting = WaitingRequest(cmd);
  if (!heldCopies_.empty() && waiting) {
    trace_.Printf(3, "CInstrument7350::ReceivedData() - Unit %i: the unit's status came with no other reply for "
                  "Command ID (%i): the held reply is its own\n", ID(), waiting->CommandID());
    SettleHeldCopies(cmd, *waiting, false);
  } else if (!heldCopies_.empty()) {
    DiscardHeldCopies("no request waits for a reply");
  }
  if (!awaitingReply_ && pendingSends_ > 0) RequestSendPass();
}

void CInstrument7350::DiscardHeldCopies(const char* why) {
  trace_.Printf(2, "CInstrument7350::ReceivedData() - Unit %i: %zu held reply(s) discarded as copies: %s\n", ID(),
                heldCopies_.size(), why);
  heldCopies_.clear();
}

void CInstrument7350::HeldCopiesOvertaken(int32_t channel, bool takenForIt) {
  trace_.Printf(1, "CInstrument7350::ReceivedData() - Unit %i: a reply came for the request held replies waited for: "
                "it may be a frame no command asked for, the held reply the request's own\n", ID());
  NameShiftedReply(channel, takenForIt, heldSinceWallMs_);
}

void CInstrument7350::NameShiftedReply(int32_t channel, bool misfiled, int64_t fromMs) {
  const int64_t now = WallMs();
  for (int32_t c = 0; c < static_cast<int32_t>(kMaxChannels); ++c) {
    if (!ChannelRecords(c)) continue;
    if (c == channel && misfiled) ReportMisfiled(c, channels_[c]->Key(), fromMs, now);
    else if (c != channel) ReportGap(c, false);
  }
}

bool CInstrument7350::RepeatsLastTaken(const std::string& reply) const {
  return !takenReplies_.empty() && takenReplies_.back().size == reply.size() &&
         takenReplies_.back().hash == std::hash<std::string>{}(reply);
}

void CInstrument7350::ResolveHeldCopies(int64_t replyTimeoutMs) {
  if (heldCopies_.empty()) return;
  if (!transport_ || transport_->ConnectionNumber() != heldConnection_) {
    // Its connection ended before the unit's status came: the request's
    // own reply may have been among them.
    CCommand* waiting = WaitingRequest(OnWire());
    DiscardHeldCopies("their connection has ended");
    if (waiting && ChannelRecords(waiting->Channel())) ReportGap(waiting->Channel(), false);
    return;
  }
  CCommand* cmd = OnWire();
  CCommand* waiting = WaitingRequest(cmd);
  if (!waiting) {
    DiscardHeldCopies("no request waits for a reply");
    return;
  }
  // Another reply for the request may still come: within its reply
  // time-out, or, for a request already past it, within a reply time-out
  // of the first held reply.
  const int64_t from = waiting->Overdue() ? heldSinceMs_ : waiting->StatusTick();
  if (NowMs() - from <= replyTimeoutMs) return;
  trace_.Printf(2, "CInstrument7350::CheckInstrument() - Unit %i: no other reply and no status came for Command ID "
                "(%i) within its reply time-out\n", ID(), waiting->CommandID());
  if (StatusQueryOnWire()) {
    // Its answer, and the request's own reply, may still come: they would
    // be taken for the next command's.
    queryConnection_ = 0;
    untrustedConnection_ = transport_->ConnectionNumber();
  }
  SettleHeldCopies(cmd, *waiting, true);
}

void CInstrument7350::SettleHeldCopies(CCommand* cmd, CCommand& waiting, bool onAGuess) {
  if (heldCopies_.size() > 1) {
    // Replies of different words, each a repeat of one taken: at most one
    // is the request's own, and which cannot be told. None is taken (no
    // reply was taken out of step, so no channel's data holds another's):
    // the request's readings may be lost, and its own reply, should every
    // held one be a copy, must not come for the next request.
    trace_.Printf(1, "CInstrument7350::CheckInstrument() - Unit %i: replies of different words held for Command ID "
                  "(%i): which is its own is unknown, the connection is made again\n", ID(), waiting.CommandID());
    heldCopies_.clear();
    const int32_t channel = waiting.Channel();
    if (ChannelRecords(channel)) ReportGap(channel, false);
    // One held may be a frame no command asked for, holding the readings
    // of a channel that sends the same words as another.
    NameShiftedReply(channel, false, heldSinceWallMs_);
    if (cmd) {
      cmd->SetStatus(COMMAND_STATUS_FAILED);
      TellReplyTarget(*cmd);
    }
    removedOnWire_.reset();
    awaitingReply_ = false;
    untrustedConnection_ = transport_->ConnectionNumber();
    RequestSendPass();
    return;
  }
  std::string reply = std::move(heldCopies_.front());
  heldCopies_.clear();
  trace_.Printf(2, "CInstrument7350::CheckInstrument() - Unit %i: no other reply came for Command ID (%i): the held "
                "reply is its own\n", ID(), waiting.CommandID());
  const int32_t channel = waiting.Channel();
  if (onAGuess && cmd && ChannelRecords(channel))
    ReportMisfiled(channel, channels_[channel]->Key(), heldSinceWallMs_, WallMs());
  if (cmd) TakeReply(*cmd, std::move(reply));
  else TakeRemovedCommandsReply(reply);
}

int64_t CInstrument7350::WallMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(EngineClock().WallNow().time_since_epoch()).count();
}

void CInstrument7350::ReportMisfiled(int32_t channel, uint32_t key, int64_t fromMs, int64_t toMs) {
  trace_.Printf(1, "CInstrument7350::ReceivedData() - Unit %i channel %i: its data may hold readings of another "
                "channel of the unit, and may miss readings of its own, taken in the last %lli ms\n", ID(),
                channel + 1, static_cast<long long>(toMs - fromMs));
  // Its own readings missed may have held its end.
  if (channel >= 0 && channel < static_cast<int32_t>(kMaxChannels) && channels_[channel])
    channels_[channel]->NoteReplyLost(true);
  PostControlMessage(MSG_READINGS_MISFILED, key, 0, std::make_shared<const ReadingsSpan>(ReadingsSpan{fromMs, toMs}));
}

void CInstrument7350::DropUntrustedLink(const std::string& name) {
  if (untrustedConnection_ == 0) return;
  if (transport_ && transport_->ConnectionNumber() == untrustedConnection_)
    DropLink(name, "Replies out of step with the commands");
  untrustedConnection_ = 0;
}

void CInstrument7350::NoteQuietWire(bool commandGoesOut) {
  if (quietSinceMs_ >= 0 && NowMs() - quietSinceMs_ > Timings().unitReplyTimeoutMs) suspectChannels_ = 0;
  if (commandGoesOut) quietSinceMs_ = -1;
}

// A channel's readings request (its reply goes to the experiment's thread):
// the host's own commands keep their plain time-out.
bool CInstrument7350::AwaitsLateReply(const CCommand& command) const {
  return command.Target().kind == ReplyTarget::Kind::Thread && command.Text().compare(0, 2, "GR") == 0;
}

CInstrument7350::LostReply CInstrument7350::FateOfLostReply() const {
  if (!transport_ || !transport_->IsEthernet()) return LostReply::MayBeLost;
  const CCommsInterface::EndedConnection& ended = transport_->LastEnded();
  if (ended.number != wireConnection_) return LostReply::MayBeLost;  // no reply came; was one sent?
  // Readings of its reply came and were cut off with the connection.
  if (ended.cutPayload > 3) return LostReply::Lost;
  // The unit closed the connection in order with nothing sent since the
  // request: a reply sent before the close would have come before it, so
  // the unit took nothing out for it, and the next request brings it all.
  if (ended.closedByPeer && ended.received == wireReceived_) return LostReply::Nothing;
  return LostReply::MayBeLost;
}

bool CInstrument7350::ReplyLost(const CCommand& command) {
  if (AwaitsLateReply(command)) {
    const int32_t channel = command.Channel();
    const std::string when = NowText();
    switch (FateOfLostReply()) {
      case LostReply::Nothing:
        trace_.Printf(2, "CInstrument7350::CheckInstrument() - Unit %i channel %i at %s: the unit closed the link "
                      "without answering its readings request: they come with the next one\n", ID(), channel + 1,
                      when.c_str());
        // Unless the unit had answered and the reply went with the link:
        // should that reply have held the channel's end, the host hears of
        // the gap once the unit reports the channel ended.
        if (channel >= 0 && channel < static_cast<int32_t>(kMaxChannels) && channels_[channel])
          channels_[channel]->NoteReplyLost(false);
        break;
      case LostReply::Lost:
        trace_.Printf(1, "CInstrument7350::CheckInstrument() - Readings gap: unit %i channel %i at %s: the reply to "
                      "its readings request was lost on the link\n", ID(), channel + 1, when.c_str());
        ReportGap(channel, true);
        break;
      case LostReply::MayBeLost:
        trace_.Printf(1, "CInstrument7350::CheckInstrument() - Readings gap: unit %i channel %i at %s: the reply to "
                      "its readings request never came: readings may be lost\n", ID(), channel + 1, when.c_str());
        ReportGap(channel, false);
        break;
    }
  }
  return DistrustsLateReplies() && ReplyMayStillCome();
}

void CInstrument7350::ReportGap(int32_t channel, bool certain) {
  const bool known = channel >= 0 && channel < static_cast<int32_t>(kMaxChannels);
  uint32_t word = MakeEventWord(INSTRUMENT_TYPE_7350, ID(), known ? channel : 255, 255);
  if (known && channels_[channel]) {
    word = channels_[channel]->Key();
    channels_[channel]->NoteReplyLost(true);
  }
  PostControlMessage(MSG_STATUS_CHANGE, word, certain ? STATUS_READINGS_GAP : STATUS_READINGS_MAY_BE_LOST);
}

HRESULT CInstrument7350::CheckInstrument() {
  DropUntrustedLink("CInstrument7350::CheckInstrument()");
  {
    // Reply handling on this connection takes the instrument's lock first.
    CLockScope il(instrumentLock_);
    CLockScope ll(listLock_);
    if (il.Held() && ll.Held()) {
      ResolveHeldCopies(Timings().unitReplyTimeoutMs);
      GiveUpStatusQuery(Timings().unitReplyTimeoutMs);
    }
    if (ll.Held() && !awaitingReply_) NoteQuietWire(false);
  }
  DropUntrustedLink("CInstrument7350::CheckInstrument()");
  return SuperviseCommands("CInstrument7350", Timings().unitReplyTimeoutMs, true);
}

}  // namespace gctl
