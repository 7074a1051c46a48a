// DC data-file reader: the .dat word stream item by item (headers, time
// stamps, damage) and the plain run of readings between headers.
#include "datafiles/DataReaderClass.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "datafiles/DataReaderDecode.h"
#include "platform/Clock.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "shared/Format.h"
#include "shared/AxisTables.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
#include "shared/PowerBoosterTable.h"
#include "shared/Temperature.h"

using namespace datareader_detail;
using platform::MsgButtons;
using platform::MsgIcon;

// The channel's scaling, worked out again after an exponent or range
// header. A word times 2^(exponent - 15) is exactly what CalcFloat gives.
DataReaderClass::ChannelState& DataReaderClass::Scaled(int u, int c) {
  ChannelState& s = ch_[u][c];
  if (!s.FactorsValid) {
    const int16_t model = BoosterModel(boosterCodes_[u][c]);
    s.VoltageScale = std::ldexp(1.0, s.VoltageExponent - 15);
    s.CurrentScale = std::ldexp(1.0, s.CurrentExponent - 15);
    static const std::vector<PowerBoosterLimitsType> kNoModels;
    const std::vector<PowerBoosterLimitsType>& models = Options.Boosters ? *Options.Boosters : kNoModels;
    s.VoltageFactor = GetPowerBoosterVoltageScalingFactor(models, model);
    s.CurrentFactor = static_cast<float>(GetPowerBoosterCurrentScalingFactor(models, model, s.CurrentRange));
    s.FactorsValid = true;
  }
  return s;
}

// One item the plain path does not cover, as one GetResult call for the
// next result would decode it (its own mark and damage record): Result
// with the result in d, End when decoding stops (the data ended or a
// fault), Header otherwise.
DataReaderClass::Item DataReaderClass::NextOddItem(DecodedResultType& d) {
  const int32_t n = resultsDecoded_ + 1;
  Damage dmg;
  bool moc = false;
  Item it = Item::Header;
  while (StreamLeft() >= 2) {
    it = NextItem(d, n, true, dmg, moc);
    if (it == Item::Fault || it == Item::End || it == Item::Result) break;
    pacer_.Sometimes();
    // Back to the plain path once nothing holds over from this item.
    if (!moc && !dmg.found) break;
  }
  if (dmg.found) DamageWarning(n, dmg);
  if (it == Item::Result) return Item::Result;
  if (it == Item::Fault || it == Item::End || StreamLeft() < 2) return Item::End;
  return Item::Header;
}

void DataReaderClass::DamageWarning(int32_t n, const Damage& dmg) {
  if (corruptWarningShown_ || !Options.CorruptWarning) return;
  corruptWarningShown_ = true;
  Options.ui().MsgBox("This file contains corrupt data at result " + std::to_string(n) + ", byte position " +
                          std::to_string(dmg.position) + " (h" + Hex(dmg.position) + ")" + kCrLf + kCrLf + "Error : " +
                          dmg.Message() + kCrLf + kCrLf +
                          "You may be able to correct it using the Data File Repair Wizard",
                      MsgButtons::OK, MsgIcon::Exclamation);
}

bool DataReaderClass::ReadStamp(bool oldOrder, float& t) {
  uint8_t b[4];
  if (!in_.Read(b, 4)) return false;
  t = oldOrder ? ConvertReverseIEEE754StringtoIEEE754Float(b[1], b[0], b[3], b[2]) : ConvertReverseIEEE754StringtoIEEE754Float(b[0], b[1], b[2], b[3]);
  return true;
}

