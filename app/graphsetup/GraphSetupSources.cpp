// The "Trace Setup" page's data sources: choosing a trace's DC or
// impedance data file indexes it, and the unit, channel, voltage-source,
// schedule-repeat, step and step-loop lists cascade from that index.
#include <sys/stat.h>

#include <algorithm>

#include "graphsetup/GraphSetupModel.h"
#include "hardware/System.h"
#include "experiment/Project.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Diagnostics.h"
#include "shared/DbgTrace.h"
#include "shared/Pacing.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "platform/ProgramEnd.h"

namespace graphsetup {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;

void Error(platform::Ui& ui, const std::string& text) {
  ui.Beep();
  ui.MsgBox(text, MsgButtons::OK, MsgIcon::Critical);
}

// Gives "Unknown unit" for a number outside 0 to 11 and for a unit whose name is blank. The range
// test comes first, so UnitAt is reached with 0 to 11 and nothing else.
std::string UnitName(SystemClass& system, int unit) {
  if (unit < 0 || unit >= 12) return "Unknown unit";
  UnitClass& u = system.UnitAt(unit);
  return TrimString(u.Name()).empty() ? std::string("Unknown unit") : u.FullName(system.CommsMode());
}

// Modification time of a file as a date (days since 30 December 1899).
double FileDate(const std::string& path) {
  struct stat st {};
  // A file whose status cannot be read gives 0, which as a date is 30 December 1899.
  if (::stat(path.c_str(), &st) != 0) return 0;
  // st_mtime counts seconds from 1 January 1970 UTC, which is day 25569 of this count. A time of
  // 129600 seconds is 1.5 days and gives 25570.5, so the fraction is the time of day.
  return static_cast<double>(st.st_mtime) / 86400.0 + 25569.0;
}

// Drops the selection along with the old entries, since an old index could now name another entry
// or lie past the end.
void Fill(SourceList& list, std::vector<ListEntry> entries) {
  list.entries = std::move(entries);
  list.selected = -1;
}

// Fill has to run first because it resets the selection to -1; the right side of the comma then
// selects entry 0.
void One(SourceList& list, const std::string& text, int32_t data) { Fill(list, {{text, data}}), list.selected = 0; }

bool Valid(const SourceList& list, int index) { return index >= 0 && index < static_cast<int>(list.entries.size()); }

// The status line and the progress bar while a file is indexed or its
// lists are scanned; both are cleared on every way out.
class IndexStatus {
 public:
  explicit IndexStatus(platform::Ui& ui, const std::string& text = {}) : ui_(ui) {
    if (!text.empty()) ui_.SetStatusText(text);
  }
  ~IndexStatus() {
    const platform::InDestructor inDestructor;
    float zero = 0;
    SetProgressMeter(ui_, zero);
    ui_.SetStatusText("");
  }
  IndexStatus(const IndexStatus&) = delete;
  IndexStatus& operator=(const IndexStatus&) = delete;
  // Record `done` of `total`: the bar and the status text move when the
  // whole percentage changes, and the window repaints now and then.
  void Records(int64_t done, int64_t total) {
    // A total of 0 counts as 0 percent, which avoids a division by zero. Multiplying first keeps
    // the integer result useful: 50 of 200 gives 5000 / 200 = 25, while 50 / 200 would already be
    // 0.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    // shown_ starts at -1, so the first call is drawn even at 0 percent.
    if (percent == shown_) return;
    shown_ = percent;
    float p = static_cast<float>(percent);
    SetProgressMeter(ui_, p);
    ui_.SetStatusText("Reading step information : " + std::to_string(done) + " of " + std::to_string(total));
    SometimesDoEvents();
  }

 private:
  platform::Ui& ui_;
  int shown_ = -1;
};

// Each value a scan of a channel's step list added: the status line names
// it and the diagnostics trace notes it.
void Announce(platform::Ui& ui, const std::vector<ListEntry>& added, const std::string& status, const char* line) {
  for (const ListEntry& e : added) {
    ui.SetStatusText(status + e.text);
    DbgBox(line);
    SometimesDoEvents();
  }
}

std::string MissingFileText(bool dc, int trace, const std::string& path) {
  return std::string(dc ? "The data filename" : "The impedance data filename") + " specified for trace " +
         std::to_string(trace + 1) + " cannot be found!\r\n\r\n" + path +
         "\r\n\r\nPlease restore this file, or edit the trace filename to the new location.";
}

}  // namespace

