/*
 * Gathers what the summary of a .dat file needs while its data is being written: step records, end
 * times, reading totals and attributes, held in flat tables with one cell per unit and channel.
 * StepChange must come before the WriteData of the block its record points into, because it works
 * out the file offset from the length and last channel as they stand then. The base class calls
 * back for the header, the channel prefixes and finally the summary, which is built from these
 * tables. A nonzero end time marks a channel as finished in every path.
 */
#include "control/datafiles/CDataFileDat.h"

#include <cmath>
#include <limits>

namespace gctl {
using namespace datapath;

namespace {

// An attribute value as a 16-bit integer, rounded as automation rounds;
// false when it does not fit.
bool ToI16(double v, int16_t& out) {
  // NaN would pass the range test below, since its comparisons are false, and casting it to an
  // integer is undefined.
  if (!std::isfinite(v)) return false;
  double r = std::nearbyint(v);
  // Tested after rounding: 32767.4 becomes 32767 and fits, 32767.5 becomes 32768 and is refused.
  if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max()) return false;
  out = static_cast<int16_t>(r);
  return true;
}

// Infinities and NaN pass through, unlike in ToI16; only a finite value beyond float's range is
// refused.
bool ToF32(double v, float& out) {
  if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(v);
  return true;
}

}  // namespace

CDataFileDat::CDataFileDat(const std::string& fileName, const std::string& fileIdentifier,
                           const std::string& label)
    : CDataFile(kFileTypeDat, fileName + ".dat", fileIdentifier + "_Data", "12", label) {
  Initialise();
}

// The close has to start here: once this destructor is done the tables are gone, and a virtual
// call from the base destructor would reach the base's empty WriteSummary.
CDataFileDat::~CDataFileDat() { CloseOrDrop(); }

void CDataFileDat::Initialise() {
  unitPresent_.fill(0);
  endTime_.fill(0);
  lastData_.fill(0);
  totalReadings_.fill(0);
  finalScheduleRepeat_.fill(0);
  for (auto& s : steps_) s.clear();
  auxTemperature_.fill(0);
  auxVoltageMap_.fill(0);
  weight_.fill(0.0f);
  volume_.fill(0.0f);
  capacity_.fill(0.0f);
  electrodeArea_.fill(0.0f);
  powerBooster_.fill(1.0f);
  // Nothing else sets this table, so the summary carries 1.0 for every channel.
  reserved_.fill(1.0f);
}

int32_t CDataFileDat::SetAttribute(uint32_t unit, uint32_t channel, int32_t attribute, double value) {
  // The channel must be in range even for kAttributeUnitPresent, which marks only the unit.
  if (!InTables(unit, channel)) {
    Trace(1, "CDataFileDat::SetAttribute() - No place for instrument %u channel %u\n", unit, channel);
    return kInvalidArg;
  }
  const size_t i = Index(unit, channel);
  int16_t s = 0;
  float f = 0;
  switch (attribute) {
    case kAttributeUnitPresent:
      unitPresent_[unit] = 1;
      return kOk;
    case 0:
    case 1:
    case 2:
    case 3:
      // A break out of this switch means the value did not fit its type, and ends in kFail below.
      if (!ToI16(value, s)) break;
      // -1 leaves the map as it is; it has to be tested before the range check, which would refuse
      // it.
      if (s == -1) return kOk;
      if (s < 0 || s >= static_cast<int16_t>(kAuxVChannels)) {
        Trace(3, "CDataFileDat::SetAttribute() invalid AuxV argument\n");
        return kInvalidArg;
      }
      // Indexed by unit and input, holding the channel plus one so that 0 stays "not mapped":
      // channel 3 with value 1 stores 4 at the unit's input 1. The attribute number plays no part,
      // and a later channel naming the same input replaces the earlier one.
      auxVoltageMap_[unit * kAuxVChannels + static_cast<uint32_t>(s)] = static_cast<int16_t>(channel + 1);
      return kOk;
    case kAttributeAuxT:
      if (!ToI16(value, s)) break;
      auxTemperature_[i] = s;
      return kOk;
    case kAttributeWeight:
    case kAttributeVolume:
    case kAttributeCapacity:
    case kAttributeElectrodeArea:
    case kAttributePowerBooster:
      if (!ToF32(value, f)) break;
      (attribute == kAttributeWeight     ? weight_
       : attribute == kAttributeVolume   ? volume_
       : attribute == kAttributeCapacity ? capacity_
       : attribute == kAttributeElectrodeArea ? electrodeArea_
                                              : powerBooster_)[i] = f;
      return kOk;
    default:
      Trace(3, "CDataFileDat::SetAttribute() invalid argument\n");
      return kInvalidArg;
  }
  Trace(1, "CDataFileDat::SetAttribute() exception caught\n");
  return kFail;
}

