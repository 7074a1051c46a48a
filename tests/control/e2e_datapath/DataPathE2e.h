#pragma once
// What the data-path end-to-end tests share: the host's view of the
// engine's events, and a .dat file read back word by word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/IGalvoraCtrl.h"
#include "control/threads/SimpleHostLoop.h"
#include "support/TempDir.h"

namespace e2edatapath {

using gctl::IGalvoraCtrlEvents;
using gctl::Variant;

// What the host saw, in order.
struct Sink : IGalvoraCtrlEvents {
  struct Status {
    int16_t inst, chan, exp;
    int32_t code;
  };
  std::vector<Status> status;
  std::vector<std::tuple<int16_t, int16_t, int32_t, int16_t, int32_t>> steps;  // inst, chan, sched, step, repeat
  std::vector<std::pair<int16_t, float>> pauses, resumes;
  std::vector<std::pair<int16_t, int16_t>> vRanges, iRanges, safety;  // chan, value
  std::map<uint32_t, std::vector<double>> readings;                   // key -> values
  // Data files that wait for the disk after their run: what the host heard,
  // and how many status events it had heard before.
  struct Waiting {
    std::string file;
    int32_t code;
    uint64_t readings;
    size_t after;
  };
  std::vector<Waiting> waiting;

  void StatusChange(int16_t i, int16_t c, int16_t e, int32_t code) override { status.push_back({i, c, e, code}); }
  void StepNumberChange(int16_t i, int16_t c, int32_t sr, int16_t s, int32_t r) override {
    steps.emplace_back(i, c, sr, s, r);
  }
  void ChannelPause(int16_t, int16_t c, float t) override { pauses.emplace_back(c, t); }
  void ChannelResume(int16_t, int16_t c, float t) override { resumes.emplace_back(c, t); }
  void VoltageRangeChange(int16_t, int16_t c, int16_t r) override { vRanges.emplace_back(c, r); }
  void CurrentRangeChange(int16_t, int16_t c, int16_t r) override { iRanges.emplace_back(c, r); }
  void SafetyLimitExceeded(int16_t, int16_t c, int16_t r) override { safety.emplace_back(c, r); }
  void DataFileWaiting(const std::string& file, int32_t code, uint64_t readings) override {
    waiting.push_back({file, code, readings, status.size()});
  }
  // Channels whose data may hold readings of another channel of their unit.
  struct Misfiled {
    int16_t inst, chan, exp;
    int64_t fromMs, toMs;
  };
  std::vector<Misfiled> misfiled;
  void ReadingsMayBeMisfiled(int16_t i, int16_t c, int16_t e, int64_t from, int64_t to) override {
    misfiled.push_back({i, c, e, from, to});
  }
  bool MisfileNamed(int16_t inst, int16_t chan) const {
    return std::any_of(misfiled.begin(), misfiled.end(),
                       [&](const Misfiled& m) { return m.inst == inst && m.chan == chan; });
  }
  void NewReadings(const Variant& arr) override {
    uint32_t n = arr.Bounds()[1].count;
    for (uint32_t k = 0; k < n; ++k)
      readings[static_cast<uint32_t>(arr.At({0, static_cast<int32_t>(k)})->i4())].push_back(
          arr.At({1, static_cast<int32_t>(k)})->r8());
  }
  // Gap warnings of either kind: readings lost, or readings that may be.
  size_t Gaps() const { return Count(gctl::STATUS_READINGS_GAP) + Count(gctl::STATUS_READINGS_MAY_BE_LOST); }
  size_t Count(int32_t code, int16_t exp = -1) const {
    return std::count_if(status.begin(), status.end(),
                         [&](const Status& s) { return s.code == code && (exp < 0 || s.exp == exp); });
  }
  bool Heard(int32_t code, int16_t inst, int16_t chan) const {
    return std::any_of(status.begin(), status.end(),
                       [&](const Status& s) { return s.code == code && s.inst == inst && s.chan == chan; });
  }
};

// Runs the host loop until the engine has recorded all it will of what a
// unit has sent; called once the unit has sent everything and nothing is
// held on its way. Either every channel has completed and the experiment
// has ended with them, or each channel not completed (its completion was
// lost, and it goes on asking) has had two more of its requests finished
// with: the one that may be in hand now, and the next, which may hold its
// last readings; any later one was made once the unit had sent everything.
// The events posted by then are heard. Names the channels still waiting
// when `ms` pass.
// The channels are given as (unit, channel) pairs, of one or more units.
using UnitChannel = std::pair<int16_t, int16_t>;
inline ::testing::AssertionResult RunUntilRecorded(gctl::CGalvoraCtrl& ctrl, gctl::SimpleHostLoop& loop,
                                                   const Sink& sink, int16_t experiment,
                                                   const std::vector<UnitChannel>& channels, int64_t ms = 30000) {
  std::vector<uint64_t> from;
  for (const auto& [u, c] : channels) from.push_back(ctrl.RepliesTaken(u, c));
  auto completed = [&](size_t k) {
    return sink.Heard(gctl::STATUS_CHANNEL_COMPLETE, channels[k].first, channels[k].second);
  };
  auto taken = [&](size_t k) { return ctrl.RepliesTaken(channels[k].first, channels[k].second) - from[k]; };
  auto recorded = [&](size_t k) { return completed(k) || taken(k) >= 2; };
  const bool all = loop.RunUntil(
      [&] {
        bool allCompleted = true;
        for (size_t k = 0; k < channels.size(); ++k) {
          if (!recorded(k)) return false;
          allCompleted = allCompleted && completed(k);
        }
        // The experiment also finishes with the request each channel made
        // before its completion was read, and ends: nothing of the run
        // reaches the host after it is deleted.
        return !allCompleted || sink.Count(gctl::STATUS_EXPERIMENT_COMPLETE, experiment) > 0;
      },
      ms);
  loop.RunPending();
  if (all) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "after " << ms << " ms the engine was still taking readings of";
  for (size_t k = 0; k < channels.size(); ++k)
    if (!recorded(k))
      failure << " unit " << channels[k].first << " channel " << channels[k].second + 1 << " (" << taken(k)
              << " replies taken)";
  failure << "; the experiment's completion heard " << sink.Count(gctl::STATUS_EXPERIMENT_COMPLETE, experiment) << " times";
  return failure;
}

// The same for channels of one unit.
inline ::testing::AssertionResult RunUntilRecorded(gctl::CGalvoraCtrl& ctrl, gctl::SimpleHostLoop& loop,
                                                   const Sink& sink, int16_t unit, int16_t experiment,
                                                   const std::vector<int16_t>& channels, int64_t ms = 30000) {
  std::vector<UnitChannel> pairs;
  for (int16_t c : channels) pairs.emplace_back(unit, c);
  return RunUntilRecorded(ctrl, loop, sink, experiment, pairs, ms);
}

// A .dat file read back: header, each channel's stream rebuilt as the
// words the unit sent, and the summary.
struct DatFile {
  std::string bytes;
  std::string id, version;
  int32_t summaryOffset = -1;
  bool trailer = false;
  bool dataEndsAfterWholeWords = false;
  std::map<std::pair<int, int>, std::vector<uint16_t>> words;
  struct Step {
    int32_t step, offset, scheduleRepeat, startTime, startClock, rate, stepRepeat;
  };
  std::map<std::pair<int, int>, std::vector<Step>> steps;