// A time stamp header (0x20): the stamp's four bytes follow it.
DataReaderClass::Item DataReaderClass::ApplyTimeStamp(uint8_t v, ChannelState* s, Damage& dmg, bool& moc) {
  if (v != 2 && v != 3 && v != 7 && v != 8 && v != 9) return Item::Header;
  float t = 0;
  if (!ReadStamp((v == 8 || v == 9) ? false : Options.UseOldMOC, t)) return Item::End;
  if (!s) return Item::Fault;
  switch (v) {
    case 2: s->PauseStartTime = t; break;
    case 3: s->ChannelTime = t + s->ChannelTime - s->PauseStartTime; break;
    case 7:
      if (t < 0) {
        Trace("Negative MOC timestamp found!");
        dmg.Set("An invalid Measure-on-change timestamp has been found! (" + Num(t, Options.DecimalChar) + " seconds)",
                in_.Pos() + 1);
      }
      s->ChannelTime = t;
      moc = true;
      s->SampleInterval = 0;
      break;
    case 8:
      if (t >= s->ChannelTime) s->ChannelTime = t;
      Trace([&] { return "Step start time stamp received 8000 2008 : " + Num(t, Options.DecimalChar) + " seconds since exp start"; });
      s->StepEndPending = false;
      break;
    case 9:
      Trace([&] { return "Step end time stamp received 8000 2009 : " + Num(t, Options.DecimalChar); });
      if (t < 0) t = 0;
      s->StepEndTime = s->ChannelTime + t;
      s->StepEndPending = true;
      break;
  }
  return Item::Header;
}

// A header that sets one of the current channel's scaling, rate or
// position values.
DataReaderClass::Item DataReaderClass::ApplyChannelSetting(int code, uint8_t v, ChannelState& s, bool& moc) {
  const int16_t sv = ConvertByteToInt(v);
  switch (code) {
    case 0x10: s.VoltageExponent = sv; s.FactorsValid = false; break;
    case 0x11:
      if (sv <= 4) {
        s.CurrentExponent = sv;
        s.FactorsValid = false;
      }
      else {
        Trace([&] { return "Bad Current exponent: " + std::to_string(sv); });
      }
      break;
    case 0x15: {
      double f = GetRateFrequency(Options.ui(), v);
      if (f == 0) return Item::Fault;
      s.SampleInterval = static_cast<float>(1.0 / f);
      s.RateValue = 1.0f / s.SampleInterval;
      if (s.RateValue >= 1) s.RateValue = std::nearbyint(s.RateValue);
      break;
    }
    case 0x1A: s.VoltageRange = sv; s.FactorsValid = false; break;
    case 0x1B: s.CurrentRange = sv; s.FactorsValid = false; break;
    case 0x22: s.StepRepeat = stepRepeatHigh_ * 256 + v - 1; break;
    case 0x23: s.Step = v; moc = false; break;
    case 0x25: s.ScheduleRepeat = scheduleRepeatHigh_ * 256 + v - 1; break;
    case 0x26: s.ChannelTime += s.SampleInterval; break;
  }
  return Item::Header;
}

DataReaderClass::Item DataReaderClass::ApplyHeader(uint16_t hw, Damage& dmg, bool& moc) {
  const int code = hw >> 8;
  const uint8_t v = hw & 0xFF;
  const bool chanOk = currentUnit_ < 12 && currentChannel_ < 8;
  ChannelState* s = chanOk ? &ch_[currentUnit_][currentChannel_] : nullptr;
  switch (code) {
    case 0xFF: currentUnit_ = v; return Item::Header;
    case 0xFE: currentChannel_ = v; return Item::Header;
    case 0x21: stepRepeatHigh_ = v; return Item::Header;
    case 0x24: scheduleRepeatHigh_ = v; return Item::Header;
    case 0x01: case 0x14: case 0x16: case 0x17: case 0x1C: case 0x30: return Item::Header;
    default: break;
  }
  if (code >= 0x40 && code <= 0x4F) return Item::Header;
  if (code == 0x20) return ApplyTimeStamp(v, s, dmg, moc);
  switch (code) {
    case 0x10: case 0x11: case 0x15: case 0x1A: case 0x1B: case 0x22: case 0x23: case 0x25: case 0x26:
      if (!s) return Item::Fault;
      break;
    default:
      Trace([&] { return "Bad header code : " + Hex(code); });
      return Item::Header;
  }
  return ApplyChannelSetting(code, v, *s, moc);
}

