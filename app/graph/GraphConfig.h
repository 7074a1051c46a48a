#pragma once
// A graph's configuration: title, plot type, the X, Y and Y2 axes, view
// options, colours, title font, the bookkeeping of a live graph and eight
// traces. Saved as a graph file (.gra) of exactly kFileBytes bytes: the
// common document head, the graph record and eight trace records.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "experiment/DocumentHeader.h"
#include "graph/TraceConfig.h"

class ProjectClass;
namespace platform {
class Ui;
}

class GraphConfigClass : public DocumentHeader {
 public:
  static constexpr int kTraces = 8;
  static constexpr size_t kHeaderBytes = 344;
  static constexpr size_t kGraphRecordBytes = 498;
  static constexpr size_t kFileBytes = kHeaderBytes + kGraphRecordBytes + kTraces * TraceConfigClass::kRecordBytes;

  GraphConfigClass();
  ~GraphConfigClass();
  GraphConfigClass(const GraphConfigClass&) = delete;
  GraphConfigClass& operator=(const GraphConfigClass&) = delete;

#define GRAPH_PROPERTY(Type, Name) \
  Type Name() const { return Name##_; } \
  void Set##Name(Type v) { Name##_ = v; }
// A flag kept as the 16-bit value the graph file holds, so that a file's
// own value (1 as well as -1 for set) is written back unchanged; setting
// the flag stores the program's own value.
#define GRAPH_STORED_FLAG(Name) \
  bool Name() const { return Name##Stored_ != 0; } \
  void Set##Name(bool v) { Name##Stored_ = v ? -1 : 0; } \
  int16_t Name##Stored() const { return Name##Stored_; }
#define GRAPH_TEXT(Name) \
  std::string Name() const { return Name##_.Get(); } \
  void Set##Name(const std::string& v) { Name##_.Set(v); }

  GRAPH_PROPERTY(bool, RealTime)
  GRAPH_PROPERTY(int16_t, PlotType)
  GRAPH_TEXT(GraphTitle)
  GRAPH_STORED_FLAG(Isotropic)
  GRAPH_STORED_FLAG(Legend)
  GRAPH_STORED_FLAG(InvertYAxis)
  GRAPH_STORED_FLAG(Cursor)
  GRAPH_STORED_FLAG(Grid)
  GRAPH_STORED_FLAG(GridMinor)
  GRAPH_PROPERTY(double, ExpStartTime)
  GRAPH_PROPERTY(double, ExpStopTime)
  GRAPH_PROPERTY(int32_t, ExpStartTimeLong)
  GRAPH_PROPERTY(int16_t, XAxisType)
  GRAPH_PROPERTY(int16_t, YAxisType)
  GRAPH_PROPERTY(int16_t, Y2AxisType)
  GRAPH_TEXT(XAxisTitle)
  GRAPH_TEXT(YAxisTitle)
  GRAPH_TEXT(Y2AxisTitle)
  GRAPH_STORED_FLAG(XAxisScaleLog)
  GRAPH_STORED_FLAG(YAxisScaleLog)
  GRAPH_STORED_FLAG(Y2AxisScaleLog)
  GRAPH_STORED_FLAG(XAxisScaleAuto)
  GRAPH_STORED_FLAG(YAxisScaleAuto)
  GRAPH_STORED_FLAG(Y2AxisScaleAuto)
  GRAPH_PROPERTY(bool, Y2AxisEnabled)
  GRAPH_PROPERTY(double, XAxisMax)
  GRAPH_PROPERTY(double, XAxisMin)
  GRAPH_PROPERTY(double, YAxisMax)
  GRAPH_PROPERTY(double, YAxisMin)
  GRAPH_PROPERTY(double, Y2AxisMax)
  GRAPH_PROPERTY(double, Y2AxisMin)
  GRAPH_PROPERTY(double, StartSeconds)
  GRAPH_PROPERTY(int32_t, BackgroundColour)
  GRAPH_PROPERTY(int32_t, TextColour)
  GRAPH_PROPERTY(int32_t, CursorColour)
  GRAPH_PROPERTY(int32_t, GridColour)
  GRAPH_PROPERTY(int16_t, TitleSize)
  GRAPH_TEXT(TitleFont)
  GRAPH_PROPERTY(bool, TitleBold)
  GRAPH_PROPERTY(bool, GraphPlotted)
  GRAPH_PROPERTY(bool, FirstTime)
  GRAPH_PROPERTY(bool, Plotting)
  GRAPH_PROPERTY(int16_t, TotalNumberOfPointsToProcess)
  GRAPH_PROPERTY(bool, TimeAllowed)
  GRAPH_PROPERTY(int32_t, ArraySize)
  GRAPH_PROPERTY(int32_t, PointsPerInterval)
  GRAPH_PROPERTY(int32_t, EachTime)
  GRAPH_TEXT(FileTypeHeaderIdentifier)
  GRAPH_PROPERTY(int16_t, ScrollPeriod)
  GRAPH_PROPERTY(int16_t, TraceIndex)
#undef GRAPH_PROPERTY
#undef GRAPH_TEXT
#undef GRAPH_STORED_FLAG

  // The trace at TraceIndex, created when its slot is empty; shared, so
  // that callers change it in place. An index outside 0..7 raises run-time
  // error 9 and changes no slot.
  std::shared_ptr<TraceConfigClass> TraceConfig();
  void SetTraceConfig(std::shared_ptr<TraceConfigClass> trace);

  // Makes this configuration equal to another, except its own StartSeconds,
  // TraceIndex and reserved values. Trace objects already held stay the
  // same objects; the source's TraceIndex is left at 7.
  void Copy(GraphConfigClass& ClassToCopy);

  // Writes the graph file through a temporary file renamed over the target
  // when complete; the file becomes the project's last graph file. The
  // caller sets the head (id, version, date) first. Its progress and a
  // failure are shown on `ui`, as are a load's.
  bool Save(platform::Ui& ui, const std::string& sFilename, ProjectClass& project);
  // Replaces the configuration by a graph file's content; a file shorter
  // than a full graph file reads as zeros beyond its end. The file becomes
  // the project's last graph file; with no project (the user's default
  // graph style) every project's is left alone.
  bool Load(platform::Ui& ui, const std::string& sFilename, ProjectClass* project);
  // The same for a file or for a graph file's bytes in memory.
  bool Load(platform::Ui& ui, const binio::ByteSource& source, ProjectClass* project);

 private:
  template <class Ar>
  void TransferRecord(Ar& ar);
  TraceConfigClass& Slot(int index);

  bool RealTime_ = false;
  int16_t PlotType_ = 0;
  hardware::FixedText<100> GraphTitle_;
  int16_t IsotropicStored_ = 0;
  int16_t LegendStored_ = 0;
  int16_t InvertYAxisStored_ = 0;
  int16_t CursorStored_ = 0;
  int16_t GridStored_ = 0;
  int16_t GridMinorStored_ = 0;
  double ExpStartTime_ = 0;
  double ExpStopTime_ = 0;
  int32_t ExpStartTimeLong_ = 0;
  int16_t XAxisType_ = 0;
  int16_t YAxisType_ = 0;
  int16_t Y2AxisType_ = 0;
  hardware::FixedText<50> XAxisTitle_;
  hardware::FixedText<50> YAxisTitle_;
  hardware::FixedText<50> Y2AxisTitle_;
  int16_t XAxisScaleLogStored_ = 0;
  int16_t YAxisScaleLogStored_ = 0;
  int16_t Y2AxisScaleLogStored_ = 0;
  int16_t XAxisScaleAutoStored_ = 0;
  int16_t YAxisScaleAutoStored_ = 0;
  int16_t Y2AxisScaleAutoStored_ = 0;
  bool Y2AxisEnabled_ = false;
  double XAxisMax_ = 0;
  double XAxisMin_ = 0;
  double YAxisMax_ = 0;
  double YAxisMin_ = 0;
  double Y2AxisMax_ = 0;
  double Y2AxisMin_ = 0;
  double StartSeconds_ = 0;
  std::array<uint8_t, 8> reserved8_{};
  int32_t BackgroundColour_ = 0;
  int32_t TextColour_ = 0;
  int32_t CursorColour_ = 0;
  int32_t GridColour_ = 0;
  int16_t TitleSize_ = 0;
  hardware::FixedText<50> TitleFont_;
  bool TitleBold_ = false;
  bool GraphPlotted_ = false;
  bool FirstTime_ = false;
  int16_t reservedA_ = 0;
  bool Plotting_ = false;
  int16_t TotalNumberOfPointsToProcess_ = 0;
  bool TimeAllowed_ = false;
  int32_t ArraySize_ = 0;
  int32_t PointsPerInterval_ = 0;
  int32_t EachTime_ = 0;
  int16_t reservedB_ = 0;
  hardware::FixedText<30> FileTypeHeaderIdentifier_;
  int16_t ScrollPeriod_ = 0;

  int16_t TraceIndex_ = 0;
  std::array<std::shared_ptr<TraceConfigClass>, kTraces> traces_;
};
