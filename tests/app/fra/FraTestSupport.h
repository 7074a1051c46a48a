#pragma once
// One test's world for the analyser driver: scripted boxes, fake time, the
// simulated GPIB bus, a fresh hardware list, the diagnostics trace caught,
// and a command path whose engine either records the commands or writes
// them to the bus through a descriptor of its own, as the engine does.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/SessionCommands.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/HardwareRegistry.h"
#include "platform/ErrorReport.h"
#include "platform/Gpib.h"
#include "shared/InstrumentCommand.h"
#include "sim/SimulatedGpibBus.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/ScriptedUi.h"
#include "../link/LinkTestSupport.h"

namespace fratest {

using Lines = std::vector<std::string>;

using linktest::Trace;

// Trace lines that begin with `text`.
inline int CountStarting(const Trace& trace, const std::string& text) {
  int n = 0;
  for (const auto& l : trace.lines) n += l.rfind(text, 0) == 0;
  return n;
}

// The engine of the command path. Without a bus it records each command
// ("<id> <text>") and answers queries from `replies`; with one it writes
// each command to the device through its own descriptor and reads the
// reply of a query from it. A command in `refuse` fails as the engine does.
struct Engine : CommandEngine {
  void CreateInstrument(int16_t id, int16_t board, int32_t address, int32_t, int32_t) override {
    if (useBus) descriptors[id] = platform::gpib::ibdev(board, address, 0, platform::gpib::T1s, 1, 0);
  }
  int32_t SendCommand(int16_t id, const std::string& cmd) override {
    sent.push_back(std::to_string(id) + " " + cmd);
    if (refuse.count(cmd)) throw platform::AppError(-2147467259, "Engine refused " + cmd);
    std::string reply;
    if (useBus) {
      const int ud = descriptors[id];
      platform::gpib::ibwrt(ud, cmd.data(), static_cast<long>(cmd.size()));
      if (cmd.find('?') != std::string::npos) {
        char buffer[256];
        platform::gpib::ibrd(ud, buffer, sizeof buffer);
        reply.assign(buffer, static_cast<size_t>(platform::gpib::ThreadIbcntl()));
      }
    } else if (auto it = replies.find(cmd); it != replies.end()) {
      reply = it->second;
    }
    responses.push_back(reply);
    return static_cast<int32_t>(responses.size());
  }
  int32_t GetCommandResponse(int32_t commandId, std::string& response) override {
    response = responses.at(static_cast<size_t>(commandId - 1));
    return COMMAND_STATUS_COMPLETE;
  }
  // The texts sent, without the instrument id.
  Lines Texts() const {
    Lines out;
    for (const auto& s : sent) out.push_back(s.substr(s.find(' ') + 1));
    return out;
  }
  bool useBus = false;
  std::map<std::string, std::string> replies;
  std::set<std::string> refuse;
  std::map<int16_t, int> descriptors;
  Lines sent;
  Lines responses;
};

struct World : testing::Test {
  World() {
    ResetTheSystem();
    TheSystem().SetCommsMode(1);  // GPIB
    registry = std::make_unique<HardwareRegistry>(TheSystem());
    SetCommandEngine(ProgramCommandHost(), &engine);
    SetInstrumentRegistry(ProgramCommandHost(), registry.get());
  }
  ~World() override {
    SetCommandEngine(ProgramCommandHost(), nullptr);
    SetInstrumentRegistry(ProgramCommandHost(), nullptr);
    ResetTheSystem();
  }
  // An analyser of the model in hardware slot `slot` at (board, address).
  FraClass& Analyser(int slot, int16_t model, int16_t board = 0, int16_t address = 7) {
    FraClass& fra = TheSystem().FraAt(slot);
    fra.SetName("Analyser " + std::to_string(slot));
    fra.SetModel(model);
    fra.SetCardNumber(board);
    fra.SetGpibAddress(address);
    return fra;
  }

  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::FakeTimers timers{clock};
  std::shared_ptr<gsim::SimulatedGpibBus> bus = std::make_shared<gsim::SimulatedGpibBus>();
  platform::gpib::ScopedGpibBus scopedBus{bus};
  Trace trace;
  Engine engine;
  std::unique_ptr<HardwareRegistry> registry;
};

}  // namespace fratest
