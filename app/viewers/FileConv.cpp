/*
 * Decides where conversions of data files are written, keeps the step ticks for the summary
 * export, and runs the conversions. RunConversion first settles the targets for the whole
 * selection and refuses clashes, then converts file by file according to each file's id. The tick
 * functions share one filter set: GetSteps fills it from a file's summary, FilterRows lists it
 * with the indices that SetFilterTick takes back, and CheckFilter tells whether anything is
 * ticked.
 */
#include "viewers/FileConv.h"

#include <exception>
#include <map>

#include "platform/FreshName.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "shared/DbgTrace.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"

bool IsTargetPlaceholder(const std::string& t) { return t == kPlaceholderTarget || t == kPlaceholderSumTarget; }

namespace {

std::string EndingForId(const std::string& id) {
  if (id == kIdData) return "_dat.csv";
  if (id == kIdDecodedData) return "_res.csv";
  if (id == kIdFra) return "_fra.csv";
  return ".csv";
}

// The box may show a path relative to the project, so it is made absolute before the header is
// read.
std::string SourceId(const std::string& sourceText) { return TrimString(GetFileID(CreateAbsolutePath(sourceText))); }

// A source's path (as the box shows it) without its own extension, so
// "cell.v2.dat" and "cell.dat", or "cell 18.12" and "cell 18.13", never
// write one file.
std::string SourceBase(const std::string& sourceText) { return DataFileBase(sourceText, SourceId(sourceText)); }

// The derived target of one source: its path without its own extension
// with the ending of its kind.
std::string DerivedTarget(const std::string& sourceText) {
  // The ending names the kind of source, so "cell.dat" gives "cell_dat.csv" and its decoded copy
  // "cell_res.csv", and the two do not overwrite each other.
  const std::string id = SourceId(sourceText);
  return DataFileBase(sourceText, id) + EndingForId(id);
}

bool IsDcId(const std::string& id) { return id == kIdData || id == kIdDecodedData; }

// Whether `target` (a full path) is a name the program proposed for
// `source`: the box's own derived target or the information window's.
bool IsProposedTarget(const std::string& target, const std::string& source) {
  // Both proposals are made absolute before comparing, since they may be relative while target is
  // a full path.
  return target == CreateAbsolutePath(DerivedTarget(source)) || target == CreateAbsolutePath(ConvertTargetFor(source));
}

}  // namespace

std::string TargetAfterSourceChoice(const std::string& targetText, const std::string& sourceText) {
  // A name the user typed is kept; just an empty box or a placeholder takes the name derived from
  // the new source.
  if (!targetText.empty() && !IsTargetPlaceholder(targetText)) return targetText;
  return CreateRelativePath(DerivedTarget(sourceText));
}

std::string ConvertTargetFor(const std::string& dataFile) { return SourceBase(dataFile) + ".csv"; }

std::string TargetAfterFilterSwitch(const std::string& targetText, bool ticked) {
  // Swaps one placeholder for the other and leaves any other text as it is, so ticking the filter
  // never changes a chosen name.
  if (ticked && targetText == kPlaceholderTarget) return kPlaceholderSumTarget;
  if (!ticked && targetText == kPlaceholderSumTarget) return kPlaceholderTarget;
  return targetText;
}

ConversionTargets TargetsForRun(const std::vector<std::string>& files, const std::string& targetText,
                                bool filterTicked) {
  ConversionTargets r;
  if (files.size() == 1) {
    const bool derived = IsTargetPlaceholder(targetText) || TrimString(targetText).empty();
    r.Targets.push_back(derived ? DerivedTarget(files[0]) : CreateAbsolutePath(targetText));
    // A proposal left unchanged in the box counts as the program's name as well. RunConversion
    // uses this flag to replace a link at the target instead of following it.
    r.ProgramNamed = derived || IsProposedTarget(r.Targets[0], files[0]);
    return r;
  }
  r.ProgramNamed = true;
  // For several files only the folder of the target text counts; the file names come from the
  // sources.
  const std::string target = CreateAbsolutePath(targetText);
  const size_t sep = target.find_last_of("/\\");
  // A placeholder without an open project names no folder: each file
  // then goes beside its source.
  const bool ownFolder = sep == std::string::npos || (sep == 0 && target[0] == '\\');
  // The root keeps its slash, as cutting at position 0 would leave no folder: "/out/all.csv" gives
  // "/out", but "/all.csv" gives "/".
  const std::string folder = ownFolder ? std::string() : sep == 0 ? std::string("/") : target.substr(0, sep);
  const std::string suffix = filterTicked ? "_sum" : "";
  std::map<std::string, std::string> taken;  // target -> its source
  for (const std::string& file : files) {
    // With the filter ticked, "cell.dat" becomes "cell_sum.csv", otherwise "cell.csv".
    const std::string name = TrimToFile(SourceBase(file)) + suffix + ".csv";
    const size_t fs = file.find_last_of("/\\");
    const std::string dir = ownFolder ? (fs == std::string::npos ? std::string() : file.substr(0, fs)) : folder;
    std::string t = JoinPath(dir, name);
    // A target already taken is not replaced in the map, so the refusal can name the file that
    // claimed it first. For example, "x/cell.dat" and "y/cell.dat" with the folder "/out" both
    // lead to "/out/cell.csv".
    auto [it, added] = taken.emplace(t, file);
    if (!added) {
      // The targets found so far are dropped, so a refusal carries no partial list.
      r.Targets.clear();
      r.Refusal = "The files '" + it->second + "' and '" + file + "' would both be written to '" + t +
                  "'. Nothing has been converted: please convert them separately.";
      return r;
    }
    r.Targets.push_back(std::move(t));
  }
  return r;
}

