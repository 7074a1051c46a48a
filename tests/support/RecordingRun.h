#pragma once
// A run of the program recording into a data file: it names its data file
// and its experiment file, and does nothing when stopped.
#include <string>
#include <utility>

#include "shared/RunningExperiments.h"

namespace testsupport {

struct RecordingRun : RunningExperiment {
  explicit RecordingRun(std::string dataFile, std::string experimentFile = "/p/cell.exp")
      : data(std::move(dataFile)), exp(std::move(experimentFile)) {}
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return exp; }
  std::string DataFile() const override { return data; }
  std::string data, exp;
};

}  // namespace testsupport