  static int32_t I32(const std::string& b, size_t p) {
    int32_t v;
    std::memcpy(&v, b.data() + p, 4);
    return v;
  }
  int32_t TotalReadings(int unit, int channel) const {
    return I32(bytes, summaryOffset + 24 + 384 + 4 * (unit * 8 + channel));
  }
  int16_t UnitPresent(int unit) const {
    int16_t v;
    std::memcpy(&v, bytes.data() + summaryOffset + 2 * unit, 2);
    return v;
  }

  explicit DatFile(const std::string& path) {
    bytes = testsupport::TempDir::Read(path);
    if (bytes.size() < 116) return;
    id = bytes.substr(0, 32);
    version = bytes.substr(32, 16);
    trailer = bytes.size() >= 116 + 2888 && bytes.compare(bytes.size() - 4, 4, "TWKZ") == 0;
    // A file left without its summary holds data words to its end.
    summaryOffset = trailer ? I32(bytes, bytes.size() - 8) : -1;
    const size_t dataEnd = trailer ? static_cast<size_t>(summaryOffset) : bytes.size();
    int unit = -1, channel = -1;
    size_t p = 116;
    int stamp = 0;
    while (p + 1 < dataEnd) {
      auto b0 = static_cast<uint8_t>(bytes[p]), b1 = static_cast<uint8_t>(bytes[p + 1]);
      if (stamp > 0) {  // time-stamp words lie big-endian
        words[{unit, channel}].push_back(static_cast<uint16_t>(b0 << 8 | b1));
        --stamp;
        p += 2;
        continue;
      }
      if (b0 == 0x00 && b1 == 0x80) {
        auto v = static_cast<uint8_t>(bytes[p + 2]), code = static_cast<uint8_t>(bytes[p + 3]);
        p += 4;
        if (code == 0xFF) unit = v;
        else if (code == 0xFE) channel = v;
        else {
          auto& ww = words[{unit, channel}];
          ww.push_back(0x8000);
          ww.push_back(static_cast<uint16_t>(code << 8 | v));
          if (code == 0x20 && (v == 2 || v == 3 || v == 7 || v == 8 || v == 9)) stamp = 2;
        }
        continue;
      }
      words[{unit, channel}].push_back(static_cast<uint16_t>(b1 << 8 | b0));
      p += 2;
    }
    dataEndsAfterWholeWords = p == dataEnd;
    if (!trailer) return;
    size_t s = static_cast<size_t>(summaryOffset) + 24 + 3 * 384;
    const size_t end = bytes.size() - 2888;
    while (s + 12 <= end) {
      int32_t n = I32(bytes, s), u = I32(bytes, s + 4), c = I32(bytes, s + 8);
      s += 12;
      for (int32_t k = 0; k < n && s + 28 <= end; ++k, s += 28)
        steps[{u, c}].push_back(Step{I32(bytes, s), I32(bytes, s + 4), I32(bytes, s + 8), I32(bytes, s + 12),
                                     I32(bytes, s + 16), I32(bytes, s + 20), I32(bytes, s + 24)});
    }
  }
  std::vector<uint16_t>& W(int unit, int channel) { return words[std::make_pair(unit, channel)]; }
  std::vector<Step>& S(int unit, int channel) { return steps[std::make_pair(unit, channel)]; }
  bool Complete() const {
    return trailer && summaryOffset >= 116 && static_cast<size_t>(summaryOffset) < bytes.size();
  }
};

}  // namespace e2edatapath