std::string TargetRefusal(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                          const datafiles::DataFileHooks* hooks) {
  // Each target is compared with every source, not just its own, because converting one file could
  // otherwise overwrite another that is still waiting its turn.
  for (const std::string& target : targets) {
    // By the file itself: another spelling of a source, or a link to it,
    // is that source.
    for (const std::string& source : sources)
      if (binio::SameFile(target, source))
        return "The file '" + target + "' is the data file '" + source +
               "' itself and cannot be written over with its conversion. Nothing has been converted: please "
               "choose another file to write to.";
    if (datafiles::FileOpenForRun(hooks, target))
      return "The file '" + target +
             "' is a data file that an experiment is recording into and cannot be written over. Nothing has "
             "been converted: please choose another file to write to.";
  }
  return {};
}

void GetSteps(const std::string& sFilename, ExportFiltersType& filters) {
  SummaryArrayType summary;
  try {
    binio::BinFile f(sFilename, binio::BinFile::Mode::Read);
    summary = ReadDataFileSummary(f);
  } catch (const std::exception& e) {
    DbgBox("GetSteps : " + sFilename + " : " + e.what());
    // A summary that cannot be read leaves the filters as they were.
    return;
  }
  for (int u = 0; u < 12; ++u)
    for (int c = 0; c < 8; ++c) {
      if (summary.FinishTime[u][c] == 0) continue;
      const std::vector<SummaryStepType>& list = summary.StepList[u][c].Steps;
      if (list.empty()) {
        DbgBox("GetSteps : " + sFilename + " : no step records for Unit " + std::to_string(u + 1) + " Channel " +
               std::to_string(c + 1));
        // Stops the whole reading, not just this channel; channels filled earlier keep their
        // steps.
        return;
      }
      int highest = 0;
      std::array<int32_t, 101> scheduleRepeat{}, stepRepeat{};
      for (const SummaryStepType& s : list) {
        // The two arrays have 101 places and are indexed by step number less 1, so this range must
        // match their size.
        if (s.StepNumber < 1 || s.StepNumber > 101) {
          DbgBox("GetSteps : " + sFilename + " : step " + std::to_string(s.StepNumber) + " out of range");
          return;
        }
        // The list has one record per pass of a step, so the highest step number gives the
        // outline's length and the highest repeats go into the names.
        highest = std::max(highest, static_cast<int>(s.StepNumber));
        scheduleRepeat[s.StepNumber - 1] = std::max(scheduleRepeat[s.StepNumber - 1], s.ScheduleRepeat);
        stepRepeat[s.StepNumber - 1] = std::max(stepRepeat[s.StepNumber - 1], s.StepRepeat);
      }
      std::vector<ExportFilterType>& steps = filters[u][c].Steps;
      // Every number up to the highest gets an element, even one without a record, to keep element
      // s - 1 for step s. Records for step 1 and for step 3 with loops 1 to 4 give "Step 1", "Step
      // 2" and "Step 3, Loop 4". Earlier ticks of the channel are lost here.
      steps.assign(static_cast<size_t>(highest), ExportFilterType{});
      for (int s = 0; s < highest; ++s) {
        std::string name = "Step " + std::to_string(s + 1);
        if (scheduleRepeat[s] > 1) name += ", Repeat " + std::to_string(scheduleRepeat[s]);
        if (stepRepeat[s] > 1) name += ", Loop " + std::to_string(stepRepeat[s]);
        steps[s].StepName = std::move(name);
      }
    }
}

