#pragma once
// The hardware list's live channel state follows the engine's events: the
// channel model's subscriptions to the engine event dispatcher. In the
// ChannelModel tier the readings are stored and the channel events
// (pause, resume, ranges, step change, safety limit, channel complete)
// act on the channel they name, by slot and index (the model cursors are
// left alone); in the ChannelMarks tier, once the runs have seen the
// readings, the new-reading marks are cleared.
//
// A bad reading set is skipped with the trace line "Error : Bad reading
// from instrument!     (ActiveX.NewReadings)" and the same warning on the
// status grid; the sets after it are stored.
//
// What the channel events ask of others (refreshing the runs, the restart
// commands of a safety-limit report, ending runs) is done by the host's
// handlers (HostEventHandlers), which read the outcome kept here.
#include <optional>

#include "hardware/MainCh.h"
#include "link/EngineEvents.h"
#include "link/LinkContext.h"

class ChannelModelEvents {
 public:
  // Acts on the context's hardware list from now until it is destroyed; a
  // bad reading set is shown on the context's status grid.
  ChannelModelEvents(EngineEventDispatcher& events, const LinkContext& link);
  ChannelModelEvents(const ChannelModelEvents&) = delete;
  ChannelModelEvents& operator=(const ChannelModelEvents&) = delete;

  // What the SafetyLimitExceeded event being delivered did to its channel
  // (none when the channel is outside the list).
  const std::optional<SafetyLimitOutcome>& LastSafetyLimit() const { return safety_; }
  // The StatusChange event being delivered completed a channel of a run.
  bool ChannelCompleted() const { return completed_; }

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

  LinkContext link_;
  std::optional<SafetyLimitOutcome> safety_;
  bool completed_ = false;
  Store store_{*this};
  Marks marks_{*this};
  platform::Connection storeConnection_;
  platform::Connection marksConnection_;
};
