#pragma once
// The program's state in one place. A Session is made in main (and by each
// test for itself); it owns the options, the installed services and one
// object of each kind the program keeps for its whole run: the hardware
// list, the project, the run owner, the engine host, the open tool windows.
//
// Those objects are the session's parts, the typed members of
// `SessionParts`, declared below in the order they depend on each other: a
// part may use the parts declared before it. The library that owns a
// part's type makes it on first use (SessionPart(&SessionParts::x)); the
// session destroys the parts in the reverse of the declared order, whatever
// the user made first. The types live in libraries above this one and are
// only declared here, so a part holds its object by pointer; the code that
// makes and deletes it is instantiated by the owning library, which sees the
// complete type.
//
// The names the program calls from everywhere (Options(), TheSystem(),
// Project(), Runs(), Service<I>() ...) are accessors of the current session.
// Two sessions side by side never share state: a test makes its own and
// makes it current for its life.
//
//   app::Session session;
//   app::CurrentSessionScope current(session);
//   Options().DriveToMonitor = "/";
//   app::Session other;                       // a second, empty program state
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/ServiceSet.h"

struct OptionsType;

namespace platform::gpib {
class GpibBus;
}

// The types of the session's parts.
template <class T>
class QPointer;
class CalTableEngine;
class DebugTrace;
class RecentFileList;
struct CalibrationState;
class LinkEngineSlot;
class RunControl;
struct TransferState;
class frmProject;
class frmFileConv;
class frmDebug;
class frmTransfer;
class frmWelcome;
class frmProg;
namespace platform {
struct PrinterSettings;
}
namespace fra {
struct FraFrequencyLists;
class FraFiles;
struct ProgramFraRunServices;
}  // namespace fra
namespace datafiles {
struct DataFileHooks;
}
namespace Winsock {
struct SocketsLayer;
}
namespace hwedit {
class HostEngine;
struct OpenHardwareWindow;
}  // namespace hwedit
namespace run {
class RunEngines;
class ImpedanceStepEngines;
struct GpibBoards;
class SessionRunService;
class ProgramTimers;
class SessionStartCommand;
}  // namespace run
namespace viewers {
struct PresetFilter;
}
namespace calscripts {
struct ScriptRunState;
}
struct HelpState;
// The parts whose types their libraries keep to themselves.
namespace sessionparts {
struct SessionTrace;
struct DecimalCharacter;
struct GnrlFuncState;
struct BoosterModels;
struct SystemList;
struct OpenProject;
struct CommandHost;
struct ProgramControl;
struct ProgramLoader;
struct SharedGraphReading;
class WindowRunServices;
class GraphWindowsOfRuns;
class ProgramFraGpib;
class SetupService;
class ProjectTree;
struct ProgramSweeps;
struct ProjectWindowsSlot;
struct PopUpGraph;
struct CalibWindow;
struct ScriptWindowState;
struct NewHardwareChoice;
struct BackupState;
struct WelcomeState;
struct OptionsFormState;
struct SplashState;
struct MainFormSlot;
}  // namespace sessionparts

namespace app {

class StatusGridService;
class MainFrame;
class WindowRegistry;
struct NewProject;
class Session;
class SessionParts;

namespace detail {
// What a part holds whatever its type: its object (nullptr until it is
// made) and how the object goes. Each part adds itself to its session's
// list of parts as it is constructed, so the list is in declared order.
class PartHolder {
 public:
  PartHolder(const PartHolder&) = delete;
  PartHolder& operator=(const PartHolder&) = delete;

 protected:
  explicit PartHolder(std::vector<PartHolder*>& declared) { declared.push_back(this); }
  ~PartHolder() = default;

 private:
  friend class app::Session;
  void* object_ = nullptr;
  void (*destroy_)(void*) = nullptr;
};
}  // namespace detail

// The session's one T, made on first use under the session's lock. T may be
// incomplete here.
template <class T>
class Part : public detail::PartHolder {
 public:
  explicit Part(std::vector<detail::PartHolder*>& declared) : PartHolder(declared) {}
};

// The session's parts in declared order: made no earlier than what they use,
// destroyed in the reverse of this order.
class SessionParts {
  friend class Session;
  // The parts below in declared order; first, so that it is there when they
  // add themselves.
  std::vector<detail::PartHolder*> declared_;

