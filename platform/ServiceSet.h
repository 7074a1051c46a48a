#pragma once
// The platform services a program runs with, as one set: the user
// interface, the settings store, the clock, the shell, the error report,
// the host loop's timers, the serial port, the GPIB bus, the application
// title, how a modal dialog is run, where the error trace goes, the folder
// stored relative paths are read against, the object libraries loaded, the
// main window's frame and the pacing of the yields. The program's session owns its set and makes it
// current while the session is current; a tool, benchmark or test that
// runs without a session makes a set of its own current.
//
// Nothing here falls back: asking for a service the current set has not
// installed (or asking while no set is current) throws MissingPlatformService
// naming it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ErrorReport.h"

class QDialog;

namespace platform {

class Ui;
class Settings;
class Clock;
class Shell;
class TimerService;
class Serial;
class ObjectLibraries;
struct DocumentFrame;
namespace gpib {
class GpibBus;
}

struct Services {
  Services();
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // Installs what `other` has installed, service by service.
  void InstallFrom(const Services& other);
  // Installs one of each service.
  void Install(Ui& ui, Settings& settings, Clock& clock, Shell& shell, ErrorReport& report, TimerService& timers,
               Serial& serial, std::shared_ptr<gpib::GpibBus> bus);

  Ui* ui = nullptr;
  Settings* settings = nullptr;
  Clock* clock = nullptr;
  Shell* shell = nullptr;
  ErrorReport* errorReport = nullptr;
  TimerService* timers = nullptr;
  Serial* serial = nullptr;
  // Reached from the engine's threads as well, hence atomic.
  std::atomic<std::shared_ptr<gpib::GpibBus>> gpibBus;
  // The title of message boxes that name none.
  std::string appTitle = "Galvora";
  // How a modal dialog runs: empty runs it for the user; a test answers it.
  std::function<int(QDialog&)> modalRunner;
  // The folder the relative paths stored in documents are read against
  // (the open project's folder): what the provider returns, "" with none.
  // Each set has its own (a session's is its open project's), so it is
  // not taken over by InstallFrom.
  std::function<std::string()> projectFolder;

  // The object libraries loaded for CreateObject and where they are looked
  // for (Com.h); shared with the sets installed from this one.
  std::shared_ptr<ObjectLibraries> objects;
  // The main window and its document area as the windows see them (the Qt
  // layer's Frame.h); none until the main window sets them. Shared with the
  // sets installed from this one.
  std::shared_ptr<DocumentFrame> frame;

  // The pacing of the occasional yields to the user interface (the clock's
  // time of the last one, and whether there was one): kept with the user
  // interface and clock it paces. A fresh set starts unpaced, so it is not
  // taken over by InstallFrom.
  int64_t lastYieldMs = 0;
  bool everYielded = false;

  // The program's end as the waits see it (ProgramEnd.h): whether it has
  // begun and with someone to answer, how many events are being handed to
  // their handlers now, and at which of those depths the end's own work
  // runs (-1: none). Each set has its own, so it is not taken over by
  // InstallFrom.
  std::atomic<bool> ending{false};
  bool endAttended = false;
  int handingOn = 0;
  int endWorkAt = -1;
  // The event loop is lost for good (LoseEventLoop): no wait hands events on.
  bool eventLoopLost = false;

  // Where the error trace goes; with none nothing is traced. Any thread
  // may trace, hence the lock.
  void SetTraceSink(std::function<void(const std::string&)> sink);
  std::function<void(const std::string&)> TraceSink() const;

 private:
  mutable std::mutex traceMutex_;
  std::function<void(const std::string&)> traceSink_;
};

// A service asked for while the current set has none installed.
class MissingPlatformService : public AppError {
 public:
  explicit MissingPlatformService(const std::string& service)
      : AppError(kNumber, "No platform service installed: " + service), service_(service) {}
  const std::string& Service() const { return service_; }
  // The run time's "Object variable not set".
  static constexpr int kNumber = 91;

 private:
  std::string service_;
};

// The current set; MissingPlatformService while none is current.
Services& CurrentServices();
// The current set, nullptr while none is.
Services* FindCurrentServices();

// The current set's trace: the line goes to its trace sink; nowhere while
// no set is current or it has none (a line from before the program's state
// exists or after it has gone).
void TraceToCurrentSet(const std::string& text);
// True when the current set's trace sink takes lines now.
bool CurrentSetTraces();

// The current set's project folder (what its provider returns, "" with
// none); MissingPlatformService while no set is current. Setting it returns
// the provider it replaces.
std::string CurrentProjectFolder();
std::function<std::string()> SetCurrentProjectFolder(std::function<std::string()> provider);

// Lets the current set's Ui handle its events at most every 50 ms of the
// set's clock (the set keeps the pacing); cheap between yields. A handler
// that fails meanwhile is traced and the caller goes on.
void PacedDoEvents();

// The current set's service `member`; MissingPlatformService naming
// `name` when the set has none installed.
template <class S>
S& InstalledService(S* Services::*member, const char* name) {
  S* s = CurrentServices().*member;
  if (!s) throw MissingPlatformService(name);
  return *s;
}

// Makes a set current for the life of the scope, then puts back the one
// that was current before.
class CurrentServicesScope {
 public:
  explicit CurrentServicesScope(Services& services);
  ~CurrentServicesScope();
  CurrentServicesScope(const CurrentServicesScope&) = delete;
  CurrentServicesScope& operator=(const CurrentServicesScope&) = delete;

 private:
  Services* previous_;
};

// Makes `ui` the current set's Ui for the life of the scope, then puts
// back the one the set had: whatever reaches the current Ui meanwhile (an
// error report too) reaches `ui`.
class CurrentUiScope {
 public:
  explicit CurrentUiScope(Ui& ui);
  ~CurrentUiScope();
  CurrentUiScope(const CurrentUiScope&) = delete;
  CurrentUiScope& operator=(const CurrentUiScope&) = delete;

 private:
  Services& set_;
  Ui* previous_;
};

}  // namespace platform
