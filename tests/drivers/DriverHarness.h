#pragma once
// A chamber driver library loaded by its path, as the program loads it,
// on the test's clock, and a temporary settings folder that maps COM ports
// to simulators.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "CPP_ALL/TcDriver.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace drivertest {

// The clock the test binary hands every driver it loads: time moves only
// when a test moves it or a driver pauses.
class TestClock {
 public:
  static TestClock& Instance() {
    static TestClock clock;
    return clock;
  }
  const tc::TcClock& Record() const { return record_; }
  int64_t NowMs() const { return ms_.load(); }
  void Advance(int64_t ms) { ms_ += ms; }

 private:
  TestClock() = default;
  static int64_t Now(void* c) { return static_cast<TestClock*>(c)->ms_.load(); }
  static void Pause(void* c, int32_t ms) { static_cast<TestClock*>(c)->ms_ += ms; }
  std::atomic<int64_t> ms_{1'000'000};
  tc::TcClock record_{this, &Now, &Pause};
};

struct Driver {
  void* handle = nullptr;
  tc::TC_IdentifyFn Identify = nullptr;
  tc::TC_InitialiseFn Initialise = nullptr;
  tc::TC_SetPointTemperatureFn SetPointTemperature = nullptr;
  tc::TC_SetPointTemperatureFn SetPoint = nullptr;  // Kestrova only
  tc::TC_TemperatureIsFn TemperatureIs = nullptr;
  tc::TC_SetPointHumidityFn SetPointHumidity = nullptr;
  tc::TC_HumidityIsFn HumidityIs = nullptr;
  tc::TC_TerminateFn Terminate = nullptr;
  tc::TC_SetClockFn SetClock = nullptr;

  // Loaded once per test binary and kept, as the program keeps it, and
  // given the test's clock.
  static Driver& Load(const char* path) {
    static std::map<std::string, Driver> loaded;
    auto it = loaded.find(path);
    if (it != loaded.end()) return it->second;
    Driver d;
    d.handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!d.handle) ADD_FAILURE() << ::dlerror();
    auto sym = [&](const char* name) { return d.handle ? ::dlsym(d.handle, name) : nullptr; };
    d.Identify = reinterpret_cast<tc::TC_IdentifyFn>(sym("TC_Identify"));
    d.Initialise = reinterpret_cast<tc::TC_InitialiseFn>(sym("TC_Initialise"));
    d.SetPointTemperature = reinterpret_cast<tc::TC_SetPointTemperatureFn>(sym("TC_SetPointTemperature"));
    d.SetPoint = reinterpret_cast<tc::TC_SetPointTemperatureFn>(sym("TC_SetPoint"));
    d.TemperatureIs = reinterpret_cast<tc::TC_TemperatureIsFn>(sym("TC_TemperatureIs"));
    d.SetPointHumidity = reinterpret_cast<tc::TC_SetPointHumidityFn>(sym("TC_SetPointHumidity"));
    d.HumidityIs = reinterpret_cast<tc::TC_HumidityIsFn>(sym("TC_HumidityIs"));
    d.Terminate = reinterpret_cast<tc::TC_TerminateFn>(sym("TC_Terminate"));
    d.SetClock = reinterpret_cast<tc::TC_SetClockFn>(sym(tc::kSetClockEntry));
    if (d.SetClock)
      d.SetClock(&TestClock::Instance().Record());
    else
      ADD_FAILURE() << path << " takes no clock";
    return loaded.emplace(path, d).first->second;
  }
};

inline tc::TcControlBlock Block(int com = 1, int address = 1) {
  tc::TcControlBlock cb{};
  cb.Port = static_cast<int16_t>(-com);
  cb.Address = static_cast<int16_t>(address);
  cb.Rs232 = -1;
  cb.MessageLength = 255;
  return cb;
}

// A settings folder whose [Ports] section maps COM1 (and more) to devices.
struct Lab {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  explicit Lab(const std::string& com1, const std::string& com2 = {}) {
    env.Set("XDG_CONFIG_HOME", dir.Path());
    std::string ini = "[Ports]\nCOM1=" + com1 + "\n";
    if (!com2.empty()) ini += "COM2=" + com2 + "\n";
    dir.Write("Galvora/galvora.ini", ini);
  }
  std::string SetFile(const std::string& text) { return dir.Write("data/tempctrl.set", text); }
};

// Asks until the answer is "stable" or the tries run out, the test's clock
// half a second on between asks; the stamps are whole seconds, so a
// settled chamber answers within a few of them.
inline bool PollUntilStable(const std::function<short()>& ask, int tries = 40) {
  for (int i = 0; i < tries; ++i) {
    if (ask() == -1) return true;
    TestClock::Instance().Advance(500);
  }
  return false;
}

}  // namespace drivertest