DataReaderClass::Item DataReaderClass::NextItem(DecodedResultType& d, int32_t n, bool dontCache, Damage& dmg,
                                                bool& moc) {
  uint16_t w;
  if (!in_.Word(w)) return Item::End;
  if (w == df::kEscape) {
    uint16_t hw;
    if (!in_.Word(hw)) return Item::End;
    if (hw == df::kEscape) {
      Trace("2nd 8000 found!");
      dmg.Set("Double 8000 code", in_.Pos() + 1);
      if (!in_.Word(hw)) return Item::End;
    }
    return ApplyHeader(hw, dmg, moc);
  }
  // A data word: the voltage of a result of the current unit and channel.
  if (StreamLeft() < 2) return Item::End;
  const int u = currentUnit_, c = currentChannel_;
  if (u >= 12 || c >= 8) {
    uint16_t skip;
    in_.Word(skip);
    return Item::Fault;
  }
  ChannelState& s = ch_[u][c];
  if (s.SampleInterval == 0 && !moc) {
    Trace("Data found before rate code header!");
    dmg.Set("Data found before rate code header", in_.Pos() + 1);
    return Item::Dropped;
  }
  if (s.StepEndPending) {
    s.ChannelTime = s.StepEndTime;
    s.StepEndPending = false;
  } else if (!moc) {
    s.ChannelTime += s.SampleInterval;
  }
  Scaled(u, c);
  const float voltage = static_cast<float>(static_cast<int16_t>(w) * s.VoltageScale) * s.VoltageFactor;
  uint16_t cw;
  if (!in_.Word(cw)) return Item::End;
  if (cw == df::kEscape) {
    Trace("8000 current found!");
    dmg.Set("8000 current", in_.Pos() + 1);
    in_.Seek(in_.Pos() - 2);
    return Item::Dropped;
  }
  const float current =
      static_cast<float>(static_cast<int16_t>(cw) * s.CurrentScale) * s.CurrentFactor;

  const Item aux = ReadAux(u, c, d);
  if (aux != Item::Result) return aux;
  return Complete(u, c, voltage, current, moc, resultsDecoded_ + 1 == n, dontCache, d) ? Item::Result : Item::Fault;
}

// The auxiliary voltages and the temperature that follow a reading of
// channel (u, c), into d once all are read: Result, or End when the data
// ends first, or Fault for a channel with more auxiliary voltages than a
// result holds.
DataReaderClass::Item DataReaderClass::ReadAux(int u, int c, DecodedResultType& d) {
  float aux[4] = {0, 0, 0, 0};
  bool auxFound[4] = {false, false, false, false};
  const int k = auxVCount_[u][c];
  if (k > 4) return Item::Fault;
  for (int i = 1; i <= k; ++i) {
    uint16_t aw;
    if (!in_.Word(aw)) return Item::End;
    if (aw == df::kEscape) {
      uint16_t hw;
      if (!in_.Word(hw)) return Item::End;
      const int code = hw >> 8;
      if (code < 0x40 || code > 0x4F) {
        Trace("Non-exponent 8000 found in place of auxV exponent. Could be a no-valid-data");
        break;
      }
      auxVExponent_[u][code - 0x40] = ConvertByteToInt(hw & 0xFF);
      if (!in_.Word(aw)) return Item::End;
    }
    const int a = GetNthAuxVForChannel(u, c, i);
    aux[i - 1] = CalcFloat(static_cast<int16_t>(aw), auxVExponent_[u][a - 1]);
    auxFound[i - 1] = true;
  }
  float temperature = 0;
  bool tempFound = false;
  if (auxTMap_[u][c] > 0) {
    uint16_t tw;
    if (!in_.Word(tw)) return Item::End;
    if (tw == df::kEscape) {
      uint16_t hw;
      if (!in_.Word(hw)) return Item::End;
      if ((hw >> 8) != 0x30) Trace("Strange header found instead of delimiter");
    } else {
      temperature = CalcAuxTemp(static_cast<int16_t>(tw));
      tempFound = true;
    }
  }
  d.AuxTemperatureFound = tempFound;
  d.AuxTemperature = temperature;
  d.AuxVoltage1Found = auxFound[0];
  d.AuxVoltage1 = aux[0];
  d.AuxVoltage2Found = auxFound[1];
  d.AuxVoltage2 = aux[1];
  d.AuxVoltage3Found = auxFound[2];
  d.AuxVoltage3 = aux[2];
  d.AuxVoltage4Found = auxFound[3];
  d.AuxVoltage4 = aux[3];
  return Item::Result;
}

