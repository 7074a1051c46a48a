#pragma once
// The Kestrova library behind the TC_ exports: controllers of the
// "Kestrova 2000 Series" (single-loop, and the two-loop 2600/2700 series)
// reached by Modbus RTU. A device is a (port index, slave address) pair;
// devices on one port share it.
#include <cstdint>
#include <list>
#include <string>

#include "CPP_ALL/PortManager.h"
#include "CPP_ALL/StabilityRing.h"
#include "CPP_ALL/TcDriver.h"
#include "KestrovaSettings.h"
#include "ModbusLink.h"

namespace kestrova {

inline constexpr const char* kIdentity = "Kestrova 2000 Series";

// Register numbers of one controller series.
struct RegisterMap {
  uint16_t identity = 122;
  uint16_t sampleTemperature = 32770;
  uint16_t controlTemperature = 32770;
  uint16_t setPoint = 32772;
  uint16_t autoManual = 273;
  uint16_t manualOutput = 32774;
  uint16_t manualLower = 32830;
  uint16_t manualUpper = 32828;
  uint16_t heldBack = 32838;
  uint16_t autoTune = 270;
  uint16_t tuneStart = 1;
  uint16_t units = 516;
  // Pb, Ti, Td, Hcb, Lcb, RelC of each loop (0: none).
  uint16_t control[6] = {32780, 32784, 32786, 32804, 32802, 32806};
  uint16_t sample[6] = {0, 0, 0, 0, 0, 0};
};
RegisterMap SingleLoopMap();
RegisterMap TwoLoopMap();

// Temperatures and spans between kelvin and the controller's units code
// (0 °C, 1 °F, other kelvin), in single precision.
float UnitsToKelvin(float x, int units);
float KelvinToUnits(float k, int units);
float SpanToUnits(float s, int units);
float SpanFromUnits(float s, int units);

struct KestrovaDevice {
  tc::StabilityRing controlRing, sampleRing;
  RegisterMap map;
  int series = 1;
  int16_t portIndex = 0;
  int16_t address = 0;
  bool tuneInProgress = false;
  float setPoint = 0.0f;  // kelvin; no reading is within tolerance of it before the first set point
  float heldBack = 0.0f;
  uint32_t manualAtFirstContact = 0;
  uint32_t units = 0;
  // Last good readings and consecutive failed reads, kept per device.
  float lastControl = 0.0f, lastSample = 0.0f;
  int controlFailures = 0, sampleFailures = 0;
};

// Adapts the port manager to the Modbus link: each request waits for its
// reply as long as the settings say.
class PortTransport : public ModbusTransport {
 public:
  PortTransport(tc::PortManager& ports, const tc::KestrovaSettings& settings) : ports_(ports), settings_(settings) {}
  bool PortOpen() override { return ports_.IsOpen(ports_.CurrentPort()); }
  int Transact(const uint8_t* request, int length) override {
    return ports_.Transact(request, length, settings_.ReplyTimeoutMs);
  }
  void CopyReply(uint8_t* buffer, int& capacity) override { ports_.CopyReply(buffer, capacity); }

 private:
  tc::PortManager& ports_;
  const tc::KestrovaSettings& settings_;
};

struct DriverContext {
  tc::KestrovaSettings settings;
  tc::PortManager ports;
  PortTransport transport{ports, settings};
  ModbusLink link{transport};
  std::list<KestrovaDevice> devices;  // newest first
  DriverContext() {
    ports.SetReplyRecogniser([](const uint8_t* b, int n) { return ModbusLink::IsWholeReply(b, n); });
  }
};

}  // namespace kestrova

TC_EXPORT short TC_Identify(const char* model, char* identity, short identityLength, short* minimumK,
                            short* maximumK);
TC_EXPORT short TC_Initialise(const char* settingsPath, char* message, short messageLength);
TC_EXPORT short TC_SetPointTemperature(tc::TcControlBlock* cb, char* message, float kelvin);
TC_EXPORT short TC_SetPoint(tc::TcControlBlock* cb, char* message, float kelvin);
TC_EXPORT short TC_TemperatureIs(tc::TcControlBlock* cb, char* message, float* control, float* sample);
TC_EXPORT short TC_SetPointHumidity(tc::TcControlBlock* cb, char* message, float percent);
TC_EXPORT short TC_HumidityIs(tc::TcControlBlock* cb, char* message, float* percent);
TC_EXPORT short TC_Terminate(short heatersOff, char* message, short messageLength);
// Optional set-up: the clock the driver runs on (null: its own real clock).
TC_EXPORT void TC_SetClock(const tc::TcClock* clock);
