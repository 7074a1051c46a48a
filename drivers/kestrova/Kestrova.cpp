/*
 * Exports the TC_ calls that run Modbus temperature controllers, with all shared state in one
 * driver context and one clock. The set point and temperature calls pass through Enter, which
 * finds or identifies the device and points the shared link at its port and slave address;
 * register traffic after that goes to this device. Setting a temperature stores it, loads the PID
 * band for it and may start an auto-tune. Polling the temperature then either watches that tune,
 * saving the tuned bands when it ends, or feeds the stability test. TC_Initialise has to come
 * first, and TC_Terminate frees the context with its devices.
 */
#include <cctype>
#include <cmath>
#include <memory>

#include "CPP_ALL/DriverClock.h"
#include "CPP_ALL/DriverLifecycle.h"
#include "KestrovaDriver.h"

namespace kestrova {

namespace {

const char kMissing[] = "Temperature Controller missing or wrong type";
const char kAutoTuneUnsupported[] = "Auto-tune NOT Supported for 2600/2700 series";
const char kHumidity[] = "Humidity Not Implemented";

// Owns the settings, ports, link and device list; null again after TC_Terminate, so device
// pointers must not be kept between calls.
std::unique_ptr<DriverContext> gContext;
// The stability stamps and pauses follow the clock the caller handed in.
tc::DriverClock gClock;

// Reads the identity, manual flag, units and held-back value of a new
// device. A controller whose manual flag or units cannot be read is not
// accepted: guessing auto and °C would turn a °F reading into a wrong kelvin.
bool IdentifyController(DriverContext& ctx, KestrovaDevice& d, tc::TcControlBlock* cb, char* message) {
  cb->GpibError = 0;
  cb->InstrumentError = 0;
  ModbusLink& link = ctx.link;
  uint32_t identity = 0;
  if (link.ReadRegister16(122, identity) != 0) {
    tc::Fail(cb, message, kMissing);
    return false;
  }
  // Clears bits 4 to 7 before the comparison, so 0x2640 becomes 0x2600 and counts as two-loop,
  // while a difference in the lowest digit still shows.
  identity &= 0xFF0F;
  bool twoLoop = identity == 0x2600 || identity == 0x2700;
  d.series = twoLoop ? 2 : 1;
  // The map has to be chosen before the next reads, because the units register differs between the
  // series: 516 or 10369.
  d.map = twoLoop ? TwoLoopMap() : SingleLoopMap();
  uint32_t manual = 0, units = 0, held = 0;
  if (link.ReadRegister16(d.map.autoManual, manual) != 0 || link.ReadRegister16(d.map.units, units) != 0) {
    tc::Fail(cb, message, kMissing);
    return false;
  }
  d.manualAtFirstContact = manual;
  d.units = units;
  // An unreadable value becomes 0, which later code takes as nothing to zero for a tune and
  // nothing to write back.
  d.heldBack = link.ReadRegister32(d.map.heldBack, held) == 0 ? BitsFloat(held) : 0.0f;
  link.WriteRegister16(d.map.autoTune, 0);  // ends a tune left running
  if (!twoLoop) ctx.settings.HeaterOnly = true;
  return true;
}

// Returns the device for the block's port and address, making contact on first use. Port and slave
// are selected again even for a known device, because the link is shared and may still point at
// another one. The returned pointer stays good as the list grows, since list nodes do not move.
KestrovaDevice* FindDevice(DriverContext& ctx, tc::TcControlBlock* cb, char* message) {
  // Ports arrive as negative numbers: -1 gives index 0 and -3 gives index 2.
  const int index = -1 - cb->Port;
  for (auto& d : ctx.devices) {
    if (d.portIndex == index && d.address == cb->Address) {
      ctx.ports.UsePort(index);
      ctx.link.SetSlaveAddress(d.address);
      return &d;
    }
  }
  // An address outside 1 to 247 would leave another slave addressed (0 is
  // the broadcast address): refused before anything is sent.
  if (cb->Address < 1 || cb->Address > 247) {
    tc::Fail(cb, message, kMissing);
    return nullptr;
  }
  if (!tc::OpenDevicePort(ctx.ports, index, ctx.settings.BaudRate, cb, message)) return nullptr;
  ctx.ports.UsePort(index);
  ctx.link.SetSlaveAddress(cb->Address);
  KestrovaDevice d;
  // A device that fails here is not stored, so the next call tries to identify it afresh.
  if (!IdentifyController(ctx, d, cb, message)) return nullptr;
  d.portIndex = static_cast<int16_t>(index);
  d.address = cb->Address;
  ctx.devices.push_front(std::move(d));
  return &ctx.devices.front();
}

// The order of regs is Pb, Ti, Td, Hcb, Lcb, RelC, as in RegisterMap. Pb and the two cutbacks are
// temperature differences, so they are scaled to the controller's units without a zero offset.
void WriteBand(DriverContext& ctx, const tc::PidBand& b, const uint16_t regs[6], int units) {
  ModbusLink& link = ctx.link;
  link.WriteRegister32(regs[0], FloatBits(SpanToUnits(b.Pb, units)));
  // Ti and Td already hold the register's bit pattern; a numeric conversion to float here would
  // change what the controller receives.
  link.WriteRegister32(regs[1], static_cast<uint32_t>(b.Ti));
  link.WriteRegister32(regs[2], static_cast<uint32_t>(b.Td));
  link.WriteRegister32(regs[3], FloatBits(SpanToUnits(b.Hcb, units)));
  link.WriteRegister32(regs[4], FloatBits(SpanToUnits(b.Lcb, units)));
  link.WriteRegister32(regs[5], FloatBits(b.RelC));
}

// Writes the PID parameters for the device's set point; true when an
// auto-tune is to start.
bool ApplyPidBand(DriverContext& ctx, KestrovaDevice& d, tc::TcControlBlock* cb, char* message) {
  const int units = static_cast<int>(d.units);
  tc::PidBand* control = tc::FindPidBand(ctx.settings.ControlTable, d.setPoint);
  tc::PidBand* sample = tc::FindPidBand(ctx.settings.SampleTable, d.setPoint);
  bool startTune = false;
  if (control) {
    if (!control->Auto) {
      WriteBand(ctx, *control, d.map.control, units);
    } else if (d.series == 1) {
      // Both cutback registers get 3 K before a tune, which is written as 5.4 to a °F controller.
      ctx.link.WriteRegister32(d.map.control[3], FloatBits(SpanToUnits(3.0f, units)));
      ctx.link.WriteRegister32(d.map.control[4], FloatBits(SpanToUnits(3.0f, units)));
      // Only asks for the tune: the caller starts it after the new set point has been written.
      startTune = true;
    } else {
      tc::Fail(cb, message, kAutoTuneUnsupported);
    }
  }
  // Single-loop maps have 0 for the sample registers, so only series 2 may write this band.
  if (!ctx.settings.HeaterOnly && sample && d.series == 2) {
    if (!sample->Auto) WriteBand(ctx, *sample, d.map.sample, units);
    else tc::Fail(cb, message, kAutoTuneUnsupported);
  }
  return startTune;
}

// Reads back the six tuned values of a loop; false when any read failed.
bool ReadBand(DriverContext& ctx, tc::PidBand& b, const uint16_t regs[6], int units) {
  uint32_t v[6];
  // All six values are collected before the band is touched, so a failed read leaves it unchanged.
  for (int i = 0; i < 6; ++i)
    if (ctx.link.ReadRegister32(regs[i], v[i]) != 0) return false;
  b.Pb = SpanFromUnits(BitsFloat(v[0]), units);
  b.Ti = static_cast<int32_t>(v[1]);
  b.Td = static_cast<int32_t>(v[2]);
  b.Hcb = SpanFromUnits(BitsFloat(v[3]), units);
  b.Lcb = SpanFromUnits(BitsFloat(v[4]), units);
  b.RelC = BitsFloat(v[5]);
  // The band is fixed from now on: the next set point in it writes these values instead of tuning
  // again.
  b.Auto = false;
  return true;
}

// Called on temperature polls while a tune is marked as in progress. Once the tune register reads
// 0, it copies the tuned values into the settings tables, writes the PID file and clears the mark.
// The mark is cleared even if a read-back failed, so the read-back is not repeated on the next
// poll.
void CheckAutoTune(DriverContext& ctx, KestrovaDevice& d, tc::TcControlBlock* cb, char* message) {
  uint32_t tune = 0;
  // A failed read of the tune register says nothing about the tune: it is
  // taken as still running.
  if (ctx.link.ReadRegister16(d.map.autoTune, tune) != 0 || tune != 0) return;
  const int units = static_cast<int>(d.units);
  // The stored set point finds the bands, and the pointers lead into the settings themselves, so
  // assigning through them changes what WritePidFile saves.
  tc::PidBand* control = tc::FindPidBand(ctx.settings.ControlTable, d.setPoint);
  tc::PidBand* sample = tc::FindPidBand(ctx.settings.SampleTable, d.setPoint);
  // The bands are fixed with the tuned values only when every read-back
  // worked; otherwise they stay as they were.
  bool ok = true;
  tc::PidBand tunedControl, tunedSample;
  if (control) {
    // Starting from a copy keeps ToK, which ReadBand does not set.
    tunedControl = *control;
    ok = ReadBand(ctx, tunedControl, d.map.control, units);
  }
  bool withSample = ok && !ctx.settings.HeaterOnly && sample && d.series == 2;
  if (withSample) {
    tunedSample = *sample;
    ok = ReadBand(ctx, tunedSample, d.map.sample, units);
  }
  if (ok && control) {
    *control = tunedControl;
    if (withSample) *sample = tunedSample;
    std::string why;
    if (!tc::WritePidFile(ctx.settings, &why)) tc::Fail(cb, message, "Unable to write PID file: " + why);
  }
  d.tuneInProgress = false;
  // Puts back the value that was set to zero when the tune started.
  if (d.heldBack != 0.0f) ctx.link.WriteRegister32(d.map.heldBack, FloatBits(d.heldBack));
}

// Reads one temperature register. On failure the last good value stands in
// the output and the failure is reported; no stability sample is taken.
bool ReadTemperature(DriverContext& ctx, const KestrovaDevice& d, uint16_t reg, float& last, int& failures,
                     float& out, int& code) {
  uint32_t raw = 0;
  code = ctx.link.ReadRegister32(reg, raw);
  if (code == 0) {
    // Only consecutive failures count; one good read starts the count again.
    failures = 0;
    last = UnitsToKelvin(BitsFloat(raw), static_cast<int>(d.units));
    out = last;
    return true;
  }
  ++failures;
  out = last;
  return false;
}

bool IsTemperatureStable(const tc::KestrovaSettings& s, KestrovaDevice& d, float sample, float control) {
  const float k = d.setPoint;
  bool within = true;
  if (s.TStabControlTarget) within = std::fabs(control - k) <= s.TStabControlTolerance;
  if (s.TStabSampleTarget) within = within && std::fabs(sample - k) <= s.TStabSampleTolerance;
  if (!within) {
    if (d.controlRing.Count() || d.sampleRing.Count()) {
      d.controlRing.Clear();
      d.sampleRing.Clear();
    }
    return false;
  }
  const uint64_t now = gClock.NowSeconds();
  // Both tests run before they are combined; joining the calls with && would skip the sample ring
  // whenever the control ring is not yet stable.
  bool c = s.TStabControlTarget ? d.controlRing.AddAndTest(control, s.TStabPeriod, s.TStabSD, now) : true;
  bool m = s.TStabSampleTarget ? d.sampleRing.AddAndTest(sample, s.TStabPeriod, s.TStabSD, now) : true;
  return c && m;
}

// The start of every per-device call that talks to the device: the driver
// must be initialised; errors are cleared; the device is found or contacted.
KestrovaDevice* Enter(tc::TcControlBlock* cb, char* message) {
  DriverContext* ctx = tc::EnterCall(gContext, cb, message);
  return ctx ? FindDevice(*ctx, cb, message) : nullptr;
}

}  // namespace
}  // namespace kestrova