// The rest of a result once its words are read: time, rate, charge, the
// cache, and the count of decoded results.
inline bool DataReaderClass::Complete(int u, int c, float voltage, float current, bool moc, bool requested,
                                      bool dontCache, DecodedResultType& d) {
  ChannelState& s = ch_[u][c];
  // Under a measure-on-change stamp there is no rate; otherwise the one
  // of the rate header in force (1 or more rounded to a whole number).
  const float rate = moc ? 0.0f : s.RateValue;
  // Charge: accumulated in double, so it keeps advancing in long runs.
  if (!s.HasLast) {
    s.HasLast = true;
    s.LastElapsed = 0;
    s.LastCurrent = 0;
    s.LastCharge = 0;
  }
  // Time: whole seconds into the date, the rest into the fraction.
  const Reckoning k = Reckon(s.ChannelTime, current, Options.AverageFilter, s.LastElapsed, s.LastCurrent, s.LastCharge);

  const int32_t num = resultsDecoded_ + 1;
  const bool cacheIt = !dontCache && Options.Cache && num > highestCached_;
  if ((requested || cacheIt) && (s.StepRepeat + 1 > 32767 || s.ScheduleRepeat + 1 > 32767)) return false;

  d.Unit = static_cast<int16_t>(u + 1);
  d.Channel = static_cast<int16_t>(c + 1);
  d.ScheduleRepeat = static_cast<int16_t>(s.ScheduleRepeat + 1);
  d.Step = s.Step;
  d.StepRepeat = static_cast<int16_t>(s.StepRepeat + 1);
  if (k.wholeSeconds != s.DateWhole || s.DateStart != ExperimentStartDate) {
    s.DateWhole = k.wholeSeconds;
    s.DateStart = ExperimentStartDate;
    s.DateValue = ExperimentStartDate + k.whole / 86400.0;
  }
  d.DateTime = s.DateValue;
  d.FractionOfSecond = k.fraction;
  d.Rate = rate;
  d.Voltage = voltage;
  d.Current = current;
  d.Charge = static_cast<float>(k.charge);

  if (cacheIt && !StoreInCache(num, d)) return false;
  resultsDecoded_ = num;
  s.LastElapsed = k.elapsed;
  s.LastCurrent = current;
  s.LastCharge = k.charge;
  return true;
}

// The channel in force when its readings are plain (two words, nothing
// pending, repeats within 16 bits), with its scaling worked out; else none.
DataReaderClass::ChannelState* DataReaderClass::PlainChannel() {
  const int u = currentUnit_, c = currentChannel_;
  if (u >= 12 || c >= 8 || auxVCount_[u][c] != 0 || auxTMap_[u][c] > 0) return nullptr;
  ChannelState& s = ch_[u][c];
  if (s.SampleInterval == 0 || s.StepEndPending || s.StepRepeat + 1 > 32767 || s.ScheduleRepeat + 1 > 32767)
    return nullptr;
  return &Scaled(u, c);
}

int32_t DataReaderClass::PlainRun(int32_t upTo, bool everyRequested, bool dontCache, DecodedResultType* out,
                                  DecodedResultType& d, bool& fault, bool readingsOnly) {
  PlainRequest q{upTo, everyRequested, dontCache, readingsOnly, out, &d};
  // Reading ahead, the run ends right after its last result: headers
  // passed after it are read again by the request that needs them.
  q.endPos = in_.Pos();
  q.endUnit = currentUnit_;
  q.endChannel = currentChannel_;
  while (resultsDecoded_ < upTo) {
    const uint8_t* p;
    size_t avail = PeekStream(p);
    if (avail < 4) break;
    // Every item here is 4 bytes: an escape and its header, or a voltage
    // and a current word.
    Piece piece = Piece::Done;
    in_.Skip(PlainPiece(q, p, p + (avail & ~size_t{3}) - 4, piece));
    if (piece == Piece::Fault) {
      fault = true;
      return q.got;
    }
    if (piece != Piece::Done) break;
  }
  if (readingsOnly) {
    in_.Seek(q.endPos);
    currentUnit_ = q.endUnit;
    currentChannel_ = q.endChannel;
  }
  return q.got;
}

