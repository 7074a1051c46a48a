#pragma once
// The DC data file (.dat) of an experiment.
//
// Layout, little-endian:
//   header (116 bytes): id (identifier + "_Data", 32), version "12" (16),
//     start time (C time, 32-bit), label "Exp<id>" (32), blanks (32);
//   data blocks of the channels' word streams, each preceded, when the
//     writer changes, by 00 80 unit FF 00 80 channel FE (new unit) or
//     00 80 channel FE (new channel of the same unit);
//   summary: per-unit and per-channel tables for units 0-11 and channels
//     0-7, the step lists, the attributes, the summary's own file offset and
//     "TWKZ".
#include <array>
#include <vector>

#include "control/datafiles/CDataFile.h"
#include "formats/DatFile.h"
#include "formats/DatSummary.h"

namespace gctl {

class CDataFileDat : public CDataFile {
 public:
  static constexpr uint32_t kUnits = formats::kSummaryUnits;
  static constexpr uint32_t kChannels = formats::kSummaryChannels;
  static constexpr uint32_t kAuxVChannels = formats::kSummaryAuxV;
  static constexpr int64_t kHeaderSize = formats::kDatHeaderBytes;
  // Attribute ids of a unit channel kept in the summary.
  static constexpr int32_t kAttributeUnitPresent = -1;
  static constexpr int32_t kAttributeAuxV1 = 0;
  static constexpr int32_t kAttributeAuxV4 = 3;
  static constexpr int32_t kAttributeAuxT = 4;
  static constexpr int32_t kAttributeWeight = 5;
  static constexpr int32_t kAttributeVolume = 6;
  static constexpr int32_t kAttributeCapacity = 7;
  static constexpr int32_t kAttributeElectrodeArea = 8;
  static constexpr int32_t kAttributePowerBooster = 9;

  // fileName without extension (".dat" is added); identifier "Galvora"
  // gives the id "Galvora_Data"; label "Exp<experiment id>".
  CDataFileDat(const std::string& fileName, const std::string& fileIdentifier,
               const std::string& label);
  ~CDataFileDat() override;

  int32_t SetAttribute(uint32_t unit, uint32_t channel, int32_t attribute, double value) override;
  // Records a step-change record (step number -1: the channel's completion)
  // for the summary. Its data offset, an offset in the output block written
  // next for this channel, becomes a file offset.
  int32_t StepChange(uint32_t unit, uint32_t channel, const SChannel7350Step& step);
  // The channel's recording ends without its completion record (the
  // transfer was aborted, the program ended): its running step takes the
  // readings counted so far. Nothing for a completed channel or one that
  // recorded no step.
  int32_t EndOfRecording(uint32_t unit, uint32_t channel, int32_t readingsInStep);
  // Notes when each channel last wrote data, then writes it.
  int32_t WriteData(uint32_t unit, uint32_t channel, const uint8_t* bytes, size_t length,
                    uint32_t readings) override;

  // Whether an instrument id and channel have a place in the tables.
  static bool InTables(uint32_t unit, uint32_t channel) { return unit < kUnits && channel < kChannels; }

  // The recorded tables, for checks.
  const std::vector<SChannel7350Step>& Steps(uint32_t unit, uint32_t channel) const {
    return steps_.at(Index(unit, channel));
  }
  int32_t TotalReadings(uint32_t unit, uint32_t channel) const {
    return totalReadings_.at(Index(unit, channel));
  }

 protected:
  int32_t WriteHeader() override;
  int32_t WriteChannelPrefix(uint32_t unit, uint32_t channel) override;
  int32_t WriteSummary() override;
  bool AcceptsChannel(uint32_t unit, uint32_t channel) const override { return InTables(unit, channel); }

 private:
  static size_t Index(uint32_t unit, uint32_t channel) { return unit * kChannels + channel; }
  void Initialise();
  int64_t PrefixSize(uint32_t unit, uint32_t channel) const;
  // The recorded tables in the summary's terms.
  formats::SummaryTables SummaryTables() const;
  // A channel that recorded steps but no completion finishes, in the
  // summary, at the time of its last data (its last reading).
  void FinishOpenChannel(size_t i);

  static constexpr size_t kCells = kUnits * kChannels;
  std::array<int16_t, kUnits> unitPresent_{};
  std::array<int32_t, kCells> endTime_{};
  std::array<int64_t, kCells> lastData_{};  // C time of the channel's last data, 0: none
  std::array<int32_t, kCells> totalReadings_{};
  std::array<int32_t, kCells> finalScheduleRepeat_{};
  std::array<std::vector<SChannel7350Step>, kCells> steps_;
  std::array<int16_t, kCells> auxTemperature_{};
  std::array<int16_t, kUnits * kAuxVChannels> auxVoltageMap_{};
  std::array<float, kCells> weight_{};
  std::array<float, kCells> volume_{};
  std::array<float, kCells> capacity_{};
  std::array<float, kCells> electrodeArea_{};
  std::array<float, kCells> powerBooster_{};
  std::array<float, kCells> reserved_{};
};

}  // namespace gctl