using namespace kestrova;

// The clock lives outside the context, so it can be set before TC_Initialise and survives
// TC_Terminate.
TC_EXPORT void TC_SetClock(const tc::TcClock* clock) { gClock.Set(clock); }

TC_EXPORT short TC_Identify(const char* model, char* identity, short identityLength, short* minimumK,
                            short* maximumK) {
  return tc::IdentifyAs(kIdentity, 0, 1500, model, identity, identityLength, minimumK, maximumK);
}

TC_EXPORT short TC_Initialise(const char* settingsPath, char* message, short messageLength) {
  return tc::InitialiseContext(gContext, settingsPath, message, messageLength);
}

// The order matters: an old tune is stopped, manual mode is left, the PID values go out, then the
// set point, and only then does a new tune start. Returns 0 on every path; problems are reported
// through the control block.
TC_EXPORT short TC_SetPointTemperature(tc::TcControlBlock* cb, char* message, float kelvin) {
  KestrovaDevice* d = Enter(cb, message);
  if (!d) return 0;
  DriverContext& ctx = *gContext;
  const bool wasTuning = d->tuneInProgress;
  // Stored before ApplyPidBand, which looks up the bands by it.
  d->setPoint = kelvin;
  if (wasTuning) ctx.link.WriteRegister16(d->map.autoTune, 0);
  // The first set point takes a controller out of manual mode. Clearing the flag also marks it as
  // driven from here, so TC_Terminate will turn its heater off.
  if (d->manualAtFirstContact != 0) {
    d->manualAtFirstContact = 0;
    ctx.link.WriteRegister16(d->map.autoManual, 0);
  }
  d->tuneInProgress = ApplyPidBand(ctx, *d, cb, message);
  // The controller expects its own units: 300 K goes out as about 26.85 in °C or 80.33 in °F.
  ctx.link.WriteRegister32(d->map.setPoint, FloatBits(KelvinToUnits(kelvin, static_cast<int>(d->units))));
  if (d->tuneInProgress) {
    if (d->heldBack != 0.0f) ctx.link.WriteRegister32(d->map.heldBack, FloatBits(0.0f));
    ctx.link.WriteRegister16(d->map.autoTune, d->map.tuneStart);
  }
  // Samples gathered around the old set point must not count towards stability at the new one.
  d->controlRing.Clear();
  d->sampleRing.Clear();
  return 0;
}