// Must give exactly the byte count WriteChannelPrefix will append for the same arguments, or step
// offsets miss their data. It only reads the last unit and channel; both start as kNone, so the
// first block counts 8.
int64_t CDataFileDat::PrefixSize(uint32_t unit, uint32_t channel) const {
  if (unit != lastUnit_) return 8;
  if (channel != lastChannel_) return 4;
  return 0;
}

int32_t CDataFileDat::StepChange(uint32_t unit, uint32_t channel, const SChannel7350Step& step) {
  if (!InTables(unit, channel)) {
    Trace(1, "CDataFileDat::StepChange - No place for instrument %u channel %u\n", unit, channel);
    return kInvalidArg;
  }
  const size_t i = Index(unit, channel);
  auto& list = steps_[i];
  // The new record closes the previous step: its rate and reading count
  // belong to that step.
  if (!list.empty()) {
    list.back().rate = step.rate;
    list.back().readingCount = step.readingCount;
  }
  // The first step recorded by any channel dates the file. The header takes this value when the
  // first block is written, so the step has to be recorded by then.
  if (startTime_ == 0) startTime_ = step.startTime;
  // Completion adds no step of its own; the nonzero end time makes EndOfRecording and
  // FinishOpenChannel leave the channel alone from here on.
  if (step.stepNumber == -1) {
    endTime_[i] = static_cast<int32_t>(Now());
    finalScheduleRepeat_[i] = step.scheduleRepeat;
  } else {
    SChannel7350Step copy = step;
    int64_t base = 0;
    // Before the first block the header is not yet counted in length_, so its size stands in. A
    // record at offset 10 of the first block gets 10 + 116 + 8 = 134.
    if (file_.IsOpen()) base = length_ == 0 ? kHeaderSize : length_;
    copy.dataOffset = static_cast<int32_t>(step.dataOffset + base + PrefixSize(unit, channel));
    list.push_back(copy);
  }
  // Each record brings the count of the step it ends: records with counts 0, 120 and 80 total 200,
  // with 120 and 80 stored on the two steps.
  totalReadings_[i] += step.readingCount;
  return kOk;
}

int32_t CDataFileDat::EndOfRecording(uint32_t unit, uint32_t channel, int32_t readingsInStep) {
  if (!InTables(unit, channel)) return kInvalidArg;
  const size_t i = Index(unit, channel);
  auto& list = steps_[i];
  // This guard also keeps a repeated call from adding the running step's readings twice, as
  // FinishOpenChannel sets the end time below.
  if (endTime_[i] != 0 || list.empty()) return kOk;
  list.back().readingCount = readingsInStep;
  totalReadings_[i] += readingsInStep;
  FinishOpenChannel(i);
  return kOk;
}

int32_t CDataFileDat::WriteData(uint32_t unit, uint32_t channel, const uint8_t* bytes, size_t length,
                                uint32_t readings) {
  // Noted before the base class takes the block, so the time counts even when the block is kept in
  // memory or dropped.
  if (InTables(unit, channel) && length > 0) lastData_[Index(unit, channel)] = Now();
  return CDataFile::WriteData(unit, channel, bytes, length, readings);
}

void CDataFileDat::FinishOpenChannel(size_t i) {
  if (endTime_[i] != 0 || steps_[i].empty()) return;
  // A channel that recorded a step but wrote no data ends at that step's start time.
  const int64_t last = lastData_[i] != 0 ? lastData_[i] : steps_[i].back().startTime;
  endTime_[i] = static_cast<int32_t>(last);
  finalScheduleRepeat_[i] = steps_[i].back().scheduleRepeat;
}

