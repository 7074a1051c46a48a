/*
 * Loads an experiment, turns it into text, saves that text and files it in the project.
 * GenerateReport drives the work: ExperimentReportText walks the units and channels, WriteChannel
 * adds a channel's schedule and WriteSteps its steps, and these append to one string through Line.
 * The experiment and schedule classes hand out a current item chosen by an index, so the index
 * must be set before the item is fetched. The text is complete before the output file is opened,
 * and filing follows only after a successful commit.
 */
#include "dialogs/Report.h"

#include <exception>

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "platform/cp1252.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "shared/Format.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "shared/WindowRegistry.h"

namespace dialogs {

namespace {

constexpr const char* kEol = "\r\n";

// A fixed-width field as stored, trailing blanks kept; a never-set field's
// NULs end it.
std::string AsStored(const std::string& field) { return field.substr(0, field.find('\0')); }

void Line(std::string& out, const std::string& text) {
  out += text;
  out += kEol;
}

// Goes through 100 step slots by moving StepIndex, which selects what Step() returns. Slots with a
// blank name are skipped rather than ending the walk, so a gap does not hide later steps.
// StepIndex is not put back, which is harmless here because WriteChannel passes its own local
// schedule.
void WriteSteps(std::string& out, ScheduleClass& schedule) {
  for (int16_t s = 0; s < 100; ++s) {
    schedule.StepIndex = s;
    StepClass& step = schedule.Step();
    std::string name = TrimString(step.Name());
    if (name.empty()) continue;
    Line(out, "");
    // A loop marker is named, never numbered, whatever its name ends with.
    if (step.StepType == StepTypeLoop) {
      Line(out, "\t\t" + name);
    } else {
      // One trailing asterisk is dropped from the name: "Hold*" with firmware number 3 prints as
      // "Step 3 : Hold". The blank check above guarantees that back() has a character to read.
      if (name.back() == '*') name.pop_back();
      Line(out, "\t\tStep " + std::to_string(step.FirmwareStepNumber) + " : " + name);
    }
  }
}

void WriteChannel(platform::Ui& ui, std::string& out, MainChannelClass& channel, int index, const ReportRequest& r,
                  const std::function<void(const std::string&)>& scheduleLoaded) {
  Line(out, "");
  // Channels count from 0 in the record but from 1 in the report, so index 0 prints as "Channel
  // 1".
  Line(out, "\tChannel " + std::to_string(index + 1));
  // Leaving here also skips the steps, so r.steps has no effect unless r.schedules is set.
  if (!r.schedules) return;
  const std::string path = CreateAbsolutePath(channel.ScheduleFilename());
  // A fresh record for each channel: nothing of another channel's schedule
  // can show under this one.
  ScheduleClass schedule;
  const bool loaded = schedule.Load(ui, path, scheduleLoaded);
  Line(out, "\t\tSchedule File/Path : " + path);
  // The three labels are still written without values, so each schedule block keeps the same lines
  // whether or not the load worked.
  if (!loaded) {
    Line(out, "\t\tComment : ");
    Line(out, "\t\tFile version : ");
    Line(out, "\t\tCreation date : ");
    return;
  }
  Line(out, "\t\tComment : " + TrimString(schedule.Comment()));
  Line(out, "\t\tFile version : " + AsStored(schedule.version()));
  Line(out, "\t\tCreation date : " + GeneralDateText(schedule.LastModDate));
  if (r.steps) WriteSteps(out, schedule);
}

}  // namespace

std::string ExperimentReportText(platform::Ui& ui, ExperimentClass& e, const ReportRequest& r, int16_t commsMode,
                                 double now, const std::function<void(const std::string&)>& scheduleLoaded) {
  std::string out;
  Line(out, std::string(kReportId) + std::string(10, ' '));
  Line(out, "Generated " + GeneralDateText(now));
  Line(out, "");
  Line(out, "Experiment File/Path : " + r.experimentPath);
  Line(out, "Comment : " + TrimString(e.Comment()));
  Line(out, "File version : " + AsStored(e.version()));
  Line(out, "Creation date : " + GeneralDateText(e.LastModDate()));
  Line(out, "");
  Line(out, "Hardware used...");
  // The loop moves the caller's own experiment through its units, so the selected unit is
  // remembered and put back at the end. The selected main channel of each unit listed gets the
  // same treatment.
  const int16_t savedUnit = e.UnitIndex();
  for (int16_t u = 0; u < 12; ++u) {
    e.SetUnitIndex(u);
    UnitClass& unit = e.Unit();
    if (TrimString(unit.Name()).empty()) continue;
    Line(out, "");
    Line(out, unit.FullName(commsMode));
    const int16_t savedChannel = unit.MainChannelIndex();
    for (int16_t c = 0; c < 8; ++c) {
      unit.SetMainChannelIndex(c);
      MainChannelClass& channel = unit.MainChannel();
      if (channel.Configured()) WriteChannel(ui, out, channel, c, r, scheduleLoaded);
    }
    unit.SetMainChannelIndex(savedChannel);
    Line(out, "");
  }
  e.SetUnitIndex(savedUnit);
  Line(out, "");
  Line(out, "End of report");
  return out;
}

std::string ReportPathFor(const std::string& experimentPath) { return ExperimentFileBase(experimentPath) + ".txt"; }

// Steps run in a fixed order: load, compose, save, file, refresh, open. A failed load, or an
// exception while composing or saving, shows a message and returns false before the project's file
// list is touched.
bool GenerateReport(const ReportRequest& r, int16_t commsMode, double now, const ReportFiling& filing) {
  platform::Ui& ui = filing.ui;
  ExperimentClass experiment(filing.project);
  if (!experiment.Load(ui, r.experimentPath)) {
    // The load has shown its own message; a report of an empty or partly
    // read record would mislead, so none is written.
    ui.MsgBox(std::string(kReportLoadError) + "\r\n\r\n" + hardware::RecordError(), platform::MsgButtons::OK,
              platform::MsgIcon::Critical);
    return false;
  }
  try {
    ProjectClass& project = filing.project;
    const std::string text = ExperimentReportText(ui, experiment, r, commsMode, now, [&project](const std::string& p) {
      project.SetScheduleDefaultFileName(p);
    });
    // Thrown inside the try block so that a blank path reaches the user through the same message
    // box as a failed write.
    if (TrimString(r.reportPath).empty()) throw std::runtime_error("No report file was chosen.");
    // The proposal made from the experiment's name is the program's own
    // name: a link planted there is replaced, never written through. A
    // name the user typed or chose leads to the file written.
    const bool proposed = TrimString(r.reportPath) == TrimString(ReportPathFor(TrimString(r.experimentPath)));
    binio::AtomicSave save(r.reportPath,
                           proposed ? binio::AtomicSave::AtLink::Replace : binio::AtomicSave::AtLink::Follow);
    // The text is composed in UTF-8 but stored in the Western European code page, so the byte
    // count must come from the converted string, not from text.
    const std::string bytes = cp1252::FromUtf8(text);
    save.File().WriteBytes(bytes.data(), bytes.size());
    save.Commit();
  } catch (const std::exception& ex) {
    ui.MsgBox(std::string(kReportWriteError) + "\r\n\r\n" + ex.what(), platform::MsgButtons::OK,
              platform::MsgIcon::Critical);
    return false;
  }
  std::string reportPath = r.reportPath;
  filing.project.AddFile(reportPath, r.experimentPath, false, false, kReportId);
  // The refresh comes after AddFile so that the tree can include the new report. An empty callback
  // is allowed and skipped.
  if (filing.windows.Loaded("frmProject") && filing.refreshProjectTree) filing.refreshProjectTree();
  filing.windows.Open("frmTextView", reportPath);
  return true;
}

}  // namespace dialogs
