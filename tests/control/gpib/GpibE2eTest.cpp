// Instruments on the simulated GPIB bus and on 127.0.0.1 through the
// control's own interface: a unit and a text instrument on the bus answer
// alike, the generic instrument serves queries and settings on GPIB and
// TCP, a bus fault fails a command without stopping the queue, and a unit
// on the bus streams a short run into a complete .dat file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "platform/Gpib.h"
#include "sim/SimulatedGpibBus.h"
#include "sim/SimulatedUnit.h"
#include "support/TempDir.h"

using namespace gctl;
using gsim::GpibFault;
using gsim::SimulatedGpibBus;
using gsim::SimulatedUnit;

namespace {

constexpr int16_t kUnitId = 0;
constexpr int16_t kTextId = 100;
constexpr int kBoard = 0;
constexpr int kUnitPad = 5;
constexpr int kTextPad = 9;
const char* const kIdentity = "ACME,FRA 5940,0,1.0";

struct Sink : IGalvoraCtrlEvents {
  std::vector<int32_t> codes;
  void StatusChange(int16_t, int16_t, int16_t, int32_t code) override { codes.push_back(code); }
  size_t Count(int32_t code) const { return static_cast<size_t>(std::count(codes.begin(), codes.end(), code)); }
};

struct Reply {
  int32_t status = COMMAND_STATUS_NONE;
  std::string text;
  bool operator==(const Reply&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Reply& r) { return os << r.status << " '" << r.text << "'"; }

class GpibE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context->timings.tickMs = 10;
    context->timings.infoWaitMs = 1000;
    context->timings.unitReplyTimeoutMs = 200;
    context->timings.genericReplyTimeoutMs = 200;
    context->timings.gpibSectionPauseMs = 0;
    unit = std::make_shared<SimulatedUnit>();
    bus->AddUnit(kBoard, kUnitPad, unit);
    bus->AddTextDevice(kBoard, kTextPad, kIdentity, [](const std::string& m) -> std::optional<std::string> {
      if (m == "FREQ?") return std::string("1000.0");
      return std::nullopt;
    });
    ctrl.SetHostLoop(&loop);
    ctrl.Advise(&sink);
  }
  void TearDown() override { ctrl.AbortDataTransfer(); }
  // Sends a command through the control and pumps the host loop until it
  // has ended (or 10 s have gone, which fails the caller's expectation).
  Reply Run(int16_t id, const std::string& command) {
    int32_t commandID = 0;
    Reply r;
    if (ctrl.SendCommand(id, command, &commandID) != S_OK) return r;
    loop.RunUntil(
        [&] {
          if (FAILED(ctrl.GetCommandResponse(commandID, &r.text, &r.status))) return true;
          return r.status == COMMAND_STATUS_COMPLETE || r.status == COMMAND_STATUS_FAILED;
        },
        10000);
    return r;
  }

  std::shared_ptr<SimulatedGpibBus> bus = std::make_shared<SimulatedGpibBus>();
  platform::gpib::ScopedGpibBus installed{bus};
  std::shared_ptr<SimulatedUnit> unit;
  SimpleHostLoop loop;
  // The engine's context is the test's own: a test changes it before it
  // creates the instruments that read it.
  std::shared_ptr<EngineContext> context = std::make_shared<EngineContext>(DefaultEngineContext());
  CGalvoraCtrl ctrl{std::shared_ptr<const EngineContext>(context)};
  Sink sink;
};

}  // namespace

