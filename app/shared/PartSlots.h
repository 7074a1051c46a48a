#pragma once
// The slots of a program session's parts (session/Session.h), in the order
// the parts depend on each other: a part may use the parts declared before
// it, and the session destroys them in the reverse order. A service
// optional by design names the slot of its null behaviour here
// (APP_OPTIONAL_SERVICE, shared/AppServices.h).

namespace app {

// The session's parts in declared order: made no earlier than what they use,
// destroyed in the reverse of this order.
enum class PartSlot : int {
  // The null behaviour of the services optional by design.
  NullStatusGrid,
  NullMainFrame,
  NullCalTableEngine,
  // The program's own tables and texts.
  Diagnostics,
  DecimalCharacter,
  Help,
  Printer,
  RecentFiles,
  GnrlFunc,
  BoosterModels,
  RecordError,
  // The hardware list and what is kept per instrument of it.
  SystemList,
  FraFrequencyLists,
  // The open project and its files.
  OpenProject,
  NewProject,
  ScheduleFileNames,
  FraFileNumbers,
  DataFileHooks,
  Calibration,
  // The engine host and its slots.
  SocketsLayer,
  LinkEngine,
  CommandHost,
  HardwareEngine,
  RunEngine,
  ImpedanceEngine,
  GpibBoards,
  TemperatureControl,
  // What the runs use: graph data, services the libraries offer them.
  GraphDataLoader,
  GraphReading,
  PresetFilter,
  ProgramRunService,
  WindowRunServices,
  FraRunServices,
  GraphWindowsOfRuns,
  FraGpib,
  GraphSetup,
  ProjectTree,
  // The owner of the runs; its runs go before anything above.
  Runs,
  // What drives the runs: the sweeps and the program's timers go first.
  Sweeps,
  CalScriptRun,
  Timers,
  // The windows and their state.
  WindowRegistry,
  ProjectWindows,
  StartCommand,
  PopUpGraph,
  CalibWindow,
  CalScriptWindow,
  HardwareWindow,
  NewHardwareChoice,
  ProjectWindow,
  FileConvWindow,
  DebugWindow,
  TransferWindow,
  WelcomeWindow,
  FirmwareWindow,
  Transfer,
  Backup,
  OptionsForm,
  Welcome,
  Splash,
  MainForm,
  Count
};

}  // namespace app