 public:
  SessionParts() = default;
  SessionParts(const SessionParts&) = delete;
  SessionParts& operator=(const SessionParts&) = delete;

  // The null behaviour of the services optional by design.
  Part<StatusGridService> nullStatusGrid{declared_};
  Part<MainFrame> nullMainFrame{declared_};
  Part<CalTableEngine> nullCalTableEngine{declared_};
  // The program's own tables and texts.
  Part<sessionparts::SessionTrace> diagnostics{declared_};
  Part<sessionparts::DecimalCharacter> decimalCharacter{declared_};
  Part<HelpState> help{declared_};
  Part<platform::PrinterSettings> printer{declared_};
  Part<RecentFileList> recentFiles{declared_};
  Part<sessionparts::GnrlFuncState> gnrlFunc{declared_};
  Part<sessionparts::BoosterModels> boosterModels{declared_};
  // The hardware list and what is kept per instrument of it.
  Part<sessionparts::SystemList> systemList{declared_};
  Part<fra::FraFrequencyLists> fraFrequencyLists{declared_};
  // The open project and its files.
  Part<sessionparts::OpenProject> openProject{declared_};
  Part<NewProject> newProject{declared_};
  Part<fra::FraFiles> fraFileNumbers{declared_};
  Part<datafiles::DataFileHooks> dataFileHooks{declared_};
  Part<CalibrationState> calibration{declared_};
  // The engine host and its slots.
  Part<Winsock::SocketsLayer> socketsLayer{declared_};
  Part<LinkEngineSlot> linkEngine{declared_};
  Part<sessionparts::CommandHost> commandHost{declared_};
  Part<hwedit::HostEngine> hardwareEngine{declared_};
  Part<run::RunEngines> runEngine{declared_};
  Part<run::ImpedanceStepEngines> impedanceEngine{declared_};
  Part<run::GpibBoards> gpibBoards{declared_};
  Part<sessionparts::ProgramControl> temperatureControl{declared_};
  // What the runs use: graph data, services the libraries offer them.
  Part<sessionparts::ProgramLoader> graphDataLoader{declared_};
  Part<sessionparts::SharedGraphReading> graphReading{declared_};
  Part<viewers::PresetFilter> presetFilter{declared_};
  Part<run::SessionRunService> programRunService{declared_};
  Part<sessionparts::WindowRunServices> windowRunServices{declared_};
  Part<fra::ProgramFraRunServices> fraRunServices{declared_};
  Part<sessionparts::GraphWindowsOfRuns> graphWindowsOfRuns{declared_};
  Part<sessionparts::ProgramFraGpib> fraGpib{declared_};
  Part<sessionparts::SetupService> graphSetup{declared_};
  Part<sessionparts::ProjectTree> projectTree{declared_};
  // The owner of the runs; its runs go before anything above.
  Part<RunControl> runs{declared_};
  // What drives the runs: the sweeps and the program's timers go first.
  Part<sessionparts::ProgramSweeps> sweeps{declared_};
  Part<calscripts::ScriptRunState> calScriptRun{declared_};
  Part<run::ProgramTimers> timers{declared_};
  // The windows and their state.
  Part<WindowRegistry> windowRegistry{declared_};
  Part<sessionparts::ProjectWindowsSlot> projectWindows{declared_};
  Part<run::SessionStartCommand> startCommand{declared_};
  Part<sessionparts::PopUpGraph> popUpGraph{declared_};
  Part<sessionparts::CalibWindow> calibWindow{declared_};
  Part<sessionparts::ScriptWindowState> calScriptWindow{declared_};
  Part<hwedit::OpenHardwareWindow> hardwareWindow{declared_};
  Part<sessionparts::NewHardwareChoice> newHardwareChoice{declared_};
  Part<QPointer<frmProject>> projectWindow{declared_};
  Part<QPointer<frmFileConv>> fileConvWindow{declared_};
  Part<QPointer<frmDebug>> debugWindow{declared_};
  Part<QPointer<frmTransfer>> transferWindow{declared_};
  Part<QPointer<frmWelcome>> welcomeWindow{declared_};
  Part<QPointer<frmProg>> firmwareWindow{declared_};
  Part<TransferState> transfer{declared_};
  Part<sessionparts::BackupState> backup{declared_};
  Part<sessionparts::OptionsFormState> optionsForm{declared_};
  Part<sessionparts::WelcomeState> welcome{declared_};
  Part<sessionparts::SplashState> splash{declared_};
  Part<sessionparts::MainFormSlot> mainForm{declared_};
};

// A part made while it was being made: its type's constructor asked for it.
class PartMadeTwice : public std::logic_error {
 public:
  PartMadeTwice() : std::logic_error("A session part was made while it was being made") {}
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The user's preferences (section "Options"), made with the session and
  // destroyed after every part (held by pointer so that this header needs
  // only their declaration).
  std::unique_ptr<OptionsType> options;