TEST_F(GpibE2eTest, AUnitAndATextInstrumentOnTheBusAnswerThroughTheSameInterface) {
  ASSERT_EQ(ctrl.CreateInstrument(kUnitId, kBoard, kUnitPad, INSTRUMENT_TYPE_7350), S_OK) << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.CreateInstrument(kTextId, kBoard, kTextPad, INSTRUMENT_TYPE_GENERIC), S_OK)
      << ctrl.GetErrorDescription();

  Variant info;
  ASSERT_EQ(ctrl.GetInstrumentInfo(kUnitId, INSTRUMENT_INFO_IDENTITY, &info), S_OK);
  EXPECT_EQ(info.str(), SimulatedUnit::Config{}.identity);
  ASSERT_EQ(ctrl.GetInstrumentInfo(kTextId, INSTRUMENT_INFO_IDENTITY, &info), S_OK);
  EXPECT_EQ(info.str(), "Generic Instrument");

  EXPECT_EQ(Run(kUnitId, "CH0;VN;"), (Reply{COMMAND_STATUS_COMPLETE, "00:" + SimulatedUnit::Config{}.version}));
  EXPECT_EQ(Run(kTextId, "*IDN?"), (Reply{COMMAND_STATUS_COMPLETE, kIdentity}));
  // The unit's sections carry the two blanks of its GPIB prefix; the text
  // instrument's go out as given.
  auto unitMessages = bus->Messages(kBoard, kUnitPad);
  ASSERT_FALSE(unitMessages.empty());
  EXPECT_EQ(unitMessages.front(), "  CH0;ID;");
  EXPECT_EQ(unitMessages.back(), "  CH0;VN;");
  EXPECT_EQ(bus->Messages(kBoard, kTextPad), std::vector<std::string>{"*IDN?"});

  // Deleting the instruments gives their descriptors back to the driver.
  ASSERT_EQ(ctrl.DeleteInstrument(kUnitId), S_OK);
  ASSERT_EQ(ctrl.DeleteInstrument(kTextId), S_OK);
  EXPECT_EQ(bus->OpenDescriptors(kBoard, kUnitPad), 0u);
  EXPECT_EQ(bus->OpenDescriptors(kBoard, kTextPad), 0u);
}