TC_EXPORT short TC_SetPoint(tc::TcControlBlock* cb, char* message, float kelvin) {
  return TC_SetPointTemperature(cb, message, kelvin);
}

// Returns -1 only for a stable temperature, and 0 otherwise, errors included. Either output
// pointer may be null. After a failed read the last good value is handed out together with an
// error.
TC_EXPORT short TC_TemperatureIs(tc::TcControlBlock* cb, char* message, float* control, float* sample) {
  KestrovaDevice* d = Enter(cb, message);
  if (!d) return 0;
  DriverContext& ctx = *gContext;
  float c = 0, s = 0;
  int code = 0;
  bool good = ReadTemperature(ctx, *d, d->map.controlTemperature, d->lastControl, d->controlFailures, c, code);
  if (control) *control = c;
  // The first three failures in a row fall through to the general error below; the fourth ends the
  // call here, before the sample output is written.
  if (!good && d->controlFailures > 3) {
    tc::Fail(cb, message, "Heater Temperature Read failed");
    return 0;
  }
  int failedCode = good ? 0 : code;
  // Single-loop controllers have one register for both temperatures, so one read serves both and a
  // second request is saved.
  if (d->map.sampleTemperature == d->map.controlTemperature) {
    s = c;
    d->lastSample = d->lastControl;
  } else {
    bool sampleGood = ReadTemperature(ctx, *d, d->map.sampleTemperature, d->lastSample, d->sampleFailures, s, code);
    if (sample) *sample = s;
    if (!sampleGood && d->sampleFailures > 3) {
      tc::Fail(cb, message, "Sample Temperature Read failed");
      return 0;
    }
    // When both reads fail, the code of the control read is the one reported.
    if (!sampleGood && failedCode == 0) failedCode = code;
  }
  if (sample) *sample = s;
  // A failed read is no reading: it adds no sample and is never stable.
  if (failedCode != 0) {
    tc::Fail(cb, message, tc::FormatC("Error %i Reading data", failedCode));
    return 0;
  }
  // While tuning, and on the poll that sees the tune end, the readings are returned but not tested
  // for stability.
  if (d->tuneInProgress) {
    CheckAutoTune(ctx, *d, cb, message);
    return 0;
  }
  // A controller found in manual mode is not reported stable until a set point has been sent
  // through this driver.
  if (d->manualAtFirstContact == 1) return 0;
  return IsTemperatureStable(ctx.settings, *d, s, c) ? -1 : 0;
}