// One piece of the read buffer, from start up to the item at last, as
// PlainRun decodes it; returns the bytes used. piece tells why it stopped:
// Done (the piece or q.upTo reached), Odd (an item for the item path) or
// Fault.
size_t DataReaderClass::PlainPiece(PlainRequest& q, const uint8_t* const start, const uint8_t* const last,
                                   Piece& piece) {
  const bool caching = !q.dontCache && Options.Cache;
  const uint8_t* p = start;
  // Without the cache, the channel's running values are kept in locals
  // while its readings follow one another, and put back when it changes.
  PlainChain chain;
  ChannelState* s = nullptr;
  auto take = [&] {
    s = PlainChannel();
    if (s && !caching) chain.Take(*s, ExperimentStartDate, currentUnit_, currentChannel_, plainProto_);
  };
  auto put = [&] {
    if (s && !caching) chain.Put(*s);
  };
  if (!caching) take();
  int32_t decoded = resultsDecoded_;
  piece = Piece::Done;
  while (p <= last && decoded < q.upTo) {
    uint16_t w, w2;
    const Quad kind = Classify(p, w, w2);
    if (kind == Quad::Delimiter) {
      p += 4;
      continue;
    }
    if (kind != Quad::Reading) {
      const int code = w2 >> 8;
      if (kind == Quad::Other || (q.readingsOnly && code != 0xFF && code != 0xFE)) {
        piece = Piece::Odd;  // time stamps and doubled escapes: one item at a time
        break;
      }
      p += 4;
      bool moc = false;
      Damage none;
      put();
      resultsDecoded_ = decoded;
      if (ApplyHeader(w2, none, moc) == Item::Fault) {
        piece = Piece::Fault;
        return static_cast<size_t>(p - start);
      }
      take();
      continue;
    }
    if (caching) s = PlainChannel();
    if (!s || w2 == df::kEscape) {
      piece = Piece::Odd;
      break;
    }
    DecodedResultType& t = q.out ? q.out[q.got] : *q.d;
    if (caching) {
      if (!CachedReading(*s, w, w2, q.everyRequested || resultsDecoded_ + 1 == q.upTo, q.dontCache, t)) {
        piece = Piece::Fault;
        return static_cast<size_t>(p + 4 - start);
      }
      decoded = resultsDecoded_;
    } else {
      chain.Reading(w, w2, Options.AverageFilter, ExperimentStartDate, plainProto_, t);
      ++decoded;
    }
    p += 4;
    ++q.got;
    if (q.readingsOnly) {
      q.endPos = in_.Pos() + (p - start);
      q.endUnit = currentUnit_;
      q.endChannel = currentChannel_;
    }
    pacer_.Sometimes();
  }
  put();
  resultsDecoded_ = decoded;
  return static_cast<size_t>(p - start);
}

// A plain reading of the channel in force through the cache's rules (and
// its own faults), as the item path completes one: false on a fault.
bool DataReaderClass::CachedReading(ChannelState& s, uint16_t w, uint16_t w2, bool requested, bool dontCache,
                                    DecodedResultType& t) {
  s.ChannelTime += s.SampleInterval;
  const float voltage = static_cast<float>(static_cast<int16_t>(w) * s.VoltageScale) * s.VoltageFactor;
  const float current = static_cast<float>(static_cast<int16_t>(w2) * s.CurrentScale) * s.CurrentFactor;
  t.AuxTemperatureFound = t.AuxVoltage1Found = t.AuxVoltage2Found = t.AuxVoltage3Found = t.AuxVoltage4Found = false;
  t.AuxTemperature = t.AuxVoltage1 = t.AuxVoltage2 = t.AuxVoltage3 = t.AuxVoltage4 = 0;
  return Complete(currentUnit_, currentChannel_, voltage, current, false, requested, dontCache, t);
}

bool DataReaderClass::StoreInCache(int32_t n, const DecodedResultType& d) {
  try {
    if (static_cast<size_t>(n) >= cache_.size()) {
      // Grows geometrically: reallocations stay rare and memory stays
      // within twice what the decoded results need. A result takes at
      // least two words of the stream, so a short file never gets room for
      // more results than it can hold.
      const int64_t fits = std::max<int64_t>(summaryOffset_ - datafiles::kDatHeaderBytes, 0) / 4 + 1;
      const size_t room = std::min<size_t>(std::max<size_t>(10001, cache_.size() * 2), static_cast<size_t>(fits) + 1);
      cache_.resize(std::max<size_t>(room, static_cast<size_t>(n) + 1));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  cache_[n] = d;
  highestCached_ = n;
  return true;
}
