/*
 * Saves, loads and copies the settings of one graph together with its fixed set of traces. A file
 * holds a header, then the graph record, then one record per trace, and Save and Load go through
 * these parts in the same order. TransferRecord is the single field list behind all three
 * operations: Save runs it with a writing archive, Load with a reading one, and Copy with both
 * over a memory buffer. Trace objects are created on first use, so a slot never filled still takes
 * part. Save and Load report a failure in a message box and return false.
 */
#include "graph/GraphConfig.h"

#include <stdexcept>
#include <vector>

#include "experiment/Project.h"
#include "experiment/ProjectFiles.h"
#include "graph/GraphArchive.h"
#include "platform/AtomicSave.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"
#include "shared/Diagnostics.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/PathForms.h"
#include "platform/ProgramEnd.h"

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

constexpr const char* kCrLf = "\r\n";

// A trace record that could not be written; carries its reason.
class TraceRecordFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void ShowProgress(platform::Ui& ui, float percent) { SetProgressMeter(ui, percent); }

}  // namespace

GraphConfigClass::GraphConfigClass() { DbgBox("Graph class initialised"); }

GraphConfigClass::~GraphConfigClass() {
  // Declared before the trace call so that it is alive while DbgBox runs.
  const platform::InDestructor inDestructor;
  DbgBox("GraphConfig Class Terminated");
}

// Accepts 0 to kTraces - 1 and fills an empty slot with a new trace, so callers get a usable
// object without a null check.
TraceConfigClass& GraphConfigClass::Slot(int index) {
  if (index < 0 || index >= kTraces) hardware::SubscriptOutOfRange();
  auto& slot = traces_[static_cast<size_t>(index)];
  if (!slot) slot = std::make_shared<TraceConfigClass>();
  return *slot;
}

std::shared_ptr<TraceConfigClass> GraphConfigClass::TraceConfig() {
  // Called for its effects only: it checks the index and fills an empty slot, so the pointer
  // returned below is not null. The caller shares ownership of the trace with the slot.
  Slot(TraceIndex_);
  return traces_[static_cast<size_t>(TraceIndex_)];
}

void GraphConfigClass::SetTraceConfig(std::shared_ptr<TraceConfigClass> trace) {
  if (TraceIndex_ < 0 || TraceIndex_ >= kTraces) hardware::SubscriptOutOfRange();
  // A null pointer empties the slot; the next Slot call for that index puts a new trace there.
  traces_[static_cast<size_t>(TraceIndex_)] = std::move(trace);
}