// Answers whether the caller must stop, after telling the user why. A missing file or one of the
// wrong kind is also dropped from the trace's file list, while a damaged one stays listed and has
// its step lists disabled. The callers ask this before they move a new index into the model, so a
// refused file leaves the previous index in place.
bool GraphSetupModel::Refused(IndexResult result, bool dc, const std::string& path) {
  switch (result) {
    case IndexResult::Indexed:
      return false;
    case IndexResult::Missing:
      context_.ui.MsgBox(MissingFileText(dc, trace_.shown, path), MsgButtons::OK, MsgIcon::Exclamation);
      RemoveShownFileEntry(dc);
      return true;
    case IndexResult::NotThisKind:
      // Only data files of the kinds and versions this program reads become
      // a trace's file.
      context_.ui.MsgBox(dc ? kMsgNotDcFile : kMsgNotFraFile, MsgButtons::OK, MsgIcon::Exclamation);
      RemoveShownFileEntry(dc);
      return true;
    case IndexResult::Damaged:
      context_.ui.MsgBox(kMsgDamagedDataFile, MsgButtons::OK, MsgIcon::Exclamation);
      sources_.stepListsEnabled = false;
      return true;
  }
  // A result outside the cases above counts as refused.
  return true;
}

// Starts the cascade: the unit fills the channels, the channel fills the auxiliary sources,
// repeats and steps, and the step fills its loops. Nearly every level looks up the number already
// stored in the trace's configuration, so reopening a file can come back to the earlier choices.
void GraphSetupModel::FillUnits(const std::vector<int32_t>& units) {
  std::vector<ListEntry> entries;
  for (int32_t u : units) entries.push_back({UnitName(context_.system, u), u});
  if (entries.empty()) {
    Error(context_.ui, kMsgNoUnits);
    return;
  }
  Fill(sources_.units, std::move(entries));
  ChooseUnit(SelectByValue(sources_.units.entries, GraphConfig().TraceConfig()->UnitNumber()));
}

void GraphSetupModel::EditShownTraceStyle(graph::TraceStyleView& dialog) {
  SelectShownTrace();
  graph::EditTraceStyle(*GraphConfig().TraceConfig(), dialog);
}

// Plot type 0 is the DC plot; Bode (1) and complex plane (2) both draw impedance data. The answer
// decides which file, index and list functions the methods below use.
bool GraphSetupModel::ShowsDcSources() { return GraphConfig().PlotType() == 0; }

void GraphSetupModel::IndexShownFile() {
  if (ShowsDcSources()) {
    if (!trace_.dcFile.empty()) ChooseDcFile();
  } else if (!trace_.fraFile.empty()) {
    ChooseFraFile();
  }
}

void GraphSetupModel::RemoveShownFileEntry(bool dc) {
  std::string& text = dc ? trace_.dcFile : trace_.fraFile;
  std::vector<std::string>& list = dc ? trace_.dcFiles : trace_.fraFiles;
  // Has to come before the clear, because the text is the value being searched for. Every equal
  // entry goes, so a duplicate does not survive.
  std::erase(list, text);
  text.clear();
}

// A live graph's file is not indexed, so each list gets one entry, already selected, from the
// trace's configuration. The unit, channel, repeat, step and loop choices return early on a live
// graph, which keeps these entries as they are.
void GraphSetupModel::FillRealTimeSources() {
  auto t = GraphConfig().TraceConfig();
  One(sources_.units, UnitName(context_.system, t->UnitNumber()), t->UnitNumber());
  // Channels count from 0 in the configuration and from 1 on screen: channel 0 reads "1" on a DC
  // plot and "Main Channel 1" on an impedance plot, and the entry's data stays 0.
  const std::string channel = std::to_string(t->ChannelNumber() + 1);
  One(sources_.channels, ShowsDcSources() ? channel : "Main Channel " + channel, t->ChannelNumber());
  One(sources_.cycles, std::to_string(t->CycleNumber()), t->CycleNumber());
  One(sources_.steps, std::to_string(t->StepNumber()), t->StepNumber());
  One(sources_.stepRepeats, std::to_string(t->StepRepeatNumber()), t->StepRepeatNumber());
  // The information window is offered on a live graph's file too.
  sources_.infoEnabled = true;
}