  // The platform services the program runs with (Ui, settings, clock,
  // shell, error report, timers, GPIB bus ...), installed by main, the
  // tools and the tests; current while the session is. The program's own
  // GPIB calls and the engine's go to its bus; a test may give the session
  // a bus of its own.
  platform::Services services;

  // The session's part `member`, made (default-constructed) on first use.
  template <class T>
  T& Get(Part<T> SessionParts::*member) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Part<T>& part = parts_.*member;
    if (part.object_) return *static_cast<T*>(part.object_);
    // Making T may make other parts (the lock is the same thread's); its own
    // is still empty unless T's constructor asked for it, which FillLocked
    // refuses.
    auto made = std::make_unique<T>();
    FillLocked(part, made.get(), [](void* p) { delete static_cast<T*>(p); });
    return *made.release();
  }

  // The session's part `member` if it has been made, else nullptr.
  template <class T>
  T* FindPart(Part<T> SessionParts::*member) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<T*>((parts_.*member).object_);
  }

  // Fills the empty part `member` with an object that `destroy` ends when
  // the part goes: how a test watches the order in which the parts go, with
  // objects of its own.
  template <class T>
  void Emplace(Part<T> SessionParts::*member, void* object, void (*destroy)(void*)) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    FillLocked(parts_.*member, object, destroy);
  }

  // The service installed for an interface (nullptr: none).
  void* InstalledService(std::type_index service) const;
  void InstallService(std::type_index service, void* impl);

 private:
  // Puts `object` in the empty part; PartMadeTwice when it is filled.
  static void FillLocked(detail::PartHolder& part, void* object, void (*destroy)(void*));
  // The last made part in declared order (nullptr: none).
  detail::PartHolder* LastMadeLocked() const;

  mutable std::recursive_mutex mutex_;
  SessionParts parts_;
  std::unordered_map<std::type_index, void*> services_;
};

// Asked for the current session while none is current.
class NoCurrentSession : public std::logic_error {
 public:
  NoCurrentSession() : std::logic_error("No program session is current") {}
};

// The current session; NoCurrentSession while none is.
Session& CurrentSession();
bool HasCurrentSession();

// Makes a session and its service set current for the life of the scope,
// then puts back the ones that were current before.
class CurrentSessionScope {
 public:
  explicit CurrentSessionScope(Session& session);
  ~CurrentSessionScope();
  CurrentSessionScope(const CurrentSessionScope&) = delete;
  CurrentSessionScope& operator=(const CurrentSessionScope&) = delete;

 private:
  Session* previous_;
  platform::CurrentServicesScope services_;
};

// The current session's GPIB bus; platform::MissingPlatformService when its
// service set has none.
platform::gpib::GpibBus& SessionGpibBus();

// The current session's part `member`, made on first use.
template <class T>
T& SessionPart(Part<T> SessionParts::*member) {
  return CurrentSession().Get(member);
}

}  // namespace app
