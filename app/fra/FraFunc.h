#pragma once
// The command driver of the stand-alone analysers on GPIB. Every operation
// takes the analyser's context (AnalyserContext) and its slot in the
// hardware list (0-95), moves the list's analyser cursor there and speaks
// that analyser's model: 0 5940, 1 5943 (one dialect), 2 5945, 3 5960,
// 4 5942 (the other). Commands go through the program's one command path
// to instrument id slot + 100 (the engine's descriptor); results are read
// and the status byte polled over the program's own descriptor,
// FraClass::GpibId, on the context's bus.
//
// Numbers in commands always carry "." as the decimal point. A number that
// is not finite is never written into a command: the operation throws
// platform::AppError instead.
#include <cstdint>
#include <string>

#include "shared/GpibPorts.h"
#include "shared/InstrumentCommand.h"

class SystemClass;

namespace FraFunctions {

// What every operation works through: the command path's host, the
// hardware list whose analyser cursor it moves, and the GPIB ports the
// program's own descriptor is read and polled on and the driver's
// failures and status line are shown through.
struct AnalyserContext {
  CommandHost& commands;
  SystemClass& system;
  GpibFunctions::GpibPorts gpib;
};

inline constexpr int16_t kModel5940 = 0;
inline constexpr int16_t kModel5943 = 1;
inline constexpr int16_t kModel5945 = 2;
inline constexpr int16_t kModel5960 = 3;
inline constexpr int16_t kModel5942 = 4;

// Completion bit of the serial-poll status byte: 128 for the 5940 and
// 5943, 16 for the others; 0 for an unknown model.
int CompletionBit(int16_t model);

// Result codes of FraGetResult.
inline constexpr int16_t kNoResult = -1;       // nothing usable read: measure again
inline constexpr int16_t kResultStatusBase = 80;  // 80 + n: the reply carried status n

// Bytes of a result reply.
inline constexpr int16_t kResultBytes = 80;

// ---- Measurement, results, status and calibration data -------------------

void FraSetFrequency(const AnalyserContext& analyser, int16_t iFraIndex, float Frequency);
// Starts one measurement ("SI").
void FraPerformSingleMeasurement(const AnalyserContext& analyser, int16_t iFraIndex);
// Makes the analyser deliver its second input's measurement: "RR0" on a
// 5940, a new "SI" on a 5943, "DO" on the others.
void FraGetChan2(const AnalyserContext& analyser, int16_t iFraIndex);
// 5940 only: "RR1" re-formatting off, "RR0" on.
void FraTurnReformatOff(const AnalyserContext& analyser, int16_t iFraIndex);
void FraTurnReformatOn(const AnalyserContext& analyser, int16_t iFraIndex);
// "AM" (5940, 5943) or "VA" (others) and the amplitude in volts.
void FraSetGeneratorVoltageAmplitude(const AnalyserContext& analyser, int16_t iFraIndex, float nAmplitude);

// Reads the waiting result (frequency, real, imaginary, optional status
// number) over the program's descriptor. 0, or 80 + the status number when
// it is not 0. kNoResult, with the three outputs untouched, when no reply
// could be read, the reply came cut (longer than 80 bytes: the rest is
// read and dropped, or broken by a failed read), or a value lies beyond
// the 32-bit float range: such a point is to be measured again.
int16_t FraGetResult(const AnalyserContext& analyser, int16_t iFraIndex, float& freq, float& Real, float& Imag);
// 1 when the status byte has the model's completion bit, else 0.
int16_t FraMeasurementComplete(const AnalyserContext& analyser, int16_t iFraIndex);
// The serial-poll status byte, 0 after six failed polls or with no
// descriptor open.
int16_t FraGetStatus(const AnalyserContext& analyser, int16_t iFraIndex);
// Takes the field before the first "," off sBuffer (or all of it) and
// reads it as a number, whatever the locale; 0 when it holds none.
float FraExtractReal(std::string& sBuffer);
// Reads a number as FraExtractReal does, in 64 bits, from the text's start.
double FraReadNumber(const std::string& text);
// Sends the text (a query's reply into *sResponse), then waits 2 s.
void FraSendCommandWithDelay(CommandHost& commands, int16_t iFraIndex, const std::string& sCommand, std::string* sResponse = nullptr);
// "week/year place" (5960), "year place" (5945, 5942); a part the analyser
// left empty reads "??". Empty for the 5940 and 5943, with a box.
std::string FraGetCal(const AnalyserContext& analyser, int16_t iFraIndex);

// ---- Opening and set-up ----------------------------------------------------

// Opens the program's descriptor (unless one is stored), asserts EOI, puts
// the analyser in remote with local lockout and sends the model's set-up
// sequence. True when every tested command was accepted.
bool FraInitialise(const AnalyserContext& analyser, int16_t iFraIndex);
// The input (1 or 2) the next measurement analyses; any other does nothing.
void FraSetSource(const AnalyserContext& analyser, int16_t iFraIndex, int16_t Channel);
// 5940, 5943: the analyser inputs (10 input 1, 11 input 2, 12 both) and
// their location (2 gives digit "1", else "0").
void FraSetAnalyserInput(const AnalyserContext& analyser, int16_t iFraIndex, uint8_t Channel, uint8_t Location);
// Input 40, 41 (or 42, the 5960's current input) and a setting: 51-54
// single/differential/grounded/floating, 55-56 DC/AC, 0-5 voltage range
// codes, 71-75 current ranges.
void FraSetInputs(const AnalyserContext& analyser, int16_t iFraIndex, int16_t iInputName, int16_t iSetting);
// Automatic integration, mode 1-4 (5-6 on the 5960).
void FraSetIntegrationAuto(const AnalyserContext& analyser, int16_t iFraIndex, int16_t mode);
// Clamps Seconds to the model's limits (written back), then "IS" and it.
void FraSetIntegrationTime(const AnalyserContext& analyser, int16_t iFraIndex, float& Seconds);

// ---- Shared by the driver ---------------------------------------------------

// A number as commands carry it: general form, 7 significant digits, "."
// as decimal point. Throws platform::AppError for a value that is not
// finite.
std::string FraCommandNumber(float value);
// A unit command for one channel behind its own prefix ("CH1;RI4;"), so
// that a send in between that moves the unit's selected channel cannot
// redirect it. iChannelNumber: 0 the unit, 1-8 main, 17-32 auxiliary.
std::string FraUnitCommand(int16_t iChannelNumber, const std::string& sCommand);

}  // namespace FraFunctions
