#pragma once
// A chamber driver in memory: chambers by (port, address), each with a
// temperature that goes to its set point at once (or stays, when told), a
// stability verdict and a humidity; every call recorded as a line. The
// loader hands out drivers over one shared FakeChambers, so a test keeps
// looking at the chambers after the binding has taken the driver.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chamber/Tmpdrive.h"
#include "platform/ErrorReport.h"
#include "shared/Format.h"

namespace chambertest {

struct FakeChamber {
  float temperature = 293.15F;
  bool follow = true;        // the chamber reaches each set point at once
  bool stable = true;
  float humidity = 40.0F;
  bool humidityStable = true;
  bool failReads = false;    // reads report an instrument error
  bool refuseSetPoints = false;
};

struct FakeChambers {
  std::string identity = "Kestrova 2000 Series";
  bool initialiseOk = true;
  std::string initialiseMessage = "Could not open initialisation file";
  bool terminateOk = true;
  // A terminate has ended the driver: until it is initialised again every
  // device call fails, as the real drivers' do.
  bool terminated = false;
  std::optional<platform::AppError> loadError;
  bool loaded = false;  // the library is mapped
  int loads = 0;
  std::map<std::pair<int, int>, FakeChamber> chambers;
  std::vector<std::string> calls;
  // Temperature set points in the order sent, as "port/address value".
  std::vector<std::string> setPoints;
  // Called at each temperature read, before the chamber answers.
  std::function<void()> onRead;

  FakeChamber& At(int port, int address) { return chambers[{port, address}]; }
  // Calls whose line begins with the text.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

class FakeDriver : public chamber::ChamberDriver {
 public:
  explicit FakeDriver(FakeChambers& c) : c_(c) {}

  int16_t Identify(const std::string& model, char* identity, int16_t identityLength, int16_t& minimumK,
                   int16_t& maximumK) override {
    c_.calls.push_back("Identify " + model);
    minimumK = 0;
    maximumK = 1500;
    if (model == c_.identity) return -1;
    Copy(identity, identityLength, c_.identity);
    return 0;
  }
  int16_t Initialise(const std::string& settingsPath, char* message, int16_t messageLength) override {
    c_.calls.push_back("Initialise " + settingsPath);
    if (c_.initialiseOk) {
      c_.terminated = false;
      return -1;
    }
    Copy(message, messageLength, c_.initialiseMessage);
    return 0;
  }
  void SetPointTemperature(chamber::TcControlBlock& cb, char* message, float kelvin) override {
    const std::string key = Key(cb);
    c_.calls.push_back("SetPointTemperature " + key + " " + SingleText(kelvin));
    FakeChamber* ch = Find(cb, message);
    if (!ch) return;
    if (ch->refuseSetPoints) return Fail(cb, message, "Set point refused");
    c_.setPoints.push_back(key + " " + SingleText(kelvin));
    if (ch->follow) ch->temperature = kelvin;
  }
  void SetPointHumidity(chamber::TcControlBlock& cb, char* message, float percent) override {
    c_.calls.push_back("SetPointHumidity " + Key(cb) + " " + SingleText(percent));
    FakeChamber* ch = Find(cb, message);
    if (ch && ch->follow) ch->humidity = percent;
  }
  int16_t TemperatureIs(chamber::TcControlBlock& cb, char* message, float& controlK, float& sampleK) override {
    c_.calls.push_back("TemperatureIs " + Key(cb));
    if (c_.onRead) c_.onRead();
    FakeChamber* ch = Find(cb, message);
    if (!ch) return 0;
    if (ch->failReads) {
      controlK = sampleK = 0;
      Fail(cb, message, "Heater Temperature Read failed");
      return 0;
    }
    controlK = sampleK = ch->temperature;
    return ch->stable ? -1 : 0;
  }
  int16_t HumidityIs(chamber::TcControlBlock& cb, char* message, float& percent) override {
    c_.calls.push_back("HumidityIs " + Key(cb));
    FakeChamber* ch = Find(cb, message);
    if (!ch) return 0;
    percent = ch->humidity;
    return ch->humidityStable ? -1 : 0;
  }
  int16_t Terminate(bool heatersOff, char* message, int16_t messageLength) override {
    c_.calls.push_back(std::string("Terminate ") + (heatersOff ? "heaters off" : "heaters on"));
    if (c_.terminateOk) {
      c_.terminated = true;
      return -1;
    }
    Copy(message, messageLength, "Unable to turn heaters off");
    return 0;
  }

 private:
  static std::string Key(const chamber::TcControlBlock& cb) {
    return std::to_string(cb.Port) + "/" + std::to_string(cb.Address);
  }
  static void Copy(char* buffer, int capacity, const std::string& text) {
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  static void Fail(chamber::TcControlBlock& cb, char* message, const std::string& text) {
    cb.InstrumentError = -1;
    Copy(message, cb.MessageLength, text);
  }
  FakeChamber* Find(chamber::TcControlBlock& cb, char* message) {
    cb.GpibError = 0;
    cb.InstrumentError = 0;
    if (c_.terminated) {
      Fail(cb, message, "DLL is not initialised");
      return nullptr;
    }
    auto it = c_.chambers.find({cb.Port, cb.Address});
    if (it == c_.chambers.end()) {
      Fail(cb, message, "Temperature Controller missing or wrong type");
      return nullptr;
    }
    return &it->second;
  }
  FakeChambers& c_;
};

class FakeLoader : public chamber::ChamberDriverLoader {
 public:
  explicit FakeLoader(FakeChambers& c) : c_(c) {}
  bool LibraryInUse(const std::string& fileName) const override {
    return fileName == chamber::kDriverFileName && c_.loaded;
  }
  std::unique_ptr<chamber::ChamberDriver> Load(const std::string& path) override {
    c_.calls.push_back("Load " + path);
    ++c_.loads;
    if (c_.loadError) throw *c_.loadError;
    c_.loaded = true;
    return std::make_unique<FakeDriver>(c_);
  }

 private:
  FakeChambers& c_;
};

}  // namespace chambertest
