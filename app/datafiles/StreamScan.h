#pragma once
// One forward scan of a DC data file's word stream that rebuilds the
// summary the engine writes when a run ends: per unit and channel the
// result count, the time of the last result and the step starts. Used by
// the repair of damaged files and by the snapshot of a running one; both
// then close the stream after its last complete item and append the
// summary with CompleteDataFile.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/binio.h"
#include "shared/DataSummary.h"

namespace platform {
class Ui;
}

namespace datafiles {

struct StreamScanRules {
  // How the rest of a result is found after its first word.
  enum class ResultEnd {
    // Second word; then, for channels with auxiliary data, up to the
    // delimiter (the repair).
    AuxUpToDelimiter,
    // The channel's words per reading (readingWords), a delimiter ending
    // it sooner; auxiliary exponent headers inside it are passed over, any
    // other header ends it and is acted on (the snapshot). Where the words
    // per reading are 0 (not known), up to that delimiter or header.
    // Readings with or without delimiters count alike.
    ReadingWords,
  };
  ResultEnd resultEnd = ResultEnd::AuxUpToDelimiter;
  std::array<std::array<bool, 8>, 12> hasAux{};
  std::array<std::array<int, 8>, 12> readingWords{};
  // Measure-on-change and step-start stamps set the channel's elapsed time
  // to their whole seconds (the repair).
  bool stampsSetElapsed = false;
  // Progress lines ("Found a step start marker ...") and their selection.
  std::function<void(const std::string& line, bool select)> line;
  // Looked at every few thousand items; true stops the scan.
  std::function<bool()> cancelled;
  // Called every few thousand items with the position and the length.
  std::function<void(int64_t pos, int64_t length)> progress;
  // Where the message of a result under a bad sample rate is shown.
  platform::Ui* ui = nullptr;
  // Where the word stream ends when the file holds a summary after it (its
  // offset); 0: at the end of the file.
  int64_t streamEnd = 0;
};

struct StreamScanResult {
  SummaryArrayType summary;  // counts, times, step lists; maps left 0
  bool versionIs12 = true;
  int32_t startTime = 0;
  std::string id, version, name;
  // End of the last complete item: header with its time stamp, or result.
  int64_t lastComplete = 116;
  bool endFound = false;   // the stream's complete marker (control 6)
  bool cancelled = false;
  int64_t length = 0;
};

// The words of one reading of each unit and channel as the engine records
// them: voltage and current, one word for each linked auxiliary voltage
// input (at most 4) and one for a thermocouple. The maps are the summary's:
// the thermocouple code of each channel and the 1-based main channel each
// auxiliary voltage input is linked to.
std::array<std::array<int, 8>, 12> ReadingWordsOf(const std::array<std::array<int16_t, 8>, 12>& auxT,
                                                  const std::array<std::array<int16_t, 16>, 12>& auxV);

// Scans the file; a unit outside 0-11, a channel outside 0-7 in use or a
// result at a rate code outside 0-8 throws platform::AppError.
StreamScanResult ScanDataStream(const std::string& path, const StreamScanRules& rules);
// The same scan of a source: a file at its path, or bytes in memory.
StreamScanResult ScanDataStream(const binio::ByteSource& source, const StreamScanRules& rules);

// How much of the stream a completed file keeps: up to `lastComplete`, or,
// when the stream ends with its complete marker, up to the escape word of
// that marker, which the end words then write over.
int64_t StreamKept(const StreamScanResult& scan);
// Writes the completed file: the stream StreamKept keeps (with the version
// field set to "12"), the end words, then the summary. The new file is
// written beside the old one and replaces it only when whole.
void CompleteDataFile(const std::string& path, const StreamScanResult& scan, const SummaryArrayType& summary);

}  // namespace datafiles
