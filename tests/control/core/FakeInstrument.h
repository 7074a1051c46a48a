/*
 * The instrument builds its channels in its constructor, and a test reaches them through Fake() to
 * load readings that the next GetRealtimeData hands out. Requests return at once with results set
 * beforehand in public fields. SendCommandPrivate sends nothing, so a test plays the unit's answer
 * by calling Finish, which works on the command queue under its lock.
 */
#pragma once
// An instrument double for the control's tests: no thread, no transport;
// it records what the control hands it and lets the test complete its
// commands and give its channels readings.
#include <stdexcept>
#include <string>
#include <vector>

#include "control/channels/CChannel.h"
#include "control/instruments/CInstrument.h"

namespace testsupport {

class FakeChannel : public gctl::CChannel {
 public:
  void SetInstrument(gctl::CInstrument* i) override { inst_ = i; }
  gctl::HRESULT SetNumber(int32_t n) override {
    number = n;
    // Worked out once from the instrument's type and ID at this moment, so SetInstrument has to
    // come first; without an instrument both count as 0.
    key = gctl::MakeEventWord(inst_ ? inst_->Type() : 0, inst_ ? inst_->ID() : 0, n, 255);
    return gctl::S_OK;
  }
  gctl::HRESULT Request(gctl::CExperiment* e) override {
    // One holder at a time: a second request fails, even from the same experiment, until Release.
    if (exp) return gctl::E_FAIL;
    exp = e;
    return gctl::S_OK;
  }
  gctl::HRESULT Release() override {
    if (!exp) return gctl::E_FAIL;
    exp = nullptr;
    return gctl::S_OK;
  }
  bool InUse() const override { return exp != nullptr; }
  gctl::HRESULT SetAttribute(int32_t, const gctl::Variant&) override {
    if (throwOnAttribute) throw std::runtime_error("attribute store failed");
    return gctl::S_OK;
  }
  gctl::HRESULT GetAttribute(int32_t, gctl::Variant*) override { return gctl::S_OK; }
  gctl::HRESULT GetRealtimeData(gctl::Reading* entries, uint32_t& available) override {
    // On entry available is the room in entries, on return the room left: three values with room
    // for 100 leave 97, and their keys end in 0, 1 and 2. Without values it stays unchanged.
    if (available < 8) return gctl::E_FAIL;
    if (values.empty()) return gctl::S_OK;
    uint32_t n = 0;
    for (size_t i = 0; i < values.size(); ++i)
      entries[n++] = gctl::Reading{values[i], (key & 0xFFFFFF00u) | static_cast<uint32_t>(i)};
    available -= n;
    // Readings are delivered once; the test has to load new ones for the next call.
    values.clear();
    return gctl::S_OK;
  }

  gctl::CInstrument* inst_ = nullptr;
  gctl::CExperiment* exp = nullptr;
  int32_t number = 255;
  uint32_t key = 0;
  bool throwOnAttribute = false;
  std::vector<double> values;
};

class FakeInstrument : public gctl::CInstrument {
 public:
  FakeInstrument(std::shared_ptr<const gctl::EngineContext> context, int32_t board, int32_t address, int32_t port,
                 int channels = 0)
      : CInstrument(std::move(context), board, address, port) {
    // Set before the loop below, because SetNumber puts the instrument's type into each channel's
    // key.
    type_ = gctl::INSTRUMENT_TYPE_GENERIC;
    channelCount_ = static_cast<uint32_t>(channels);
    for (int i = 0; i < channels; ++i) {
      auto c = std::make_unique<FakeChannel>();
      c->SetInstrument(this);
      c->SetNumber(i);
      channels_[i] = std::move(c);
    }
  }
  void Start() override { status_ = startStatus; }
  gctl::HRESULT ReceivedData(std::string) override { return gctl::S_OK; }
  gctl::HRESULT CheckInstrument() override { return gctl::E_FAIL; }
  gctl::HRESULT SendCommandPrivate() override { return gctl::S_OK; }
  gctl::HRESULT GetInstrumentInfo(std::vector<std::string>& info, uint32_t& count, int32_t type) override {
    // Noted before the result is checked, so a refused request can still be seen by the test.
    lastInfoType = type;
    if (gctl::FAILED(infoResult)) return infoResult;
    // The caller's count limits how many strings are written, at most eight; it is then replaced
    // by the number reported.
    for (uint32_t i = 0; i < 8 && i < count; ++i) info[i] = "info" + std::to_string(i);
    count = type == gctl::INSTRUMENT_INFO_ALL ? 8 : 1;
    return gctl::S_OK;
  }
  gctl::HRESULT SetAddress(int32_t a, int32_t m, int32_t g, int32_t p) override {
    addressArgs = {a, m, g, p};
    return addressResult;
  }
  gctl::HRESULT StoreCalTable(int32_t n, const std::string& t) override {
    lastTable = t;
    return tableResult;
  }
  // Completes (or fails) a queued command with one reply and tells its target.
  void Finish(int32_t id, const std::string& reply, gctl::COMMAND_STATUS_CODE status) {
    // Held until the target has been told, so the queue cannot change under the loop. An id that
    // is not queued does nothing.
    gctl::CLockScope l(listLock_);
    for (auto& c : commands_)
      if (c.CommandID() == id) {
        // The reply goes in before the status, so a target told of the end finds both.
        if (!reply.empty()) c.AddResponse(reply);
        c.SetStatus(status);
        TellReplyTarget(c);
      }
  }
  gctl::CMutexLock& ListLock() { return listLock_; }
  // Channels made earlier keep the key built from the old type.
  void SetType(gctl::INSTRUMENT_TYPE t) { type_ = t; }
  FakeChannel* Fake(int i) { return static_cast<FakeChannel*>(channels_[i].get()); }

  int32_t startStatus = gctl::INSTRUMENT_STATUS_READY;
  int32_t lastInfoType = -99;
  std::vector<int32_t> addressArgs;
  std::string lastTable;
  // What the instrument answers to an information request, an address and
  // a calibration table.
  gctl::HRESULT infoResult = gctl::S_OK;
  gctl::HRESULT addressResult = gctl::S_OK;
  gctl::HRESULT tableResult = gctl::S_OK;
};

}  // namespace testsupport
