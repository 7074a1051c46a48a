/*
 * Runs climate chambers for the TC_ exports: set points go out in °C and %RH, readings come back
 * in kelvin or %RH together with a stability verdict. A call finds its chamber by port and address
 * in one shared context; a chamber not met before is added and read at once, and its first good
 * reply settles which command form it takes. Set points stored before that wait in the device
 * until then. TC_Initialise must come before the calls that reach a chamber, and TC_Terminate
 * drops the context with all its devices.
 */
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "CPP_ALL/CLocale.h"
#include "CPP_ALL/DriverClock.h"
#include "CPP_ALL/DriverLifecycle.h"
#include "PolvennDriver.h"

namespace polvenn {

namespace {


std::unique_ptr<DriverContext> gContext;
// The stability stamps and pauses follow the clock the caller handed in.
tc::DriverClock gClock;

// With a null cb, as when TC_Terminate reads a chamber, a failed send is only returned, not
// reported.
bool SendCommand(DriverContext& ctx, const std::string& command, tc::TcControlBlock* cb, char* message) {
  if (ctx.ports.Send(command.data(), static_cast<int>(command.size())) == 0) return true;
  if (cb) tc::Fail(cb, message, "Error Sending " + command + " to Controller");
  return false;
}

// Sends the device's set points and discards the chamber's answer. Only a
// command the port did not take in full is reported.
bool SendSetPoints(DriverContext& ctx, PolvennDevice& d, tc::TcControlBlock* cb, char* message) {
  ctx.ports.UsePort(d.portIndex);
  std::string command = SetPointCommand(d.address, d.kind, d.temperatureSetPoint, d.humiditySetPoint);
  if (!SendCommand(ctx, command, cb, message)) return false;
  d.setPointsPending = false;
  gClock.PauseMs(1000);
  char discard[128];
  int capacity = sizeof discard;
  ctx.ports.ReadReply(discard, capacity);
  capacity = 3;
  ctx.ports.ReadReply(discard, capacity);
  return true;
}

// Reads the chamber: the reply length, or 0 when the read failed (the
// outputs then hold the device's last values and the failure is reported).
int ReadChamber(DriverContext& ctx, PolvennDevice& d, tc::TcControlBlock* cb, char* message, float& temperature,
                float& humidity) {
  ctx.ports.UsePort(d.portIndex);
  temperature = d.lastTemperature;
  humidity = d.lastHumidity;
  if (!SendCommand(ctx, ReadCommand(d.address), cb, message)) return 0;
  char reply[192];
  int length = sizeof reply;
  int rc = ctx.ports.ReadReply(reply, length);
  if (rc != 0) {
    tc::Fail(cb, message, tc::FormatC("Error %i Reading data", rc));
    return 0;
  }
  float setT = 0, actualT = 0, setH = 0, actualH = 0;
  int numbers;
  {
    // sscanf follows the locale's decimal sign: under a decimal comma, "25.0" would stop at 25 and
    // the next field would fail on ".0", giving one number instead of four.
    tc::CLocaleScope c;
    std::string text(reply, static_cast<size_t>(length));
    numbers = std::sscanf(text.c_str(), "%f %f %f %f", &setT, &actualT, &setH, &actualH);
  }
  // An empty reply ends here too, since sscanf then returns EOF. The last good values stay
  // untouched.
  if (numbers != 4) {
    tc::Fail(cb, message, tc::FormatC("Error %i Reading data", kShortReply));
    return 0;
  }
  d.lastTemperature = actualT + 273.15f;
  d.lastHumidity = actualH;
  temperature = d.lastTemperature;
  humidity = d.lastHumidity;
  // Decided once, on the first good reply: 91 characters mean humidity control, 90 do not. Set
  // points that were waiting for the command's form can go out now.
  if (d.kind == ChamberKind::Unknown) {
    d.kind = length > 90 ? ChamberKind::Humidity : ChamberKind::TemperatureOnly;
    if (d.setPointsPending) SendSetPoints(ctx, d, cb, message);
  }
  // The counter runs 1, 2, 0, so every third good read compares the chamber's set points with the
  // stored ones and sends them again if they differ. This also makes up for an earlier failed
  // send. Commands carry one decimal, so 25.04 goes out as 25.0, and the 0.1 margin keeps that
  // rounding from counting as a loss.
  d.readCounter = (d.readCounter + 1) % 3;
  if (d.readCounter == 0) {
    bool lost = std::fabs(d.temperatureSetPoint - setT) > 0.1f ||
                (d.kind == ChamberKind::Humidity && std::fabs(d.humiditySetPoint - setH) > 0.1f);
    if (lost) SendSetPoints(ctx, d, cb, message);
  }
  // A failed resend is reported, but the reading itself still counts.
  return length;
}

// Ports arrive as negative numbers: -1 gives index 0, -3 gives index 2. The port is opened before
// the device is added, so a failed open leaves no entry and the next call tries again. A failed
// first read still returns the device, so callers must check InstrumentError as well as null.
PolvennDevice* FindDevice(DriverContext& ctx, tc::TcControlBlock* cb, char* message) {
  const int index = -1 - cb->Port;
  for (auto& d : ctx.devices)
    if (d.portIndex == index && d.address == cb->Address) return &d;
  if (!tc::OpenDevicePort(ctx.ports, index, ctx.settings.BaudRate, cb, message)) return nullptr;
  PolvennDevice d;
  d.portIndex = static_cast<int16_t>(index);
  d.address = cb->Address;
  ctx.devices.push_front(std::move(d));
  PolvennDevice& created = ctx.devices.front();
  float t, h;
  ReadChamber(ctx, created, cb, message, t, h);  // decides the kind on a good reply
  return &created;
}

// Takes x in kelvin or %RH. A reading outside the tolerance empties the ring, so the stable period
// starts over: with a set point of 25 °C and a tolerance of 1, 299.35 K is 26.2 °C, 1.2 off, and
// clears it. With the target switched off, the quantity counts as stable at once.
bool IsQuantityStable(const tc::PolvennSettings& s, PolvennDevice& d, bool humidity, float x) {
  if (!humidity) {
    if (!s.TStableTarget) return true;
    float diff = std::fabs((x - 273.15f) - d.temperatureSetPoint);
    if (diff > s.TStableTolerance) {
      d.temperatureRing.Clear();
      return false;
    }
    return d.temperatureRing.AddAndTest(x, s.TStablePeriod, s.TStableSD, gClock.NowSeconds());
  }
  if (!s.HStableTarget) return true;
  float diff = std::fabs(x - d.humiditySetPoint);
  if (diff > s.HStableTolerance) {
    d.humidityRing.Clear();
    return false;
  }
  return d.humidityRing.AddAndTest(x, s.HStablePeriod, s.HStableSD, gClock.NowSeconds());
}

PolvennDevice* Enter(tc::TcControlBlock* cb, char* message) {
  DriverContext* ctx = tc::EnterCall(gContext, cb, message);
  if (!ctx) return nullptr;
  PolvennDevice* d = FindDevice(*ctx, cb, message);
  if (!d || cb->InstrumentError != 0) return nullptr;
  return d;
}

// Stores a set point; sends both set points once the chamber's kind is known.
void SetPoint(tc::TcControlBlock* cb, char* message, bool humidity, float value) {
  DriverContext* ctx = tc::EnterCall(gContext, cb, message);
  if (!ctx) return;
  PolvennDevice* d = FindDevice(*ctx, cb, message);
  if (!d) return;
  if (humidity) {
    d->humiditySetPoint = value;
    // Samples gathered around the old set point must not count towards stability at the new one.
    d->humidityRing.Clear();
  } else {
    d->temperatureSetPoint = value - 273.15f;
    d->temperatureRing.Clear();
  }
  if (d->kind == ChamberKind::Unknown) {
    // The command's form depends on the kind: nothing is sent before the
    // chamber has given a good reply; its first good reply sends them.
    d->setPointsPending = true;
    // An error already recorded by the first read says more, so it is kept.
    if (cb->InstrumentError == 0) tc::Fail(cb, message, "Chamber has not answered: set point not sent");
    return;
  }
  // The value is stored by now, so the comparison on every third good read can still send it.
  if (cb->InstrumentError != 0) return;
  SendSetPoints(*gContext, *d, cb, message);
}

// Returns -1 for stable and 0 otherwise. The chamber gives one temperature, so control and sample
// receive the same value; either pointer may be null.
short Reading(tc::TcControlBlock* cb, char* message, bool humidity, float* out, float* second) {
  PolvennDevice* d = Enter(cb, message);
  if (!d) return 0;
  float t = 0, h = 0;
  int length = ReadChamber(*gContext, *d, cb, message, t, h);
  float v = humidity ? h : t;
  if (out) *out = v;
  if (second) *second = v;
  // A failed read is no reading: never stable on a value the chamber did not give.
  if (length == 0) return 0;
  return IsQuantityStable(gContext->settings, *d, humidity, v) ? -1 : 0;
}

}  // namespace
}  // namespace polvenn

