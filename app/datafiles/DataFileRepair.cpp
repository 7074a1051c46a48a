// Repair of DC and impedance data files.
#include "datafiles/DataFileRepair.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "datafiles/DataFileCodes.h"
#include "datafiles/StreamScan.h"
#include "formats/DatFile.h"
#include "platform/ErrorReport.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/FreshName.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "shared/Format.h"
#include "shared/Conversions.h"
#include "shared/DbgTrace.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"

using platform::MsgButtons;
using platform::MsgIcon;

namespace datafiles {

namespace {

constexpr int kErrFileAccess = 75;

void Line(const RepairProgress& p, const std::string& s, bool select = false) {
  if (p.AddLine) p.AddLine(s, select);
}

bool IsReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // The owner's write bit counts whoever runs the program, as for a save.
  return binio::IsReadOnlyFile(path, st);
}

}  // namespace

std::string RecordingRefusal(const DataFileHooks* hooks, const std::string& path) {
  if (!FileOpenForRun(hooks, path)) return {};
  const std::string run = RunRecordingInto(hooks ? hooks->runs : nullptr, path);
  return "The specified data file cannot be repaired because " +
         (run.empty() ? std::string("a running experiment") : "the running experiment " + run) +
         " is still recording into it. Stop the experiment first.";
}

