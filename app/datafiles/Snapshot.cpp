// Snapshot data file: a running experiment's data file made complete.
#include "datafiles/Snapshot.h"

#include <filesystem>

#include <unistd.h>

#include "datafiles/DataFileRepair.h"
#include "datafiles/StreamScan.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "shared/FileHeads.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"

std::string SnapshotFileName(const std::string& dataFile) {
  return DataFileBase(dataFile, TrimString(GetFileID(dataFile))) + "_Snapshot.dat";
}

bool BuildSnapshotSummary(platform::Ui& ui, const std::string& sFilename, const SnapshotExperimentProvider& provider) {
  platform::BusyCursor busy;
  if (::access(sFilename.c_str(), F_OK) == 0 && ::access(sFilename.c_str(), W_OK) != 0) {
    ui.MsgBox("The specified data file cannot be repaired because it is Read-Only", platform::MsgButtons::OK,
              platform::MsgIcon::Exclamation);
    return false;
  }
  // The experiment's auxiliary channels tell how many words each reading
  // has; without them a reading runs to its delimiter or the next header.
  const std::optional<SnapshotExperimentMaps> maps = provider ? provider(sFilename) : std::nullopt;
  datafiles::StreamScanRules rules;
  rules.resultEnd = datafiles::StreamScanRules::ResultEnd::ReadingWords;
  if (maps) rules.readingWords = datafiles::ReadingWordsOf(maps->AuxTMap, maps->AuxVMap);
  rules.ui = &ui;
  datafiles::StreamScanResult scan = datafiles::ScanDataStream(sFilename, rules);

  SummaryArrayType sum = scan.summary;
  if (maps) {
    sum.AuxTMap = maps->AuxTMap;
    sum.AuxVMap = maps->AuxVMap;
    sum.PowerBoosterCode = maps->PowerBoosterCode;
  }
  for (auto& row : sum.Reserved) row.fill(1.0f);
  datafiles::CompleteDataFile(sFilename, scan, sum);
  return true;
}

bool IsCompleteDataFile(const std::string& path) { return datafiles::SummaryOffsetOf(path) > 0; }

std::string TakeSnapshotCopy(platform::Ui& ui, const std::string& dataFile,
                             const SnapshotExperimentProvider& provider) {
  std::string snap = SnapshotFileName(dataFile);
  // Copied through a temporary file of its own, as every save is: a link
  // planted at the snapshot's name is replaced, never written through.
  if (const std::error_code ec = binio::CopyFileAtomically(dataFile, snap))
    throw binio::IoError("cannot copy " + dataFile + " to " + snap + ": " + ec.message(), ec.value());
  if (!IsCompleteDataFile(snap)) BuildSnapshotSummary(ui, snap, provider);
  return snap;
}
