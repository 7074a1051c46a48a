#include "ServiceSet.h"

#include <utility>

#include "Com.h"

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
  SetTraceSink(other.TraceSink());
}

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

CurrentServicesScope::CurrentServicesScope(Services& services)
    : previous_(gCurrentServices.exchange(&services, std::memory_order_acq_rel)) {}

CurrentServicesScope::~CurrentServicesScope() { gCurrentServices.store(previous_, std::memory_order_release); }

CurrentUiScope::CurrentUiScope(Ui& ui) : set_(CurrentServices()), previous_(set_.ui) { set_.ui = &ui; }

CurrentUiScope::~CurrentUiScope() { set_.ui = previous_; }

std::string CurrentProjectFolder() {
  const auto& provider = CurrentServices().projectFolder;
  return provider ? provider() : std::string();
}

std::function<std::string()> SetCurrentProjectFolder(std::function<std::string()> provider) {
  return std::exchange(CurrentServices().projectFolder, std::move(provider));
}

}  // namespace platform