void GraphSetupModel::ChooseDcFile() {
  if (bSettingTraceInfo_) return;
  platform::BusyCursor busy;
  if (trace_.dcFile.empty()) return;
  GraphConfigClass& g = GraphConfig();
  if (g.RealTime()) {
    FillRealTimeSources();
    return;
  }
  const std::string path = CreateAbsolutePath(trace_.dcFile);
  SelectShownTrace();
  DbgBox("Getting data file info " + path);
  IndexStatus status(context_.ui, "Getting data file info " + path);
  // The index is built in a local and moved into the model once it is accepted, so a refused file
  // cannot leave dcIndex_ half replaced.
  DcFileIndex idx;
  const IndexResult result =
      IndexDcFile(path, idx, [&status](int64_t done, int64_t total) { status.Records(done, total); });
  if (Refused(result, true, path)) return;
  // The project's default data file name also sets the folder in which Browse opens; a decoded
  // file does not change it.
  if (!idx.decoded) context_.project.SetDataDefaultFileName(path);
  dcIndex_ = std::move(idx);
  auto t = g.TraceConfig();
  t->SetDataFileDateTimeStamp(FileDate(path));
  t->SetDataFile(TrimString(path));
  sources_.infoEnabled = true;
  sources_.listsEnabled = true;
  SetAllData(t->DateTimeMode());
  // A trace that plots all data has no single step to choose, so its repeat, step and loop lists
  // are disabled.
  sources_.stepListsEnabled = !t->DateTimeMode();
  FillUnits(DcUnits(dcIndex_));
}

// Follows the same path as ChooseDcFile, but without progress reports, a file time stamp or an
// all-data choice. An impedance trace plots one step, so the step lists are enabled along with the
// others.
void GraphSetupModel::ChooseFraFile() {
  if (bSettingTraceInfo_) return;
  platform::BusyCursor busy;
  if (trace_.fraFile.empty()) return;
  GraphConfigClass& g = GraphConfig();
  if (g.RealTime()) {
    FillRealTimeSources();
    return;
  }
  SelectShownTrace();
  const std::string path = CreateAbsolutePath(trace_.fraFile);
  FraFileIndex idx;
  if (Refused(IndexFraFile(path, idx), false, path)) return;
  fraIndex_ = std::move(idx);
  auto t = g.TraceConfig();
  sources_.infoEnabled = true;
  t->SetFraFile(TrimString(path));
  sources_.listsEnabled = sources_.stepListsEnabled = true;
  FillUnits(FraUnits(fraIndex_));
}

void GraphSetupModel::ChooseUnit(int index) {
  DbgBox("Unit click");
  if (GraphConfig().RealTime() || !Valid(sources_.units, index)) return;
  sources_.units.selected = index;
  SelectShownTrace();
  auto t = GraphConfig().TraceConfig();
  const int32_t unit = sources_.units.entries[static_cast<size_t>(index)].data;
  t->SetUnitNumber(static_cast<int16_t>(unit));
  const bool dc = ShowsDcSources();
  // A DC file lists channels for the chosen unit; an impedance file gives one channel list
  // whatever the unit.
  std::vector<ListEntry> channels = dc ? DcChannels(dcIndex_, unit) : FraChannels(fraIndex_);
  if (channels.empty()) {
    Error(context_.ui, dc ? "No active channels were found on this unit" : "No active channels were found in this file");
    return;
  }
  Fill(sources_.channels, std::move(channels));
  ChooseChannel(SelectByValue(sources_.channels.entries, t->ChannelNumber(), false));
}