// The graph record, in file order, with the progress shown while a file is
// read or written.
template <class Ar>
void GraphConfigClass::TransferRecord(Ar& ar) {
  // Order and field widths here are the file layout. Adding, removing or moving a line shifts the
  // fields after it and the trace records too, so files already saved would be misread.
  ar.Flag(RealTime_);
  ar.I16(PlotType_);
  ar.Text(GraphTitle_);
  ar.I16(IsotropicStored_);
  ar.I16(LegendStored_);
  ar.I16(InvertYAxisStored_);
  // The percentages are fixed milestones, not measured amounts; Save and Load show 10 before this
  // list and 100 after the traces.
  ar.Progress(20);
  ar.I16(CursorStored_);
  ar.I16(GridStored_);
  ar.I16(GridMinorStored_);
  ar.F64(ExpStartTime_);
  ar.F64(ExpStopTime_);
  ar.I32(ExpStartTimeLong_);
  ar.Progress(30);
  ar.I16(XAxisType_);
  ar.I16(YAxisType_);
  ar.I16(Y2AxisType_);
  ar.Text(XAxisTitle_);
  ar.Text(YAxisTitle_);
  ar.Text(Y2AxisTitle_);
  ar.I16(XAxisScaleLogStored_);
  ar.I16(YAxisScaleLogStored_);
  ar.I16(Y2AxisScaleLogStored_);
  ar.I16(XAxisScaleAutoStored_);
  ar.I16(YAxisScaleAutoStored_);
  ar.I16(Y2AxisScaleAutoStored_);
  ar.Progress(40);
  ar.Flag(Y2AxisEnabled_);
  ar.F64(XAxisMax_);
  ar.F64(XAxisMin_);
  ar.F64(YAxisMax_);
  ar.F64(YAxisMin_);
  ar.F64(Y2AxisMax_);
  ar.F64(Y2AxisMin_);
  ar.Progress(50);
  ar.F64(StartSeconds_);
  ar.Raw(reserved8_);
  ar.I32(BackgroundColour_);
  ar.I32(TextColour_);
  ar.I32(CursorColour_);
  ar.I32(GridColour_);
  ar.I16(TitleSize_);
  ar.Text(TitleFont_);
  ar.Flag(TitleBold_);
  ar.Progress(60);
  ar.Flag(GraphPlotted_);
  ar.Flag(FirstTime_);
  ar.I16(reservedA_);
  ar.Flag(Plotting_);
  ar.I16(TotalNumberOfPointsToProcess_);
  ar.Flag(TimeAllowed_);
  ar.Progress(70);
  ar.I32(ArraySize_);
  ar.I32(PointsPerInterval_);
  ar.I32(EachTime_);
  ar.I16(reservedB_);
  ar.Text(FileTypeHeaderIdentifier_);
  ar.I16(ScrollPeriod_);
  ar.Progress(80);
}

bool GraphConfigClass::Save(platform::Ui& ui, const std::string& sFilename, ProjectClass& project) {
  platform::BusyCursor busy;
  DbgBox("Saving GraphConfig to " + sFilename);
  project.SetGraphDefaultFileName(sFilename);
  ui.SetStatusText(" Saving graph configuration to '" + sFilename + "'...");
  std::string description;
  try {
    // Written beside the target and renamed over it when complete, so a
    // failed save leaves an earlier file whole.
    binio::AtomicSave save(sFilename);
    binio::BinFile& file = save.File();
    WriteHeader(file);
    ShowProgress(ui, 10);
    graphfile::WriteArchive<binio::BinFile> ar{file};
    TransferRecord(ar);
    // Slot creates missing traces, so kTraces records are written even when few were set. A trace
    // that returns false is turned into an exception, which skips Commit below.
    for (int k = 0; k < kTraces; ++k)
      if (!Slot(k).Save(file)) throw TraceRecordFailed(hardware::RecordError());
    save.Commit();
    ShowProgress(ui, 100);
    ui.SetStatusText("");
    ShowProgress(ui, 0);
    return true;
  } catch (const TraceRecordFailed& e) {
    // Caught ahead of std::exception, its base, so that the trace's own reason is shown as it
    // stands instead of passing through DescribeError.
    description = e.what();
  } catch (const std::exception& e) {
    description = DescribeError(e).text;
  }
  ui.SetStatusText("");
  ShowProgress(ui, 0);
  ui.MsgBox(std::string("An error occurred whilst saving the graph configuration") + kCrLf + kCrLf + description,
            MsgButtons::OK, MsgIcon::Critical);
  return false;
}

bool GraphConfigClass::Load(platform::Ui& ui, const std::string& sFilename, ProjectClass* project) {
  return Load(ui, binio::ByteSource::File(AbsoluteFilePath(sFilename)), project);
}