// The fields add up to 32 + 16 + 4 + 32 + 32 = 116 bytes, the size StepChange adds for a header
// still to be written; the two must change together.
int32_t CDataFileDat::WriteHeader() {
  if (!file_.IsOpen()) {
    Trace(1, "CDataFileDat::WriteHeader - Data File not open\n");
    return kOk;
  }
  if (length_ != 0) {
    Trace(1, "CDataFileDat::WriteHeader - Data File not empty\n");
    return kOk;
  }
  binio::BinWriter w;
  w.WriteText(identifier_, 32);
  w.WriteText(version_, 16);
  w.WriteI32(static_cast<int32_t>(startTime_));
  w.WriteText(label_, 32);
  w.WriteText("", 32);
  Append(w.Bytes().data(), w.Size());
  return kOk;
}

int32_t CDataFileDat::WriteChannelPrefix(uint32_t unit, uint32_t channel) {
  uint8_t prefix[8];
  size_t n = 0;
  // A new unit always repeats the channel, even when its number is unchanged: going from unit 1
  // channel 2 to unit 3 channel 2 gives 00 80 03 FF 00 80 02 FE.
  if (unit != lastUnit_) {
    prefix[n++] = 0x00, prefix[n++] = 0x80, prefix[n++] = static_cast<uint8_t>(unit), prefix[n++] = 0xFF;
    prefix[n++] = 0x00, prefix[n++] = 0x80, prefix[n++] = static_cast<uint8_t>(channel), prefix[n++] = 0xFE;
  } else if (channel != lastChannel_) {
    prefix[n++] = 0x00, prefix[n++] = 0x80, prefix[n++] = static_cast<uint8_t>(channel), prefix[n++] = 0xFE;
  }
  if (n == 0) return kOk;
  Append(prefix, n);
  lastUnit_ = unit;
  lastChannel_ = channel;
  return kOk;
}

formats::SummaryTables CDataFileDat::SummaryTables() const {
  formats::SummaryTables t;
  t.UnitPresent = unitPresent_;
  for (uint32_t unit = 0; unit < kUnits; ++unit) {
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
      const size_t i = Index(unit, channel);
      t.FinishTime[unit][channel] = endTime_[i];
      t.ResultCount[unit][channel] = totalReadings_[i];
      t.FinishScheduleRepeat[unit][channel] = finalScheduleRepeat_[i];
      // A step's own reading count is not passed on; the summary gets only the channel's total.
      // The values are matched by position, so their order must follow the target struct.
      for (const auto& s : steps_[i])
        t.StepList[unit][channel].Steps.push_back(
            {s.stepNumber, s.dataOffset, s.scheduleRepeat, s.startTime, s.startClock, s.rate, s.stepRepeat});
      t.AuxTMap[unit][channel] = auxTemperature_[i];
      t.Weight[unit][channel] = weight_[i];
      t.Volume[unit][channel] = volume_[i];
      t.Capacity[unit][channel] = capacity_[i];
      t.ElectrodeArea[unit][channel] = electrodeArea_[i];
      t.PowerBoosterCode[unit][channel] = powerBooster_[i];
      t.Reserved[unit][channel] = reserved_[i];
    }
    for (uint32_t input = 0; input < kAuxVChannels; ++input)
      t.AuxVMap[unit][input] = auxVoltageMap_[unit * kAuxVChannels + input];
  }
  return t;
}

int32_t CDataFileDat::WriteSummary() {
  // Must run before the tables are copied, so that unfinished channels get an end time. It adds no
  // readings: those of a running step are counted only through EndOfRecording.
  for (size_t i = 0; i < kCells; ++i) FinishOpenChannel(i);
  // length_ includes blocks still kept in memory, so the offset stays right when they reach the
  // file ahead of the summary.
  const int64_t summaryOffset = length_;
  binio::BinWriter w;
  // Every channel with step records gets its step list.
  formats::WriteSummary(w, SummaryTables(), static_cast<int32_t>(summaryOffset), formats::kSummaryTag,
                        [](int32_t, int32_t) { return true; });
  Append(w.Bytes().data(), w.Size());
  return kOk;
}

}  // namespace gctl
