/*
 * Holds the one process-wide pointer to the current service set, and the operations that reach a
 * set through it. CurrentServicesScope swaps the pointer and later puts the earlier one back, so
 * lookups follow the innermost scope. CurrentServices throws without a set, while tracing and the
 * program-end queries use FindCurrentServices and then do nothing or answer false. BeginProgramEnd
 * raises the set's ending flag; GiveUpIfProgramEnding then throws ProgramEnding out of a wait,
 * except at the event depth that HandingOnEvent counts and ProgramEndWork marks as the end's own.
 */
#include "ServiceSet.h"

#include <exception>
#include <utility>

#include "Com.h"
#include "ProgramEnd.h"

namespace platform {
namespace {

// Which set the platform's accessors serve; the current session's while
// one is current.
std::atomic<Services*> gCurrentServices{nullptr};

}  // namespace

Services::Services() : objects(std::make_shared<ObjectLibraries>()) {}
Services::~Services() = default;

void Services::InstallFrom(const Services& other) {
  ui = other.ui;
  settings = other.settings;
  clock = other.clock;
  shell = other.shell;
  errorReport = other.errorReport;
  timers = other.timers;
  serial = other.serial;
  gpibBus.store(other.gpibBus.load());
  appTitle = other.appTitle;
  modalRunner = other.modalRunner;
  objects = other.objects;
  frame = other.frame;
  // TraceSink returns a copy and releases the other set's lock before SetTraceSink takes this
  // one's, so the two locks are never held together.
  SetTraceSink(other.TraceSink());
}

// Keeps only the addresses of the services, so they must outlive their use through this set; the
// bus alone is shared. Title, modal runner and trace sink stay as they were.
void Services::Install(Ui& u, Settings& st, Clock& c, Shell& sh, ErrorReport& r, TimerService& t, Serial& port,
                       std::shared_ptr<gpib::GpibBus> bus) {
  ui = &u;
  settings = &st;
  clock = &c;
  shell = &sh;
  errorReport = &r;
  timers = &t;
  serial = &port;
  gpibBus.store(std::move(bus));
}

void Services::SetTraceSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lk(traceMutex_);
  traceSink_ = std::move(sink);
}

std::function<void(const std::string&)> Services::TraceSink() const {
  std::lock_guard<std::mutex> lk(traceMutex_);
  return traceSink_;
}

Services* FindCurrentServices() { return gCurrentServices.load(std::memory_order_acquire); }

void TraceToCurrentSet(const std::string& text) {
  Services* services = FindCurrentServices();
  if (!services) return;
  // The sink runs as a copy, outside the trace lock, so it may itself trace or replace the sink
  // without deadlocking.
  if (const std::function<void(const std::string&)> sink = services->TraceSink()) sink(text);
}

bool CurrentSetTraces() {
  const Services* services = FindCurrentServices();
  return services && services->TraceSink();
}

Services& CurrentServices() {
  Services* s = FindCurrentServices();
  if (!s) throw MissingPlatformService("platform::Services (no service set is current)");
  return *s;
}

// Scopes must end in reverse order of their making, since each one puts back the pointer it found.
CurrentServicesScope::CurrentServicesScope(Services& services)
    : previous_(gCurrentServices.exchange(&services, std::memory_order_acq_rel)) {}

CurrentServicesScope::~CurrentServicesScope() {
  const platform::InDestructor inDestructor;
  gCurrentServices.store(previous_, std::memory_order_release);
}

CurrentUiScope::CurrentUiScope(Ui& ui) : set_(CurrentServices()), previous_(set_.ui) { set_.ui = &ui; }

CurrentUiScope::~CurrentUiScope() {
  const platform::InDestructor inDestructor;
  set_.ui = previous_;
}

std::string CurrentProjectFolder() {
  const auto& provider = CurrentServices().projectFolder;
  return provider ? provider() : std::string();
}

std::function<std::string()> SetCurrentProjectFolder(std::function<std::string()> provider) {
  return std::exchange(CurrentServices().projectFolder, std::move(provider));
}

// ---- The program's end ---------------------------------------------------------

void BeginProgramEnd(bool attended) {
  Services& set = CurrentServices();
  // The first call settles whether the end is attended; later calls change nothing.
  if (set.ending.load()) return;
  set.endAttended = attended;
  // Stored after endAttended, so a thread that sees the flag raised also sees the matching answer.
  set.ending.store(true);
  TraceToCurrentSet("The program is ending: a command caught in a wait gives up at its next wait");
}

bool ProgramIsEnding() {
  const Services* set = FindCurrentServices();
  return set && set->ending.load();
}

bool ProgramEndUnattended() {
  const Services* set = FindCurrentServices();
  return set && set->ending.load() && !set->endAttended;
}

void LoseEventLoop() {
  if (Services* set = FindCurrentServices()) set->eventLoopLost = true;
}

bool EventLoopLost() {
  const Services* set = FindCurrentServices();
  return set && set->eventLoopLost;
}

void GiveUpIfProgramEnding() {
  const Services* set = FindCurrentServices();
  if (!set || !set->ending.load()) return;
  // With the end's work marked at depth 1, a wait there goes on, but one in a handler nested at
  // depth 2 gives up. The initial -1 matches no depth.
  if (set->endWorkAt == set->handingOn) return;
  // A wait a destructor reaches, or one reached while an exception unwinds,
  // returns: an exception out of a destructor ends the process on the spot.
  if (DestructorRuns() || std::uncaught_exceptions() > 0) return;
  throw ProgramEnding();
}

void NoteGivenUp(const char* procedure) {
  TraceToCurrentSet(std::string(procedure) + " : given up, the program is ending");
}

ProgramEndWork::ProgramEndWork() : set_(FindCurrentServices()), previous_(set_ ? set_->endWorkAt : -1) {
  if (set_) set_->endWorkAt = set_->handingOn;
}

ProgramEndWork::~ProgramEndWork() {
  const platform::InDestructor inDestructor;
  if (set_ && FindCurrentServices() == set_) set_->endWorkAt = previous_;
}

// Unlike ProgramEndWork this restores nothing itself: the mark stays until something else changes
// it.
void ProgramEndWorkFromHere() {
  if (Services* set = FindCurrentServices()) set->endWorkAt = set->handingOn;
}

// Clearing the flag lets the handler start as if outside any destructor, even when the event is
// handed on from within one.
HandingOnEvent::HandingOnEvent() : set_(FindCurrentServices()), inDestructor_(std::exchange(detail::inDestructor, false)) {
  if (set_) ++set_->handingOn;
}

HandingOnEvent::~HandingOnEvent() {
  // Calls nothing that waits: it puts back the state InDestructor keeps.
  detail::inDestructor = inDestructor_;
  // The set the event began under, while it is still the current one.
  if (set_ && FindCurrentServices() == set_) --set_->handingOn;
}


}  // namespace platform