namespace {

// Refusals before anything is read or written; true when the repair may go on.
bool MayRepair(platform::Ui& ui, const std::string& path, const DataFileHooks* hooks) {
  if (IsReadOnly(path)) {
    ui.MsgBox("The specified data file cannot be repaired because it is Read-Only", MsgButtons::OK,
              MsgIcon::Exclamation);
    return false;
  }
  if (const std::string refusal = RecordingRefusal(hooks, path); !refusal.empty()) {
    ui.MsgBox(refusal, MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  return true;
}

// The backup goes to a name nothing holds: the first of "<name>.old",
// "<name>.2.old", ... that is free, so an earlier backup (a second repair,
// or the .dat and .fra of one name) stays. Returns the name used.
std::string Backup(platform::Ui& ui, const std::string& path, const std::string& ownExtension,
                   const RepairProgress& p) {
  const std::string first = RepairBackupName(path, ownExtension);
  const std::string stem = first.substr(0, first.size() - 4);
  try {
    return binio::AtFreeName(stem, ".old", [&](const std::string& name) {
      if (binio::FileIdentity::OfName(name).known) return std::make_error_code(std::errc::file_exists);
      Line(p, "Backing-up file to " + name);
      ui.DoEvents();
      return binio::CopyToNewFile(path, name);
    });
  } catch (const binio::IoError& e) {
    throw platform::AppError(kErrFileAccess, e.what());
  }
}

// The repair's message of success, naming the backup made.
std::string RepairedText(const std::string& backup) {
  std::string text = "File repaired successfully";
  if (!backup.empty()) text += "\r\n\r\nThe file as it was before the repair has been kept as " + backup + ".";
  return text;
}

// The run's start in the system's general date-and-time form.
std::string DateText(int32_t cTime) { return GeneralDateText(datafiles::CTimeToOleDate(cTime)); }

void ShowFailure(platform::Ui& ui, const std::exception& e) {
  int number = kErrFileAccess;
  if (auto* a = dynamic_cast<const platform::AppError*>(&e)) number = a->Number();
  ui.MsgBox(std::string("An error occurred whilst trying to repair the file\r\n\r\nError ") + std::to_string(number) +
                " : " + e.what(),
            MsgButtons::OK, MsgIcon::Critical);
}

void Truncate(binio::BinFile& f, int64_t length) {
  f.Flush();
  if (::ftruncate(::fileno(f.Handle()), length) != 0) throw binio::IoError("cannot shorten " + f.Path());
}

}  // namespace

void RepairChoices::SetManualAuxMaps(const std::array<int, 8>& thermo, const std::array<int, 16>& auxV) {
  AuxUsed = true;
  for (auto& row : AuxTMap)
    for (int t = 0; t < 8; ++t) row[t] = static_cast<int16_t>(std::max(0, thermo[t]));
  for (auto& row : AuxVMap)
    for (int v = 0; v < 16; ++v) row[v] = static_cast<int16_t>(std::max(0, auxV[v]));
}

void RepairChoices::SetManualBoosters(const std::array<int, 8>& model) {
  BoostersUsed = true;
  for (auto& row : BoosterCodes)
    for (int c = 0; c < 8; ++c) row[c] = static_cast<float>(std::max(0, model[c]) + 1);
}

std::string RepairBackupName(const std::string& path, const std::string& ownExtension) {
  return TrimOffOwnExt(path, ownExtension) + ".old";
}

namespace {

using AuxUse = std::array<std::array<bool, 8>, 12>;

// The auxiliary maps and power boosters the user chose, and which main
// channels have auxiliary data.
SummaryArrayType ChosenMaps(const RepairChoices& ch, AuxUse& hasAux) {
  SummaryArrayType sum;
  if (ch.AuxUsed) {
    sum.AuxTMap = ch.AuxTMap;
    sum.AuxVMap = ch.AuxVMap;
    for (int u = 0; u < 12; ++u) {
      for (int t = 0; t < 8; ++t)
        if (sum.AuxTMap[u][t] > 0) hasAux[u][t] = true;
      for (int v = 0; v < 16; ++v)
        if (sum.AuxVMap[u][v] >= 1 && sum.AuxVMap[u][v] <= 8) hasAux[u][sum.AuxVMap[u][v] - 1] = true;
    }
  }
  for (int u = 0; u < 12; ++u)
    for (int c = 0; c < 8; ++c) {
      sum.PowerBoosterCode[u][c] = ch.BoostersUsed ? ch.BoosterCodes[u][c] : 1.0f;
      sum.Reserved[u][c] = 1.0f;
    }
  return sum;
}

// The scan of a DC file for its repair: lines and progress shown, Cancel heard.
StreamScanRules RepairScanRules(platform::Ui& ui, const AuxUse& hasAux, const RepairProgress& p) {
  StreamScanRules rules;
  rules.resultEnd = StreamScanRules::ResultEnd::AuxUpToDelimiter;
  rules.hasAux = hasAux;
  rules.stampsSetElapsed = true;
  rules.ui = &ui;
  rules.line = [&p](const std::string& s, bool select) { Line(p, s, select); };
  rules.cancelled = p.Cancelled;
  rules.progress = [&ui, dec = p.DecimalChar](int64_t pos, int64_t len) {
    ui.SetProgress(static_cast<int>(pos * 100 / std::max<int64_t>(len, 1)));
    ui.SetStatusText("Repairing file : " + ConvertFileSizeToKiloMegs(static_cast<int32_t>(std::min<int64_t>(pos, INT32_MAX)), dec) + " of " +
                     ConvertFileSizeToKiloMegs(static_cast<int32_t>(std::min<int64_t>(len, INT32_MAX)), dec));
    ui.DoEvents();
  };
  return rules;
}

// The header is listed before the scan's own lines.
void ListHeader(const std::string& path, const RepairProgress& p) {
  binio::BinFile hf(path, binio::BinFile::Mode::Read);
  if (hf.Length() < 116) throw platform::AppError(62, "Input past end of file");
  std::string id = hf.ReadText(32);
  std::string version = hf.ReadText(16);
  int32_t start = hf.ReadI32();
  std::string name = hf.ReadText(32);
  Line(p, "ID = " + id);
  Line(p, "Version = " + version);
  if (TrimString(version) != "12") Line(p, "Updated to latest version");
  Line(p, "Date = " + DateText(start));
  Line(p, "Experiment name = " + name);
  Line(p, "Processing data...");
}

}  // namespace

RepairResult RepairDC(platform::Ui& ui, const std::string& path, const RepairChoices& ch, const RepairProgress& p,
                      const DataFileHooks* hooks) {
  platform::BusyCursor busy;
  if (!MayRepair(ui, path, hooks)) return RepairResult::Refused;
  try {
    const std::string backup = ch.Backup ? Backup(ui, path, ".dat", p) : std::string();
    AuxUse hasAux{};
    const SummaryArrayType sum = ChosenMaps(ch, hasAux);
    const int64_t length = [&] {
      struct stat st {};
      return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    }();
    Line(p, "Current file length = " +
                ConvertFileSizeToKiloMegs(static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)), p.DecimalChar));
    Line(p, "Reading file header...");
    StreamScanRules rules = RepairScanRules(ui, hasAux, p);
    // A file that holds its summary already (a finished run's: its stream
    // need not end with the complete marker) is scanned up to the summary,
    // which is never read as readings.
    rules.streamEnd = SummaryOffsetOf(path);
    ListHeader(path, p);
    StreamScanResult scan = ScanDataStream(path, rules);
    if (scan.cancelled) {
      ui.SetProgress(0);
      return RepairResult::Cancelled;
    }
    // The scan's counts and step lists with the maps and boosters chosen.
    SummaryArrayType out = scan.summary;
    out.AuxTMap = sum.AuxTMap;
    out.AuxVMap = sum.AuxVMap;
    out.PowerBoosterCode = sum.PowerBoosterCode;
    out.Reserved = sum.Reserved;
    if (!scan.endFound) Line(p, "Writing new end of experiment marker");
    Line(p, "Writing new summary table at position " +
                std::to_string(StreamKept(scan) + 12 + 1), true);
    CompleteDataFile(path, scan, out);
    Line(p, "Closing file...", true);
    ui.SetProgress(0);
    ui.MsgBox(RepairedText(backup), MsgButtons::OK, MsgIcon::Information);
    return RepairResult::Repaired;
  } catch (const std::exception& e) {
    ui.SetProgress(0);
    ShowFailure(ui, e);
    return RepairResult::Failed;
  }
}

