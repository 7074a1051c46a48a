#pragma once
// An FRA channel on an analyser that has no connection: the commands the
// channel sends stay in the analyser's list, where the test reads them, and
// the test plays the analyser's replies into the channel.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FraTestSupport.h"
#include "control/channels/CChannel8140.h"
#include "control/experiments/CExperiment.h"
#include "control/instruments/CInstrument8140.h"
#include "control/interface/EngineContext.h"
#include "control/comms/FraPackets.h"
#include "support/NullExperiment.h"

namespace fratest {

// An analyser whose queued commands the test can mark as sent.
class TestFra : public gctl::CInstrument8140 {
 public:
  // `clock`: the analyser's engine clock (the steady clock when none).
  explicit TestFra(platform::Clock* clock = nullptr) : CInstrument8140(ContextWith(clock), 4, 0, 0) {}
  static std::shared_ptr<const gctl::EngineContext> ContextWith(platform::Clock* clock) {
    gctl::EngineContext c = gctl::DefaultEngineContext();
    if (clock) c.clock = gctl::BorrowedClock(*clock);
    return std::make_shared<const gctl::EngineContext>(std::move(c));
  }
  void MarkSent() {
    gctl::CLockScope l(listLock_);
    for (auto& c : commands_)
      if (c.Status() == gctl::COMMAND_STATUS_UNSENT) c.SetStatus(gctl::COMMAND_STATUS_SENT);
  }
  // Gives the analyser a transport; `inSendPass`: one that brings replies
  // only when the send pass reads them (as GPIB does).
  void SetTransport(std::unique_ptr<gctl::CCommsInterface> t, bool inSendPass) {
    transport_ = std::move(t);
    repliesInSendPass_ = inSendPass;
  }
  std::vector<gctl::CCommand> Commands() {
    gctl::CLockScope l(listLock_);
    return {commands_.begin(), commands_.end()};
  }
};

// A transport that records what is sent and hands scripted packets to its
// owner when the send pass reads.
class ScriptedTransport : public gctl::CCommsInterface {
 public:
  explicit ScriptedTransport(gctl::CInstrument* owner) : CCommsInterface(owner, 0) {}
  gctl::HRESULT Connect() override { return gctl::S_OK; }
  gctl::HRESULT Connect(int32_t, int32_t, int32_t, gctl::CSignal*) override { return gctl::S_OK; }
  gctl::HRESULT ReadData(int32_t) override {
    ++reads;
    if (packets.empty()) return gctl::E_FAIL;  // the bus timed out
    std::string p = std::move(packets.front());
    packets.pop_front();
    return owner_->ReceivedData(std::move(p));
  }
  std::deque<std::string> packets;
  std::vector<std::string> sent;
  int reads = 0;

 protected:
  gctl::HRESULT SendCommandSection(const char* bytes, size_t length) override {
    sent.emplace_back(bytes, length);
    return gctl::S_OK;
  }
  void PauseBetweenSections() override {}
  const char* ClassName() const override { return "ScriptedTransport"; }
};

// The FRA channel with its lock within the test's reach.
class TestChannel8140 : public gctl::CChannel8140 {
 public:
  gctl::CMutexLock& ChannelLock() { return lock_; }
};

struct FiredEvent {
  uint32_t message, wParam;
  int64_t lParam;
};

class FakeExperiment : public testsupport::NullExperiment {
 public:
  int32_t ExperimentID() const override { return 2; }
  gctl::HRESULT FireEvent(uint32_t message, uint32_t wParam, int64_t lParam,
                          std::shared_ptr<const void> = nullptr) override {
    events.push_back({message, wParam, lParam});
    return gctl::S_OK;
  }
  size_t Count(uint32_t message, int64_t lParam) const {
    size_t n = 0;
    for (const auto& e : events) n += e.message == message && e.lParam == lParam;
    return n;
  }
  std::vector<FiredEvent> events;
};

struct Rig {
  TestFra fra;
  FakeExperiment exp;
  TestChannel8140 ch;

  // `clock`: the engine clock of the analyser and its channel.
  explicit Rig(platform::Clock* clock = nullptr) : fra(clock) {
    fra.SetID(100);
    fra.ProcessQueryResponse("FL1000000");
    ch.SetInstrument(&fra);
    ch.SetNumber(0);
    ch.Request(&exp);
  }
  // The text of a queued command.
  std::string Text(int32_t id) {
    gctl::CCommand c;
    return gctl::SUCCEEDED(fra.GetCommand(id, &c)) ? c.Text() : std::string("<none>");
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> t;
    for (const auto& c : fra.Commands()) t.push_back(c.Text());
    return t;
  }
  gctl::HRESULT Feed(const std::string& packet) {
    size_t position = 0;
    uint8_t out[64];
    return ch.ProcessData(packet, position, out, sizeof out);
  }
  void Ack(int32_t id, uint32_t code = 107) { Feed(gctl::MakeFraResponse(code, "DT" + std::to_string(id))); }

  // One type-1000 packet of input `input` (1 main voltage) with phasors
  // that the record stores negated.
  static std::string Correlation(double frequency, int32_t input, bool last, uint32_t status = 0,
                                 std::complex<float> v = {-0.5f, 0.25f}, std::complex<float> i = {-0.01f, 0.0f}) {
    gctl::SMeasurementPacket p;
    p.typeId = gctl::kFraMeasurementType;
    p.baseFrequency = frequency;
    p.status = status | (last ? gctl::FRA_PACKET_LAST : 0u);
    p.timeStamp = gctl::FileTimeFromUnix(1700000000);
    p.current.inputChannel = 0;
    p.current.range = 3;
    p.current.peak = 0.01f;
    p.current.values = {{0.001f, 0}, i};
    p.voltage.inputChannel = input;
    p.voltage.range = 2;
    p.voltage.peak = 0.5f;
    p.voltage.values = {{0.002f, 0}, v};
    return gctl::MakeFraMeasurement(p);
  }

  // Adds a step at `stepNumber`, starts the channel and walks the sweep to
  // the first point's measure command; returns its id.
  int32_t ToFirstMeasure(const gctl::Variant& measurements, const gctl::Variant& options, int32_t stepNumber = 1) {
    if (gctl::FAILED(ch.AddImpedanceStep(stepNumber, measurements, options))) return -1;
    ch.Start();
    ch.StepChange(0, stepNumber, 0);
    int32_t id = 0;
    ch.CalculateMultisineWaveform(&id);
    if (id) Ack(id);
    ch.ResetInstrument(&id);
    Ack(id);
    ch.StartSweep(0);
    ch.ActivateImpedanceStep();
    if (ch.GetState() == gctl::IMPEDANCE_STATE_GETTING_DC) ch.SetPstatCurrent(0.0);
    ch.InitialiseSweep(&id);
    setup = Text(id);
    Ack(id);
    ch.SingleMeasurement(&id);
    return id;
  }
  std::string setup;
};

}  // namespace fratest
