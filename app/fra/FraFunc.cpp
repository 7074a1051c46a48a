/*
 * Drives the frequency response analysers over GPIB: it sends settings and triggers, polls for
 * completion, and reads and decodes results. Operations first move the hardware list's cursor to
 * the slot through Select, then choose the command by the analyser's model, because the models
 * differ in mnemonics and status bits. A measurement is started, FraMeasurementComplete is polled
 * until it answers 1, and FraGetResult then fetches the point. Replies that are broken, too long
 * or out of range come back as kNoResult, with the caller's values left unchanged.
 */
#include "FraFunc.h"

#include <cctype>
#include <cfloat>
#include <cmath>

#include "FraDriver.h"
#include "fra/GpibFunc.h"
#include "hardware/System.h"
#include "platform/ErrorReport.h"
#include "platform/Gpib.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Format.h"
#include "shared/DbgTrace.h"
#include "shared/TextHelpers.h"
#include "shared/InstrumentCommand.h"
#include "shared/Resources.h"

namespace FraFunctions {

namespace gp = platform::gpib;

namespace driver {

FraClass& Select(SystemClass& system, int16_t iFraIndex) {
  // The cursor is shared state and stays on this slot afterwards, so code that reads the list's
  // current analyser sees the change.
  system.SetFraIndex(iFraIndex);
  return system.Fra();
}

// This is a range test on the constants' values, so it holds only while the supported models are
// numbered without gaps between these two ends.
bool KnownModel(int16_t model) { return model >= kModel5940 && model <= kModel5942; }
bool EarlyModel(int16_t model) { return model == kModel5940 || model == kModel5943; }

bool Send(CommandHost& commands, int16_t iFraIndex, const std::string& command, std::string* response) {
  std::string reply;
  // Analysers are addressed on the command path as slot + 100, so slot 2 is sent as 102.
  const bool ok = SendInstrumentCommand(commands, command, reply, static_cast<int16_t>(iFraIndex + 100));
  // The reply is handed over even when the command failed, replacing whatever the caller's string
  // held.
  if (response) *response = reply;
  return ok;
}

void ErrorBox(platform::Ui& ui, const std::string& text) {
  ui.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
}

void UnknownFra(platform::Ui& ui) { ErrorBox(ui, "Unknown FRA"); }

}  // namespace driver

using namespace driver;

namespace {

// Counts failed serial polls within one status read, not polls that find the analyser still
// measuring.
constexpr int kPollTries = 6;
constexpr float kCommandDelaySeconds = 2.0f;

}  // namespace

// The mask for the status byte: bit 7 for the early models, bit 4 for the other known ones. Zero
// means there is nothing to test.
int CompletionBit(int16_t model) {
  if (!KnownModel(model)) return 0;
  return EarlyModel(model) ? 128 : 16;
}

std::string FraCommandNumber(float value) {
  // NaN and infinity have no numeric text an analyser could read, so they stop here, before a
  // command is built.
  if (!std::isfinite(value)) throw platform::AppError(6, "Overflow");
  // Written with "." whatever the locale: the analyser reads no other mark.
  return SingleText(value, '.');
}

std::string FraUnitCommand(int16_t iChannelNumber, const std::string& sCommand) {
  return "CH" + std::to_string(iChannelNumber) + ";" + sCommand;
}

void FraSetFrequency(const AnalyserContext& analyser, int16_t iFraIndex, float Frequency) {
  const int16_t model = Select(analyser.system, iFraIndex).Model();
  if (!KnownModel(model)) return UnknownFra(analyser.gpib.ui());
  Send(analyser.commands, iFraIndex, "FR" + FraCommandNumber(Frequency));
}

void FraPerformSingleMeasurement(const AnalyserContext& analyser, int16_t iFraIndex) {
  if (!KnownModel(Select(analyser.system, iFraIndex).Model())) return UnknownFra(analyser.gpib.ui());
  Send(analyser.commands, iFraIndex, "SI");
}

namespace {

// The 5940's result re-formatting: "RR0" turns it on, "RR1" off.
void Reformat(const AnalyserContext& analyser, int16_t iFraIndex, bool on) {
  const int16_t model = Select(analyser.system, iFraIndex).Model();
  if (!KnownModel(model)) return UnknownFra(analyser.gpib.ui());
  // The other known models have no such switch here, so the call does nothing and shows no
  // message.
  if (model != kModel5940) return;
  Send(analyser.commands, iFraIndex, on ? "RR0" : "RR1");
  DbgBox(on ? "5940 Re-Format turned ON" : "5940 Re-Format turned OFF");
}

}  // namespace

void FraTurnReformatOff(const AnalyserContext& analyser, int16_t iFraIndex) { Reformat(analyser, iFraIndex, false); }

void FraTurnReformatOn(const AnalyserContext& analyser, int16_t iFraIndex) { Reformat(analyser, iFraIndex, true); }

void FraGetChan2(const AnalyserContext& analyser, int16_t iFraIndex) {
  const int16_t model = Select(analyser.system, iFraIndex).Model();
  if (!KnownModel(model)) return UnknownFra(analyser.gpib.ui());
  // Each model gets at the second channel differently: the 5940 by re-formatting, the 5943 by a
  // new single measurement, the others by "DO". On a 5943 the call therefore triggers the analyser
  // again.
  if (model == kModel5940) return FraTurnReformatOn(analyser, iFraIndex);
  if (model == kModel5943) return FraPerformSingleMeasurement(analyser, iFraIndex);
  Send(analyser.commands, iFraIndex, "DO");
}

void FraSetGeneratorVoltageAmplitude(const AnalyserContext& analyser, int16_t iFraIndex, float nAmplitude) {
  const int16_t model = Select(analyser.system, iFraIndex).Model();
  if (!KnownModel(model)) return UnknownFra(analyser.gpib.ui());
  // Only the mnemonic differs between the models; the number is written the same way.
  Send(analyser.commands, iFraIndex, (EarlyModel(model) ? "AM" : "VA") + FraCommandNumber(nAmplitude));
}

// Reads the longest number at the start of the text and ignores what follows, giving 0 when there
// is no digit. "+1.25E+03 V" gives 1250 and "5E+" gives 5, since that exponent has no digit.
// Scanning first also keeps out forms strtod would accept, such as hexadecimal or "INF".
double FraReadNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
    } else if (c == '.' && !point) {
      // A second point fails this test and ends the number: "1.2.3" reads as 1.2.
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0.0;
  size_t end = i;
  // An exponent counts only with at least one digit after its sign.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t k = j;
    while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
    // Without a digit the end stays before the "E", and the mantissa alone is read.
    if (k > j) end = k;
  }
  std::string number = text.substr(start, end - start);
  // strtod follows the C locale's decimal point, which is ".".
  return std::strtod(number.c_str(), nullptr);
}

