#include "viewers/CsvExport.h"
#include "viewers/CsvLines.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <exception>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "datafiles/BackgroundJobs.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/FraReaderClass.h"
#include "datafiles/ResultColumns.h"
#include "platform/Shell.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "platform/cp1252.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
#include "shared/FileOptions.h"
#include "shared/Diagnostics.h"
#include "shared/Format.h"
#include "shared/FrameServices.h"
#include "shared/DbgTrace.h"
#include "shared/FileIds.h"
#include "shared/Pacing.h"
#include "shared/TextHelpers.h"
#include "shared/Mathsfun.h"
#include "shared/Resources.h"
#include "platform/ProgramEnd.h"

int16_t GetNumberOfSteps(const ExportFilterArrayType& FilterArray) {
  return static_cast<int16_t>(FilterArray.Steps.size());
}

CsvFormat CsvFormat::From(const FileOptionsType& file, const std::string& decimalChar) {
  CsvFormat f;
  f.Sep = file.SepChar.empty() ? ' ' : file.SepChar[0];
  f.Decimal = decimalChar.empty() ? '.' : decimalChar[0];
  f.CsvTime = file.CsvTime;
  f.CsvUnstim = file.CsvUnstim;
  return f;
}

namespace {

using csvlines::AppendInt;
using csvlines::DcLines;
using csvlines::FieldWriter;
using csvlines::kAux;
using csvlines::kCharge;
using csvlines::kSeconds;
using csvlines::kValue;


// The CSV text as it is written: lines in code page 1252 ended by CR LF,
// gathered and written in large pieces to a temporary file beside the
// target that replaces it on Commit. A piece is written on a helper thread
// while the next one is formatted; a write that failed is reported at the
// next piece or at Commit, so a failed export never replaces the target.
class CsvOut {
 public:
  CsvOut(const std::string& target, binio::AtomicSave::AtLink atLink) : save_(target, atLink) {
    buf_.reserve(kPiece + 4096);
    writing_.reserve(kPiece + 4096);
  }
  CsvOut(const CsvOut&) = delete;
  CsvOut& operator=(const CsvOut&) = delete;
  ~CsvOut() {
    const platform::InDestructor inDestructor;
    writer_.Wait();
  }
  // Heading texts may hold any character; they are converted.
  void Heading(std::string_view line) {
    buf_ += cp1252::FromUtf8(line);
    buf_ += "\r\n";
  }
  // Result lines are ASCII already (numbers, fixed names).
  std::string& Buffer() { return buf_; }
  void EndLine() {
    buf_ += "\r\n";
    if (buf_.size() >= kPiece) Flush();
  }
  // After whole result lines put in Buffer(), each already ended.
  void EndLines() {
    if (buf_.size() >= kPiece) Flush();
  }
  void Commit() {
    Flush();
    WaitForWriter();
    save_.Commit();
  }

 private:
  static constexpr size_t kPiece = 1 << 20;
  void Flush() {
    WaitForWriter();  // the piece before is written: its buffer is free again
    std::swap(buf_, writing_);
    buf_.clear();
    writer_.Submit([this] {
      try {
        save_.File().Write(writing_.data(), writing_.size());
      } catch (...) {
        failed_ = std::current_exception();
      }
    });
  }
  void WaitForWriter() {
    writer_.Wait();
    if (failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
  }
  binio::AtomicSave save_;
  std::string buf_, writing_;
  std::exception_ptr failed_;
  datafiles::BackgroundJobs writer_;
};

// What every export does around its writing: the hourglass, the progress
// meter emptied on every way out, cancel and yields paced so that they
// cost far less than the writing.
class ExportRun {
 public:
  ExportRun(const CsvExportHooks& hooks, bool dontShell)
      : hooks_(hooks), dontShell_(dontShell), format_(hooks.Format ? *hooks.Format : CsvFormat{}) {}
  ~ExportRun() {
    const platform::InDestructor inDestructor;
    float zero = 0;
    SetProgressMeter(hooks_.ui, zero);
  }
  const CsvFormat& Format() const { return format_; }
  void SetTotal(int32_t total) { total_ = total; }
  // After a stretch of results up to number n: the meter, the window's
  // messages and the cancel flag. True when the user cancelled.
  bool Pace(int32_t n) {
    if (total_ > 0) {
      float percent = static_cast<float>(static_cast<double>(n) / total_ * 100.0);
      SetProgressMeter(hooks_.ui, percent);
    }
    SometimesDoEvents();
    return hooks_.Cancelled && hooks_.Cancelled();
  }
  int16_t Fail(const char* procedure, const std::string& what) {
    DbgBox(std::string(procedure) + " : " + what);
    if (hooks_.Error) *hooks_.Error = what;
    return 2;
  }
  int16_t Done(const std::string& target) {
    if (hooks_.Finished) {
      hooks_.Finished(target);
      return 0;
    }
    if (!dontShell_) platform::shell().OpenDocument(target);
    hooks_.ui.SetStatusText("");
    hooks_.ui.DoEvents();
    return 0;
  }

