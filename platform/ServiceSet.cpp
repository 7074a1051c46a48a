#include "ServiceSet.h"

namespace platform {
namespace {

// Which set the platform's accessors serve; the current session's while
// one is current.
std::atomic<Services*> gCurrentServices{nullptr};

}  // namespace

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

Services& CurrentServices() {
  Services* s = FindCurrentServices();
  if (!s) throw MissingPlatformService("platform::Services (no service set is current)");
  return *s;
}

CurrentServicesScope::CurrentServicesScope(Services& services)
    : previous_(gCurrentServices.exchange(&services, std::memory_order_acq_rel)) {}

CurrentServicesScope::~CurrentServicesScope() { gCurrentServices.store(previous_, std::memory_order_release); }

std::vector<std::string> MissingServices(const Services& s) {
  std::vector<std::string> missing;
  if (!s.ui) missing.push_back("platform::Ui");
  if (!s.settings) missing.push_back("platform::Settings");
  if (!s.clock) missing.push_back("platform::Clock");
  if (!s.shell) missing.push_back("platform::Shell");
  if (!s.errorReport) missing.push_back("platform::ErrorReport");
  if (!s.timers) missing.push_back("platform::TimerService");
  if (!s.serial) missing.push_back("platform::Serial");
  if (!s.gpibBus.load()) missing.push_back("platform::gpib::GpibBus");
  return missing;
}

}  // namespace platform
