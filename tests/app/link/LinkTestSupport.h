#pragma once
// Doubles shared by the instrument link's tests: a run that records what
// the engine events ask of it, a status grid that records its calls, an
// engine that records the link's calls and a command engine that answers
// the command path, and a capture of the diagnostics trace.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/SessionCommands.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/HardwareRegistry.h"
#include "link/LinkEngine.h"
#include "contexts/ProgramLinkContext.h"
#include "platform/ErrorReport.h"
#include "session/SessionRuns.h"
#include "shared/InstrumentCommand.h"
#include "shared/RunningExperiments.h"
#include "shared/StatusGridService.h"
#include "support/DiagnosticsTrace.h"

namespace linktest {

using Log = std::vector<std::string>;

using Trace = testsupport::DiagnosticsTrace;

struct Graph : LiveGraph {
  Graph(std::string n, Log& l) : name(std::move(n)), log(l) {}
  void TerminateTrace(int16_t unit, int16_t channel) override {
    log.push_back(name + " TerminateTrace " + std::to_string(unit) + "," + std::to_string(channel));
  }
  std::string name;
  Log& log;
};

// A run in slot `slot`: its TidyUp leaves the slot, as the real one does.
struct Run : RunningExperiment {
  Run(int s, Log& l) : slot(s), log(l) {}
  void StopExperiment() override { log.push_back("run" + std::to_string(slot) + " StopExperiment"); }
  std::string ExperimentFile() const override { return "/p/cell.exp"; }
  std::string DataFile() const override { return "/p/cell.dat"; }
  void RefreshExperiment() override { log.push_back("run" + std::to_string(slot) + " Refresh"); }
  void RefreshMultisinePlots(int16_t& unit, int16_t& channel, int16_t& step) override {
    log.push_back("run" + std::to_string(slot) + " Multisine " + std::to_string(unit) + "," +
                  std::to_string(channel) + "," + std::to_string(step));
  }
  void TidyUp() override {
    log.push_back("run" + std::to_string(slot) + " TidyUp");
    Runs().RunEnded();
    Runs().Remove(slot);
  }
  int16_t NumActiveChannels() const override { return active; }
  LiveGraph* Graph() override { return graph.get(); }
  LiveGraph* Graph2() override { return graph2.get(); }
  LiveGraph* Graph3() override { return graph3.get(); }
  int slot;
  Log& log;
  int16_t active = 2;
  std::unique_ptr<linktest::Graph> graph, graph2, graph3;
};

// Installs a run in a slot; returns it (owned by Runs()).
inline Run& StartRun(int slot, Log& log) {
  auto run = std::make_unique<Run>(slot, log);
  Run& r = *run;
  Runs().Install(slot, std::move(run));
  Runs().RunStarted();
  return r;
}

struct Grid : app::StatusGridService {
  explicit Grid(Log& l) : log(l) {}
  bool Loaded() const override { return loaded; }
  void DrawGrid() override { log.push_back("grid Draw"); }
  void RefreshGrid() override { log.push_back("grid Refresh"); }
  void ShowWarning(const std::string& s) override { log.push_back("grid Warning " + s); }
  void ShowMessage(const std::string& s) override { log.push_back("grid Message " + s); }
  bool loaded = true;
  Log& log;
};

// The command path's engine: every command succeeds with reply "00" unless
// `fail` says otherwise.
struct CommandDouble : CommandEngine {
  void CreateInstrument(int16_t id, int16_t board, int32_t address, int32_t type, int32_t port) override {
    if (!createError.empty()) throw platform::AppError(-2147467259, createError);
    created.push_back(std::to_string(id) + ":" + std::to_string(board) + ":" + std::to_string(address) + ":" +
                      std::to_string(type) + ":" + std::to_string(port));
  }
  int32_t SendCommand(int16_t id, const std::string& cmd) override {
    sent.push_back(std::to_string(id) + " " + cmd);
    return static_cast<int32_t>(sent.size());
  }
  int32_t GetCommandResponse(int32_t, std::string& response) override {
    response = reply;
    return COMMAND_STATUS_COMPLETE;
  }
  std::string reply = "00";
  std::string createError;
  Log created;
  Log sent;
};

// The link's engine calls, logged in order; `refuse` makes the named call
// throw with the engine's text.
struct EngineDouble : LinkEngine {
  void CreateInstrument(int16_t id, int16_t board, int32_t address, int32_t type, int32_t port) override {
    Call("CreateInstrument", {id, board, address, type, port});
  }
  void DeleteInstrument(int16_t id) override { Call("DeleteInstrument", {id}); }
  void SetInstrumentAddress(int16_t id, int32_t address, int32_t mask, int32_t gateway, int32_t port) override {
    Call("SetInstrumentAddress", {id, address, mask, gateway, port});
  }
  void ControlChannel(int16_t exp, int16_t id, int16_t channel, int32_t code) override {
    Call("ControlChannel", {exp, id, channel, code});
  }
  void DropWaitingDataFile(const std::string& file) override {
    log.push_back("DropWaitingDataFile(" + file + ")");
    if (refuse == "DropWaitingDataFile") throw platform::AppError(-2147467259, "Engine refused DropWaitingDataFile");
  }
  bool DataFileInUse(const std::string& path) override {
    log.push_back("DataFileInUse(" + path + ")");
    return false;
  }
  void Call(const std::string& name, std::initializer_list<long long> args) {
    std::string s = name + "(";
    for (long long a : args) s += (s.back() == '(' ? "" : ",") + std::to_string(a);
    log.push_back(s + ")");
    if (refuse == name) throw platform::AppError(-2147467259, "Engine refused " + name);
  }
  std::string refuse;
  Log log;
};

// A fresh hardware list and run owner, the engines installed, for one test.
struct LinkWorld {
  LinkWorld() {
    ResetTheSystem();
    registry = std::make_unique<HardwareRegistry>(TheSystem());
    SetCommandEngine(ProgramCommandHost(), &commands);
    SetInstrumentRegistry(ProgramCommandHost(), registry.get());
    engines.Install(&engine);
  }
  ~LinkWorld() {
    Runs().RemoveAll();
    SetCommandEngine(ProgramCommandHost(), nullptr);
    SetInstrumentRegistry(ProgramCommandHost(), nullptr);
    engines.Install(nullptr);
    ResetTheSystem();
  }
  // What the link's parts under test are handed.
  LinkContext Context() { return ::SessionLinkContext(engines); }
  CommandDouble commands;
  EngineDouble engine;
  LinkEngineSlot engines;
  std::unique_ptr<HardwareRegistry> registry;
};

// Names a unit slot with an id, so the grid and the lists show it.
inline UnitClass& NameUnit(int slot, const std::string& id) {
  UnitClass& u = TheSystem().UnitAt(slot);
  u.SetName("Norvane 7350E");
  u.SetUniqueId(id);
  return u;
}

}  // namespace linktest
