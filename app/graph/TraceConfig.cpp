/*
 * Holds one trace's settings and the readings waiting to be drawn on it. One transfer routine
 * serves both loading and saving. Readings enter the buffer at DataPointCount_ and leave at
 * ReadIndex_, while BufferedCount_ limits how many may enter and PendingCount_ says how many are
 * still to be read. The two reset methods handle different counters, so a fresh start needs both.
 */
#include "graph/TraceConfig.h"

#include <limits>

#include "graph/GraphArchive.h"
#include "platform/binio.h"
#include "shared/DbgTrace.h"

TraceConfigClass::TraceConfigClass()
    : ReadingBuffer_(std::make_unique<std::array<GraphReadingType, kBufferSlots>>()) {}

// The trace record, in file order.
template <class Ar>
void TraceConfigClass::Transfer(Ar& ar) {
  // The order is the file format: reading and writing both run through this list, so moving,
  // adding or dropping a line makes saved graphs unreadable. The reserved fields are carried along
  // to keep their places.
  ar.Flag(Enabled_);
  ar.Flag(Completed_);
  ar.F64(DataFileDateTimeStamp_);
  ar.Flag(AttachToY2Axis_);
  ar.Text(DataFile_);
  ar.Text(FraFile_);
  ar.I16(reserved1_);
  ar.Text(Legend_);
  ar.I32(Colour_);
  ar.I16(Style_);
  ar.I16(Thickness_);
  ar.I16(Symbol_);
  ar.I32(PlotStartTime_);
  ar.I32(PlotEndTime_);
  for (int32_t& v : reservedLongs_) ar.I32(v);
  for (int16_t& v : reservedInts_) ar.I16(v);
  ar.Flag(DateTimeMode_);
  ar.I16(UnitNumber_);
  ar.I16(ChannelNumber_);
  ar.I32(CycleNumber_);
  ar.I32(StepNumber_);
  ar.I32(StepRepeatNumber_);
  ar.I16(ChannelSource_);
  ar.I16(AuxiliaryVoltageChannel_);
}

bool TraceConfigClass::Load(binio::BinReader& r) {
  return hardware::Trapped([&] {
    graphfile::ReadArchive<binio::BinReader> ar{r};
    Transfer(ar);
    return true;
  });
}

template <class W>
bool TraceConfigClass::SaveTo(W& w) {
  DbgBox("TraceConfig Class Save : Saving one trace");
  return hardware::Trapped([&] {
    graphfile::WriteArchive<W> ar{w};
    Transfer(ar);
    return true;
  });
}

bool TraceConfigClass::Save(binio::BinFile& f) { return SaveTo(f); }
bool TraceConfigClass::Save(binio::BinWriter& w) { return SaveTo(w); }

// Copies only the fields of one kind of reading; those of the other kind keep what the target
// already held.
void TraceConfigClass::CopyFields(const GraphReadingType& from, GraphReadingType& to, bool fProcessAsFRA) {
  if (fProcessAsFRA) {
    to.DateTime = from.DateTime;
    to.Frequency = from.Frequency;
    to.CurrentReal = from.CurrentReal;
    to.CurrentImaginary = from.CurrentImaginary;
    to.ImpedanceReal = from.ImpedanceReal;
    to.ImpedanceImaginary = from.ImpedanceImaginary;
    to.ImpedanceMagnitude = from.ImpedanceMagnitude;
  } else {
    to.Voltage = from.Voltage;
    to.Current = from.Current;
    to.AuxVoltage = from.AuxVoltage;
    to.AuxTemperature = from.AuxTemperature;
    to.Charge = from.Charge;
    to.ElapsedSeconds = from.ElapsedSeconds;
    to.ScheduleRepeat = from.ScheduleRepeat;
  }
}

namespace {
bool InBuffer(int32_t slot) { return slot >= 0 && slot < TraceConfigClass::kBufferSlots; }
}  // namespace

// Only index -1 stores the reading; any other index just counts it. Returns kBufferFull without
// counting once the capacity is reached.
int16_t TraceConfigClass::AddReadingToBuffer(int16_t iPointIndex, bool fProcessAsFRA, const GraphReadingType& reading) {
  if (BufferedCount_ >= kBufferCapacity) return kBufferFull;
  if (iPointIndex == -1 && InBuffer(DataPointCount_))
    CopyFields(reading, (*ReadingBuffer_)[static_cast<size_t>(DataPointCount_)], fProcessAsFRA);
  ++DataPointCount_;
  ++BufferedCount_;
  PendingCount_ = BufferedCount_;
  return 0;
}

// Index -1 takes the next reading out; any other index only tells whether one is pending, leaving
// `reading` and the counters alone.
int32_t TraceConfigClass::GetReadingFromBuffer(int16_t iPointIndex, bool fProcessAsFRA, GraphReadingType& reading) {
  if (PendingCount_ == 0) return kNothingPending;
  if (iPointIndex == -1) {
    if (InBuffer(ReadIndex_))
      CopyFields((*ReadingBuffer_)[static_cast<size_t>(ReadIndex_)], reading, fProcessAsFRA);
    ++ReadIndex_;
    --PendingCount_;
  }
  return 0;
}

// Rewinds without emptying: after five readings, all five are pending again from slot 0, and the
// next one added goes to slot 0.
void TraceConfigClass::ResetChannelProcessorIndexes() {
  PendingCount_ = BufferedCount_;
  DataPointCount_ = 0;
  ReadIndex_ = 0;
}

void TraceConfigClass::ResetChannelProcessorBufferCount() {
  BufferedCount_ = 0;
  PendingCount_ = 0;
}

int16_t TraceConfigClass::GetNumberOfDataPoints() const {
  // A count that does not fit 16 bits is reported as 0, not cut off: 40000 gives 0.
  if (DataPointCount_ < std::numeric_limits<int16_t>::min() || DataPointCount_ > std::numeric_limits<int16_t>::max())
    return 0;
  return static_cast<int16_t>(DataPointCount_);
}

// Copies the settings only; the buffered readings, their counters and the reserved fields of this
// trace stay as they are.
void TraceConfigClass::Copy(const TraceConfigClass& ClassToCopy) {
  if (&ClassToCopy == this) return;
  SetEnabled(ClassToCopy.Enabled());
  SetCompleted(ClassToCopy.Completed());
  SetDataFileDateTimeStamp(ClassToCopy.DataFileDateTimeStamp());
  SetAttachToY2Axis(ClassToCopy.AttachToY2Axis());
  DataFile_ = ClassToCopy.DataFile_;
  FraFile_ = ClassToCopy.FraFile_;
  Legend_ = ClassToCopy.Legend_;
  SetColour(ClassToCopy.Colour());
  SetStyle(ClassToCopy.Style());
  SetThickness(ClassToCopy.Thickness());
  SetSymbol(ClassToCopy.Symbol());
  SetPlotStartTime(ClassToCopy.PlotStartTime());
  SetPlotEndTime(ClassToCopy.PlotEndTime());
  SetUnitNumber(ClassToCopy.UnitNumber());
  SetChannelNumber(ClassToCopy.ChannelNumber());
  SetCycleNumber(ClassToCopy.CycleNumber());
  SetStepNumber(ClassToCopy.StepNumber());
  SetStepRepeatNumber(ClassToCopy.StepRepeatNumber());
  SetChannelSource(ClassToCopy.ChannelSource());
  SetAuxiliaryVoltageChannel(ClassToCopy.AuxiliaryVoltageChannel());
  SetDateTimeMode(ClassToCopy.DateTimeMode());
}
