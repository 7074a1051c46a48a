#pragma once
// A unit with calibration tables behind the instrument command path,
// without a network: the command path's engine hands each command to a
// simulated unit's command core and returns its reply, or a scripted one.
// The hardware list holds the unit in slot 2; the PC copy starts empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/SessionCommands.h"
#include "caltables/CaliFunc.h"
#include "caltables/SessionCalibration.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/HardwareRegistry.h"
#include "platform/ErrorReport.h"
#include "platform/cp1252.h"
#include "session/SessionServices.h"
#include "platform/binio.h"
#include "session/SessionDiagnostics.h"
#include "shared/InstrumentCommand.h"
#include "shared/InstrumentOptions.h"
#include "sim/SimulatedUnit.h"
#include "support/FakeClock.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "session/SessionOptions.h"

namespace caltest {

inline constexpr int16_t kUnit = 2;

// Bytes as hexadecimal pairs ("00 00 80 3F").
inline std::string Hex(std::string_view b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : b) s += std::string{d[c >> 4], d[c & 15], ' '};
  if (!s.empty()) s.pop_back();
  return s;
}

struct UnitBehindPath : CommandEngine {
  explicit UnitBehindPath(gsim::SimulatedUnit::Config config = {}) : unit(std::move(config)) {}
  void CreateInstrument(int16_t, int16_t, int32_t, int32_t, int32_t) override {}
  int32_t SendCommand(int16_t, const std::string& cmd) override {
    sent.push_back(cmd);
    const std::string bytes = cp1252::FromUtf8(cmd);
    std::optional<std::string> r = script ? script(bytes) : std::nullopt;
    replies.push_back(cp1252::ToUtf8(r ? *r : unit.Answer(bytes)));
    return static_cast<int32_t>(replies.size());  // tests may clear `sent`
  }
  int32_t GetCommandResponse(int32_t id, std::string& response) override {
    response = replies.at(static_cast<size_t>(id - 1));
    return COMMAND_STATUS_COMPLETE;
  }
  gsim::SimulatedUnit unit;
  // A reply (code page bytes) in place of the unit's, or nullopt for the unit's.
  std::function<std::optional<std::string>(const std::string& bytes)> script;
  std::vector<std::string> sent;  // as the program sent them (UTF-8)
  std::vector<std::string> replies;
};

// The engine's table store as the hand-over reaches it.
struct EngineTables : CalTableEngine {
  void StoreCalTable(int16_t id, int16_t table, const std::string& text) override {
    if (failAt == static_cast<int>(stored.size()))
      throw platform::AppError(-2147024809, "Instrument does not exist. ID (" + std::to_string(id) + ")");
    stored.push_back({id, table, cp1252::FromUtf8(text)});
  }
  struct Stored {
    int16_t id, table;
    std::string bytes;
  };
  std::vector<Stored> stored;
  int failAt = -1;
};

class CalWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("XDG_DATA_HOME", dir.Path());
    ResetTheSystem();
    ClearCalData();
    registry = std::make_unique<HardwareRegistry>(TheSystem());
    SetCommandEngine(ProgramCommandHost(), &path);
    SetInstrumentRegistry(ProgramCommandHost(), registry.get());
    InstrumentOptions().ShowCommsErrors = false;
    UnitClass& u = TheSystem().UnitAt(kUnit);
    u.SetName("Norvane 7350E");
    u.SetUniqueId("U-7350-0042");
    u.SetCardNumber(0);
    u.SetGpibAddress(9);
    DebugWindowLoaded() = true;
    platform::SetTraceSink([this](const std::string& line) { trace.push_back(line); });
  }
  void TearDown() override {
    platform::SetTraceSink(nullptr);
    DebugWindowLoaded() = false;
    SetCommandEngine(ProgramCommandHost(), nullptr);
    SetInstrumentRegistry(ProgramCommandHost(), nullptr);
    ResetTheSystem();
    ClearCalData();
  }
  // Trace lines that contain `part`, in order.
  std::vector<std::string> Traced(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& l : trace)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }

  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  UnitBehindPath path;
  std::unique_ptr<HardwareRegistry> registry;
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  EngineTables engine;
  app::ScopedService<CalTableEngine> scopedEngine{&engine};
  std::vector<std::string> trace;
};

}  // namespace caltest
