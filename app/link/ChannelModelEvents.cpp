#include "ChannelModelEvents.h"

#include <optional>
#include <utility>
#include <vector>

#include "hardware/System.h"
#include "shared/Format.h"
#include "shared/GnrlFunc.h"

namespace {

constexpr const char* kBadReading = "Error : Bad reading from instrument!     (ActiveX.NewReadings)";

// The (key, value) pairs of the event's 2 x n array, column by column,
// up to the first column whose key or value is no number. The flag is
// false when such a column cut the list short.
std::pair<std::vector<std::pair<int32_t, double>>, bool> ReadingPairs(const gctl::Variant& readings) {
  std::vector<std::pair<int32_t, double>> pairs;
  if (!readings.IsArray() || readings.Dims() != 2) return {pairs, true};
  const auto& b = readings.Bounds();
  const int32_t row = b[0].lower;
  for (uint32_t i = 0; i < b[1].count; ++i) {
    const int32_t col = b[1].lower + static_cast<int32_t>(i);
    const gctl::Variant* k = readings.At({row, col});
    const gctl::Variant* v = readings.At({row + 1, col});
    const std::optional<int32_t> key = k ? k->ToI4() : std::nullopt;
    const std::optional<double> value = v ? v->ToR8() : std::nullopt;
    if (!key.has_value() || !value.has_value()) return {pairs, false};
    pairs.emplace_back(key.value_or(0), value.value_or(0.0));
  }
  return {pairs, true};
}

}  // namespace

ChannelModelEvents::ChannelModelEvents(EngineEventDispatcher& events)
    : storeConnection_(events.Subscribe(EventTier::ChannelModel, store_)),
      marksConnection_(events.Subscribe(EventTier::ChannelMarks, marks_)) {}

void ChannelModelEvents::Store::ChannelPause(int16_t instrumentID, int16_t channelNumber, float) {
  TheSystem().ChannelPause(instrumentID, channelNumber);
}

void ChannelModelEvents::Store::ChannelResume(int16_t instrumentID, int16_t channelNumber, float) {
  TheSystem().ChannelResume(instrumentID, channelNumber);
}

void ChannelModelEvents::Store::StepNumberChange(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat,
                                                 int16_t stepNumber, int32_t stepRepeat) {
  TheSystem().StepNumberChange(instrumentID, channelNumber, scheduleRepeat, stepNumber, stepRepeat, OleNow());
}

void ChannelModelEvents::Store::VoltageRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) {
  TheSystem().VoltageRangeChange(instrumentID, channelNumber, rangeCode);
}

void ChannelModelEvents::Store::CurrentRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) {
  TheSystem().CurrentRangeChange(instrumentID, channelNumber, rangeCode);
}

void ChannelModelEvents::Store::NewReadings(const gctl::Variant& readings) {
  owner_.stored_ = false;
  DbgBox("New Reading Event");
  auto [pairs, whole] = ReadingPairs(readings);
  // What comes before a bad reading is kept; the rest of the event goes.
  const bool stored = TheSystem().StoreReadings(pairs);
  if (stored && whole) {
    owner_.stored_ = true;
  } else {
    DbgBox(kBadReading);
  }
  DbgBox("Leaving New Reading Event");
}

void ChannelModelEvents::Store::SafetyLimitExceeded(int16_t instrumentID, int16_t channelNumber, int16_t reasonCode) {
  TheSystem().SafetyLimitExceeded(instrumentID, channelNumber, reasonCode);
}

void ChannelModelEvents::Store::StatusChange(int16_t instrumentID, int16_t channelNumber, int16_t,
                                             int32_t commandCode) {
  if (commandCode == gctl::STATUS_CHANNEL_COMPLETE && instrumentID < 100)
    TheSystem().ChannelComplete(instrumentID, channelNumber);
  else if (commandCode == gctl::STATUS_INSTRUMENT_READ_COMPLETE)
    TheSystem().EmptyFraQueues();
}

void ChannelModelEvents::Marks::NewReadings(const gctl::Variant&) {
  if (std::exchange(owner_.stored_, false)) TheSystem().ClearNewReadingFlags();
}