void GraphSetupModel::ChooseChannel(int index) {
  DbgBox("Channel click");
  if (GraphConfig().RealTime() || !Valid(sources_.channels, index) || !Valid(sources_.units, sources_.units.selected))
    return;
  sources_.channels.selected = index;
  SelectShownTrace();
  auto t = GraphConfig().TraceConfig();
  const int unit = sources_.units.entries[static_cast<size_t>(sources_.units.selected)].data;
  const int channel = sources_.channels.entries[static_cast<size_t>(index)].data;
  t->SetChannelNumber(static_cast<int16_t>(channel));
  const bool dc = ShowsDcSources();
  if (dc) {
    // Choosing a DC channel resets the plotted range to the channel's whole run. Times are
    // relative to the file's start: a finish time of 5000 in a file starting at 2000 gives an end
    // time of 3000.
    t->SetPlotStartTime(0);
    t->SetPlotEndTime(static_cast<int32_t>(dcIndex_.summary.FinishTime[unit][channel] - dcIndex_.startTime));
  }
  Fill(sources_.auxSources, AuxSources(dc ? dcIndex_.summary.AuxVMap[unit] : fraIndex_.auxVMap[unit], channel));
  if (sources_.auxSources.entries.empty()) {
    sources_.auxOptionEnabled = false;
    SetChannelSource(0);
  } else {
    // Must be set before SetChannelSource, which refuses the auxiliary source while this is false.
    sources_.auxOptionEnabled = true;
    // The first entry is the fallback when nothing is stored (0) or the stored number is not
    // listed. With entries whose data is 1 and 3, a stored 3 picks index 1.
    int pick = 0;
    const int16_t stored = t->AuxiliaryVoltageChannel();
    if (stored != 0)
      for (size_t i = 0; i < sources_.auxSources.entries.size(); ++i)
        if (sources_.auxSources.entries[i].data == stored) pick = static_cast<int>(i);
    ChooseAuxSource(pick);
    if (t->ChannelSource() == 0 || t->ChannelSource() == 1) SetChannelSource(t->ChannelSource());
  }
  IndexStatus status(context_.ui);
  std::vector<ListEntry> cycles = dc ? DcScheduleRepeats(dcIndex_, unit, channel) : FraScheduleRepeats(fraIndex_);
  Announce(context_.ui, cycles, "Scanning for schedule repeats : ", "Cycle number added");
  if (cycles.empty()) {
    // An empty repeat list does not end the method: the steps come from the channel and not from
    // the repeat, so they are still listed below.
    Error(context_.ui, dc ? "No cycles were found for this channel" : "No active cycles were found in this file");
  } else {
    Fill(sources_.cycles, std::move(cycles));
    ChooseCycle(SelectByValue(sources_.cycles.entries, t->CycleNumber()));
  }
  std::vector<ListEntry> steps = dc ? DcSteps(dcIndex_, unit, channel) : FraSteps(fraIndex_);
  Announce(context_.ui, steps, "Scanning for steps : ", "Step number added");
  if (steps.empty()) {
    Error(context_.ui, dc ? "No steps were found for this channel" : "No active steps were found in this file");
    return;
  }
  Fill(sources_.steps, std::move(steps));
  ChooseStep(SelectByValue(sources_.steps.entries, t->StepNumber()));
}

// The number stored is worked out from the entry's text, while ChooseChannel finds the entry again
// by its data, so text and data must stand for the same number.
void GraphSetupModel::ChooseAuxSource(int index) {
  if (!Valid(sources_.auxSources, index)) return;
  sources_.auxSources.selected = index;
  SelectShownTrace();
  GraphConfig().TraceConfig()->SetAuxiliaryVoltageChannel(
      AuxSourceValue(sources_.auxSources.entries[static_cast<size_t>(index)].text));
}

void GraphSetupModel::SetChannelSource(int16_t source) {
  // Without auxiliary entries the trace stays on its present source.
  if (source == 1 && !sources_.auxOptionEnabled) return;
  sources_.auxSelected = (source == 1);
  sources_.auxListEnabled = sources_.auxSelected;
  SelectShownTrace();
  GraphConfig().TraceConfig()->SetChannelSource(source);
}

void GraphSetupModel::ChooseCycle(int index) {
  DbgBox("Cycle click");
  if (GraphConfig().RealTime() || !Valid(sources_.cycles, index)) return;
  sources_.cycles.selected = index;
  SelectShownTrace();
  GraphConfig().TraceConfig()->SetCycleNumber(sources_.cycles.entries[static_cast<size_t>(index)].data);
}