 private:
  platform::BusyCursor busy_;
  const CsvExportHooks& hooks_;
  bool dontShell_;
  CsvFormat format_;
  int32_t total_ = 0;
};

// Results are paced in stretches of this many.
constexpr int32_t kPaceEvery = 256;
// Results decoded at a time on the columnar path.
constexpr int32_t kChunk = 1 << 16;

bool IsDecodedCopy(const DataReaderClass& reader) { return TrimString(reader.Id) == kIdDecodedData; }

// The results of an open .dat reader as columns, chunk by chunk in file
// order, as f(const ResultColumns&); only those of `selection` are kept in
// them, but all count for progress. False when the user cancelled.
template <class F>
bool ForEachChunk(DataReaderClass& reader, ExportRun& run, const ResultSelection& selection, F&& f) {
  ResultColumns columns;
  int32_t decoded = 0;
  for (;;) {
    const int32_t got = reader.DecodeNextColumns(columns, kChunk, selection);
    f(static_cast<const ResultColumns&>(columns));
    decoded += got;
    if (run.Pace(decoded)) return false;
    if (got < kChunk) return true;
  }
}

// Every result of an open DC reader in file order, as f(result); only
// those of `selection` reach f, but all count for progress. A .dat file is
// decoded as columns, chunk by chunk; a .res file is read result by result
// without the cache. False when the user cancelled.
template <class F>
bool ForEachResult(DataReaderClass& reader, ExportRun& run, const ResultSelection& selection, F&& f) {
  if (IsDecodedCopy(reader)) {
    // Every result, whatever its numbers, when all are wanted.
    const bool all = selection.All();
    ResultClass o;
    int32_t n = 1;
    for (; reader.GetResult(o, n, true); ++n) {
      if (all || selection.Wants(o.Unit, o.Channel, o.Step)) f(DecodedResultType::From(o));
      if (n % kPaceEvery == 0 && run.Pace(n)) return false;
    }
    return !run.Pace(n - 1);
  }
  return ForEachChunk(reader, run, selection, [&](const ResultColumns& columns) {
    columns.ForEachRecord([&](const DecodedResultType& d, const ResultRun&) { f(d); });
  });
}

std::string Trimmed(const std::string& s) { return TrimString(s); }

// ---- Full DC export ---------------------------------------------------------

const char* const kDcHeading[] = {"Result Number",     " Time",           " Sample Rate (Hz)", " Unit Number",
                                  " Channel Number",   " Step Number",    " Step Repeat",      " Schedule Repeat",
                                  " Voltage (V)",      " Current (A)",    " 1st Aux V (V)",    " 2nd Aux V (V)",
                                  " 3rd Aux V (V)",    " 4th Aux V (V)",  " Aux T (K)",        " Charge (Ah)"};


std::string JoinHeading(const char* const* names, size_t count, char sep) {
  std::string line;
  for (size_t i = 0; i < count; ++i) {
    if (i) line += sep;
    line += names[i];
  }
  return line;
}

// A DC reader on the source; throws with the system's words when the
// reader refuses it (the reader has shown its own message).
void OpenDcReader(DataReaderClass& reader, const std::string& source) {
  reader.Filename = TrimString(source);
  if (!reader.OpenFile()) throw std::runtime_error("The data file '" + reader.Filename + "' could not be opened");
}

void WriteDcHead(CsvOut& out, DataReaderClass& reader) {
  out.Heading("Exported Galvora Data");
  out.Heading("Data file version : " + Trimmed(reader.version));
  out.Heading("Experiment start time : " + GeneralDateText(reader.ExperimentStartDate));
}

// The full export's result lines of a decoded copy, record by record.
bool WriteRecordLines(DataReaderClass& reader, ExportRun& run, CsvOut& out) {
  DcLines lines(reader.ExperimentStartDate, run.Format());
  int32_t n = 0;
  return ForEachResult(reader, run, ResultSelection(), [&](const DecodedResultType& d) {
    lines.Append(out.Buffer(), ++n, d);
    out.EndLine();
  });
}

// The full export's result lines of a raw file, chunk by chunk of columns,
// handed to the writer in pieces of about the writer's size.
bool WriteColumnLines(DataReaderClass& reader, ExportRun& run, CsvOut& out) {
  constexpr int32_t kRowsAtATime = 1024;
  DcLines lines(reader.ExperimentStartDate, run.Format());
  int32_t n = 0;
  return ForEachChunk(reader, run, ResultSelection(), [&](const ResultColumns& columns) {
    for (int32_t begin = 0; begin < columns.Rows(); begin += kRowsAtATime) {
      lines.AppendRows(out.Buffer(), columns, begin, std::min(columns.Rows(), begin + kRowsAtATime), n + begin + 1);
      out.EndLines();
    }
    n += columns.Rows();
  });
}

}  // namespace

int16_t ConvertDataFileToCSV(const std::string& sSourceFilename, const std::string& sTargetFilename, bool bDontShell,
                             const CsvExportHooks& hooks) {
  ExportRun run(hooks, bDontShell);
  try {
    DataReaderClass reader(hooks.Reader);
    OpenDcReader(reader, sSourceFilename);
    run.SetTotal(reader.GetResultCount(-1, -1));
    const CsvFormat& f = run.Format();
    CsvOut out(sTargetFilename, hooks.TargetAtLink);
    WriteDcHead(out, reader);
    out.Heading("");
    out.Heading(JoinHeading(kDcHeading, std::size(kDcHeading), f.Sep));
    const bool complete =
        IsDecodedCopy(reader) ? WriteRecordLines(reader, run, out) : WriteColumnLines(reader, run, out);
    reader.CloseFile();
    if (!complete) return 1;
    out.Commit();
    return run.Done(sTargetFilename);
  } catch (const std::exception& e) {
    return run.Fail("ConvertDataFileToCSV", e.what());
  }
}

// ---- Last-measurement summary ----------------------------------------------

std::string ProcessFilterResult(const DecodedResultType& Result, const DecodedResultType* NextResult,
                                const std::vector<ExportFilterType>& Filter, std::vector<std::string>& aParameters,
                                double ExperimentStartDate, const CsvFormat& format) {
  const int s = Result.Step;
  if (s >= 1 && static_cast<size_t>(s) <= Filter.size() && Filter[s - 1].Ticks() > 0) {
    size_t i = 0;
    for (int k = 0; k < s - 1; ++k) i += static_cast<size_t>(Filter[k].Ticks());
    const ExportFilterType& step = Filter[s - 1];
    auto put = [&](std::string text) {
      if (i < aParameters.size()) aParameters[i] = std::move(text);
      ++i;
    };
    if (step.Time)
      put(GetCsvTimeString(Result.DateTime, Result.FractionOfSecond, ExperimentStartDate, format.CsvTime,
                           format.Decimal));
    if (step.Voltage) put(kValue.FormatSingle(Result.Voltage, format.Decimal));
    if (step.Current) put(kValue.FormatSingle(Result.Current, format.Decimal));
    if (step.Charge) put(kCharge.FormatSingle(Result.Charge / 3600.0f, format.Decimal));
  }
  const bool ends = !NextResult || NextResult->StepRepeat != Result.StepRepeat ||
                    NextResult->ScheduleRepeat != Result.ScheduleRepeat;
  if (!ends) return "";
  const std::string S(1, format.Sep);
  std::string line;
  AppendInt(line, Result.Unit);
  line += S;
  AppendInt(line, Result.Channel);
  line += S;
  AppendInt(line, Result.StepRepeat);
  line += S;
  AppendInt(line, Result.ScheduleRepeat);
  line += S;
  line += Join(aParameters, S);
  return line;
}

int16_t FilterDataFileToCSV(const std::string& sSourceFilename, const std::string& sTargetFilename,
                            const ExportFiltersType& filters, bool bDontShell, const CsvExportHooks& hooks) {
  ExportRun run(hooks, bDontShell);
  try {
    DataReaderClass first(hooks.Reader);
    OpenDcReader(first, sSourceFilename);
    run.SetTotal(first.GetResultCount(-1, -1));
    const CsvFormat& f = run.Format();
    const std::string S(1, f.Sep);
    CsvOut out(sTargetFilename, hooks.TargetAtLink);
    WriteDcHead(out, first);
    const double start = first.ExperimentStartDate;
    first.CloseFile();
    for (int u = 0; u < 12; ++u)
      for (int c = 0; c < 8; ++c) {
        const std::vector<ExportFilterType>& steps = filters[u][c].Steps;
        size_t k = 0;
        for (const ExportFilterType& s : steps) k += static_cast<size_t>(s.Ticks());
        if (k == 0) continue;
        out.Heading("");
        std::string heading = "Unit Number" + S + "Channel Number" + S + "Step Repeat" + S + "Schedule Repeat";
        for (size_t s = 0; s < steps.size(); ++s) {
          const std::string n = std::to_string(s + 1);
          if (steps[s].Time) heading += S + "Time [" + n + "]";
          if (steps[s].Voltage) heading += S + "Voltage [" + n + "] (V)";
          if (steps[s].Current) heading += S + "Current [" + n + "] (A)";
          if (steps[s].Charge) heading += S + "Charge [" + n + "] (Ah)";
        }
        out.Heading(heading);
        std::vector<std::string> aParameters(k);
        std::optional<DecodedResultType> previous;
        // Every block reads the file again from its first result.
        DataReaderClass reader(hooks.Reader);
        OpenDcReader(reader, sSourceFilename);
        const bool complete = ForEachResult(reader, run, ResultSelection::OneChannel(u + 1, c + 1),
                                            [&](const DecodedResultType& d) {
                                              if (previous && (d.Step != previous->Step ||
                                                               d.StepRepeat != previous->StepRepeat ||
                                                               d.ScheduleRepeat != previous->ScheduleRepeat)) {
                                                std::string line =
                                                    ProcessFilterResult(*previous, &d, steps, aParameters, start, f);
                                                if (!line.empty()) out.Heading(line);
                                              }
                                              previous = d;
                                            });
        reader.CloseFile();
        if (!complete) return 1;
        if (!previous)
          out.Heading("The file does not contain any results that match the selected criteria for Unit " +
                      std::to_string(u + 1) + " Channel " + std::to_string(c + 1));
        else
          out.Heading(ProcessFilterResult(*previous, nullptr, steps, aParameters, start, f));
        out.Heading("");
      }
    out.Commit();
    return run.Done(sTargetFilename);
  } catch (const std::exception& e) {
    return run.Fail("FilterDataFileToCSV", e.what());
  }
}

// ---- Impedance export -------------------------------------------------------

std::string FraCsvTimeString(double dateTime, double experimentStart, int16_t csvTime, char dec) {
  const double e = dateTime - experimentStart;
  if (csvTime == 1) return kSeconds.Format(e * 86400.0, dec);
  std::string out;
  int32_t w;
  if (csvTime == 0) {
    w = RoundToInt32(e * 86400.0);
  } else {
    const double d = std::floor(e);
    if (!(std::fabs(d) < 9.2e18)) RaiseOverflow();
    w = RoundToInt32((e - d) * 86400.0);
    AppendInt(out, static_cast<int64_t>(d));
    out += ':';
  }
  out += ConvertSecondsToTimeString(w);
  return out;
}

namespace {

const char* const kFraHeading[] = {"Result Number",
                                   " Time",
                                   " Point Number",
                                   " Frequency",
                                   " Unit Number",
                                   " Channel Number",
                                   " Step Number",
                                   " Step Repeat",
                                   " Schedule Repeat",
                                   " Voltage Real",
                                   " Voltage Imaginary",
                                   " Current Real",
                                   " Current Imaginary",
                                   " Impedance Real",
                                   " Impedance Imaginary",
                                   " Impedance Magnitude",
                                   "7350 Voltage Range",
                                   "7350 Current Range",
                                   "3315 Voltage Range",
                                   "3315 Current Range",
                                   "Status"};

void AppendFraLine(std::string& out, int32_t i, const ResultClass& r, double start, const CsvFormat& f) {
  FieldWriter w{out, f.Sep};
  w.Int(i);
  w.Text(FraCsvTimeString(r.DateTime, start, f.CsvTime, f.Decimal));
  w.Int(r.PointNumber);
  w.Text(DoubleText(r.Frequency, f.Decimal));
  w.Int(r.Unit);
  if (r.Channel <= 16) w.Int(r.Channel);
  else w.Text("Aux " + std::to_string(r.Channel - 16));
  for (int v : {int(r.Step), int(r.StepRepeat), int(r.ScheduleRepeat)}) w.Int(v);
  for (double v : {r.VoltageReal, r.VoltageImaginary, r.CurrentReal, r.CurrentImaginary}) {
    kValue.AppendTo(out, v, f.Decimal);
    out += f.Sep;
  }
  const ComplexType V = MakeComplex(static_cast<float>(r.VoltageReal), static_cast<float>(r.VoltageImaginary));
  const ComplexType I = MakeComplex(static_cast<float>(r.CurrentReal), static_cast<float>(r.CurrentImaginary));
  const ComplexType Z = ComplexDiv(V, I);
  for (float v : {Z.Real, Z.Imaginary, ComplexMag(Z)}) {
    kValue.AppendSingleTo(out, v, f.Decimal);
    out += f.Sep;
  }
  w.Text(Get7350VoltageRangeName(r.VoltageRange7350));
  w.Text(Get7350CurrentRangeName(r.CurrentRange7350));
  w.Text(Get3315VoltageRangeName(r.VoltageRange3315));
  w.Text(Get3315CurrentRangeName(r.CurrentRange3315));
  out += GetFraResultStatusAsString(r.Status);
}

}  // namespace

int16_t ConvertFraFileToCSV(const std::string& sSourceFilename, const std::string& sTargetFilename, bool bDontShell,
                            const CsvExportHooks& hooks) {
  ExportRun run(hooks, bDontShell);
  try {
    FraReaderClass reader(hooks.ui);
    reader.Filename = TrimString(sSourceFilename);
    if (!reader.OpenFile())
      throw std::runtime_error("The impedance data file '" + reader.Filename + "' could not be opened");
    const std::string version = TrimString(reader.version());
    if (version != "3" && version != "4" && version != "5")
      throw std::runtime_error("The impedance data file '" + reader.Filename + "' has version '" + version +
                               "', which cannot be converted");
    reader.Unit = -1;
    reader.Channel = -1;
    const CsvFormat& f = run.Format();
    CsvOut out(sTargetFilename, hooks.TargetAtLink);
    out.Heading("Exported Galvora Impedance Data");
    out.Heading("Impedance data file version : " + version);
    out.Heading("Experiment start time : " + GeneralDateText(reader.ExperimentStartDate));
    out.Heading("");
    out.Heading(JoinHeading(kFraHeading, std::size(kFraHeading), f.Sep));
    ResultClass r;
    int32_t written = 0;
    for (int32_t i = 1;; ++i) {
      reader.Start = i;
      if (!reader.GetResult(r)) break;
      if (!((r.Status & 0x10) != 0 || f.CsvUnstim)) continue;
      // The end marker can come back as a record dated on day 0.
      if (std::trunc(r.DateTime) == 0) break;
      AppendFraLine(out.Buffer(), i, r, reader.ExperimentStartDate, f);
      out.EndLine();
      if (++written % kPaceEvery == 0 && run.Pace(0)) {
        reader.CloseFile();
        return 1;
      }
    }
    reader.CloseFile();
    // A cancel pressed during the last stretch still counts.
    if (run.Pace(0)) return 1;
    out.Commit();
    return run.Done(sTargetFilename);
  } catch (const std::exception& e) {
    return run.Fail("ConvertFraFileToCSV", e.what());
  }
}
