#pragma once
// The Polvenn library behind the TC_ exports: climate chambers with a
// carriage-return-terminated ASCII protocol. One command reads the set
// points and actual values, another writes the set points. Whether a
// chamber controls humidity is decided by the length of its first good
// reply to the read command.
#include <cstdint>
#include <list>
#include <string>

#include "CPP_ALL/PortManager.h"
#include "CPP_ALL/StabilityRing.h"
#include "CPP_ALL/TcDriver.h"
#include "PolvennSettings.h"

namespace polvenn {

inline constexpr const char* kIdentity = "Polvenn Controllers";
// Reading code of a reply with fewer than four numbers ("Error -9 Reading data").
inline constexpr int kShortReply = -9;

// |a| with zeros in front, its last `width` characters; a negative value is
// "-" and the last width - 1 characters.
std::string FormatAddress(int a, int width = 2);
// |x| as "%.1f" with zeros in front, its last `width` characters; negative:
// "-" and the last width - 1 characters.
std::string FormatField(float x, int width = 6);

enum class ChamberKind { Unknown, TemperatureOnly, Humidity };

std::string ReadCommand(int address);
std::string SetPointCommand(int address, ChamberKind kind, float celsius, float humidity);
std::string OffCommand(int address, ChamberKind kind);

struct PolvennDevice {
  tc::StabilityRing temperatureRing, humidityRing;
  int16_t portIndex = 0;
  int16_t address = 0;
  ChamberKind kind = ChamberKind::Unknown;
  float temperatureSetPoint = 25.0f;  // °C
  float humiditySetPoint = 50.0f;     // %RH
  bool setPointsPending = false;      // asked for before the kind was known
  // Last good readings and the read counter, kept per chamber.
  float lastTemperature = 298.15f;
  float lastHumidity = 50.0f;
  int readCounter = 0;
};

struct DriverContext {
  tc::PolvennSettings settings;
  tc::PortManager ports;
  std::list<PolvennDevice> devices;  // newest first
};

}  // namespace polvenn

TC_EXPORT short TC_Identify(const char* model, char* identity, short identityLength, short* minimumK,
                            short* maximumK);
TC_EXPORT short TC_Initialise(const char* settingsPath, char* message, short messageLength);
TC_EXPORT short TC_SetPointTemperature(tc::TcControlBlock* cb, char* message, float kelvin);
TC_EXPORT short TC_TemperatureIs(tc::TcControlBlock* cb, char* message, float* control, float* sample);
TC_EXPORT short TC_SetPointHumidity(tc::TcControlBlock* cb, char* message, float percent);
TC_EXPORT short TC_HumidityIs(tc::TcControlBlock* cb, char* message, float* percent);
TC_EXPORT short TC_Terminate(short heatersOff, char* message, short messageLength);
// Optional set-up: the clock the driver runs on (null: its own real clock).
TC_EXPORT void TC_SetClock(const tc::TcClock* clock);
