#pragma once
// Channels in place of the engine's for driving the unit reading-stream
// decoder on its own: the tests of the data path, its benchmark and the
// decoder's fuzz target share them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "control/datafiles/CReadingDecoder.h"

namespace testsupport {

// Takes no notice of the host events and step records and scales by 1;
// what becomes of the readings and the run state is the deriving sink's.
class QuietReadingSink : public gctl::IReadingSink {
 public:
  void StatusChange(uint32_t) override {}
  void StepNumberChange(const gctl::SChannel7350Step&) override {}
  void ChannelPause(uint32_t) override {}
  void ChannelResume(uint32_t) override {}
  void VoltageRangeChange(uint32_t) override {}
  void CurrentRangeChange(uint32_t) override {}
  void SafetyLimitExceeded(uint32_t) override {}
  void StepChange(const gctl::SChannel7350Step&) override {}
  double VoltageScalingFactor() override { return 1.0; }
  double CurrentScalingFactor() override { return 1.0; }
};

// What a sink that writes down what the decoder tells it has in common:
// the log, the run state (a disabling is logged as "disable"), clocks
// fixed at 1000 (time) and 7 (process clock), and a step record as text
// with its offset in the whole output.
class LoggingReadingSink : public gctl::IReadingSink {
 public:
  std::vector<std::string> log;
  size_t base = 0;  // output bytes before the current call's buffer
  bool disabled = false;

  bool Disabled() const override { return disabled; }
  void Disable() override {
    disabled = true;
    log.push_back("disable");
  }
  int32_t CTimeNow() override { return 1000; }
  int32_t ProcessClock() override { return 7; }

 protected:
  std::string StepText(const gctl::SChannel7350Step& s) const {
    char b[160];
    std::snprintf(b, sizeof b, "step sched=%d step=%d rep=%d rate=%d count=%d at=%zu", s.scheduleRepeat,
                  s.stepNumber, s.stepRepeat, s.rate, s.readingCount, s.dataOffset + base);
    return b;
  }
};

}  // namespace testsupport