TEST_F(GpibE2eTest, GenericInstrumentOnGpib) {
  ASSERT_EQ(ctrl.CreateInstrument(kTextId, kBoard, kTextPad, INSTRUMENT_TYPE_GENERIC), S_OK);
  struct Case {
    std::string command;
    std::function<void()> fault;
    Reply reply;
    bool reachesDevice;
  };
  const Case cases[] = {
      {"FREQ?", nullptr, {COMMAND_STATUS_COMPLETE, "1000.0"}, true},
      // A setting expects no answer: it completes at once, empty.
      {"FREQ 10", nullptr, {COMMAND_STATUS_COMPLETE, ""}, true},
      // A query the device leaves unanswered fails by time-out, not as an empty answer.
      {"AMPL?", nullptr, {COMMAND_STATUS_FAILED, ""}, true},
      {"FREQ?", [&] { bus->InjectWriteFault(kBoard, kTextPad, GpibFault::NoListener); },
       {COMMAND_STATUS_FAILED, ""}, false},
      {"FREQ?", [&] { bus->InjectWriteFault(kBoard, kTextPad, GpibFault::Timeout, 2); },
       {COMMAND_STATUS_COMPLETE, "1000.0"}, true},
      {"FREQ?", [&] { bus->InjectReadFault(kBoard, kTextPad, GpibFault::PartialTimeout); },
       {COMMAND_STATUS_COMPLETE, "1000.0"}, true},
      {"FREQ?", [&] { bus->InjectReadFault(kBoard, kTextPad, GpibFault::BusError); },
       {COMMAND_STATUS_FAILED, ""}, true},
      // The queue goes on after every failure.
      {"*IDN?", nullptr, {COMMAND_STATUS_COMPLETE, kIdentity}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    bus->ClearMessages(kBoard, kTextPad);
    if (c.fault) c.fault();
    EXPECT_EQ(Run(kTextId, c.command), c.reply);
    EXPECT_EQ(bus->Messages(kBoard, kTextPad).size(), c.reachesDevice ? 1u : 0u);
    bus->ClearDevice(kBoard, kTextPad);  // an answer a failed read left behind
  }
  Variant info;
  ASSERT_EQ(ctrl.GetInstrumentInfo(kTextId, INSTRUMENT_INFO_VERSION, &info), S_OK);
  EXPECT_EQ(info.str(), "");
}

TEST_F(GpibE2eTest, GenericInstrumentOnTcp) {
  SimulatedUnit peer;
  peer.SetCommandHandler([](int, const std::string& c) -> std::optional<std::string> {
    if (c == "*IDN?") return std::string(kIdentity);
    return std::nullopt;
  });
  ASSERT_TRUE(peer.Start());
  ASSERT_EQ(ctrl.CreateInstrument(kTextId, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_GENERIC, peer.Port()),
            S_OK)
      << ctrl.GetErrorDescription();
  EXPECT_EQ(Run(kTextId, "*IDN?"), (Reply{COMMAND_STATUS_COMPLETE, kIdentity}));
  // Over TCP every command waits for its reply frame.
  EXPECT_EQ(Run(kTextId, "FREQ 10"), (Reply{COMMAND_STATUS_COMPLETE, "00:"}));
  peer.SetSilent(true);
  EXPECT_EQ(Run(kTextId, "*IDN?"), (Reply{COMMAND_STATUS_FAILED, ""}));
  peer.SetSilent(false);
  EXPECT_EQ(Run(kTextId, "*IDN?"), (Reply{COMMAND_STATUS_COMPLETE, kIdentity}));
  std::vector<std::string> payloads;
  for (const auto& f : peer.FrameLog()) payloads.push_back(f.payload);
  EXPECT_EQ(payloads, (std::vector<std::string>{"*IDN?", "FREQ 10", "*IDN?", "*IDN?"}));
}

TEST_F(GpibE2eTest, NothingOnTheBusIsNotCreated) {
  struct Case {
    int board, address;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {1, kUnitPad, [&] { bus->SetBoardPresent(1, false); }},
      {kBoard, 31, nullptr},
  };
  for (const Case& c : cases) {
    if (c.arrange) c.arrange();
    EXPECT_EQ(ctrl.CreateInstrument(kTextId, static_cast<int16_t>(c.board), c.address, INSTRUMENT_TYPE_GENERIC),
              E_FAIL);
    EXPECT_EQ(ctrl.GetErrorDescription(), "Failed to create Instrument");
  }
  // A unit that never answers on the bus is not created either.
  context->timings.infoWaitMs = 100;
  bus->RemoveDevice(kBoard, kUnitPad);
  EXPECT_EQ(ctrl.CreateInstrument(kUnitId, kBoard, kUnitPad, INSTRUMENT_TYPE_7350), E_FAIL);
}

TEST_F(GpibE2eTest, AUnitOnTheBusStreamsAShortRun) {
  gsim::ReadingShape stamped;
  stamped.stamped = true;
  auto stream = std::make_shared<gsim::ReadingStream>();
  stream->Rate(7).Ranges(2, 3).Exponents(3, 2).Step(1).Readings(120, stamped).Step(2).Readings(80).Complete();
  unit->SetReadingStream(2, stream);
  testsupport::TempDir dir;
  ASSERT_EQ(ctrl.put_NewReadingInterval(20), S_OK);
  ASSERT_EQ(ctrl.CreateInstrument(kUnitId, kBoard, kUnitPad, INSTRUMENT_TYPE_7350), S_OK) << ctrl.GetErrorDescription();
  const std::string base = dir / "gpibrun";
  ASSERT_EQ(ctrl.CreateExperiment(3, base, "Galvora", EXPERIMENT_FLAGS_DAT_FILE), S_OK) << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.AddChannelToExperiment(3, kUnitId, 1), S_OK);
  ASSERT_EQ(ctrl.StartExperiment(3), S_OK) << ctrl.GetErrorDescription();
  ASSERT_TRUE(loop.RunUntil([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE) > 0; }, 10000));
  ASSERT_EQ(ctrl.DeleteExperiment(3), S_OK);
  EXPECT_EQ(sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR), 0u);
  EXPECT_EQ(sink.Count(STATUS_INSTRUMENT_COMMAND_FAILED), 0u);
  EXPECT_TRUE(stream->Finished());
  EXPECT_EQ(stream->ReadingsSent(), 200u);

  // Every reading request went out behind the GPIB prefix, and the file
  // closed complete with every reading counted in its summary.
  size_t requests = 0;
  for (const auto& m : bus->Messages(kBoard, kUnitPad))
    if (m.find("GR02,") != std::string::npos) {
      EXPECT_EQ(m.rfind("  ", 0), 0u) << m;
      ++requests;
    }
  EXPECT_GE(requests, 1u);
  std::string bytes = testsupport::TempDir::Read(base + ".dat");
  ASSERT_GE(bytes.size(), 116u + 2888u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "TWKZ");
  int32_t summary = 0, total = 0;
  std::memcpy(&summary, bytes.data() + bytes.size() - 8, 4);
  ASSERT_GT(summary, 116);
  std::memcpy(&total, bytes.data() + summary + 24 + 384 + 4 * (kUnitId * 8 + 1), 4);
  EXPECT_EQ(total, 200);
}