std::vector<FilterRow> FilterRows(const ExportFiltersType& filters) {
  std::vector<FilterRow> rows;
  for (int u = 0; u < 12; ++u) {
    bool unitShown = false;
    for (int c = 0; c < 8; ++c) {
      const auto& steps = filters[u][c].Steps;
      if (GetNumberOfSteps(filters[u][c]) <= 0) continue;
      // The unit's heading waits for its first channel with steps, so a unit without any shows no
      // row.
      if (!unitShown) rows.push_back({0, "Unit " + std::to_string(u + 1)});
      unitShown = true;
      rows.push_back({1, "Channel " + std::to_string(c + 1)});
      for (size_t s = 0; s < steps.size(); ++s) rows.push_back({2, steps[s].StepName, u, c, static_cast<int>(s)});
    }
  }
  return rows;
}

void SetFilterTick(ExportFiltersType& filters, int unit, int channel, int step, const std::string& key,
                   bool ticked) {
  // Indices outside the filters are ignored, as is an unknown key below, so a stray row changes
  // nothing.
  if (unit < 0 || unit >= 12 || channel < 0 || channel >= 8 || step < 0) return;
  auto& steps = filters[unit][channel].Steps;
  if (static_cast<size_t>(step) >= steps.size()) return;
  ExportFilterType& s = steps[step];
  if (key == "Time") s.Time = ticked;
  else if (key == "Voltage") s.Voltage = ticked;
  else if (key == "Current") s.Current = ticked;
  else if (key == "Charge") s.Charge = ticked;
}

std::string CheckFilter(const ExportFiltersType& filters) {
  for (const auto& unit : filters)
    for (const auto& channel : unit)
      for (const ExportFilterType& s : channel.Steps)
        if (s.Ticks() > 0) return "";
  // One tick on any step of any channel is enough; this text is returned when there is none.
  return kNoMeasurementsText;
}

FilterSource FilterSourceFor(const std::vector<std::string>& files) {
  FilterSource r;
  if (files.size() > 1) r.Informations.push_back(kSameExperimentText);
  // The first file alone decides whether steps can be read, since one set of ticks serves all
  // files chosen.
  const std::string id = files.empty() ? std::string() : GetFileID(files[0]);
  if (IsDcId(id)) r.ReadSteps = true;
  else if (id == kIdFra) r.Warnings.push_back(kFraNotFilteredText);
  else r.Warnings.push_back(kNotDcText);
  return r;
}

ConversionOutcome RunConversion(const std::vector<std::string>& files, const std::string& targetText,
                                bool filterTicked, const ExportFiltersType& filters, const CsvExportHooks& hooks) {
  ConversionOutcome o;
  // An empty choice becomes one empty name, so the loop below runs once for it instead of the run
  // ending at once with result 0.
  const std::vector<std::string> sources = files.empty() ? std::vector<std::string>{""} : files;
  std::string message;
  std::string error;
  CsvExportHooks h = hooks;
  // The exports report failures through this pointer and the message below reads it, so it must be
  // set even when the caller gave none.
  if (!h.Error) h.Error = &error;
  // Sources that would share one target are refused before anything is
  // written; so is an empty choice.
  ConversionTargets targets;
  if (sources.size() > 1 || !sources[0].empty()) targets = TargetsForRun(sources, targetText, filterTicked);
  if (targets.Refusal.empty()) targets.Refusal = TargetRefusal(files, targets.Targets, h.Reader.Hooks);
  if (!targets.Refusal.empty()) {
    o.Result = 2;
    o.Message = targets.Refusal;
    return o;
  }
  if (targets.ProgramNamed) h.TargetAtLink = binio::AtomicSave::AtLink::Replace;
  // The first result other than 0 ends the run; files converted before it stay written.
  for (size_t i = 0; i < sources.size() && o.Result == 0; ++i) {
    const std::string id = GetFileID(sources[i]);
    if (IsDcId(id) && filterTicked) {
      // Checked per file because ticks matter to DC files only: an impedance file is converted in
      // full even with the filter ticked.
      message = CheckFilter(filters);
      if (!message.empty()) {
        o.Result = 2;
        break;
      }
      o.Result = FilterDataFileToCSV(sources[i], targets.Targets[i], filters, false, h);
    } else if (IsDcId(id)) {
      o.Result = ConvertDataFileToCSV(sources[i], targets.Targets[i], false, h);
    } else if (id == kIdFra) {
      o.Result = ConvertFraFileToCSV(sources[i], targets.Targets[i], false, h);
    } else {
      message = kNotDcOrFraText;
      o.Result = 2;
    }
  }
  if (o.Result == 1) {
    o.Message = kConversionAbortedText;
    o.Title = "File Conversion";
    o.Information = true;
  } else if (o.Result == 2) {
    // A message set in the loop explains the refusal by itself; otherwise the failure came from an
    // export, whose description is added to the general text.
    o.Message = !message.empty() ? message : std::string(kConversionErrorText) + "\r\n\r\n" + *h.Error;
  }
  return o;
}
