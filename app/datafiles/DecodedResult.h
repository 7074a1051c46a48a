/*
 * Holds one result in memory and turns it into and out of its fixed-length file form. Results
 * enter from a ResultClass through From or from a reader through Read, and leave through CopyTo,
 * Write or Encode. Write, Encode and Read take the fields in one shared order with no tags or
 * lengths between them, so a field's place is all that identifies it. A field added, dropped or
 * moved has to change in all three together, in both copying methods, and in kSize.
 */
#pragma once
// One decoded DC result: the 68-byte record of a .res file and the element
// of the DC reader's result cache.
#include <cstdint>
#include <cstring>

#include "datafiles/ResultClass.h"

struct DecodedResultType {
  // The sum of the encoded widths, not sizeof the struct, which the compiler pads: five 16-bit
  // integers (10), the date (8), four floats (16), five flag and value pairs of 2 + 4 bytes (30)
  // and the charge (4) make 68.
  static constexpr int kSize = 68;
  int16_t Unit = 0;
  int16_t Channel = 0;
  int16_t ScheduleRepeat = 0;
  int16_t Step = 0;
  int16_t StepRepeat = 0;
  double DateTime = 0;
  float FractionOfSecond = 0;
  float Rate = 0;
  float Voltage = 0;
  float Current = 0;
  // Each flag is stored beside its value, and the value is written even when the flag is false,
  // which keeps every record the same length.
  bool AuxTemperatureFound = false;
  float AuxTemperature = 0;
  bool AuxVoltage1Found = false;
  float AuxVoltage1 = 0;
  bool AuxVoltage2Found = false;
  float AuxVoltage2 = 0;
  bool AuxVoltage3Found = false;
  float AuxVoltage3 = 0;
  bool AuxVoltage4Found = false;
  float AuxVoltage4 = 0;
  float Charge = 0;

  template <class W> void Write(W& w) const {
    w.WriteI16(Unit);
    w.WriteI16(Channel);
    w.WriteI16(ScheduleRepeat);
    w.WriteI16(Step);
    w.WriteI16(StepRepeat);
    w.WriteDate(DateTime);
    w.WriteF32(FractionOfSecond);
    w.WriteF32(Rate);
    w.WriteF32(Voltage);
    w.WriteF32(Current);
    w.WriteBool(AuxTemperatureFound);
    w.WriteF32(AuxTemperature);
    w.WriteBool(AuxVoltage1Found);
    w.WriteF32(AuxVoltage1);
    w.WriteBool(AuxVoltage2Found);
    w.WriteF32(AuxVoltage2);
    w.WriteBool(AuxVoltage3Found);
    w.WriteF32(AuxVoltage3);
    w.WriteBool(AuxVoltage4Found);
    w.WriteF32(AuxVoltage4);
    w.WriteF32(Charge);
  }
  // The 68 bytes of the record, straight into a buffer.
  void Encode(uint8_t* p) const {
    // The argument's type sets how many bytes go out and how far p moves, so a field whose type
    // changes shifts all that follow it. The caller provides kSize bytes at p; nothing here checks
    // the room.
    auto put = [&p](auto v) {
      std::memcpy(p, &v, sizeof v);
      p += sizeof v;
    };
    // A flag takes two bytes, -1 for true. Without the cast the conditional would be an int and
    // take four, making the record 78 bytes long.
    auto putBool = [&put](bool b) { put(static_cast<int16_t>(b ? -1 : 0)); };
    put(Unit);
    put(Channel);
    put(ScheduleRepeat);
    put(Step);
    put(StepRepeat);
    // Lands at offset 10, not a multiple of 8, which the memcpy in put allows.
    put(DateTime);
    put(FractionOfSecond);
    put(Rate);
    put(Voltage);
    put(Current);
    putBool(AuxTemperatureFound);
    put(AuxTemperature);
    putBool(AuxVoltage1Found);
    put(AuxVoltage1);
    putBool(AuxVoltage2Found);
    put(AuxVoltage2);
    putBool(AuxVoltage3Found);
    put(AuxVoltage3);
    putBool(AuxVoltage4Found);
    put(AuxVoltage4);
    put(Charge);
  }
  template <class R> void Read(R& r) {
    Unit = r.ReadI16();
    Channel = r.ReadI16();
    ScheduleRepeat = r.ReadI16();
    Step = r.ReadI16();
    StepRepeat = r.ReadI16();
    DateTime = r.ReadDate();
    FractionOfSecond = r.ReadF32();
    Rate = r.ReadF32();
    Voltage = r.ReadF32();
    Current = r.ReadF32();
    AuxTemperatureFound = r.ReadBool();
    AuxTemperature = r.ReadF32();
    AuxVoltage1Found = r.ReadBool();
    AuxVoltage1 = r.ReadF32();
    AuxVoltage2Found = r.ReadBool();
    AuxVoltage2 = r.ReadF32();
    AuxVoltage3Found = r.ReadBool();
    AuxVoltage3 = r.ReadF32();
    AuxVoltage4Found = r.ReadBool();
    AuxVoltage4 = r.ReadF32();
    Charge = r.ReadF32();
  }

  // The DC properties of a result (the range codes are not part of it).
  static DecodedResultType From(const ResultClass& o) {
    DecodedResultType d;
    d.Unit = o.Unit;
    d.Channel = o.Channel;
    d.ScheduleRepeat = o.ScheduleRepeat;
    d.Step = o.Step;
    d.StepRepeat = o.StepRepeat;
    d.DateTime = o.DateTime;
    d.FractionOfSecond = o.FractionOfSecond;
    d.Rate = o.Rate;
    d.Voltage = o.Voltage;
    d.Current = o.Current;
    d.AuxTemperatureFound = o.AuxTemperatureFound;
    d.AuxTemperature = o.AuxTemperature;
    d.AuxVoltage1Found = o.AuxVoltage1Found;
    d.AuxVoltage1 = o.AuxVoltage1;
    d.AuxVoltage2Found = o.AuxVoltage2Found;
    d.AuxVoltage2 = o.AuxVoltage2;
    d.AuxVoltage3Found = o.AuxVoltage3Found;
    d.AuxVoltage3 = o.AuxVoltage3;
    d.AuxVoltage4Found = o.AuxVoltage4Found;
    d.AuxVoltage4 = o.AuxVoltage4;
    d.Charge = o.Charge;
    return d;
  }
  // Members of o that have no counterpart here, the range codes among them, keep the values they
  // had, so an o used again carries them over from its earlier result.
  void CopyTo(ResultClass& o) const {
    o.Unit = Unit;
    o.Channel = Channel;
    o.ScheduleRepeat = ScheduleRepeat;
    o.Step = Step;
    o.StepRepeat = StepRepeat;
    o.DateTime = DateTime;
    o.FractionOfSecond = FractionOfSecond;
    o.Rate = Rate;
    o.Voltage = Voltage;
    o.Current = Current;
    o.AuxTemperatureFound = AuxTemperatureFound;
    o.AuxTemperature = AuxTemperature;
    o.AuxVoltage1Found = AuxVoltage1Found;
    o.AuxVoltage1 = AuxVoltage1;
    o.AuxVoltage2Found = AuxVoltage2Found;
    o.AuxVoltage2 = AuxVoltage2;
    o.AuxVoltage3Found = AuxVoltage3Found;
    o.AuxVoltage3 = AuxVoltage3;
    o.AuxVoltage4Found = AuxVoltage4Found;
    o.AuxVoltage4 = AuxVoltage4;
    o.Charge = Charge;
  }
};
