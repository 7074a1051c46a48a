#pragma once
// A channel's schedule as the simulated unit holds it: the commands from
// "UB;" to "UF;" read whole into steps, loop marks, exit groups and safety
// limits. A string the unit cannot take is refused as a whole with the
// unit's reply: "01:" and the command for an unknown mnemonic, "02:" for
// a wrong number of arguments, "03:" for an argument out of bounds.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gsim {

// The quantity an exit condition watches (the letters "XA".."XV").
enum class ExitQuantity { Voltage, Current, Power, Resistance, Temperature, Time, Charge, Rate };

struct ExitCondition {
  ExitQuantity quantity = ExitQuantity::Time;
  bool atMost = false;  // "is less than or equal to"; else "is greater than or equal to"
  double value = 0;     // V, A, W, ohm, K, s or ampere-seconds
};

struct ScheduleStep {
  int number = 0;                // "SN": reported in the step header
  int loopRepeat = 0;            // "UR": the step opens a loop run this many times (0: none)
  bool loopEnd = false;          // "UE": the step closes the innermost loop
  int outputMode = 1;            // "PO": 0 voltage, 1 current, 3 power, 5 resistance, 6 open circuit
  bool relative = false;         // "PM2": levels relative to the previous step's end
  int voltageRange = 0;          // "RV": 0 automatic, 1 10 V, 2 1 V, 3 100 mV
  int currentRange = 0;          // "RI": 0 automatic, 1 5 A ... 6 50 uA
  bool measureOnChange = false;  // "MM1"
  int rateCode = 2;              // "MI": sample rate, or the highest rate on change
  int backgroundCode = 2;        // "MG": lowest rate on change
  int changeQuantity = 0;        // "MC".."MF": 0 V, 1 A, 2 W, 3 ohm
  double change = 0;
  std::array<double, 7> wave{};  // "QA".."QG"
  double duration = 0;           // "SD", seconds
  std::vector<std::vector<ExitCondition>> exitGroups;  // OR of groups, AND inside one
  int controlOutputs = 0;        // "NS"

  // A step of a year or more is the DC state of an impedance measurement:
  // the unit holds it until the host moves the channel on ("ST;").
  bool HeldUntilSkipped() const { return duration >= 31536000.0; }
};

struct SafetyLimits {
  std::optional<double> voltageUpper, voltageLower;          // "LV", "LW"
  std::optional<double> currentUpper, currentLower;          // "LI", "LJ"
  std::optional<double> temperatureUpper, temperatureLower;  // "LS", "LT"
};

struct ScheduleProgram {
  int runs = 1;  // "US": the whole schedule runs this many times
  SafetyLimits limits;
  std::vector<ScheduleStep> steps;
};

struct ScheduleParse {
  std::optional<ScheduleProgram> program;
  std::string reply;  // "00:" or the refusal with the command it names
};

// Reads the commands of one schedule string, each without its ";", from
// the one after "UB" up to the one before "UF".
ScheduleParse ParseSchedule(const std::vector<std::string>& commands);

// The unit's refusal texts.
std::string UnknownCommand(const std::string& command);   // "01:" + command
std::string WrongArguments(const std::string& command);   // "02:" + command
std::string OutOfBounds(const std::string& command);      // "03:" + command

// An integer argument ("" when absent); nullopt when the text is not one.
std::optional<long> IntegerArgument(const std::string& text);
// A number in the command number format (always "." as the decimal mark);
// nullopt when the text is not a finite number.
std::optional<double> NumberArgument(const std::string& text);

}  // namespace gsim