namespace {

// Takes the field before the first "," off the buffer (all of it, trimmed,
// when there is none) and reads it in 64 bits.
double ExtractField(std::string& sBuffer) {
  std::string field;
  const size_t comma = sBuffer.find(',');
  if (comma != std::string::npos) {
    field = sBuffer.substr(0, comma);
    // The comma goes too, so the next call starts at the next field: "1.5,2" gives 1.5 and leaves
    // "2".
    sBuffer.erase(0, comma + 1);
  } else {
    field = TrimString(sBuffer);
    sBuffer.clear();
  }
  return FraReadNumber(field);
}

}  // namespace

float FraExtractReal(std::string& sBuffer) { return static_cast<float>(ExtractField(sBuffer)); }

namespace {

bool InFloatRange(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }

// A reply as a trace line shows it: without its line end.
std::string Shown(std::string reply) {
  while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n' || reply.back() == ' ')) reply.pop_back();
  return reply;
}

// Reads and drops what is left of a reply the program's buffer could not
// hold, until the device marks its end (or stops answering).
void DrainReply(gp::GpibBus& bus, int16_t handle) {
  // Bounds the loop at 64 reads of 256 bytes, 16384 in all, so a device that never marks its end
  // cannot hold the program here.
  constexpr int kMaxDrains = 64;
  char scrap[256];
  for (int i = 0; i < kMaxDrains; ++i) {
    const int sta = bus.Read(handle, scrap, sizeof scrap).sta;
    // An error ends the draining as well as END, as nothing more can be expected from the device.
    if ((sta & gp::ERR) || (sta & gp::END)) return;
  }
}

}  // namespace

// Expects three comma-separated numbers and a status. "1000,1.5,-0.2,0" gives freq 1000, Real 1.5,
// Imag -0.2 and returns 0; a status of 3 would return 3 + kResultStatusBase.
int16_t FraGetResult(const AnalyserContext& analyser, int16_t iFraIndex, float& freq, float& Real, float& Imag) {
  FraClass& fra = Select(analyser.system, iFraIndex);
  const int16_t handle = fra.GpibId();
  std::string reply(kResultBytes, ' ');
  int16_t count = kResultBytes;
  GpibFunctions::GpibReadEnd ended;
  if (!GpibFunctions::GpibReadResult(analyser.gpib, handle, reply, count, &ended)) return kNoResult;
  if (ended.bytesLost) {
    DbgBox("FRA result reply broken by a failed read: the point is measured again");
    return kNoResult;
  }
  // A full buffer without the end mark means more is waiting. Left unread, the rest would be taken
  // for the start of the next reply.
  if (!ended.end && count >= kResultBytes) {
    DrainReply(analyser.gpib.bus(), handle);
    DbgBox("FRA result reply longer than " + std::to_string(kResultBytes) +
           " bytes: the point is measured again");
    return kNoResult;
  }
  if (!KnownModel(fra.Model())) {
    UnknownFra(analyser.gpib.ui());
    return 0;
  }
  // The three fields in order, each taken off the front of the reply.
  std::string buffer = reply;
  double values[3];
  // Read as double, not through FraExtractReal, so the range can be tested before narrowing to
  // float.
  for (double& v : values) v = ExtractField(buffer);
  // After three fields are taken off, what remains in the buffer is the status.
  const double status = std::nearbyint(FraReadNumber(buffer));
  for (double v : values) {
    if (!InFloatRange(v)) {
      DbgBox("FRA result out of range: " + Shown(reply) + ": the point is measured again");
      return kNoResult;
    }
  }
  // Leaves room for the base to be added within 16 bits, and is tested on the double because
  // casting an oversized one is undefined.
  if (std::fabs(status) > INT16_MAX - kResultStatusBase) {
    DbgBox("FRA result status out of range: " + Shown(reply) + ": the point is measured again");
    return kNoResult;
  }
  // The outputs are set only once every check has passed, so a rejected reply never leaves a
  // half-updated point.
  freq = static_cast<float>(values[0]);
  Real = static_cast<float>(values[1]);
  Imag = static_cast<float>(values[2]);
  return status == 0 ? 0 : static_cast<int16_t>(status + kResultStatusBase);
}

