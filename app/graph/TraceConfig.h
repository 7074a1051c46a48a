#pragma once
// One trace of a graph: what it plots, how it is drawn, and the reading
// buffer that hands readings from the graph's file readers to its plot
// calculation. Saved as one record of the graph file.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "hardware/HardwareRecord.h"
#include "platform/binio.h"

// One reading as the graph window handles it.
struct GraphReadingType {
  double Voltage = 0;
  double Current = 0;
  double AuxVoltage = 0;
  double AuxTemperature = 0;
  double Charge = 0;
  double ElapsedSeconds = 0;
  int32_t ScheduleRepeat = 0;
  double DateTime = 0;
  int16_t PointNumber = 0;
  double Frequency = 0;
  int16_t Unit = 0;
  int16_t Channel = 0;
  int16_t Step = 0;
  int16_t StepRepeat = 0;
  int16_t FraScheduleRepeat = 0;
  double VoltageReal = 0;
  double VoltageImaginary = 0;
  double CurrentReal = 0;
  double CurrentImaginary = 0;
  double ImpedanceReal = 0;
  double ImpedanceImaginary = 0;
  double ImpedanceMagnitude = 0;
};

class TraceConfigClass {
 public:
  static constexpr int kBufferSlots = 10001;
  static constexpr int32_t kBufferCapacity = 10000;
  // Results of the buffer operations.
  static constexpr int16_t kBufferFull = 101;
  static constexpr int32_t kNothingPending = 2;
  // The size of the trace record in the graph file.
  static constexpr size_t kRecordBytes = 852;

  TraceConfigClass();

  bool Enabled() const { return Enabled_; }
  void SetEnabled(bool v) { Enabled_ = v; }
  bool Completed() const { return Completed_; }
  void SetCompleted(bool v) { Completed_ = v; }
  double DataFileDateTimeStamp() const { return DataFileDateTimeStamp_; }
  void SetDataFileDateTimeStamp(double v) { DataFileDateTimeStamp_ = v; }
  bool AttachToY2Axis() const { return AttachToY2Axis_; }
  void SetAttachToY2Axis(bool v) { AttachToY2Axis_ = v; }
  std::string DataFile() const { return DataFile_.Get(); }
  void SetDataFile(const std::string& v) { DataFile_.Set(v); }
  std::string FraFile() const { return FraFile_.Get(); }
  void SetFraFile(const std::string& v) { FraFile_.Set(v); }
  std::string Legend() const { return Legend_.Get(); }
  void SetLegend(const std::string& v) { Legend_.Set(v); }
  int32_t Colour() const { return Colour_; }
  void SetColour(int32_t v) { Colour_ = v; }
  int16_t Style() const { return Style_; }
  void SetStyle(int16_t v) { Style_ = v; }
  int16_t Thickness() const { return Thickness_; }
  void SetThickness(int16_t v) { Thickness_ = v; }
  int16_t Symbol() const { return Symbol_; }
  void SetSymbol(int16_t v) { Symbol_ = v; }
  int32_t PlotStartTime() const { return PlotStartTime_; }
  void SetPlotStartTime(int32_t v) { PlotStartTime_ = v; }
  int32_t PlotEndTime() const { return PlotEndTime_; }
  void SetPlotEndTime(int32_t v) { PlotEndTime_ = v; }
  bool DateTimeMode() const { return DateTimeMode_; }
  void SetDateTimeMode(bool v) { DateTimeMode_ = v; }
  int16_t UnitNumber() const { return UnitNumber_; }
  void SetUnitNumber(int16_t v) { UnitNumber_ = v; }
  int16_t ChannelNumber() const { return ChannelNumber_; }
  void SetChannelNumber(int16_t v) { ChannelNumber_ = v; }
  int32_t CycleNumber() const { return CycleNumber_; }
  void SetCycleNumber(int32_t v) { CycleNumber_ = v; }
  int32_t StepNumber() const { return StepNumber_; }
  void SetStepNumber(int32_t v) { StepNumber_ = v; }
  int32_t StepRepeatNumber() const { return StepRepeatNumber_; }
  void SetStepRepeatNumber(int32_t v) { StepRepeatNumber_ = v; }
  int16_t ChannelSource() const { return ChannelSource_; }
  void SetChannelSource(int16_t v) { ChannelSource_ = v; }
  int16_t AuxiliaryVoltageChannel() const { return AuxiliaryVoltageChannel_; }
  void SetAuxiliaryVoltageChannel(int16_t v) { AuxiliaryVoltageChannel_ = v; }

