#pragma once
// One exit condition of a schedule step: the step ends when the measured
// quantity stands in the chosen relation to the threshold (rows combine in
// AND groups, see StepClass). The record is 10 bytes with no header.
#include <cstdint>

#include "platform/binio.h"

// Quantity tested by an exit condition; the editors' list index.
enum ExitQuantityCode : int16_t {
  ExitQuantityVoltage = 0,      // V
  ExitQuantityCurrent = 1,      // A
  ExitQuantityPower = 2,        // W
  ExitQuantityResistance = 3,   // ohm
  ExitQuantityCharge = 4,       // Ah
  ExitQuantityTemperature = 5,  // K (shown in the preferred unit)
  ExitQuantityTime = 6,         // s
};

// Relation of the measured quantity to the threshold; the list index.
enum ExitConditionCode : int16_t {
  ExitConditionAtOrAbove = 0,  // measured >= Value
  ExitConditionAtOrBelow = 1,  // measured <= Value
};

// Texts of the editors' quantity and condition lists, index = code.
inline constexpr const char* kExitQuantityTexts[7] = {
    "Voltage (V)", "Current (A)", "Power (W)", "Resistance (Ohms)", "Charge (Ah)", "Temperature", "Time (sec)"};
inline constexpr const char* kExitConditionTexts[2] = {"Is greater than or equal to...",
                                                        "Is less than or equal to..."};

// Quantity code as stored by files of the earlier numbering, mapped onto
// the current one (7, 8, 9, 10 -> 3, 4, 5, 6); others unchanged.
inline int16_t MapLegacyExitQuantity(int16_t q) { return q > 6 ? static_cast<int16_t>(q - 4) : q; }

// The fields are plain values: nothing is range-checked, any code is kept.
class ExitStepClass {
 public:
  static constexpr size_t kRecordSize = 10;

  bool Enabled = false;   // the row takes part in ending the step
  int16_t Quantity = 0;   // ExitQuantityCode
  int16_t Condition = 0;  // ExitConditionCode
  float Value = 0;        // threshold in the unit of the quantity (K for temperature)

  // Reads one record at the current position (BinFile or BinReader). A
  // short record throws binio::FormatError, which the step reader turns
  // into a failed step.
  template <class R> bool Load(R& r);
  // Writes Enabled (0 / -1), Quantity, Condition, Value (BinFile or BinWriter).
  template <class W> bool Save(W& w) const;
  void Copy(const ExitStepClass& ClassToCopy) { *this = ClassToCopy; }

  friend bool operator==(const ExitStepClass&, const ExitStepClass&) = default;
};
