/*
 * Takes each event from the engine and calls the same method on the subscribers, one tier after
 * another, before returning to the engine. Each event method wraps its arguments in a small call
 * and hands it to Deliver, which numbers the event and emits it through the tiers. The number in
 * delivered_ also tells Subscribe which events a new sink must not hear. Two events need more than
 * that: readings are guarded against arriving inside themselves, and a read retry first restarts
 * the command watchdogs.
 */
#include "EngineEvents.h"

#include <functional>

#include "platform/ErrorReport.h"
#include "shared/DbgTrace.h"
#include "shared/InstrumentCommand.h"
#include "platform/ProgramEnd.h"

EngineEventDispatcher::EngineEventDispatcher() = default;
EngineEventDispatcher::~EngineEventDispatcher() = default;

platform::Connection EngineEventDispatcher::Subscribe(EventTier tier, gctl::IGalvoraCtrlEvents& sink) {
  // Events up to this one's number are not heard: a subscriber added
  // during an event starts with the next.
  const uint64_t since = delivered_;
  // A sink added while event 7 is being delivered gets since = 7, skips event 7 and first hears
  // event 8. The test also holds for nested events: a sink added in event 8, raised inside event
  // 7, ignores the rest of both.
  return tiers_.at(static_cast<size_t>(tier)).Connect([&sink, since](const Delivery& d) {
    if (d.number <= since) return;
    platform::Guard("frmActiveX", d.procedure, [&] { d.call(sink); });
  });
}

void EngineEventDispatcher::Deliver(const char* procedure,
                                    const std::function<void(gctl::IGalvoraCtrlEvents&)>& call) {
  // The number is raised before the first subscriber is called, so a subscription made during the
  // event sees it as already begun. Delivery holds only a reference to the call, which is enough
  // because the object is used within this function.
  const Delivery d{++delivered_, procedure, call};
  for (auto& tier : tiers_) tier.Emit(d);
}

void EngineEventDispatcher::ChannelPause(int16_t instrumentID, int16_t channelNumber, float timeStamp) {
  // The arguments are captured by reference, here and in the other event methods, because Deliver
  // is done with them before the method returns. A subscriber that puts work off must copy what it
  // needs.
  Deliver("ControlDLL_ChannelPause",
          [&](gctl::IGalvoraCtrlEvents& s) { s.ChannelPause(instrumentID, channelNumber, timeStamp); });
}

void EngineEventDispatcher::ChannelResume(int16_t instrumentID, int16_t channelNumber, float timeStamp) {
  Deliver("ControlDLL_ChannelResume",
          [&](gctl::IGalvoraCtrlEvents& s) { s.ChannelResume(instrumentID, channelNumber, timeStamp); });
}

void EngineEventDispatcher::StepNumberChange(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat,
                                             int16_t stepNumber, int32_t stepRepeat) {
  Deliver("ControlDLL_StepNumberChange", [&](gctl::IGalvoraCtrlEvents& s) {
    s.StepNumberChange(instrumentID, channelNumber, scheduleRepeat, stepNumber, stepRepeat);
  });
}

void EngineEventDispatcher::VoltageRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) {
  Deliver("ControlDLL_VoltageRangeChange",
          [&](gctl::IGalvoraCtrlEvents& s) { s.VoltageRangeChange(instrumentID, channelNumber, rangeCode); });
}

void EngineEventDispatcher::CurrentRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) {
  Deliver("ControlDLL_CurrentRangeChange",
          [&](gctl::IGalvoraCtrlEvents& s) { s.CurrentRangeChange(instrumentID, channelNumber, rangeCode); });
}

void EngineEventDispatcher::NewReadings(const gctl::Variant& readings) {
  // Traced before the busy test, so a dropped event leaves this line without the matching
  // "Leaving" line.
  DbgBox("New Reading Event");
  // A NewReadings event that arrives while one is being handled (inside a
  // subscriber's yield) is dropped whole.
  if (NewReadingsBusy) return;
  NewReadingsBusy = true;
  // The guard resets the flag on every way out, an exception included. If the flag stayed set, all
  // later readings would be dropped.
  struct Clear {
    bool& busy;
    ~Clear() {
      const platform::InDestructor inDestructor;
      busy = false;
      DbgBox("Leaving New Reading Event");
    }
  } clear{NewReadingsBusy};
  Deliver("ControlDLL_NewReadings", [&](gctl::IGalvoraCtrlEvents& s) { s.NewReadings(readings); });
}

void EngineEventDispatcher::SafetyLimitExceeded(int16_t instrumentID, int16_t channelNumber, int16_t reasonCode) {
  Deliver("ControlDLL_SafetyLimitExceeded",
          [&](gctl::IGalvoraCtrlEvents& s) { s.SafetyLimitExceeded(instrumentID, channelNumber, reasonCode); });
}

void EngineEventDispatcher::StatusChange(int16_t instrumentID, int16_t channelNumber, int16_t experimentID,
                                         int32_t commandCode) {
  // Stands outside the tiers, so the restart does not wait for a subscriber that takes its time.
  // With no command host set, the event is simply delivered.
  if (commandCode == gctl::STATUS_GPIB_READ_RETRY && commands_) RestartCommandWatchdog(*commands_);
  Deliver("ControlDLL_StatusChange", [&](gctl::IGalvoraCtrlEvents& s) {
    s.StatusChange(instrumentID, channelNumber, experimentID, commandCode);
  });
}

void EngineEventDispatcher::DataFileWaiting(const std::string& fileName, int32_t commandCode, uint64_t readings) {
  Deliver("ControlDLL_DataFileWaiting",
          [&](gctl::IGalvoraCtrlEvents& s) { s.DataFileWaiting(fileName, commandCode, readings); });
}

void EngineEventDispatcher::ReadingsMayBeMisfiled(int16_t instrumentID, int16_t channelNumber, int16_t experimentID,
                                                  int64_t fromMs, int64_t toMs) {
  Deliver("ControlDLL_ReadingsMayBeMisfiled", [&](gctl::IGalvoraCtrlEvents& s) {
    s.ReadingsMayBeMisfiled(instrumentID, channelNumber, experimentID, fromMs, toMs);
  });
}
