#pragma once
// The summary table at the end of every DC data file (.dat) and decoded
// data file (.res): per unit and main channel the result count, finishing
// time, step starts, and the channel maps and attributes a reader needs.
// Its last 8 bytes are the 0-based offset of its first byte and "TWKZ"
// (the layout the engine writes: formats/DatFile.h).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/DatFile.h"
#include "formats/DatSummary.h"
#include "platform/binio.h"

using formats::kSummaryAuxV;
using formats::kSummaryBoosterCodesFromEnd;
using formats::kSummaryChannels;
using formats::kSummaryHeadBytes;
using formats::kSummaryStepBytes;
using formats::kSummaryStepListHeadBytes;
using formats::kSummaryTag;
using formats::kSummaryTailBytes;
using formats::kSummaryUnits;

// A summary or a count/offset inside a data file that does not fit the
// file: the file is damaged. A short read (binio::FormatError) means the
// same thing, so this is one of them.
class DataFileDamaged : public binio::FormatError {
 public:
  using binio::FormatError::FormatError;
};

// The summary's records and tables, with their fields listed once in
// formats/DatSummary.h for every reader and writer.
using SummaryStepType = formats::SummaryStep;
using SummaryStepListType = formats::SummaryStepList;
using formats::UnitTable;

struct SummaryArrayType : formats::SummaryTables {
  std::string Tag;

  // Sum of ResultCount over the matching 1-based unit and channel (-1 = all).
  int64_t CountResults(int iUnit = -1, int iChan = -1) const;
  bool operator==(const SummaryArrayType&) const = default;
};

// Reads a two-dimensional table in engine order (first index outer).
template <class R, class T, size_t N1, size_t N2>
void ReadCArray2D(R& r, std::array<std::array<T, N2>, N1>& a) {
  formats::VisitUnitTable(a, formats::SummaryFieldReader<R>{r});
}

// The bytes of a summary that starts at 0-based offset `start`, tag and
// offset included. A step-list block is written for each channel with
// results that has step records; a channel with results but no step
// records gets no block (readers find none for it), so the summary is
// always whole.
std::vector<uint8_t> SummaryBytes(const SummaryArrayType& s, int64_t start);

// Appends the summary at the file's current position; the position becomes
// the summary's start offset. Written in one piece: either the whole
// summary reaches the file or the write error is thrown.
void WriteDataFileSummary(binio::BinFile& file, const SummaryArrayType& s);

// Reads the summary at the end of an open data file. A file that does not
// end with "TWKZ" gives an empty record whose Tag holds the 4 bytes found
// (empty for a file shorter than 8 bytes). A summary whose offset, counts
// or indices do not fit the file throws DataFileDamaged.
SummaryArrayType ReadDataFileSummary(binio::BinFile& file);
// The same, of a source: the file at its path, opened for the purpose, or
// bytes in memory, read where they lie.
SummaryArrayType ReadDataFileSummary(const binio::ByteSource& source);

// Checks the summary offset found at the end of a file of `fileLength`
// bytes whose data start at `firstDataByte`; throws DataFileDamaged.
void CheckSummaryOffset(int64_t summaryOffset, int64_t fileLength, int64_t firstDataByte);
// The same check with its outcome as words: what is damaged, or nothing
// when the offset fits (for callers that go on without the summary).
std::string SummaryOffsetDamage(int64_t summaryOffset, int64_t fileLength, int64_t firstDataByte);
