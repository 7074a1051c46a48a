#pragma once
// Doubles for the start's checks, engine map and booking: a fresh hardware
// list and run owner, a command engine that answers each unit from a
// script and logs what each instrument id received, an engine that logs
// the run's experiment calls, and a capture of the diagnostics trace.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/SessionCommands.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/HardwareRegistry.h"
#include "platform/ServiceSet.h"
#include "platform/ErrorReport.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunEngine.h"
#include "run/frmExpRunning.h"
#include "session/SessionRuns.h"
#include "shared/InstrumentCommand.h"
#include "shared/Options.h"
#include "shared/RunningExperiments.h"
#include "support/DiagnosticsTrace.h"
#include "support/FakeClock.h"
#include "support/ScriptedUi.h"
#include "session/SessionOptions.h"

namespace runcheck {

using Log = std::vector<std::string>;

// A 16-character id as records store it.
inline std::string Id(const std::string& id) { return id + std::string(16 - id.size(), ' '); }

// Replies of a unit that identifies itself, as the simulated unit answers.
struct UnitReplies {
  std::string id = "00:7350 Galvora simulated unit";
  std::string version = "00:7350 FW Ver 2.1";
  std::string hardware = "00:HW1";
  std::string status = "00:HS0";
};

// The command path's engine: answers "ID;", "VN;", "HW;" and "HS;" from the
// replies of the addressed instrument id, every other command with "00".
struct ScriptedUnits : CommandEngine {
  void CreateInstrument(int16_t id, int16_t board, int32_t address, int32_t type, int32_t port) override {
    if (createFails.count(id)) throw platform::AppError(-2147467259, "Failed to create Instrument");
    created.push_back(std::to_string(id) + ":" + std::to_string(board) + ":" + std::to_string(address) + ":" +
                      std::to_string(type) + ":" + std::to_string(port));
  }
  int32_t SendCommand(int16_t id, const std::string& cmd) override {
    sent.push_back(std::to_string(id) + " " + cmd);
    const UnitReplies& r = replies[id];
    std::string tag = cmd.substr(0, 2);
    pending.push_back(tag == "ID" ? r.id : tag == "VN" ? r.version : tag == "HW" ? r.hardware
                                          : tag == "HS" ? r.status
                                                        : std::string("00"));
    return static_cast<int32_t>(pending.size());
  }
  int32_t GetCommandResponse(int32_t commandId, std::string& response) override {
    response = pending.at(commandId - 1);
    return COMMAND_STATUS_COMPLETE;
  }
  std::map<int16_t, UnitReplies> replies;
  std::set<int16_t> createFails;
  Log created;
  Log sent;
  std::vector<std::string> pending;
};

// The run's engine calls, logged in order; `refuse` makes the named call
// throw with the engine's text.
struct EngineLog : run::RunEngine {
  void CreateExperiment(int16_t id, const std::string& fileName, const std::string& fileId, int32_t flags) override {
    Call("CreateExperiment(" + std::to_string(id) + "," + fileName + "," + fileId + "," + std::to_string(flags) + ")");
  }
  void AddChannelToExperiment(int16_t id, int16_t instrument, int16_t channel) override {
    Call("AddChannel(" + std::to_string(id) + "," + std::to_string(instrument) + "," + std::to_string(channel) + ")");
  }
  void SetChannelAttribute(int16_t instrument, int16_t channel, int32_t attribute,
                           const gctl::Variant& value) override {
    Call("SetAttribute(" + std::to_string(instrument) + "," + std::to_string(channel) + "," +
         std::to_string(attribute) + "," + (value.type() == gctl::Variant::Type::I4 ? "i4:" : "i2:") +
         std::to_string(value.ToI4().value_or(-999)) + ")");
  }
  void StartExperiment(int16_t id) override { Call("StartExperiment(" + std::to_string(id) + ")"); }
  void DeleteExperiment(int16_t id) override { Call("DeleteExperiment(" + std::to_string(id) + ")"); }
  void Call(const std::string& text) {
    log.push_back(text);
    if (text.rfind(refuse, 0) == 0 && !refuse.empty())
      throw platform::AppError(-2147024809, "Engine refused " + refuse);
  }
  std::string refuse;
  Log log;
};

// The open project saved in `folder` for the life of the scope, so that
// project-relative names resolve there.
struct ProjectFolderAt {
  explicit ProjectFolderAt(const std::string& folder) : prev(Project().LastSaveLocation()) {
    Project().SetLastSaveLocation(folder + "/project.gvp");
  }
  ~ProjectFolderAt() { Project().SetLastSaveLocation(prev); }
  std::string prev;
};

// Captures the diagnostics trace for one test.
using Trace = testsupport::DiagnosticsTrace;

// Error reports raised inside the checks, recorded instead of shown.
struct Reports : platform::ErrorReport {
  Reports() : prev(&platform::errorReport()) { platform::CurrentServices().errorReport = this; }
  ~Reports() override { platform::CurrentServices().errorReport = prev; }
  void Report(const platform::ErrorInfo& info) override { log.push_back(info.procedure + ": " + info.description); }
  platform::ErrorReport* prev;
  Log log;
};

// A fresh hardware list, run owner and options, the doubles installed.
struct World {
  World() {
    ResetTheSystem();
    registry = std::make_unique<HardwareRegistry>(TheSystem());
    SetCommandEngine(ProgramCommandHost(), &units);
    SetInstrumentRegistry(ProgramCommandHost(), registry.get());
    run::SetRunEngine(&engine);
    savedOptions = Options();
    Options().ShowCommsErrors = true;
    Options().SeqFileNaming = false;
    Options().WarnDataFileOverwrite = true;
  }
  virtual ~World() {
    Options() = savedOptions;
    Runs().RemoveAll();
    run::SetRunEngine(nullptr);
    SetCommandEngine(ProgramCommandHost(), nullptr);
    SetInstrumentRegistry(ProgramCommandHost(), nullptr);
    ResetTheSystem();
  }

  // A unit of the hardware list.
  static UnitClass& SystemUnit(int slot, const std::string& name, const std::string& id) {
    UnitClass& u = TheSystem().UnitAt(slot);
    u.SetName(name);
    u.SetUniqueId(id);
    u.SetCardNumber(4);
    u.SetIpAddress(0x0100007F + (slot << 24));
    u.SetPortNumber(static_cast<int16_t>(7350 + slot));
    return u;
  }
  // A unit of the experiment with the given main channels configured.
  static UnitClass& ExperimentUnit(ExperimentClass& exp, int slot, const std::string& name, const std::string& id,
                                   std::initializer_list<int> channels) {
    UnitClass& u = exp.UnitAt(slot);
    u.SetName(name);
    u.SetUniqueId(id);
    for (int c : channels) u.MainChannelAt(c).SetConfigured(true);
    return u;
  }

  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  ScriptedUnits units;
  EngineLog engine;
  Reports reports;
  Trace trace;
  std::unique_ptr<HardwareRegistry> registry;
  OptionsType savedOptions;
};

}  // namespace runcheck
