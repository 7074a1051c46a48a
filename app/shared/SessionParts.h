#pragma once
// The parts of a program session (session/Session.h) not yet held by a
// library's composed state: the typed members of `SessionParts`, declared
// here in the order they depend on each other. A part may use the parts
// declared before it; the session destroys them in the reverse of this
// order, before its composed states. The part types live in the libraries
// above this one and are only declared here.
#include <vector>

struct OptionsType;

// The types of the session's parts.
template <class T>
class QPointer;
class LinkEngineSlot;
class RunControl;
class frmProject;
class frmFileConv;
class frmDebug;
class frmTransfer;
class frmWelcome;
class frmProg;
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
// The parts whose types their libraries keep to themselves.
namespace sessionparts {
struct ProgramControl;
struct ProgramLoader;
struct SharedGraphReading;
class WindowRunServices;
class GraphWindowsOfRuns;
class ProjectTree;
struct ProgramSweeps;
struct PopUpGraph;
struct CalibWindow;
struct ScriptWindowState;
struct SplashState;
struct MainFormSlot;
}  // namespace sessionparts

namespace app {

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

  // What is kept per instrument of the hardware list.
  Part<fra::FraFrequencyLists> fraFrequencyLists{declared_};
  // The open project's files.
  Part<fra::FraFiles> fraFileNumbers{declared_};
  Part<datafiles::DataFileHooks> dataFileHooks{declared_};
  // The engine host and its slots.
  Part<Winsock::SocketsLayer> socketsLayer{declared_};
  Part<LinkEngineSlot> linkEngine{declared_};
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
  Part<sessionparts::ProjectTree> projectTree{declared_};
  // The owner of the runs; its runs go before anything above.
  Part<RunControl> runs{declared_};
  // What drives the runs: the sweeps and the program's timers go first.
  Part<sessionparts::ProgramSweeps> sweeps{declared_};
  Part<calscripts::ScriptRunState> calScriptRun{declared_};
  Part<run::ProgramTimers> timers{declared_};
  // The windows and their state.
  Part<run::SessionStartCommand> startCommand{declared_};
  Part<sessionparts::PopUpGraph> popUpGraph{declared_};
  Part<sessionparts::CalibWindow> calibWindow{declared_};
  Part<sessionparts::ScriptWindowState> calScriptWindow{declared_};
  Part<QPointer<frmProject>> projectWindow{declared_};
  Part<QPointer<frmFileConv>> fileConvWindow{declared_};
  Part<QPointer<frmDebug>> debugWindow{declared_};
  Part<QPointer<frmTransfer>> transferWindow{declared_};
  Part<QPointer<frmWelcome>> welcomeWindow{declared_};
  Part<QPointer<frmProg>> firmwareWindow{declared_};
  Part<sessionparts::SplashState> splash{declared_};
  Part<sessionparts::MainFormSlot> mainForm{declared_};
};

}  // namespace app