  // Write-only settings that keep nothing; nothing in the program sets them.
  void SetNumberOfMeasurements(int16_t) {}
  void SetMeasurementsFrom(int32_t) {}
  void SetMeasurementsTo(int32_t) {}
  void SetMeasurementsStep(int16_t) {}

  // Appends the reading (impedance fields when fProcessAsFRA, DC fields
  // otherwise) for iPointIndex -1; 0, or kBufferFull.
  int16_t AddReadingToBuffer(int16_t iPointIndex, bool fProcessAsFRA, const GraphReadingType& reading);
  // Restores the next buffered reading into `reading` for iPointIndex -1;
  // 0, or kNothingPending.
  int32_t GetReadingFromBuffer(int16_t iPointIndex, bool fProcessAsFRA, GraphReadingType& reading);
  // Every buffered reading becomes pending again, replayed from slot 0.
  void ResetChannelProcessorIndexes();
  // Empties the buffer; the append and replay positions stay.
  void ResetChannelProcessorBufferCount();
  int16_t GetNumberOfDataPoints() const;
  void SetNumberOfDataPoints(int16_t iNumberOfDataPoints) { DataPointCount_ = iNumberOfDataPoints; }

  // Takes over the 21 settings of another trace; the reserved values, the
  // buffer and its counters stay.
  void Copy(const TraceConfigClass& ClassToCopy);

  // One trace record at the current position; False when it could not be
  // read or written (the reason is hardware::RecordError()).
  bool Load(binio::BinReader& r);
  bool Save(binio::BinFile& f);
  bool Save(binio::BinWriter& w);

 private:
  template <class Ar>
  void Transfer(Ar& ar);
  template <class W>
  bool SaveTo(W& w);
  static void CopyFields(const GraphReadingType& from, GraphReadingType& to, bool fProcessAsFRA);

  bool Enabled_ = false;
  bool Completed_ = false;
  double DataFileDateTimeStamp_ = 0;
  bool AttachToY2Axis_ = false;
  hardware::FixedText<256> DataFile_;
  hardware::FixedText<256> FraFile_;
  int16_t reserved1_ = 0;
  hardware::FixedText<256> Legend_;
  int32_t Colour_ = 0;
  int16_t Style_ = 0;
  int16_t Thickness_ = 0;
  int16_t Symbol_ = 0;
  int32_t PlotStartTime_ = 0;
  int32_t PlotEndTime_ = 0;
  std::array<int32_t, 6> reservedLongs_{};
  std::array<int16_t, 2> reservedInts_{};
  bool DateTimeMode_ = false;
  int16_t UnitNumber_ = 0;
  int16_t ChannelNumber_ = 0;
  int32_t CycleNumber_ = 0;
  int32_t StepNumber_ = 0;
  int32_t StepRepeatNumber_ = 0;
  int16_t ChannelSource_ = 0;
  int16_t AuxiliaryVoltageChannel_ = 0;

  // Allocated once with the trace: appending and replaying allocate nothing.
  std::unique_ptr<std::array<GraphReadingType, kBufferSlots>> ReadingBuffer_;
  int32_t DataPointCount_ = 0;
  int32_t ReadIndex_ = 0;
  int32_t BufferedCount_ = 0;
  int32_t PendingCount_ = 0;
};
