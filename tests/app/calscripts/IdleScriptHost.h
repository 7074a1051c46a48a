#pragma once
// A script host with no unit behind it: nobody answers an input box, no
// table is read or written, no schedule starts, no run has results, no
// option card is fitted. A test's host derives from it and keeps what it
// looks at.
#include <optional>
#include <string>

#include "calscripts/CalScript.h"
#include "platform/CurrentUi.h"

namespace calscripttest {

class IdleScriptHost : public calscripts::ScriptHost {
 public:
  std::optional<std::string> InputBox(const std::string&) override { return std::nullopt; }
  void Trace(const std::string&) override {}
  platform::Ui& Prompts() override { return platform::ui(); }
  bool ReadTable(int16_t, int, std::string&) override { return false; }
  bool WriteTable(int16_t, int, const std::string&) override { return false; }
  calscripts::RunStart RunSchedule(const calscripts::CalTestStep&, int16_t) override {
    return calscripts::RunStart::Failed;
  }
  bool CalibrationRunInProgress() override { return false; }
  void SetCalibrationRunInProgress(bool) override {}
  bool ReadLastResult(int, int, calscripts::CalRunResult&) override { return false; }
  int16_t OptionCard(int16_t) override { return 0; }
  void CreateDefaults(int16_t) override {}
};

}  // namespace calscripttest
