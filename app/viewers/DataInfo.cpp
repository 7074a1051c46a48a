/*
 * Gathers what the information dialog shows about one data file and turns a chosen line into a
 * table filter or graph traces. GetInfo picks the kind from the file's id, then fills the lines
 * from a DC summary or from the records of an impedance file. DC lines and their entries grow in
 * step, so a row number in the list is also the index of its entry, which TableFilterFor and
 * SetUpGraphOf rely on. Read errors inside the filling end as message text, not as exceptions.
 */
#include "viewers/DataInfo.h"

#include <chrono>
#include <cstdio>

#include "datafiles/DataFileCodes.h"
#include "graph/GraphConfig.h"
#include "platform/ErrorReport.h"
#include "platform/binio.h"
#include "shared/Conversions.h"
#include "shared/DbgTrace.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/Format.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"

namespace viewers {

namespace {

constexpr const char* kIdData = "Galvora_Data";
constexpr const char* kIdDecoded = "Galvora_DecodedData";
constexpr const char* kIdFra = "Galvora_Fra";

// Impedance file layout: header, two channel maps, then the records.
constexpr int64_t kFraVersionAt = 32;
constexpr int64_t kFraDateAt = 48;
constexpr int64_t kFraFirstRecord = 696;
constexpr int64_t kFraRecordV4 = 84;
constexpr int64_t kFraRecordV5 = 80;

std::string TwoDigits(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

std::string TimeText(int32_t seconds) {
  return ConvertSecondsToTimeString(seconds);
}

// Loop and Repeat are named only when they differ from 1, so a step that ran once reads just "Step
// 3 started at ...". The time counts from t0, the start of the channel's first listed step.
std::string StepLine(const SummaryStepType& s, int32_t t0) {
  std::string line = "\tStep " + std::to_string(s.StepNumber);
  if (s.StepRepeat != 1) line += ", Loop " + std::to_string(s.StepRepeat);
  if (s.ScheduleRepeat != 1) line += ", Repeat " + std::to_string(s.ScheduleRepeat);
  return line + " started at " + TimeText(s.StartTime - t0);
}

bool ListFull(const std::vector<std::string>& lines) {
  return lines.size() >= static_cast<size_t>(kMaxInfoLines);
}

// The experiment start of a DC file's header as a C time: a .dat file
// holds it as a C time, a .res file as a date.
int32_t HeaderStart(binio::BinFile& f, InfoFileKind kind) {
  f.Seek(48);
  if (kind == InfoFileKind::Dc) return f.ReadI32();
  return static_cast<int32_t>(
      std::chrono::system_clock::to_time_t(OleDateToTimePoint(f.ReadDate())));
}

// The first matching type wins: an AppError keeps its own number, and whatever matches none of the
// three types is reported as 5.
int ErrorNumberOf(const std::exception& e) {
  if (auto* a = dynamic_cast<const platform::AppError*>(&e)) return a->Number();
  if (dynamic_cast<const binio::FormatError*>(&e)) return 62;  // input past end of file
  if (dynamic_cast<const binio::IoError*>(&e)) return 75;      // path/file access error
  return 5;
}

std::string LoadErrorText(const std::exception& e) {
  return "An error occurred whilst trying to load the specified data file.\r\n\r\nError : " +
         std::to_string(ErrorNumberOf(e)) + " " + e.what() +
         "\r\n\r\nIf the file is truncated or damaged then try using the File Repair facility.";
}

}  // namespace

InfoFileKind InfoKindOfId(const std::string& fileId) {
  if (fileId == kIdData) return InfoFileKind::Dc;
  if (fileId == kIdDecoded) return InfoFileKind::DecodedDc;
  if (fileId == kIdFra) return InfoFileKind::Fra;
  return InfoFileKind::Other;
}

void AddStepsToList(const SummaryArrayType& Summary, int32_t experimentStart, std::vector<std::string>& lines,
                    std::vector<UsedLineEntry>& entries) {
  for (int u = 0; u < kSummaryUnits; ++u) {
    for (int c = 0; c < kSummaryChannels; ++c) {
      const int32_t end = Summary.FinishTime[u][c];
      // A finish time of 0 marks a channel without results, which gets no line.
      if (end == 0) continue;
      const std::vector<SummaryStepType>& steps = Summary.StepList[u][c].Steps;
      const int32_t t0 = steps.empty() ? experimentStart : steps.front().StartTime;
      // Run time and step starts share the origin t0. With a first step at 1000, a second at 4600
      // and a finish at 8200, the run time is 7200 seconds and the second step starts at 3600.
      const int32_t runTime = end - t0;
      UsedLineEntry entry{static_cast<int16_t>(u), static_cast<int16_t>(c), runTime, -1, -1, -1};
      // The limit is tested before each pair of additions, so a full list never leaves a line
      // without its entry.
      if (ListFull(lines)) return;
      lines.push_back("Unit " + TwoDigits(u + 1) + " Channel " + TwoDigits(c + 1) + " measured " +
                      std::to_string(Summary.ResultCount[u][c]) + " points, finishing after " + TimeText(runTime));
      entries.push_back(entry);
      for (const SummaryStepType& s : steps) {
        if (ListFull(lines)) return;
        lines.push_back(StepLine(s, t0));
        // Step entries repeat the channel's run time, which SetUpGraphOf uses as the plot's end
        // time for channel and step traces alike.
        entries.push_back({entry.Unit, entry.Channel, runTime, s.StepNumber, s.StepRepeat, s.ScheduleRepeat});
      }
    }
  }
}

void AddSweepsToList(const std::string& path, std::string& date, std::vector<std::string>& lines) {
  binio::BinFile f(path, binio::BinFile::Mode::Read);
  f.Seek(kFraVersionAt);
  const std::string version = TrimString(f.ReadText(16));
  f.Seek(kFraDateAt);
  // The date is set before the version is judged, so a file of another version still shows its
  // start date, with no sweep lines.
  date = GeneralDateText(f.ReadDate());
  int64_t recordSize = 0;
  if (version == "4") recordSize = kFraRecordV4;
  else if (version == "5") recordSize = kFraRecordV5;
  else return;
  const int64_t length = f.Length();
  datafiles::EventPacer pacer;
  // The bound admits whole records only. A version 5 file of 886 bytes gives records at 696 and
  // 776; the next would end at 936 and is not read.
  for (int64_t at = kFraFirstRecord; at + recordSize <= length; at += recordSize) {
    f.Seek(at);
    const double when = f.ReadDate();
    const int16_t point = f.ReadI16();
    int16_t unit, channel, step;
    if (version == "4") {
      // Read only to move past it: version 4 holds this 8-byte value between the point and the
      // unit, and without the read the next three fields would come from the wrong bytes.
      f.ReadF64();  // frequency
      unit = f.ReadI16();
      channel = f.ReadI16();
      step = f.ReadI16();
    } else {
      unit = f.ReadI16();
      channel = f.ReadI16();
      step = f.ReadI16();
    }
    pacer.Sometimes();
    // Point 1 opens a sweep, so each sweep gives one line. A full list only skips the adding; the
    // remaining records are still read.
    if (point != 1 || ListFull(lines)) continue;
    // Stored channels count from 0, with the auxiliary ones from 16 on: 15 shows as Channel 16 and
    // 16 as Aux Channel 1. The step is shown as stored.
    const std::string where = channel < 16 ? ", Channel " + std::to_string(channel + 1)
                                           : ", Aux Channel " + std::to_string(channel - 15);
    lines.push_back("Unit " + std::to_string(unit + 1) + where + " : Step " + std::to_string(step) +
                    " sweep started at " + GeneralDateText(when));
  }
}

DataFileInfo GetInfo(const std::string& path) {
  DataFileInfo info;
  info.kind = InfoKindOfId(TrimString(GetFileID(path)));
  InfoButtons& b = info.buttons;
  try {
    switch (info.kind) {
      case InfoFileKind::Dc:
      case InfoFileKind::DecodedDc: {
        b.tableFraVisible = false;
        b.repair = false;
        b.decomp = info.kind == InfoFileKind::Dc;
        info.fileName = TrimToFile(path);
        SummaryArrayType summary;
        int32_t start = 0;
        // A failure in here is traced and handled as an incomplete summary, so it does not reach
        // the outer handler and its load error text.
        try {
          binio::BinFile f(path, binio::BinFile::Mode::Read);
          summary = ReadDataFileSummary(f);
          start = HeaderStart(f, info.kind);
        } catch (const std::exception& e) {
          DbgBox("Reading the summary of '" + path + "' failed : " + e.what());
          // Discards a summary that was read before the header's start failed, so that its lines
          // are not listed with a start of 0.
          summary = SummaryArrayType{};
        }
        // Without the right tag the summary is not used for any line; the repair button, switched
        // off above, is enabled again.
        if (summary.Tag != kSummaryTag) {
          info.message = kInfoIncompleteText;
          b.repair = true;
          break;
        }
        AddStepsToList(summary, start, info.lines, info.entries);
        break;
      }
      case InfoFileKind::Fra:
        b.tableVisible = false;
        b.repair = false;
        b.decomp = false;
        info.fileName = TrimToFile(path);
        AddSweepsToList(path, info.date, info.lines);
        break;
      case InfoFileKind::Other:
        info.message = kInfoNotValidText;
        break;
    }
  } catch (const std::exception& e) {
    // The lines were added to info directly, so those read before the failure are kept and shown
    // with the message.
    info.message = LoadErrorText(e);
  }
  return info;
}

ResultFilter TableFilterFor(const std::vector<UsedLineEntry>& entries, std::optional<int> row) {
  if (!row || *row < 0 || static_cast<size_t>(*row) >= entries.size()) return {};
  const UsedLineEntry& e = entries[static_cast<size_t>(*row)];
  // Entries count units and channels from 0, the filter from 1. A channel line for indices 0 and 2
  // gives unit 1, channel 3, and its -1 step fields pass through to mean all steps.
  return {static_cast<int16_t>(e.Unit + 1), static_cast<int16_t>(e.Channel + 1), e.StepNumber, e.StepRepeatNumber,
          e.ScheduleRepeat};
}

ResultFilter TakePresetTableFilter(ResultFilter& preset) {
  ResultFilter f = preset;
  // Cleared after the copy, so the filter applies to one table only and the next starts
  // unfiltered.
  preset = {};
  return f;
}

void SetUpGraphOf(GraphConfigClass& graph, const std::string& path, const std::vector<UsedLineEntry>& entries,
                  std::optional<int> row) {
  const std::string id = GetFileID(path);
  if (id == kIdFra) {
    graph.SetPlotType(1);
    graph.SetXAxisType(23);
    graph.SetYAxisType(24);
    graph.SetY2AxisType(25);
    graph.SetTraceIndex(0);
    auto t = graph.TraceConfig();
    t->SetEnabled(true);
    t->SetFraFile(CreateRelativePath(path));
    return;
  }
  if (id != kIdData && id != kIdDecodedData) return;
  graph.SetPlotType(0);
  // Sets up one trace from one entry. The trace index must be set first, because TraceConfig is
  // called without an index. A channel line turns date-time mode on and uses 1 for cycle, step and
  // step repeat, since its own step fields are -1.
  auto fill = [&](int16_t trace, const UsedLineEntry& e) {
    graph.SetTraceIndex(trace);
    auto t = graph.TraceConfig();
    const bool step = e.StepNumber != -1;
    t->SetEnabled(true);
    t->SetDateTimeMode(!step);
    t->SetDataFile(CreateRelativePath(path));
    t->SetUnitNumber(e.Unit);
    t->SetChannelNumber(e.Channel);
    t->SetCycleNumber(step ? e.ScheduleRepeat : 1);
    t->SetStepNumber(step ? e.StepNumber : 1);
    t->SetStepRepeatNumber(step ? e.StepRepeatNumber : 1);
    t->SetPlotEndTime(e.RunTime);
  };
  // A row outside the entries is treated like no selection and falls through to one trace per
  // channel.
  if (row && *row >= 0 && static_cast<size_t>(*row) < entries.size()) {
    fill(0, entries[static_cast<size_t>(*row)]);
    return;
  }
  int16_t trace = 0;
  for (const UsedLineEntry& e : entries) {
    // Step lines are passed over without using up a trace index, so the channels get traces 0, 1,
    // 2 and so on without gaps, ending with trace 7.
    if (e.StepNumber != -1) continue;
    fill(trace, e);
    if (++trace == 8) break;
  }
}

std::string DecodeFailedText(const std::string& detail) {
  return "An error occurred during the file conversion\r\n\r\n" + detail;
}

}  // namespace viewers
