#pragma once
// The hardware list's live channel state follows the engine's events: the
// channel model's subscriptions to the engine event dispatcher. In the
// ChannelModel tier the readings are stored and the channel events
// (pause, resume, ranges, step change, safety limit, channel complete)
// act on the channel they name; in the ChannelMarks tier, once the runs
// have seen the readings, the new-reading marks are cleared (only after a
// NewReadings event whose readings were all stored).
//
// What the channel events ask of others (refreshing the runs, the grid's
// warnings, the restart commands of a safety-limit report) is done by the
// runs' and the grid's own subscriptions.
#include "link/EngineEvents.h"

class ChannelModelEvents {
 public:
  // Acts on the program's hardware list (TheSystem()) from now until it
  // is destroyed.
  explicit ChannelModelEvents(EngineEventDispatcher& events);
  ChannelModelEvents(const ChannelModelEvents&) = delete;
  ChannelModelEvents& operator=(const ChannelModelEvents&) = delete;

 private:
  class Store : public gctl::IGalvoraCtrlEvents {
   public:
    explicit Store(ChannelModelEvents& owner) : owner_(owner) {}
    void ChannelPause(int16_t instrumentID, int16_t channelNumber, float timeStamp) override;
    void ChannelResume(int16_t instrumentID, int16_t channelNumber, float timeStamp) override;
    void StepNumberChange(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat, int16_t stepNumber,
                          int32_t stepRepeat) override;
    void VoltageRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) override;
    void CurrentRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) override;
    void NewReadings(const gctl::Variant& readings) override;
    void SafetyLimitExceeded(int16_t instrumentID, int16_t channelNumber, int16_t reasonCode) override;
    void StatusChange(int16_t instrumentID, int16_t channelNumber, int16_t experimentID,
                      int32_t commandCode) override;

   private:
    ChannelModelEvents& owner_;
  };
  class Marks : public gctl::IGalvoraCtrlEvents {
   public:
    explicit Marks(ChannelModelEvents& owner) : owner_(owner) {}
    void NewReadings(const gctl::Variant& readings) override;

   private:
    ChannelModelEvents& owner_;
  };

  // The readings of the NewReadings event being delivered were all stored.
  bool stored_ = false;
  Store store_{*this};
  Marks marks_{*this};
  platform::Connection storeConnection_;
  platform::Connection marksConnection_;
};