RepairResult RepairImped(platform::Ui& ui, const std::string& path, bool backup, const RepairProgress& p,
                         const DataFileHooks* hooks) {
  platform::BusyCursor busy;
  Line(p, "Repairing impedance file...");
  if (!MayRepair(ui, path, hooks)) return RepairResult::Refused;
  try {
    binio::BinFile f(path, binio::BinFile::Mode::ReadWrite);
    const int64_t length = f.Length();
    if (length < 4) throw binio::FormatError("file too short");
    f.Seek(length - 4);
    char last[4];
    f.Read(last, 4);
    if (std::memcmp(last, "HTFN", 4) == 0) {
      ui.MsgBox("The file has a valid end marker and cannot be repaired", MsgButtons::OK, MsgIcon::Information);
      return RepairResult::NothingToDo;
    }
    const std::string kept = backup ? Backup(ui, path, ".fra", p) : std::string();
    // A point cut short by the end of the run is dropped, so that the end
    // marker follows the last complete point.
    int64_t end = length;
    if (length >= 120) {
      f.Seek(32);
      std::string v = TrimString(f.ReadText(16));
      int64_t first = v == "3" ? 120 : 696, size = v == "5" ? 80 : 84;
      if ((v == "3" || v == "4" || v == "5") && length >= first) end = first + (length - first) / size * size;
    }
    f.Seek(end);
    f.Write("HTFN", 4);
    Truncate(f, end + 4);
    f.Close();
    ui.MsgBox(RepairedText(kept), MsgButtons::OK, MsgIcon::Information);
    return RepairResult::Repaired;
  } catch (const std::exception&) {
    ui.MsgBox("An error occurred whilst trying to repair the file", MsgButtons::OK, MsgIcon::Critical);
    return RepairResult::Failed;
  }
}

int64_t SummaryOffsetOf(const std::string& path) {
  try {
    binio::BinFile f(path, binio::BinFile::Mode::Read);
    const SummaryArrayType s = ReadDataFileSummary(f);
    if (s.Tag != kSummaryTag) return 0;
    f.Seek(f.Length() - 8);
    return f.ReadI32();
  } catch (const std::exception&) {
    return 0;  // no summary, or a damaged one: the whole file is the stream
  }
}

bool DataFileComplete(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return true;
  const auto size = static_cast<int64_t>(f.tellg());
  if (size < 8) return false;
  char tail[4];
  f.seekg(size - 4);
  f.read(tail, 4);
  return f && std::string(tail, 4) == kSummaryTag;
}

RepairResult CompleteRunDataFile(platform::Ui& ui, const std::string& path, const platform::FileIdentity& written) {
  const platform::FileIdentity now = platform::FileIdentity::OfPath(path);
  if (!now.SameAs(written)) {
    DbgBox("Data file '" + path + "' is not completed: " +
           (!written.known ? std::string("the run's file was never created")
            : now.known    ? std::string("another file has taken its name since the run created it")
                           : std::string("it is no longer there")));
    return RepairResult::NothingToDo;
  }
  // A run whose start did not get as far as its first write (the program
  // ended during the start) has a file without even its header: it holds
  // no reading, and is left as the start left it, with no backup made. A
  // file still being written is refused by the repair below, as ever.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size < static_cast<uintmax_t>(formats::kDatHeaderBytes) && !FileOpenForRun(nullptr, path)) {
    DbgBox("Data file '" + path + "' is not completed: it holds no reading");
    return RepairResult::NothingToDo;
  }
  return CompleteDataFile(ui, path);
}

RepairResult CompleteDataFile(platform::Ui& ui, const std::string& path) {
  if (DataFileComplete(path)) return RepairResult::NothingToDo;
  DbgBox("Completing data file '" + path + "' left without its summary");
  RepairChoices choices;
  choices.Backup = true;
  return RepairDC(ui, path, choices, {});
}

}  // namespace datafiles