int16_t FraGetStatus(const AnalyserContext& analyser, int16_t iFraIndex) {
  const int16_t handle = Select(analyser.system, iFraIndex).GpibId();
  if (!GpibFunctions::GpibHandleOpen(handle)) {
    ErrorBox(analyser.gpib.ui(), "Device not opened");
    return 0;
  }
  gp::GpibBus& bus = analyser.gpib.bus();
  // A poll without error returns at once; the sixth failure gives up with 0, a byte in which no
  // completion bit is set.
  for (int failures = 0;;) {
    char byte = 0;
    const int sta = bus.SerialPoll(handle, &byte).sta;
    // Going through unsigned char keeps a byte with bit 7 set positive: 128, not -128, where char
    // is signed.
    const int value = static_cast<unsigned char>(byte);
    DbgBox("FRA Status Byte = " + std::to_string(value));
    if (!(sta & gp::ERR)) return static_cast<int16_t>(value);
    DbgBox("Serial Poll Error : ibsta = " + std::to_string(static_cast<int16_t>(sta)));
    if (++failures >= kPollTries) {
      DbgBox("GPIB Error in Serial Poll of Device");
      return 0;
    }
  }
}

int16_t FraMeasurementComplete(const AnalyserContext& analyser, int16_t iFraIndex) {
  const int16_t model = Select(analyser.system, iFraIndex).Model();
  const int mask = CompletionBit(model);
  if (mask == 0) {
    // No completion bit to test: never reads as complete.
    UnknownFra(analyser.gpib.ui());
    return 0;
  }
  // Polls once and does not wait, so the caller must repeat the call until it answers 1. With mask
  // 128, a byte of 144 (128 + 16) counts as complete and 16 does not.
  const int status = FraGetStatus(analyser, iFraIndex);
  if ((status & mask) != mask) return 0;
  DbgBox("FRA measurement complete...");
  return 1;
}

void FraSendCommandWithDelay(CommandHost& commands, int16_t iFraIndex, const std::string& sCommand, std::string* sResponse) {
  Send(commands, iFraIndex, sCommand, sResponse);
  // The two-second wait follows a failed command as well, since the result of Send is not looked
  // at.
  WaitDelay(CommandClock(commands), kCommandDelaySeconds);
}

namespace {

// One calibration query: the reply without its terminator, "??" when
// nothing is left.
std::string CalPart(CommandHost& commands, int16_t iFraIndex, const std::string& query) {
  std::string reply;
  FraSendCommandWithDelay(commands, iFraIndex, query, &reply);
  if (!reply.empty()) reply.pop_back();
  return reply.empty() ? "??" : reply;
}

}  // namespace

std::string FraGetCal(const AnalyserContext& analyser, int16_t iFraIndex) {
  const int16_t model = Select(analyser.system, iFraIndex).Model();
  // The early models are sorted out first so that they get their own message instead of going on
  // to the queries.
  if (EarlyModel(model)) {
    ErrorBox(analyser.gpib.ui(), "No calibration date info available for this FRA");
    return {};
  }
  if (!KnownModel(model)) {
    UnknownFra(analyser.gpib.ui());
    return {};
  }
  // The queries run one after another, each with its two-second wait: about four seconds in all,
  // or six with the week.
  const std::string place = CalPart(analyser.commands, iFraIndex, "PC?");
  const std::string year = CalPart(analyser.commands, iFraIndex, "YR?");
  if (model == kModel5960) {
    const std::string week = CalPart(analyser.commands, iFraIndex, "WK?");
    // Week "12", year "24" and place "1" give "12/24 1"; the other models leave out the week and
    // give "24 1".
    return week + "/" + year + " " + place;
  }
  return year + " " + place;
}

}  // namespace FraFunctions