bool GraphConfigClass::Load(platform::Ui& ui, const binio::ByteSource& source, ProjectClass* project) {
  const std::string& sFilename = source.Name();
  platform::BusyCursor busy;
  DbgBox("Loading GraphConfig " + sFilename);
  if (project) project->SetGraphDefaultFileName(sFilename);
  ui.SetStatusText(" Loading graph configuration '" + sFilename + "'...");
  if (SourceFileID(source) != kIdGraph) {
    ui.MsgBox("'" + sFilename + "' is not a valid graph configuration file", MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  std::string description;
  try {
    // The whole file is read before anything changes: a file that cannot be
    // read leaves the configuration as it was. Bytes beyond a full graph
    // file are ignored; a shorter file reads as zeros beyond its end.
    std::vector<uint8_t> bytes(kFileBytes, 0);
    {
      binio::BinFile file;
      file.OpenForRead(source);
      size_t got = 0;
      // ReadSome may deliver less than asked for, so reading goes on from where it stopped: if 600
      // of 1000 bytes arrive, the next call asks for 400 at offset 600.
      while (got < kFileBytes) {
        const size_t n = file.ReadSome(bytes.data() + got, kFileBytes - got);
        if (n == 0) break;
        got += n;
      }
      // A count of 0 ends the loop both at the end of the file and on an error. This test tells
      // them apart: a short file is accepted, a failed read is not.
      if (file.ReadFailed()) throw binio::IoError("read error in " + sFilename, errno);
    }
    binio::BinReader r(bytes);
    ReadHeader(r, sFilename);
    ShowProgress(ui, 10);
    graphfile::ReadArchive<binio::BinReader> ar{r};
    TransferRecord(ar);
    // A loaded configuration is never marked as plotted.
    GraphPlotted_ = false;
    // The traces continue from where the graph record left the reader, so they must follow
    // TransferRecord. Existing trace objects are loaded in place, and pointers handed out by
    // TraceConfig stay attached to their slots.
    for (int k = 0; k < kTraces; ++k) Slot(k).Load(r);
    ShowProgress(ui, 100);
    ui.SetStatusText("");
    ShowProgress(ui, 0);
    return true;
  } catch (const std::exception& e) {
    description = DescribeError(e).text;
  }
  ui.SetStatusText("");
  ShowProgress(ui, 0);
  ui.MsgBox(std::string("An error occurred whilst loading the specified graph configuration") + kCrLf + kCrLf +
                description,
            MsgButtons::OK, MsgIcon::Critical);
  return false;
}

void GraphConfigClass::Copy(GraphConfigClass& ClassToCopy) {
  if (&ClassToCopy == this) return;
  // The header values are not part of TransferRecord, so they are copied one by one.
  FileId_ = ClassToCopy.FileId_;
  version_ = ClassToCopy.version_;
  LastModDate_ = ClassToCopy.LastModDate_;
  LastSaveLocation_ = ClassToCopy.LastSaveLocation_;
  ExtraBytes_ = ClassToCopy.ExtraBytes_;

  // Every graph record property but StartSeconds; the reserved values stay.
  const double startSeconds = StartSeconds_;
  // Set aside now because the transfer below overwrites these fields with the source's values.
  const auto reserved8 = reserved8_;
  const int16_t reservedA = reservedA_, reservedB = reservedB_;
  std::vector<uint8_t> record;
  {
    binio::BinWriter w;
    // The false turns progress off, so a copy in memory leaves the meter alone. Because the shared
    // field list is used, a field added to TransferRecord is copied as well; GraphPlotted_ comes
    // across unchanged, whereas Load clears it.
    graphfile::WriteArchive<binio::BinWriter> out{w, false};
    ClassToCopy.TransferRecord(out);
    record = w.Take();
  }
  binio::BinReader r(record);
  graphfile::ReadArchive<binio::BinReader> in{r, false};
  TransferRecord(in);
  StartSeconds_ = startSeconds;
  reserved8_ = reserved8;
  reservedA_ = reservedA;
  reservedB_ = reservedB;

  for (int16_t j = 0; j < kTraces; ++j) {
    // TraceConfig works on the selected index, so each trace is selected in the source first. It
    // may also create an empty source slot, so the source cannot be const.
    ClassToCopy.SetTraceIndex(j);
    Slot(j).Copy(*ClassToCopy.TraceConfig());
  }
}
