#pragma once
// What the instrument link works with, handed in by whoever makes its
// parts: the hardware list whose channels follow the engine's events, the
// run owner the events and the status grid act on, the view options and
// decimal character the grid writes its cells with, where the engine is
// installed, the services the events tell (the status grid, the run
// control), the prompt port its messages are shown through and the GPIB
// bus the listener search probes. The program builds one from its session
// (contexts/ProgramLinkContext.h); a test builds one from its own session
// or puts its doubles in.
//
// The services are reached when used: the parts that offer them install
// them after a context may have been made.
#include <functional>
#include <string>

#include "link/GpibFunctions.h"
#include "shared/InstrumentCommand.h"

class SystemClass;
class RunControl;
class LinkEngineSlot;
struct ViewOptionsType;

namespace app {
class StatusGridService;
class RunService;
}  // namespace app

struct LinkContext {
  // The hardware list, reached when used: a test may give its session a
  // fresh one between events.
  std::function<SystemClass&()> system;
  RunControl& runs;
  const ViewOptionsType& view;
  // The user's decimal character ("" counts as ".").
  const std::string& decimalChar;
  LinkEngineSlot& engine;
  CommandHost& commands;  // the instrument command path's host
  std::function<app::StatusGridService&()> statusGrid;
  std::function<app::RunService&()> runService;
  // Makes a status grid the program's (nullptr: none), and takes it back
  // when it is still the program's; unset, a grid is nobody's.
  std::function<void(app::StatusGridService*)> installStatusGrid;
  std::function<void(const app::StatusGridService*)> withdrawStatusGrid;
  // Reached when used: a test swaps the Ui or the bus within a test.
  std::function<platform::Ui&()> ui;
  std::function<platform::gpib::GpibBus&()> gpibBus;

  GpibFunctions::GpibPorts Gpib() const { return {.bus = gpibBus, .ui = ui}; }

  char Decimal() const { return decimalChar.empty() ? '.' : decimalChar[0]; }
};
