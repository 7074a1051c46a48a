/*
 * Reads a page of impedance points record by record and turns each kept point into table texts.
 * AutoLoadFile stores the file name and hands over to the inherited paging, for which ReadPage
 * opens a reader, walks the records from the start number and keeps those that FraPointShown
 * accepts. Rows hold raw results, not texts: FraCellText builds a text on demand from a row and
 * form_, which ReadPage renews from the opened file and the text settings. Rows and form_
 * therefore belong to the same read.
 */
#include "viewers/FraResultsTable.h"

#include <cmath>

#include "datafiles/FraReaderClass.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
#include "shared/Format.h"
#include "shared/TextHelpers.h"
#include "shared/Mathsfun.h"
#include "shared/AxisTables.h"
#include "shared/Temperature.h"
#include "viewers/TableRead.h"

namespace viewers {

namespace {

// The narrowing to a 32-bit float comes before the formatting, so a value outside that range
// raises the error here and yields no text.
std::string Engineering(double value, const char* unit, char dec) {
  return GenerateEngineeringNumberString(ToSingle(value), dec) + unit;
}

// Voltage divided by current as complex numbers, with all four parts narrowed to single precision
// first. A voltage of 1 + 0i over a current of 0 + 0.5i gives 0 - 2i.
ComplexType Impedance(const ResultClass& r) {
  const ComplexType v = MakeComplex(ToSingle(r.VoltageReal), ToSingle(r.VoltageImaginary));
  const ComplexType i = MakeComplex(ToSingle(r.CurrentReal), ToSingle(r.CurrentImaginary));
  return ComplexDiv(v, i);
}

}  // namespace

// The index of a heading is the column number that FraCellText switches on, so both must be
// reordered together.
std::array<std::string, kFraTableColumns> FraTableHeadings() {
  return {"Result No.",         "Time",           "Point No.",          "Frequency",
          "Unit No.",           "Channel No.",    "Step No.",           "Step Repeat No.",
          "Schedule Repeat No.", "Voltage Real",  "Voltage Imag",       "Current Real",
          "Current Imag",       "Impedance Real", "Impedance Imag",     "Impedance Mag",
          "Impedance Phase",    "7350 Voltage Range", "7350 Current Range", "3315 Voltage Range",
          "3315 Current Range", "Status",         ""};
}

// Dates are in days, hence the factor 86400. A point 1.5 days after the start is 129600.00 in form
// 1, is passed on as 129600 seconds in form 0, and becomes day 1 plus 43200 seconds in the
// remaining form.
std::string FraTimeText(double dateTime, double experimentStart, int16_t csvTime, char decimalChar) {
  const double d = dateTime - experimentStart;
  if (csvTime == 1) return FormatNumber(d * 86400.0, "0.00", decimalChar);
  if (csvTime == 0) {
    int32_t seconds = RoundToInt32(d * 86400.0);
    return ConvertSecondsToTimeString(seconds);
  }
  // Rounding down, not towards zero, keeps the remainder from going negative: -0.25 days becomes
  // day -1 and 64800 seconds.
  const double days = std::floor(d);
  // Written as a negated "less than" so that a NaN, which fails every comparison, raises the
  // overflow as well.
  if (!(std::fabs(days) < 2147483648.0)) RaiseOverflow();
  int32_t seconds = RoundToInt32((d - days) * 86400.0);
  return std::to_string(static_cast<int64_t>(days)) + ":" + ConvertSecondsToTimeString(seconds);
}

// Only the one status bit is tested: 0x30 passes and 0x20 does not, whatever the frequency.
bool FraPointShown(const ResultClass& r) { return r.Frequency > 0 && (r.Status & 0x10) != 0; }

std::string FraCellText(const FraTableRow& row, int column, const FraRowForm& form) {
  const ResultClass& r = row.Result;
  const char dec = form.DecimalChar;
  switch (column) {
    case 0: return std::to_string(row.Number);
    case 1: return FraTimeText(r.DateTime, form.ExperimentStart, form.CsvTime, dec);
    case 2: return std::to_string(r.PointNumber);
    case 3: return Engineering(r.Frequency, "Hz", dec);
    case 4: return std::to_string(r.Unit);
    // Channels above 16 are numbered afresh as auxiliary ones, so 17 reads "Aux 1".
    case 5: return r.Channel <= 16 ? std::to_string(r.Channel) : "Aux " + std::to_string(r.Channel - 16);
    case 6: return std::to_string(r.Step);
    case 7: return std::to_string(r.StepRepeat);
    case 8: return std::to_string(r.ScheduleRepeat);
    case 9: return Engineering(r.VoltageReal, "V", dec);
    case 10: return Engineering(r.VoltageImaginary, "V", dec);
    case 11: return Engineering(r.CurrentReal, "A", dec);
    case 12: return Engineering(r.CurrentImaginary, "A", dec);
    case 13: return GenerateEngineeringNumberString(Impedance(r).Real, dec);
    case 14: return GenerateEngineeringNumberString(Impedance(r).Imaginary, dec);
    case 15: return GenerateEngineeringNumberString(ComplexMag(Impedance(r)), dec);
    case 16: return GenerateEngineeringNumberString(CalcPhaseDegrees(Impedance(r)), dec);
    case 17: return Get7350VoltageRangeName(r.VoltageRange7350);
    case 18: return Get7350CurrentRangeName(r.CurrentRange7350);
    case 19: return Get3315VoltageRangeName(r.VoltageRange3315);
    case 20: return Get3315CurrentRangeName(r.CurrentRange3315);
    case 21: return GetFraResultStatusAsString(r.Status);
    default: return "";
  }
}

// The counter c is the number of the row being sought, starting at 1. A full page returns c equal
// to lSpan; a read that ends after three rows of a longer page returns 4. The last value of the
// outcome tells how far the record numbers got.
PagedTable::Outcome FraResultsTable::ReadPage(int32_t lStartPoint, int32_t lSpan, int32_t limit) {
  TableReadScope scope(Prompt(), "");
  rows_.clear();
  FraReaderClass reader(Prompt());
  reader.Filename = TrimString(tableFilename_);
  reader.OpenFile();
  reader.Unit = -1;
  reader.Channel = -1;
  // Taken after OpenFile because the start date comes from the opened reader.
  form_ = FraRowForm{reader.ExperimentStartDate, text_.csvTime, text_.Decimal()};
  ResultClass result;
  int32_t c = 1;
  for (int32_t n = lStartPoint;; ++n) {
    // Tested before the read, so a record beyond the limit is not fetched and a stop request takes
    // effect between two records.
    if (n > limit || stopRequested_) return {PageRead::Done, c, n - 1};
    reader.Start = n;
    if (!reader.GetResult(result)) return {PageRead::Done, c, n};
    if (FraPointShown(result)) {
      // A row is shown only when every cell of it can be written.
      const FraTableRow row{n, result};
      // The texts are thrown away; the call is made for the error it may raise, which leaves the
      // method before the row is stored.
      for (int col = 0; col < kFraTableColumns; ++col) FraCellText(row, col, form_);
      rows_.push_back(row);
      if (c >= lSpan) return {PageRead::Done, c, n};
      ++c;
    }
  }
}

PageRead FraResultsTable::AutoLoadFile(const std::string& sFilename) {
  // Refused before the name is stored, so a page still being read keeps its own file.
  if (Reading()) return PageRead::Stopped;
  tableFilename_ = sFilename;
  return ShowPage(Move::Jump, kFraPageRows, 1);
}

}  // namespace viewers
