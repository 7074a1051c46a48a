/*
 * Collects what would keep a sweep's runs from starting or recording, without changing any file.
 * SweepFileProblems runs the schedule check and then the data file check on one list, and
 * SweepFileProblemsText turns that list into the message. Schedules are all reported, while the
 * data file check stops at its first problem, so the list holds at most one entry from it.
 */
#include "chamber/SweepChecks.h"

#include <cstdint>
#include <utility>

#include "chamber/SweepPlan.h"
#include "experiment/Exp.h"
#include "hardware/MainCh.h"
#include "hardware/Unit.h"
#include "platform/binio.h"
#include "schedule/Schedule.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"

namespace chamber {

namespace {

// Existence is tested first, so a missing file gets its own text instead of being called invalid.
// An empty result means no problem.
std::string ScheduleProblem(const std::string& path) {
  if (!FileExists(path)) return MissingScheduleText(path);
  if (SourceFileID(binio::ByteSource::File(path)) != kIdSchedule) return "'" + path + "' is not a valid schedule file";
  return {};
}

// The folder a data file of a point goes into, "" when the name has none.
std::string FolderOf(const std::string& path) {
  // Either kind of slash counts: "data/run.dat" gives "data", and "run.dat" gives "".
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

void ScheduleProblems(ExperimentClass& experiment, std::vector<std::string>& out) {
  std::vector<std::string> seen;
  for (int u = 0; u < ExperimentClass::kUnitSlots; ++u) {
    UnitClass& unit = experiment.UnitAt(u);
    if (TrimString(unit.Name()).empty()) continue;
    for (int c = 0; c < UnitClass::kMainChannels; ++c) {
      MainChannelClass& channel = unit.MainChannelAt(c);
      if (!channel.Configured()) continue;
      // Made absolute before comparing, so channels that name one schedule in different ways can
      // still match.
      const std::string path = TrimString(CreateAbsolutePath(channel.ScheduleFilename()));
      if (path.empty()) continue;
      // A schedule several channels share is told of once.
      bool told = false;
      for (const std::string& s : seen) told = told || s == path;
      if (told) continue;
      // Noted before it is checked, so a bad schedule shared by three channels gives one line, not
      // three.
      seen.push_back(path);
      if (std::string problem = ScheduleProblem(path); !problem.empty()) out.push_back(problem);
    }
  }
}

void DataFileProblems(ExperimentClass& experiment, const std::vector<float>& points, int16_t unit, char dec,
                      std::vector<std::string>& out) {
  const std::string baseData = TrimString(experiment.DataFile());
  const std::string baseFra = TrimString(experiment.FraFile());
  // Only the data file is required; a blank FRA name is not reported.
  if (baseData.empty()) {
    out.push_back("The experiment names no data file");
    return;
  }
  std::vector<std::string> names;
  for (size_t i = 0; i < points.size(); ++i) {
    for (const auto& [base, ext] : {std::pair{baseData, ".dat"}, std::pair{baseFra, ".fra"}}) {
      const std::string name = PointDataFile(base, points[i], ext, unit, dec);
      if (name.empty()) continue;
      const std::string folder = FolderOf(CreateAbsolutePath(name));
      if (!folder.empty() && !DirExists(folder)) {
        out.push_back("The folder of the data file '" + name + "' is missing");
        return;
      }
      // The list holds the .dat and .fra names of all points so far, so a clash between the first
      // and third point is found too. The match is on the exact text.
      for (const std::string& earlier : names)
        if (earlier == name) {
          out.push_back("Two temperature points record into the same data file '" + name + "'");
          return;
        }
      names.push_back(name);
    }
  }
}

}  // namespace

std::vector<std::string> SweepFileProblems(ExperimentClass& experiment, const std::vector<float>& points,
                                           int16_t unit, char decimalChar) {
  std::vector<std::string> problems;
  // A schedule problem does not skip the data file check, so one message can tell of both.
  ScheduleProblems(experiment, problems);
  DataFileProblems(experiment, points, unit, decimalChar, problems);
  return problems;
}

std::string SweepFileProblemsText(const std::vector<std::string>& problems) {
  std::string text = "The temperature sweep has not been started. Nothing has been sent to the chambers.";
  // A blank line sets each problem apart; with an empty list only the opening text is returned.
  for (const std::string& p : problems) text += "\r\n\r\n" + p;
  return text;
}

}  // namespace chamber
