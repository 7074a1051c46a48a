/*
 * Two sinks carry the engine's events into the hardware list. Store works in the first tier: it
 * passes channel events and readings on to the system object, and keeps in safety_ and completed_
 * what a safety limit or a status event did. Handlers in later tiers read these two through
 * LastSafetyLimit and ChannelCompleted, so the values have meaning only while that same event is
 * being delivered. Marks works after the runs have heard a reading and clears the new-reading
 * flags, which ends the cycle that StoreReadings began.
 */
#include "ChannelModelEvents.h"

#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "hardware/System.h"
#include "link/HexCode.h"
#include "shared/DbgTrace.h"
#include "shared/Format.h"
#include "shared/StatusGridService.h"

namespace {

constexpr const char* kBadReading = "Error : Bad reading from instrument!     (ActiveX.NewReadings)";
constexpr const char* kBadReadingWarning = "Error : Bad reading from instrument!";

// The (key, value) pairs of the event's 2 x n array, column by column. A
// value that is no number is kept as NaN, so its set is a bad set; a
// column whose key is no number is left out and counted in `badKeys`.
std::vector<std::pair<int32_t, double>> ReadingPairs(const gctl::Variant& readings, int& badKeys) {
  // The array's own lower bounds are used, so nothing here assumes that indices start at 0. With
  // rows 0 to 1 and columns 1 to 3, row is 0 and col runs through 1, 2 and 3: the keys are read at
  // {0, col} and the values at {1, col}. Anything but a two-dimensional array gives no pairs and
  // adds nothing to badKeys.
  std::vector<std::pair<int32_t, double>> pairs;
  if (!readings.IsArray() || readings.Dims() != 2) return pairs;
  const auto& b = readings.Bounds();
  const int32_t row = b[0].lower;
  pairs.reserve(b[1].count);
  for (uint32_t i = 0; i < b[1].count; ++i) {
    const int32_t col = b[1].lower + static_cast<int32_t>(i);
    const gctl::Variant* k = readings.At({row, col});
    const gctl::Variant* v = readings.At({row + 1, col});
    const std::optional<int32_t> key = k ? k->ToI4() : std::nullopt;
    if (!key) {
      // Going on with the next column keeps the rest of the event usable, and the count lets
      // NewReadings warn for each column left out.
      ++badKeys;
      continue;
    }
    const std::optional<double> value = v ? v->ToR8() : std::nullopt;
    pairs.emplace_back(*key, value.value_or(std::numeric_limits<double>::quiet_NaN()));
  }
  return pairs;
}

}  // namespace

// The connections are declared after the sinks, so they are made last and dropped first: no event
// can reach a sink that is already destroyed. Keep that member order in the class.
ChannelModelEvents::ChannelModelEvents(EngineEventDispatcher& events, const LinkContext& link)
    : link_(link),
      storeConnection_(events.Subscribe(EventTier::ChannelModel, store_)),
      marksConnection_(events.Subscribe(EventTier::ChannelMarks, marks_)) {}

void ChannelModelEvents::Store::ChannelPause(int16_t instrumentID, int16_t channelNumber, float timeStamp) {
  DbgBox("ChannelPause : Unit = " + std::to_string(instrumentID) + ", Channel = " + std::to_string(channelNumber) +
         ", TimeStamp = " + SingleText(timeStamp));
  owner_.link_.system().ChannelPause(instrumentID, channelNumber);
}

void ChannelModelEvents::Store::ChannelResume(int16_t instrumentID, int16_t channelNumber, float timeStamp) {
  DbgBox("ChannelResume : Unit = " + std::to_string(instrumentID) + ", Channel = " + std::to_string(channelNumber) +
         ", fTimeStamp = " + SingleText(timeStamp));
  owner_.link_.system().ChannelResume(instrumentID, channelNumber);
}

void ChannelModelEvents::Store::StepNumberChange(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat,
                                                 int16_t stepNumber, int32_t stepRepeat) {
  // This event carries no time stamp of its own, so the time of the change is read here from the
  // command host's clock.
  owner_.link_.system().StepNumberChange(instrumentID, channelNumber, scheduleRepeat, stepNumber, stepRepeat, OleNow(CommandClock(owner_.link_.commands)));
}

void ChannelModelEvents::Store::VoltageRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) {
  owner_.link_.system().VoltageRangeChange(instrumentID, channelNumber, rangeCode);
}

void ChannelModelEvents::Store::CurrentRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) {
  DbgBox("ActiveX event : Current range change = " + std::to_string(rangeCode) + ", on unit " +
         std::to_string(instrumentID) + ", channel " + std::to_string(channelNumber));
  owner_.link_.system().CurrentRangeChange(instrumentID, channelNumber, rangeCode);
}

void ChannelModelEvents::Store::NewReadings(const gctl::Variant& readings) {
  int bad = 0;
  const auto pairs = ReadingPairs(readings, bad);
  // The sets the hardware list reports as bad are added to the columns without a key. Two such
  // columns and one bad set make three, which gives three trace lines and, when the grid is
  // loaded, three warnings.
  bad += owner_.link_.system().StoreReadings(pairs);
  for (int i = 0; i < bad; ++i) {
    DbgBox(kBadReading);
    app::StatusGridService& grid = owner_.link_.statusGrid();
    if (grid.Loaded()) grid.ShowWarning(kBadReadingWarning);
  }
}

void ChannelModelEvents::Store::SafetyLimitExceeded(int16_t instrumentID, int16_t channelNumber, int16_t reasonCode) {
  DbgBox("Safety limit exceeded on unit " + std::to_string(instrumentID) + ", channel " +
         std::to_string(channelNumber) + ", reasoncode = " + std::to_string(reasonCode));
  // The outcome is replaced with each event, also by an empty one, so the later tiers act on this
  // report and not on an earlier one.
  owner_.safety_ = owner_.link_.system().SafetyLimitExceeded(instrumentID, channelNumber, reasonCode);
}

void ChannelModelEvents::Store::StatusChange(int16_t instrumentID, int16_t channelNumber, int16_t experimentID,
                                             int32_t commandCode) {
  DbgBox("ActiveX Event : RaiseStatusChange, CommandCode = h" + HexCode(commandCode) +
         ", ChannelNumber = " + std::to_string(channelNumber) + ", UnitNumber = " + std::to_string(instrumentID) +
         ", ExperimentId = " + std::to_string(experimentID));
  // Cleared ahead of the analyser test, so an event that returns early can't leave a true from an
  // earlier channel for the later tiers to read.
  owner_.completed_ = false;
  // Codes reported with an analyser id are only traced (by the host).
  if (instrumentID > 99) return;
  if (commandCode == gctl::STATUS_CHANNEL_COMPLETE)
    owner_.completed_ = owner_.link_.system().ChannelComplete(instrumentID, channelNumber);
  else if (commandCode == gctl::STATUS_INSTRUMENT_READ_COMPLETE)
    owner_.link_.system().EmptyFraQueues();
}

void ChannelModelEvents::Marks::NewReadings(const gctl::Variant&) {
  // A reading is offered to the runs exactly once.
  owner_.link_.system().ClearNewReadingFlags();
}
