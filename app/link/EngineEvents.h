#pragma once
// The engine's one event sink: every event the engine fires on the host
// loop arrives here and is handed to any number of subscribers in a fixed
// order, tier by tier, and within a tier in the order they subscribed.
//
//   ChannelModel   the hardware list's live channel state
//   Runs           the running experiments (through their owner)
//   ChannelMarks   the channel model again, once the runs have seen this
//                  event: the new-reading marks of a NewReadings event are
//                  cleared here, before the status grid redraws
//   StatusGrid     the system status grid
//   Graphs         the live graphs
//   Other          anything else
//
// A subscriber that unsubscribes (drops its Connection), also from inside
// an event, hears nothing more, not even later in the same event. A
// subscriber added during an event hears the next one. No subscriber
// destroys the dispatcher (the engine host owns it). Each subscriber's
// call is an entry point of its own: an exception escaping it gives one
// error report (platform::Guard, naming the event's handler) and the event
// goes on to the remaining subscribers.
//
// Every NewReadings event is traced ("New Reading Event", and "Leaving New
// Reading Event" once its subscribers have heard it).
//
// Before any subscriber hears a GPIB read retry (StatusChange code
// STATUS_GPIB_READ_RETRY), the watchdogs of the command host the
// dispatcher watches restart their time: the instrument is still answering.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "control/interface/IGalvoraCtrl.h"
#include "platform/Signal.h"
#include "shared/InstrumentCommand.h"

enum class EventTier : uint8_t { ChannelModel, Runs, ChannelMarks, StatusGrid, Graphs, Other };

class EngineEventDispatcher final : public gctl::IGalvoraCtrlEvents {
 public:
  EngineEventDispatcher();
  ~EngineEventDispatcher() override;
  EngineEventDispatcher(const EngineEventDispatcher&) = delete;
  EngineEventDispatcher& operator=(const EngineEventDispatcher&) = delete;

  // The sink hears the events (its default methods ignore the ones it does
  // not override) until the Connection is dropped. The sink is not owned:
  // drop the Connection before the sink goes.
  [[nodiscard]] platform::Connection Subscribe(EventTier tier, gctl::IGalvoraCtrlEvents& sink);

  // The engine's eight events, handed on to every subscriber.
  void ChannelPause(int16_t instrumentID, int16_t channelNumber, float timeStamp) final;
  void ChannelResume(int16_t instrumentID, int16_t channelNumber, float timeStamp) final;
  void StepNumberChange(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat, int16_t stepNumber,
                        int32_t stepRepeat) final;
  void VoltageRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) final;
  void CurrentRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) final;
  void NewReadings(const gctl::Variant& readings) final;
  void SafetyLimitExceeded(int16_t instrumentID, int16_t channelNumber, int16_t reasonCode) final;
  void StatusChange(int16_t instrumentID, int16_t channelNumber, int16_t experimentID, int32_t commandCode) final;
  // A data file whose run ended while the disk was full.
  void DataFileWaiting(const std::string& fileName, int32_t commandCode, uint64_t readings) final;
  // A channel's data that may hold readings of another channel of its unit.
  void ReadingsMayBeMisfiled(int16_t instrumentID, int16_t channelNumber, int16_t experimentID, int64_t fromMs,
                             int64_t toMs) final;

  // The command host whose watchdogs a GPIB read retry restarts (nullptr:
  // none).
  void WatchCommands(CommandHost* commands) { commands_ = commands; }

  // True while a NewReadings event is being delivered; a NewReadings event
  // arriving meanwhile is traced and dropped.
  bool NewReadingsBusy = false;

 private:
  // One event on its way: its number (counted from 1), the handler name
  // its error reports give, and the call to make on each subscriber.
  struct Delivery {
    uint64_t number;
    const char* procedure;
    const std::function<void(gctl::IGalvoraCtrlEvents&)>& call;
  };
  void Deliver(const char* procedure, const std::function<void(gctl::IGalvoraCtrlEvents&)>& call);

  static constexpr size_t kTiers = static_cast<size_t>(EventTier::Other) + 1;
  std::array<platform::Signal<const Delivery&>, kTiers> tiers_;
  uint64_t delivered_ = 0;  // events begun so far
  CommandHost* commands_ = nullptr;
};
