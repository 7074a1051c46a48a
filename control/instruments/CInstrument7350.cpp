#include "control/instruments/CInstrument7350.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/interface/CControlWindow.h"
#include "control/threads/CInstrumentThread.h"

namespace gctl {
namespace {

template <size_t N>
void PutFloat(std::array<unsigned char, N>& t, size_t offset, float v) {
  std::memcpy(t.data() + offset, &v, sizeof v);
}

template <size_t N>
void PutHeader(std::array<unsigned char, N>& t, double date) {
  std::memcpy(t.data(), "7350CAL", 7);
  std::memcpy(t.data() + 12, &date, sizeof date);
}

double OleNow(const platform::Clock& clock) {
  auto wall = clock.WallNow();
  double secs = std::chrono::duration<double>(wall.time_since_epoch()).count();
  return secs / 86400.0 + 25569.0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

CInstrument7350::CInstrument7350(std::shared_ptr<const EngineContext> context, int32_t board, int32_t address,
                                 int32_t port)
    : CInstrument(std::move(context), board, address, port == 0 ? kUnitDefaultPort : port) {
  calLock_.SetTimeout(Timings().lockTimeoutMs);
  FillDefaultTables();
  trace_.Output("CInstrument7350::CInstrument7350()\n", 3);
  type_ = INSTRUMENT_TYPE_7350;
}

CInstrument7350::~CInstrument7350() { ReleaseChannels("CInstrument7350"); }

void CInstrument7350::FillDefaultTables() {
  double now = OleNow(EngineClock());
  PutHeader(unitTable_, now);
  static const float unit[16] = {0, -4.9f, -55.56f, -55.56f, 0, -49, -555.6f, -555.6f,
                                 0, -5,     -0.299f, -0.299f, 0, -50, -2.99f, -2.99f};
  for (int i = 0; i < 16; ++i) PutFloat(unitTable_, 20 + 4 * i, unit[i]);

  std::array<unsigned char, kMainTableSize> main{};
  static const float a[9] = {14.33f, 1.433f, 0.1433f, 8.306f, 0.7551f, 0.07483f, 0.007476f, 0.0007475f, 0.00007475f};
  for (int g = 0; g < 9; ++g) {
    PutFloat(main, 4 * (4 * g + 2), a[g]);
    PutFloat(main, 4 * (4 * g + 3), a[g]);
  }
  for (int i = 44; i <= 51; ++i) PutFloat(main, 4 * i, 1.0f);
  static const float m52[12] = {0, 0.0102f, 0.102f, 1.02f, 10.2f, 0, 0.0000973f, 0.000973f, 0.00973f, 0.0974f, 0.983f, 10.81f};
  for (int i = 0; i < 12; ++i) PutFloat(main, 4 * (52 + i), m52[i]);
  static const float m64[6] = {1, 0, 0, 1, 0, 1111};
  for (int i = 0; i < 6; ++i) PutFloat(main, 4 * (64 + i), m64[i]);
  static const float pairs[14] = {0.204f, 1, 20, 1.818f, 0.1802f, 0.018f, 0.0018f, 0.00018f, 100, 9.09f, 0.901f, 0.09f, 0.009f, 0.0009f};
  for (int i = 0; i < 14; ++i) PutFloat(main, 280 + 8 * i, pairs[i]);
  for (auto& t : mainTables_) t = main;

  std::array<unsigned char, kAuxTTableSize> auxT{};
  PutHeader(auxT, now);
  PutFloat(auxT, 64, 50.0f);
  for (auto& t : auxTTables_) t = auxT;

  std::array<unsigned char, kAuxVTableSize> auxV{};
  PutHeader(auxV, now);
  static const float v[15] = {0, 0, 14.33f, 14.33f, 0, 0, 1.433f, 1.433f, 0, 0, 0.1433f, 0.1433f, 0, 0, 1};
  for (int i = 0; i < 15; ++i) PutFloat(auxV, 64 + 4 * i, v[i]);
  PutFloat(auxV, 124, 0.204f);
  PutFloat(auxV, 132, 1.0f);
  for (auto& t : auxVTables_) t = auxV;
}

// The unit's start completes its construction and is traced as such.
void CInstrument7350::Start() {
  CInstrument::Start();
  if (status_ == INSTRUMENT_STATUS_NO_COMMS) {
    trace_.Output("CInstrument7350::CInstrument7350() exit \n", 3);
    return;
  }
  channelCount_ = kMaxChannels;
  const UnitChannelFactory& factory = Context().unitChannels;
  if (factory) {
    // A channel that cannot be made, whether the factory gives none or
    // throws, leaves the unit without channels and says so.
    auto noChannels = [this] {
      trace_.Output("CInstrument7350::CInstrument7350() - Failed to create Channels\n", 1);
      status_ = INSTRUMENT_STATUS_NO_CHANNELS;
      channelCount_ = 0;
      for (auto& c : channels_) c.reset();
      PostControlMessage(MSG_STATUS_CHANGE, 0, STATUS_MEMORY_ALLOCATION_FAILURE);
    };
    try {
      for (int32_t i = 0; i < static_cast<int32_t>(kMaxChannels); ++i) {
        channels_[i] = factory(*this, i);
        if (!channels_[i]) {
          noChannels();
          return;
        }
        channels_[i]->SetInstrument(this);
        channels_[i]->SetNumber(i);
      }
    } catch (...) {
      noChannels();
      return;
    }
  }
  SetSectionFormat(kMaxSection, IsEthernet() ? "" : "  ", ";", ";");
  if (FAILED(InitInstrument())) {
    trace_.Output("CInstrument7350::CInstrument7350() - Failed to initialise instrument\n", 2);
    status_ = INSTRUMENT_STATUS_NO_COMMS;
  } else {
    BecomeReady();
  }
  if (status_ >= 0) trace_.Output("CInstrument7350::CInstrument7350() - Instrument Created\n", 2);
  trace_.Output("CInstrument7350::CInstrument7350() exit \n", 3);
}

HRESULT CInstrument7350::InitInstrument() {
  CLockScope l(instrumentLock_);
  if (!l.Held()) {
    trace_.Output("CInstrument7350::InitInstrument() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  return S_OK;
}

void CInstrument7350::CheckComms() {
  if (awaitingReply_) trace_.Output("CInstrument7350::CheckComms() - Sending\n", 2);
  if (!transport_) trace_.Output("CInstrument7350::CheckComms() - Comms not created\n", 1);
}

void CInstrument7350::GetNextSection(const std::string& text, long& position, std::string& section,
                                     uint32_t maxSection, const std::string& prefix, const std::string& separator,
                                     const std::string& suffix) {
  section.clear();
  if (position < 0 || static_cast<size_t>(position) >= text.size()) {
    position = -1;
    return;
  }
  size_t overhead = prefix.size() + suffix.size();
  size_t budget = maxSection > overhead ? maxSection - overhead : 1;
  size_t pos = static_cast<size_t>(position);
  SectionCut cut = NextSectionCut(text, pos, budget, separator);
  if (cut.length == 0) {  // a separator right here and none further in reach
    position = -1;
    return;
  }
  section = text.substr(pos, cut.length);
  size_t next = pos + cut.length + (cut.atSeparator ? separator.size() : 0);
  position = next >= text.size() ? -1 : static_cast<long>(next);
}

CCommand* CInstrument7350::PassCommand(SendPass& pass) {
  if (!pass.first) {
    for (auto& c : commands_)
      if (c.CommandID() == pass.commandID) return &c;
    return nullptr;
  }
  // The first unsent command in list order that is not held back.
  const int64_t now = NowMs();
  for (auto& c : commands_) {
    if (c.Status() != COMMAND_STATUS_UNSENT || !c.DueAt(now)) continue;
    pass.commandID = c.CommandID();
    pass.age = now - c.StatusTick();
    pass.text = c.Text();
    NoteHeldCommands(&c);
    return &c;
  }
  NoteHeldCommands(nullptr);
  return nullptr;
}

bool CInstrument7350::SendSection(CCommand& cmd, SendPass& pass, HRESULT& result) {
  std::string section;
  GetNextSection(pass.text, pass.position, section, transport_->MaxSection(), transport_->Prefix(),
                 transport_->Separator(), transport_->Suffix());
  pass.served = true;
  if (section.empty()) {
    // Nothing left to send: the command is due the replies of what went out.
    if (pass.sectionsSent == 0) {
      cmd.SetStatus(COMMAND_STATUS_FAILED);
      TellReplyTarget(cmd);
    } else {
      cmd.SetNumSends(pass.sectionsSent);
    }
    return false;
  }
  int32_t n = 0;
  try {
    result = transport_->SendCommand(section, &n);
  } catch (...) {
    trace_.Output("CInstrument7350::SendCommandPrivate() - exception caught\n", 1);
    result = E_FAIL;  // handled as a section that could not be sent
  }
  cmd.SetStatus(COMMAND_STATUS_SENT);
  awaitingReply_ = true;
  ForgetHeldCommands();
  removedOnWire_.reset();  // nothing goes out before its reply is in or given up
  if (FAILED(result)) {
    trace_.Output("CInstrument7350::SendCommandPrivate() - Failed to Send command\n", 2);
    unsentID_ = cmd.CommandID();  // no reply will come for it, late or not
    return false;
  }
  NoteWireActivity();
  NoteQuietWire(true);
  int32_t stored = cmd.ExpectedReplies() < 0 ? 0 : cmd.ExpectedReplies();
  if (pass.first && pass.position != -1) stored += 1;
  if (!pass.first && pass.position == -1) stored -= 1;
  cmd.SetNumSends(stored + n);
  pass.sectionsSent += n;
  return pass.position != -1;
}

void CInstrument7350::EndSendPass(const SendPass& pass) {
  if (!pass.served) return;
  CLockScope ll(listLock_);
  if (ll.Held() && pendingSends_ > 0) --pendingSends_;
  ll.Release();
  if (pass.age < 0) EngineClock().SleepMs(50);
}

HRESULT CInstrument7350::SendCommandPrivate() {
  trace_.Output("CInstrument7350::SendCommandPrivate()\n", 3);
  CLockScope il(instrumentLock_);
  if (!il.Held()) {
    trace_.Output("CInstrument7350::SendCommandPrivate - Failed to Lock\n", 2);
    return E_FAIL;
  }
  trace_.Output("CInstrument7350::SendCommandPrivate() - Locked\n", 3);
  // Replies already here are taken before the next command goes out: one
  // that answers no command then shows the replies out of step before a
  // later command could take it for its own.
  if (transport_) transport_->ReadArrived();
  DropUntrustedLink("CInstrument7350::SendCommandPrivate()");
  HRESULT result = E_FAIL;
  SendPass pass;
  int lockRetries = 0;
  for (;;) {
    CLockScope ll(listLock_);
    if (!ll.Held()) {
      trace_.Output("CInstrument7350::SendCommandPrivate() - Failed to Lock List\n", 2);
      if (pass.first || ++lockRetries > 5) break;
      continue;
    }
    trace_.Output("CInstrument7350::SendCommandPrivate(...) - Locked List\n", 3);
    if (pass.first) {
      CheckComms();
      result = S_OK;
      // A command on the wire, or the status query behind a held reply:
      // the unit is served one command at a time.
      if (awaitingReply_ || StatusQueryOnWire()) {
        ForgetHeldCommands();
        break;
      }
    }
    CCommand* cmd = PassCommand(pass);
    const bool more = cmd && transport_ && SendSection(*cmd, pass, result);
    trace_.Output("CInstrument7350::SendCommandPrivate(...) - Unlocked List\n", 3);
    ll.Release();
    if (FAILED(result) || !cmd || !transport_) break;
    if (repliesInSendPass_) {
      int32_t count = pass.text.find("GR") != std::string::npos ? 2 : 1;
      if (FAILED(transport_->ReadData(count))) {
        trace_.Output("CInstrument7350::SendCommandPrivate() - ReadData failed \n", 2);
        break;
      }
    }
    if (!more) break;
    if (!repliesInSendPass_) EngineClock().SleepMs(Timings().sectionPauseMs);
    pass.first = false;
  }
  EndSendPass(pass);
  trace_.Output("CInstrument7350::SendCommandPrivate() - Unlocked\n", 3);
  il.Release();
  trace_.Output("CInstrument7350::SendCommandPrivate() exit \n", 3);
  return result;
}

HRESULT CInstrument7350::ProcessData(const CCommand& command) {
  trace_.Output("CInstrument7350::ProcessData()\n", 3);
  const auto& responses = command.Responses();
  std::string text = command.Text();
  if (text.size() > 4) {
    for (size_t p; (p = text.find("CH0;")) != std::string::npos;) text.erase(p, 4);
  }
  if (std::find(awaitedIds_.begin(), awaitedIds_.end(), command.CommandID()) == awaitedIds_.end()) {
    // Not a command of the request now waiting (a late reply to one that
    // has given up, or a channel's own command): it answers nothing.
    trace_.Output("CInstrument7350::ProcessData() - No request waits for this reply\n", 3);
    trace_.Output("CInstrument7350::ProcessData() exit\n", 3);
    return S_OK;
  }
  for (size_t i = static_cast<size_t>(command.ResponsesHandedOut()); i < responses.size(); ++i) {
    const std::string& r = responses[i];
    if (r.size() > 2 && IsDigit(r[0]) && IsDigit(r[1]) && r[2] == ':')
      ProcessResponse(text, (r[0] - '0') * 10 + (r[1] - '0'), r.substr(3));
  }
  trace_.Output("CInstrument7350::ProcessData() exit\n", 3);
  return S_OK;
}

HRESULT CInstrument7350::ProcessResponse(const std::string& commandText, int32_t resultCode,
                                         const std::string& replyText) {
  trace_.Output("CInstrument7350::ProcessResponse()\n", 3);
  if (resultCode == 0) {
    std::string tag = commandText.substr(0, 2);
    bool counts = true;
    if (tag == "ID") {
      info_.identity = replyText;
    } else if (tag == "VN") {
      info_.version = replyText;
    } else if (tag == "YR") {
      if (replyText.size() >= 20 && replyText.compare(0, 7, "7350CAL") == 0) {
        info_.calibPlace = replyText.substr(7, 5);
        double d;
        std::memcpy(&d, replyText.data() + 12, sizeof d);
        info_.calibDate = d;
        info_.calibDateValid = std::isfinite(d);
      }
    } else if (tag == "HW" || tag == "HS") {
      int32_t v = replyText.size() > 2 ? static_cast<int32_t>(std::strtol(replyText.c_str() + 2, nullptr, 10)) : 0;
      (tag == "HW" ? info_.hardware : info_.status) = v;
    } else if (tag != "NA" && tag != "NM" && tag != "NP") {
      counts = false;
    }
    if (counts) {
      --infoRepliesAwaited_;
      if (infoRepliesAwaited_ == 0) {
        signal_.Set();
        --infoRepliesAwaited_;
      }
    }
  }
  trace_.Output("CInstrument7350::ProcessResponse() exit\n", 3);
  return S_OK;
}

std::string CInstrument7350::FormatCalDate(double ole) {
  if (!std::isfinite(ole) || ole < -657434.0 || ole > 2958465.99999) return std::string();
  // Days since 1899-12-30; the fraction is the time of day.
  long long total = std::llround((ole - 25569.0) * 86400.0);  // seconds since 1970-01-01
  long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  long long secs = total - days * 86400;
  // Civil date from days (proleptic Gregorian).
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp + (mp < 10 ? 3 : -9);
  if (m <= 2) ++y;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, secs / 3600, (secs / 60) % 60,
                secs % 60);
  return buf;
}

std::string CInstrument7350::NowText() const { return FormatCalDate(OleNow(EngineClock())); }

SInstrumentInfo CInstrument7350::Info() {
  CLockScope l(instrumentLock_);
  return info_;
}

HRESULT CInstrument7350::QueueAndAwaitReplies(const char* name, const std::function<HRESULT()>& queue) {
  const std::string n(name);
  signal_.Reset();
  HRESULT hr = S_OK;
  {
    CLockScope l(instrumentLock_);
    if (!l.Held()) {
      trace_.Output(n + " - Failed to Lock\n", 2);
      hr = E_FAIL;  // nothing could be queued: no reply will come
    } else {
      trace_.Output(n + "() - Locked\n", 3);
      hr = queue();
      trace_.Output(n + "() - Unlocked\n", 3);
    }
  }
  if (FAILED(hr)) return hr;
  if (!signal_.Wait(Timings().infoWaitMs)) {
    trace_.Output(n + "() - Failed to get info\n", 1);
    return E_FAIL;
  }
  signal_.Reset();
  return hr;
}

HRESULT CInstrument7350::GetInstrumentInfo(std::vector<std::string>& out, uint32_t& count, int32_t infoType) {
  trace_.Output("CInstrument7350::GetInstrumentInfo()\n", 3);
  HRESULT hr = QueueAndAwaitReplies("CInstrument7350::GetInstrumentInfo", [&] {
    info_ = SInstrumentInfo{};
    static const struct {
      const char* text;
      int32_t a, b;
    } queries[] = {{"CH0;ID;", 0, 0}, {"CH0;VN;", 1, 1}, {"CH0;YR;", 2, 3}, {"CH0;HW;", 4, 4}, {"CH0;HS;", 5, 5}};
    HRESULT sent = S_OK;
    int32_t queued = 0;
    awaitedIds_.clear();
    for (const auto& q : queries) {
      if (infoType != INSTRUMENT_INFO_ALL && infoType != q.a && infoType != q.b) continue;
      int32_t id = 0;
      sent = SendCommand(q.text, &id, 0, ReplyTarget::Own(), kNoId);
      if (FAILED(sent)) break;
      awaitedIds_.push_back(id);
      ++queued;
    }
    infoRepliesAwaited_ = queued;
    return sent;
  });
  if (FAILED(hr)) return hr;
  SInstrumentInfo info = Info();
  std::string date = info.calibPlace.empty() ? std::string() : FormatCalDate(info.calibDate);
  if (infoType == INSTRUMENT_INFO_ALL && count > 6) {
    if (out.size() < 6) out.resize(6);
    out[0] = info.identity;
    out[1] = info.version;
    out[2] = info.calibPlace;
    out[3] = date;
    out[4] = std::to_string(info.hardware);
    out[5] = std::to_string(info.status);
    count = 6;
  } else if (infoType >= 0 && infoType <= 7 && count >= 1) {
    if (out.empty()) out.resize(1);
    const std::string items[8] = {info.identity, info.version, info.calibPlace, date,
                                  std::to_string(info.hardware), std::to_string(info.status), "", ""};
    out[0] = items[infoType];
    count = 1;
  } else {
    hr = E_INVALIDARG;
  }
  trace_.Output("CInstrument7350::GetInstrumentInfo() exit \n", 3);
  return hr;
}

HRESULT CInstrument7350::SetAddress(int32_t address, int32_t subnetMask, int32_t /*gateway*/, int32_t port) {
  trace_.Output("CInstrument7350::SetAddress()\n", 3);
  HRESULT hr = QueueAndAwaitReplies("CInstrument7350::SetAddress", [&] {
    auto octets = [](int32_t v, const char* tag) {
      uint32_t u = static_cast<uint32_t>(v);  // network byte order: first octet in the lowest byte
      char buf[40];
      std::snprintf(buf, sizeof buf, "CH0;%s%u.%u.%u.%u;", tag, u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF,
                    (u >> 24) & 0xFF);
      return std::string(buf);
    };
    std::string text;
    if (address != INSTRUMENT_ADDRESS_NO_CHANGE) text += octets(address, "NA");
    if (subnetMask != INSTRUMENT_ADDRESS_NO_CHANGE) text += octets(subnetMask, "NM");
    if (port != INSTRUMENT_ADDRESS_NO_CHANGE) {
      if (port < 0 || port > 65535) {
        trace_.Printf(2, "CInstrument7350::SetAddress() - Invalid Port number (%i)\n", port);
      } else {
        text += "CH0;NP" + std::to_string(port == 0 ? kUnitDefaultPort : port) + ";";
      }
    }
    if (text.empty()) return E_INVALIDARG;
    int32_t id = 0;
    HRESULT sent = SendCommand(text, &id, 0, ReplyTarget::Own(), kNoId);
    awaitedIds_.assign(1, id);
    infoRepliesAwaited_ = 1;
    return sent;
  });
  if (FAILED(hr)) return hr;
  trace_.Output("CInstrument7350::SetAddress() exit \n", 3);
  return S_OK;
}

HRESULT CInstrument7350::StoreCalTable(int32_t tableNumber, const std::string& table) {
  trace_.Output("CInstrument7350::StoreCalTable()\n", 3);
  CLockScope l(calLock_);
  if (!l.Held()) {
    trace_.Output("CInstrument7350::StoreCalTable() - Failed to Lock\n", 2);
    return E_FAIL;  // nothing stored: the caller must know
  }
  trace_.Output("CInstrument7350::StoreCalTable() - Locked\n", 3);
  HRESULT hr = S_OK;
  auto store = [&](unsigned char* dst, size_t need, const char* name) {
    if (table.size() != need) {
      trace_.Printf(2, "CInstrument7350::StoreCalTable() Cal string is NOT same length as %s cal table (%i) expected %i\n",
                    name, static_cast<int>(table.size()), static_cast<int>(need));
      hr = E_INVALIDARG;
      return;
    }
    std::memcpy(dst, table.data(), need);
    trace_.Printf(3, "CInstrument7350::StoreCalTable() %s Cal stored\n", name);
  };
  if (tableNumber == 0) store(unitTable_.data(), kUnitTableSize, "Unit");
  else if (tableNumber >= 1 && tableNumber <= 8) store(mainTables_[tableNumber - 1].data(), kMainTableSize, "Main");
  else if (tableNumber >= 9 && tableNumber <= 16) store(auxTTables_[tableNumber - 9].data(), kAuxTTableSize, "AuxT");
  else if (tableNumber >= 17 && tableNumber <= 32) store(auxVTables_[tableNumber - 17].data(), kAuxVTableSize, "AuxV");
  else {
    trace_.Output("CInstrument7350::StoreCalTable() Bad CalTable Number\n", 3);
    hr = E_INVALIDARG;
  }
  trace_.Output("CInstrument7350::StoreCalTable() - Unlocked\n", 3);
  l.Release();
  trace_.Output("CInstrument7350::StoreCalTable() exit\n", 3);
  return hr;
}

HRESULT CInstrument7350::ReadCalValue(const std::function<HRESULT()>& read) {
  trace_.Output("CInstrument7350::GetCalValue()\n", 3);
  CLockScope l(calLock_);
  if (!l.Held()) {
    trace_.Output("CInstrument7350::GetCalValue() - Failed to Lock\n", 2);
    return E_INVALIDARG;
  }
  trace_.Output("CInstrument7350::GetCalValue() - Locked\n", 3);
  HRESULT hr = read();
  trace_.Output("CInstrument7350::GetCalValue() - Unlocked\n", 3);
  l.Release();
  trace_.Output("CInstrument7350::GetCalValue() exit\n", 3);
  return hr;
}

HRESULT CInstrument7350::GetCalValue(int32_t kind, int32_t index, int32_t item, float* value) {
  return ReadCalValue([&] {
    const unsigned char* p = nullptr;
    if (kind == CAL_TABLE_UNIT && index == 0 && item >= 0 && item <= 15) p = unitTable_.data() + 20 + 4 * item;
    else if (kind == CAL_TABLE_MAIN && index >= 0 && index <= 7 && item >= 0 && item <= 69) p = mainTables_[index].data() + 4 * item;
    else if (kind == CAL_TABLE_AUXT && index >= 0 && index <= 7 && item == 0) p = auxTTables_[index].data() + 64;
    else if (kind == CAL_TABLE_AUXV && index >= 0 && index <= 15 && item >= 0 && item <= 14) p = auxVTables_[index].data() + 64 + 4 * item;
    if (!p || !value) return E_INVALIDARG;
    std::memcpy(value, p, sizeof(float));
    return S_OK;
  });
}

HRESULT CInstrument7350::GetCalValue(int32_t kind, int32_t index, int32_t item, double* first, double* second) {
  return ReadCalValue([&] {
    const unsigned char* p = nullptr;
    if (kind == CAL_TABLE_MAIN && index >= 0 && index <= 7 && item >= 0 && item <= 13) p = mainTables_[index].data() + 280 + 8 * item;
    else if (kind == CAL_TABLE_AUXV && index >= 0 && index <= 15 && item >= 0 && item <= 1) p = auxVTables_[index].data() + 124 + 8 * item;
    if (!p || !first || !second) return E_INVALIDARG;
    float a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + 4, 4);
    *first = a;
    *second = b;
    return S_OK;
  });
}

}  // namespace gctl