void GraphSetupModel::ChooseStep(int index) {
  DbgBox("Step click");
  if (GraphConfig().RealTime() || !Valid(sources_.steps, index)) return;
  sources_.steps.selected = index;
  SelectShownTrace();
  auto t = GraphConfig().TraceConfig();
  const int32_t step = sources_.steps.entries[static_cast<size_t>(index)].data;
  t->SetStepNumber(step);
  std::vector<ListEntry> loops;
  if (ShowsDcSources()) {
    // ChooseChannel selects the unit's channel before it calls this method, so both lists have a
    // selection to read.
    const int unit = sources_.units.entries[static_cast<size_t>(sources_.units.selected)].data;
    const int channel = sources_.channels.entries[static_cast<size_t>(sources_.channels.selected)].data;
    loops = DcStepRepeats(dcIndex_, unit, channel, step);
  } else {
    // An impedance file's loops do not depend on the step chosen.
    loops = FraStepRepeats(fraIndex_);
  }
  IndexStatus status(context_.ui);
  Announce(context_.ui, loops, "Scanning for loop repeats : ", "Step repeat number added");
  if (loops.empty()) {
    Error(context_.ui, ShowsDcSources() ? "No step repeats were found for this channel"
                           : "No active step repeats were found in this file");
    return;
  }
  Fill(sources_.stepRepeats, std::move(loops));
  ChooseStepRepeat(SelectByValue(sources_.stepRepeats.entries, t->StepRepeatNumber()));
}

void GraphSetupModel::ChooseStepRepeat(int index) {
  DbgBox("Step repeat click");
  if (GraphConfig().RealTime() || !Valid(sources_.stepRepeats, index)) return;
  sources_.stepRepeats.selected = index;
  SelectShownTrace();
  GraphConfig().TraceConfig()->SetStepRepeatNumber(sources_.stepRepeats.entries[static_cast<size_t>(index)].data);
}

void GraphSetupModel::BrowseDcFile() { Browse(true); }
void GraphSetupModel::BrowseFraFile() { Browse(false); }

void GraphSetupModel::Browse(bool dc) {
  platform::FileDialogOptions opt;
  opt.title = dc ? "Select a data file to open..." : "Select an impedance data file to open...";
  opt.filter = dc ? "DC Data Files (*.dat)|*.dat|Decompressed Data Files (*.res)|*.res|All Files (*.*)|*.*"
                  : "Impedance Data Files (*.fra)|*.fra|All Files (*.*)|*.*";
  opt.initialDir = TrimToDir(TrimString(context_.project.DataDefaultFileName()));
  opt.overwritePrompt = false;
  opt.fileMustExist = true;
  const std::vector<std::string> chosen = context_.ui.OpenFileDialog(opt);
  // An empty answer changes nothing, not even the default file name.
  if (chosen.empty() || chosen.front().empty()) return;
  const std::string& path = chosen.front();
  // Stored before the file is handed on, so the next browse opens in this folder whatever comes of
  // the file itself.
  context_.project.SetDataDefaultFileName(path);
  // The list's own entry when it is written the same way; else the path
  // joins the list.
  std::vector<std::string>& list = dc ? trace_.dcFiles : trace_.fraFiles;
  if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
  if (dc)
    SetDcFile(path);
  else
    SetFraFile(path);
}

// Describes the information window for the shown trace: the file's absolute path and the buttons
// that must be unavailable for its kind of data. Without a file name there is no request, and the
// form then opens nothing.
std::optional<DataInfoRequest> GraphSetupModel::TraceInfoRequest() {
  const bool dc = ShowsDcSources();
  const std::string& text = dc ? trace_.dcFile : trace_.fraFile;
  if (text.empty()) return std::nullopt;
  DataInfoRequest r;
  r.path = CreateAbsolutePath(text);
  if (dc)
    r.disabled = {InfoButton::Table, InfoButton::Graph, InfoButton::Convert, InfoButton::Decomp};
  else
    r.disabled = {InfoButton::TableFra, InfoButton::Graph, InfoButton::Convert};
  return r;
}

}  // namespace graphsetup