using namespace polvenn;

TC_EXPORT void TC_SetClock(const tc::TcClock* clock) { gClock.Set(clock); }

TC_EXPORT short TC_Identify(const char* model, char* identity, short identityLength, short* minimumK,
                            short* maximumK) {
  return tc::IdentifyAs(kIdentity, 170, 575, model, identity, identityLength, minimumK, maximumK);
}

TC_EXPORT short TC_Initialise(const char* settingsPath, char* message, short messageLength) {
  return tc::InitialiseContext(gContext, settingsPath, message, messageLength);
}

TC_EXPORT short TC_SetPointTemperature(tc::TcControlBlock* cb, char* message, float kelvin) {
  SetPoint(cb, message, false, kelvin);
  return 0;
}

TC_EXPORT short TC_SetPointHumidity(tc::TcControlBlock* cb, char* message, float percent) {
  SetPoint(cb, message, true, percent);
  return 0;
}

TC_EXPORT short TC_TemperatureIs(tc::TcControlBlock* cb, char* message, float* control, float* sample) {
  return Reading(cb, message, false, control, sample);
}

TC_EXPORT short TC_HumidityIs(tc::TcControlBlock* cb, char* message, float* percent) {
  return Reading(cb, message, true, percent, nullptr);
}

TC_EXPORT short TC_Terminate(short heatersOff, char* message, short messageLength) {
  if (!gContext) {
    tc::CopyMessage(message, messageLength, tc::kNotInitialised);
    return 0;
  }
  DriverContext& ctx = *gContext;
  if (heatersOff) {
    for (auto& d : ctx.devices) {
      if (d.kind == ChamberKind::Unknown) {
        // One more read to learn the command's form; a chamber that still
        // gives no good reply gets nothing.
        float t, h;
        // If set points are pending, a good reply sends them here, and the off command below then
        // follows and overrides them.
        ReadChamber(ctx, d, nullptr, nullptr, t, h);
        if (d.kind == ChamberKind::Unknown) continue;
      }
      ctx.ports.UsePort(d.portIndex);
      std::string command = OffCommand(d.address, d.kind);
      // The result is ignored so that one silent chamber does not keep the others from being
      // switched off.
      ctx.ports.Send(command.data(), static_cast<int>(command.size()));
      char discard[128];
      int capacity = sizeof discard;
      ctx.ports.ReadReply(discard, capacity);
    }
  }
  gContext.reset();
  return -1;
}
