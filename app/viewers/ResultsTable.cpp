/*
 * Reads pages of DC results that pass a filter and makes their cell texts. Unlike a reader made
 * per page, the one here is created on first use and kept between pages until Close drops it.
 * ReadPage scans forward from a record number, while SpanBefore finds where a page going backwards
 * must start, which under a filter takes a scan of its own. Both work on the filter_ that
 * AutoLoadFile stored, and the cell texts depend on the form_ set by the latest ReadPage.
 */
#include "viewers/ResultsTable.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "datafiles/DataReaderClass.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
#include "shared/Diagnostics.h"
#include "shared/Format.h"
#include "shared/TextHelpers.h"
#include "shared/AxisTables.h"
#include "shared/Temperature.h"
#include "viewers/TableRead.h"

namespace viewers {

namespace {

// A filter value of -1 lets everything through.
bool Matches(int32_t filter, int32_t value) { return filter == -1 || filter == value; }

std::string Engineering(float value, const char* unit, char dec) {
  return GenerateEngineeringNumberString(value, dec) + unit;
}

std::string AuxVoltage(bool found, float value, char dec) { return found ? Engineering(value, "V", dec) : "-"; }

}  // namespace

bool ResultFilter::Passes(const ResultClass& r) const {
  return Matches(Unit, r.Unit) && Matches(Channel, r.Channel) && Matches(Step, r.Step) &&
         Matches(StepRepeat, r.StepRepeat) && Matches(ScheduleRepeat, r.ScheduleRepeat);
}

// Tells ReadPage that it may end early. With Step 3, a result of step 4 that matches the other
// four filter values ends the read, while one of step 2 is merely passed over. Without a step
// filter the answer is false.
bool ResultFilter::StepIsOver(const ResultClass& r) const {
  return Step >= 0 && Matches(Unit, r.Unit) && Matches(Channel, r.Channel) && Matches(StepRepeat, r.StepRepeat) &&
         Matches(ScheduleRepeat, r.ScheduleRepeat) && r.Step > Step;
}

std::array<std::string, kDcTableColumns> DcTableHeadings(int16_t temperatureUnit) {
  return {"Result No.",   "Time",           "Sample Rate (Hz)",
          "Unit No.",     "Channel No.",    "Step No.",
          "Step Repeat No.", "Schedule Repeat No.", "Voltage (V)",
          "Current (A)",  "1st AuxV (V)",   "2nd AuxV (V)",
          "3rd AuxV (V)", "4th AuxV (V)",   "AuxT (" + GetTemperatureUnits(temperatureUnit) + ")",
          "Charge (Ah)",  "Voltage Range",  "Current Range"};
}

// Column numbers follow the order of DcTableHeadings. The temperature unit in the form must be the
// one given to the headings, or the cells and their heading disagree.
std::string DcCellText(const DcTableRow& row, int column, const DcRowForm& form) {
  const ResultClass& r = row.Result;
  const char dec = form.DecimalChar;
  // Channels above 8 leave columns 8 to 14 blank; their charge and range columns are still filled.
  const bool mainReadings = r.Channel <= 8;
  switch (column) {
    case 0: return std::to_string(row.Number);
    case 1: return GetCsvTimeString(r.DateTime, r.FractionOfSecond, form.ExperimentStart, form.CsvTime, dec);
    case 2: return r.Rate == 0 ? "MOC" : SingleText(r.Rate, dec);
    case 3: return std::to_string(r.Unit);
    case 4: return std::to_string(r.Channel);
    case 5: return std::to_string(r.Step);
    case 6: return std::to_string(r.StepRepeat);
    case 7: return std::to_string(r.ScheduleRepeat);
    case 8: return mainReadings ? Engineering(r.Voltage, "V", dec) : "";
    case 9: return mainReadings ? Engineering(r.Current, "A", dec) : "";
    case 10: return mainReadings ? AuxVoltage(r.AuxVoltage1Found, r.AuxVoltage1, dec) : "";
    case 11: return mainReadings ? AuxVoltage(r.AuxVoltage2Found, r.AuxVoltage2, dec) : "";
    case 12: return mainReadings ? AuxVoltage(r.AuxVoltage3Found, r.AuxVoltage3, dec) : "";
    case 13: return mainReadings ? AuxVoltage(r.AuxVoltage4Found, r.AuxVoltage4, dec) : "";
    case 14:
      if (!mainReadings) return "";
      if (!r.AuxTemperatureFound) return "-";
      // The test is on the kelvin reading before conversion, so a real -5 degrees Celsius, about
      // 268 K, is not mistaken for an error.
      if (r.AuxTemperature < 0) return "Error";
      return SingleText(KelvinToPreferedTemperatureUnits(r.AuxTemperature, form.TemperatureUnit), dec) +
             GetTemperatureUnits(form.TemperatureUnit);
    // Charge is held in ampere seconds: 7200 gives 2 Ah.
    case 15: return Engineering(r.Charge / 3600.0f, "Ah", dec);
    case 16: return Get7350VoltageRangeName(r.VoltageRange7350);
    case 17: return Get7350CurrentRangeName(r.CurrentRange7350);
    default: return "";
  }
}

ResultsTable::ResultsTable(platform::Ui& ui, const TableTextSettings& text, datafiles::DataFileOptions options)
    : PagedTable(ui), text_(text), options_(options) {}

// Defined here, where DataReaderClass is a complete type, as deleting it through the unique_ptr
// requires.
ResultsTable::~ResultsTable() = default;

// May be called with no reader present. The next call of Reader() then makes a new one, which
// ReadPage has to open again.
void ResultsTable::Close() {
  if (reader_) reader_->CloseFile();
  reader_.reset();
}

DataReaderClass& ResultsTable::Reader() {
  if (!reader_) reader_ = std::make_unique<DataReaderClass>(options_);
  return *reader_;
}

PagedTable::Outcome ResultsTable::ReadPage(int32_t lStartPoint, int32_t lSpan, int32_t limit) {
  TableReadScope scope(Prompt(), "Searching data file for result " + std::to_string(lStartPoint) + "...");
  rows_.clear();
  // A negative span would turn into a huge size in the cast, so it is raised to 0 first.
  rows_.reserve(static_cast<size_t>(std::max(lSpan, 0)));
  DataReaderClass& reader = Reader();
  reader.Filename = TrimString(tableFilename_);
  // An empty version text marks a reader that has not been opened yet; later pages skip the
  // opening and reuse the reader.
  if (TrimString(reader.version).empty()) reader.OpenFile();
  form_ = DcRowForm{reader.ExperimentStartDate, text_.csvTime, text_.temperatureUnit, text_.Decimal()};

  const int32_t m = reader.GetResultCount(filter_.Unit, filter_.Channel);
  // Counted in whole thousands and capped: 2,500,000 results give 2500, 20,000,000 give 10000, and
  // a negative count gives 0. The count takes in the unit and channel filters but not the step or
  // repeats.
  startMaximum_ = m < 0 ? 0 : std::min<int32_t>(m / 1000, 10000);

  TableProgress progress(Prompt(), lSpan);
  datafiles::EventPacer pacer;
  ResultClass result;
  // Number of the row being sought, so it is one ahead of the rows stored until the page is full.
  int32_t c = 1;
  for (int32_t n = lStartPoint;; ++n) {
    if (n > limit || stopRequested_) return {PageRead::Done, c, n - 1};
    if (!reader.GetResult(result, n, false)) return {PageRead::Done, c, n};
    if (filter_.Passes(result)) {
      // A row is shown only when every cell of it can be written.
      const DcTableRow row{n, result};
      // Run only for the errors it can raise; a failing cell leaves the method before its row is
      // stored.
      for (int col = 0; col < kDcTableColumns; ++col) DcCellText(row, col, form_);
      rows_.push_back(row);
      if (c >= lSpan) return {PageRead::Done, c, n};
      ++c;
      progress.Rows(c);
    } else if (filter_.StepIsOver(result)) {
      return {PageRead::Done, c, n};
    }
    // Reached by filtered-out records as well, so a long search without a hit still gives the
    // pacer its turn.
    pacer.Sometimes();
  }
}

// Returns the record number at which the page before `before` starts. If records 2, 5, 9 and 12
// pass the filter, a call with before 12 and span 2 keeps 5 and 9 and returns 5.
int32_t ResultsTable::SpanBefore(int32_t before, int32_t span) {
  const bool everyResult = filter_.Unit == -1 && filter_.Channel == -1 && filter_.Step == -1 &&
                           filter_.StepRepeat == -1 && filter_.ScheduleRepeat == -1;
  // With no filter, each record is a row, so the inherited rule serves without reading the file.
  if (everyResult || before <= 1) return PagedTable::SpanBefore(before, span);
  // The shown results before the page: only a pass from the first result
  // finds them.
  TableReadScope scope(Prompt(), "Searching data file for result 1...");
  // No file name is set and nothing is opened here: the method counts on an earlier ReadPage
  // having opened the reader.
  DataReaderClass& reader = Reader();
  std::deque<int32_t> shown;
  datafiles::EventPacer pacer;
  ResultClass result;
  for (int32_t n = 1; n < before && !stopRequested_ && reader.GetResult(result, n, false); ++n) {
    if (filter_.Passes(result)) {
      shown.push_back(n);
      // Dropping the oldest number keeps at most span of them in memory, however long the file is.
      if (static_cast<int32_t>(shown.size()) > span) shown.pop_front();
    }
    pacer.Sometimes();
  }
  // Fewer hits than a full span mean that the page starts at the first record.
  return static_cast<int32_t>(shown.size()) == span ? shown.front() : 1;
}

PageRead ResultsTable::AutoLoadFile(const std::string& sFilename, const ResultFilter& filter, int32_t span) {
  // Checked before the name and filter change, because a read in progress consults filter_ for
  // every record.
  if (Reading()) return PageRead::Stopped;
  tableFilename_ = sFilename;
  filter_ = filter;
  return ShowPage(Move::Jump, span, 1);
}

}  // namespace viewers
