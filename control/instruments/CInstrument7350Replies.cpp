#include "control/instruments/CInstrument7350.h"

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
    CCommand* cmd = nullptr;
    for (auto& c : commands_)
      if (c.Status() == COMMAND_STATUS_SENT || c.Status() == COMMAND_STATUS_PARTIAL_RESPONSE) {
        cmd = &c;
        break;
      }
    if (untrustedConnection_ != 0 && transport_ && transport_->ConnectionNumber() == untrustedConnection_) {
      trace_.Printf(2, "CInstrument7350::ReceivedData() - Reply on a connection out of step discarded (%zu bytes)\n",
                    reply.size());
    } else if (!cmd && TakeRemovedCommandsReply(reply)) {
      hr = S_OK;
    } else if (!cmd) {
      trace_.Printf(2, "CInstrument7350::ReceivedData() - Data received, but no command sent:\n%s\n", reply.c_str());
      ExtraReply(reply, nullptr);
    } else if (transport_ && transport_->IsEthernet() && !ReplyFits(*cmd, reply)) {
      ExtraReply(reply, cmd);
    } else {
      TakeReply(*cmd, std::move(reply));
      hr = S_OK;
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
    if (channel >= 0 && channel < static_cast<int32_t>(kMaxChannels)) suspectChannels_ |= 1u << channel;
    lastReadingsHash_ = std::hash<std::string>{}(reply);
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
    lastReadingsHash_ = std::hash<std::string>{}(reply);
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

void CInstrument7350::ExtraReply(const std::string& reply, CCommand* onWire) {
  // GPIB replies are read inside the send pass of their own command.
  if (!transport_ || !transport_->IsEthernet()) return;
  const uint32_t connection = transport_->ConnectionNumber();
  trace_.Printf(1, "CInstrument7350::ReceivedData() - Unit %i: a reply of %zu bytes %s: the replies are out of step "
                "with the commands, the connection is made again\n", ID(), reply.size(),
                onWire ? "does not fit the command on the wire" : "came with no command on the wire");
  uint32_t named = 0;
  const bool copyOfLast = reply.size() > 3 && std::hash<std::string>{}(reply) == lastReadingsHash_;
  // With nothing on the wire, a copy of the readings reply taken last is
  // that reply sent twice: every reply before it was in step.
  if (onWire || !copyOfLast) named = connection == suspectConnection_ ? suspectChannels_ : 0;
  // Readings that no channel has taken yet may belong to any channel that
  // reads: they are missing from its data.
  if (reply.size() > 3 && !copyOfLast) {
    for (uint32_t i = 0; i < channelCount_; ++i)
      if (ChannelRecords(static_cast<int32_t>(i))) named |= 1u << i;
  }
  if (onWire) {
    // Its own reply is still to come on the connection given up.
    const int32_t channel = onWire->Channel();
    if (AwaitsLateReply(*onWire) && channel >= 0 && channel < static_cast<int32_t>(kMaxChannels))
      named |= 1u << channel;
    onWire->SetStatus(COMMAND_STATUS_FAILED);
    TellReplyTarget(*onWire);
  }
  awaitingReply_ = false;
  removedOnWire_.reset();
  untrustedConnection_ = connection;
  suspectChannels_ = 0;
  quietSinceMs_ = -1;
  for (int32_t c = 0; c < static_cast<int32_t>(kMaxChannels); ++c)
    if (named & (1u << c)) ReportGap(c, false);
  // The connection is made again before the next command goes out.
  RequestSendPass();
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
  if (known && channels_[channel]) word = channels_[channel]->Key();
  PostControlMessage(MSG_STATUS_CHANGE, word, certain ? STATUS_READINGS_GAP : STATUS_READINGS_MAY_BE_LOST);
}

HRESULT CInstrument7350::CheckInstrument() {
  DropUntrustedLink("CInstrument7350::CheckInstrument()");
  {
    CLockScope ll(listLock_);
    if (ll.Held() && !awaitingReply_) NoteQuietWire(false);
  }
  return SuperviseCommands("CInstrument7350", Timings().unitReplyTimeoutMs, true);
}

}  // namespace gctl
