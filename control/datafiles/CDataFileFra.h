#pragma once
// The impedance data file (.fra) of an experiment.
//
// Layout, little-endian:
//   header (120 bytes): id (identifier + "_Fra", 32), version "5" (16),
//     start date (OLE date, local time, 8), label "Exp<id>" (32), blanks (32);
//   auxiliary temperature map: 16-bit [8 channels][12 units], unit fastest;
//   auxiliary voltage map: 16-bit [16 auxiliary channels][12 units], unit
//     fastest, holding the linked main channel + 1 (0 none);
//   80-byte impedance records in the order written;
//   "HTFN" when closed with records in it.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "control/datafiles/CDataFile.h"

namespace gctl {

// Days since 30 December 1899 in local time, the fraction being the time of
// day, for a C time and its milliseconds.
double LocalOleDate(int64_t unixSeconds, int32_t milliseconds = 0);

class CDataFileFra : public CDataFile {
 public:
  static constexpr uint32_t kUnits = 12;
  static constexpr uint32_t kChannels = 8;
  static constexpr uint32_t kAuxVChannels = 16;
  static constexpr int64_t kHeaderSize = 120;
  static constexpr int64_t kAuxTOffset = 120;
  static constexpr int64_t kAuxVOffset = kAuxTOffset + 2 * kUnits * kChannels;     // 312
  static constexpr int64_t kFirstRecord = kAuxVOffset + 2 * kUnits * kAuxVChannels;  // 696
  static constexpr size_t kRecordSize = 80;
  // Attributes: -1 nothing, 1-4 auxiliary voltage links, 5 auxiliary temperature.
  static constexpr int32_t kAttributeAuxT = 5;

  // fileName without extension (".fra" is added); identifier "Galvora"
  // gives the id "Galvora_Fra"; label "Exp<experiment id>".
  CDataFileFra(const std::string& fileName, const std::string& fileIdentifier, const std::string& label);
  ~CDataFileFra() override;

  // `unit` and `channel` are those of the measured unit channel.
  int32_t SetAttribute(uint32_t unit, uint32_t channel, int32_t attribute, double value) override;

  int16_t AuxTemperature(uint32_t unit, uint32_t channel) const { return auxT_.at(channel * kUnits + unit); }
  int16_t AuxVoltage(uint32_t unit, uint32_t auxChannel) const { return auxV_.at(auxChannel * kUnits + unit); }

 protected:
  int32_t WriteHeader() override;
  int32_t WriteSummary() override;

 private:
  std::array<int16_t, kUnits * kChannels> auxT_{};
  std::array<int16_t, kUnits * kAuxVChannels> auxV_{};
};

}  // namespace gctl
