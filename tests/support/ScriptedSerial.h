#pragma once
// Serial port double: records every byte written, answers command lines
// from rules, and lets bytes arrive at chosen times on the installed Clock
// (a FakeClock in tests), so protocol waits run in no real time.
#include <deque>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Serial.h"
#include "support/ScopedService.h"

namespace testsupport {

class ScriptedSerial : public platform::Serial {
 public:
  // Bytes that arrive `afterMs` from now.
  void Arrive(const std::string& bytes, int64_t afterMs = 0) {
    arrivals_.push_back({platform::clock().NowMs() + afterMs, bytes});
  }
  // When the line `command` has been written (without its CR LF), `bytes`
  // arrive `afterMs` later; the rule holds for `times` lines (-1: always).
  ScriptedSerial& OnLine(std::string command, std::string bytes, int64_t afterMs = 0, int times = -1) {
    rules_.push_back({std::move(command), std::move(bytes), afterMs, times});
    return *this;
  }

  bool Open(int comNumber) override {
    ++opens;
    openedPort = comNumber;
    isOpen = openOk;
    return openOk;
  }
  bool IsOpen() const override { return isOpen; }
  void Close() override {
    if (isOpen) ++closes;
    isOpen = false;
  }
  void Write(const std::string& bytes) override {
    if (!isOpen) throw platform::SerialError("the serial port is not open");
    for (char c : bytes) {
      written += c;
      pending_ += c;
      if (pending_.size() >= 2 && pending_.compare(pending_.size() - 2, 2, "\r\n") == 0) {
        std::string line = pending_.substr(0, pending_.size() - 2);
        pending_.clear();
        lines.push_back(line);
        lineTimes.push_back(platform::clock().NowMs());
        if (failAtLine >= 0 && static_cast<int>(lines.size()) > failAtLine)
          throw platform::SerialError("write to the serial port failed");
        for (Rule& r : rules_) {
          if (r.times == 0 || r.command != line) continue;
          if (r.times > 0) --r.times;
          Arrive(r.bytes, r.afterMs);
          break;
        }
      }
    }
  }
  size_t InBufferCount() override {
    const int64_t now = platform::clock().NowMs();
    for (auto it = arrivals_.begin(); it != arrivals_.end();) {
      if (it->at <= now) {
        queue_ += it->bytes;
        it = arrivals_.erase(it);
      } else {
        ++it;
      }
    }
    return queue_.size();
  }
  std::string Input(size_t count = 1) override {
    InBufferCount();
    std::string out = queue_.substr(0, count);
    queue_.erase(0, out.size());
    return out;
  }
  void Drain() override {
    if (!isOpen) throw platform::SerialError("the serial port is not open");
    drainTimes.push_back(platform::clock().NowMs());
  }

  bool openOk = true;
  bool isOpen = false;
  int openedPort = 0;
  int opens = 0;
  int closes = 0;
  int failAtLine = -1;  // the write of line number failAtLine + 1 fails
  std::string written;
  std::vector<std::string> lines;  // command lines written, without CR LF
  std::vector<int64_t> lineTimes;  // when each was written
  std::vector<int64_t> drainTimes;

 private:
  struct Arrival {
    int64_t at;
    std::string bytes;
  };
  struct Rule {
    std::string command;
    std::string bytes;
    int64_t afterMs;
    int times;
  };
  std::vector<Arrival> arrivals_;
  std::vector<Rule> rules_;
  std::string queue_;
  std::string pending_;
};

using ScopedSerial = ScopedInstall<platform::Serial, &platform::Services::serial>;

}  // namespace testsupport