TC_EXPORT short TC_SetPointHumidity(tc::TcControlBlock* cb, char* message, float) {
  if (!cb) return 0;
  tc::Fail(cb, message, kHumidity);
  return 0;
}

TC_EXPORT short TC_HumidityIs(tc::TcControlBlock* cb, char* message, float* percent) {
  if (percent) *percent = 20.0f;
  if (cb) tc::Fail(cb, message, kHumidity);
  return -1;
}

// Returns -1 on success and 0 if a heater could not be turned off. One failure does not stop the
// loop, and the context is freed either way.
TC_EXPORT short TC_Terminate(short heatersOff, char* message, short messageLength) {
  if (!gContext) return -1;  // nothing to turn off or free
  DriverContext& ctx = *gContext;
  short result = -1;
  if (heatersOff) {
    for (auto& d : ctx.devices) {
      ctx.ports.UsePort(d.portIndex);
      ctx.link.SetSlaveAddress(d.address);
      // A controller that was in manual mode and got no set point from here keeps the output it
      // had.
      if (d.manualAtFirstContact != 0) continue;
      if (d.tuneInProgress) {
        ctx.link.WriteRegister16(d.map.autoTune, 0);
        if (d.heldBack != 0.0f) ctx.link.WriteRegister32(d.map.heldBack, FloatBits(d.heldBack));
      }
      bool ok;
      if (ctx.settings.OffState == tc::OffMode::SetPoint) {
        ok = ctx.link.WriteRegister32(d.map.setPoint,
                                      FloatBits(KelvinToUnits(ctx.settings.OffValue, static_cast<int>(d.units)))) == 0;
      } else {
        uint32_t lower = 0, upper = 0;
        // Unreadable limits fall back to 0 and 100. The off value is then held within them: with a
        // lower limit of 5, an off value of 0 is sent as 5.
        float lo = ctx.link.ReadRegister32(d.map.manualLower, lower) == 0 ? BitsFloat(lower) : 0.0f;
        float hi = ctx.link.ReadRegister32(d.map.manualUpper, upper) == 0 ? BitsFloat(upper) : 100.0f;
        float v = ctx.settings.OffValue;
        if (v < lo) v = lo;
        if (v > hi) v = hi;
        // The output is written only once the switch to manual mode has succeeded.
        ok = ctx.link.WriteRegister16(d.map.autoManual, 1) == 0 &&
             ctx.link.WriteRegister32(d.map.manualOutput, FloatBits(v)) == 0;
      }
      if (!ok) {
        tc::CopyMessage(message, messageLength, "Unable to turn heaters off");
        result = 0;
      }
    }
  }
  gContext.reset();
  return result;
}
