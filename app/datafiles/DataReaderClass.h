#pragma once
// Reader of DC data files: the raw .dat file the instrument engine writes
// (header, 16-bit word stream, closing summary) and its decoded form .res
// (fixed 68-byte records). Callers set Filename, call OpenFile, then
// GetResultCount and GetResult for 1, 2, 3 ... and finally CloseFile.
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/DataFileCodes.h"
#include "datafiles/DecodeThreads.h"
#include "platform/binio.h"
#include "datafiles/DecodedResult.h"
#include "datafiles/ResultClass.h"
#include "datafiles/ResultColumns.h"

class DataReaderClass {
 public:
  // A reader following the options (the program's: ReaderOptions).
  explicit DataReaderClass(datafiles::DataFileOptions options);

  // ---- properties ----
  std::string Filename;
  std::string Id;       // raw id of a .dat, trimmed id of a .res
  std::string version;  // 16 characters as stored
  double ExperimentStartDate = 0;
  const std::string& ExperimentName() const { return experimentName_; }
  int32_t SummaryArrayLength() const { return summaryArrayLength_; }
  int32_t SummaryArrayIndex = 0;
  // Element SummaryArrayIndex of the summary copy; out of range throws.
  uint8_t SummaryArrayByte() const;
  void SetSummaryArrayByte(uint8_t b);
  // The whole summary copy: index 0 is the byte before the summary.
  const std::vector<uint8_t>& SummaryArray() const { return summaryArray_; }
  int16_t UnitIndex = 0;
  int16_t ChannelIndex = 0;
  int32_t BatteryWeight() const;
  void SetBatteryWeight(int32_t v);

  // The options in force for this reader.
  datafiles::DataFileOptions Options;
  // The most threads DecodeNextColumns and DecodeFileColumns decode a .dat
  // file on: 1 (the default) for the single-threaded decoding, 0 for the
  // machine's cores (MachineThreads). How many of them the reader takes is
  // ThreadChoice's, from what is left of the file when a call begins: by
  // default as many as pay for the file's length on the cores the machine
  // leaves idle now, and one thread when fewer than two would. Calls
  // asking for fewer than ParallelFromResults results are decoded on one
  // thread.
  int DecodeThreads = 1;
  datafiles::DecodeThreadChoice ThreadChoice = datafiles::ThreadsThatPayNow;
  // The machine's cores, at most 8: the most threads a caller that reads
  // a whole file while the user waits offers.
  static int MachineThreads();
  int32_t ParallelFromResults = 1 << 15;
  // File positions the threaded decoding's regions begin at, in place of
  // an even cut of each stretch into one region per thread (tests put a
  // region's edge where they want it): each moved on to the next unit or
  // channel header, as an even cut is.
  std::vector<int64_t> RegionStartsAt;
  // Results the threaded decoding decodes at once, ahead of the chunks
  // asked for, when more than a chunk (rounded down to a whole number of
  // chunks): the threads are handed the work a window at a time, not a
  // chunk at a time, and the chunks are served from the window (2^21
  // results hold 64 MB). 0, the default: the threads decode each chunk
  // straight into the caller's columns, which measured faster on the
  // machines measured so far (a window's long stretches leave the caches).
  int32_t WindowResults = 0;

  // ---- operations ----
  // Opens the file Filename names.
  bool OpenFile();
  // Opens a source: the file at its path, as OpenFile does, or bytes in
  // memory read the same way, with the same checks and messages. Filename
  // becomes the source's name. Bytes in memory must outlive the reading.
  bool OpenSource(const binio::ByteSource& source);
  int16_t CloseFile();
  // Results of one 1-based unit and channel (-1 = all), or -1.
  int32_t GetResultCount(int16_t iUnit, int16_t iChan);
  bool GetResult(ResultClass& oResult, int32_t lResultNum, bool bDontCacheResults);
  // The results of a .dat file that follow ResultsDecoded, in file order,
  // up to max of them into out: the same results, damage warnings and
  // faults as calling GetResult for each next number without caching, for
  // callers that read a whole file (decoding to .res). Fewer than max means
  // the data ended or a fault stopped decoding, where GetResult would
  // return False.
  int32_t DecodeNextResults(DecodedResultType* out, int32_t max);
  // The same results as columns: the next maxResults results of a .dat
  // file (fewer when the data ended or a fault stopped decoding, as above)
  // are decoded into out, which keeps those the selection wants. Dates,
  // fractions and charges are worked out in a pass over the columns after
  // the words are read. out is emptied first and keeps its room, so a
  // caller decoding a file chunk by chunk needs memory for one chunk only
  // (on the threads with a window, WindowResults more, see below).
  // Returns the number of results decoded, kept or not.
  int32_t DecodeNextColumns(ResultColumns& out, int32_t maxResults,
                            const ResultSelection& selection = ResultSelection());
  // Every result of a .dat file from ResultsDecoded on to the end of its
  // data (or a fault, where DecodeNextColumns would stop), as columns,
  // handed to take piece after piece in file order, each piece keeping
  // those the selection wants; returns the results handed (kept or not).
  // On the threads (DecodeThreads), the rest of the file is cut into one
  // region per thread (at most RegionBytes long each, so memory stays
  // bounded), each region is decoded whole on its thread and each is a
  // piece; on one thread, pieces of PieceResults results. The results are
  // those DecodeNextColumns gives. take returning false stops the decoding
  // after that piece: a later call goes on with the next piece (on the
  // threads, first the rest of the round already decoded, as long as no
  // other call moved the decoder), and the reader closes as ever.
  int64_t DecodeFileColumns(const std::function<bool(const ResultColumns&)>& take,
                            const ResultSelection& selection = ResultSelection());
  // Results a piece of DecodeFileColumns holds on one thread (and where
  // what is left of the file is too short for regions).
  int32_t PieceResults = 1 << 17;
  // The most bytes of the file one region of DecodeFileColumns takes. A
  // round of regions costs the threads three hand-overs, so regions want
  // to be long; but a region's columns take 4 times its bytes, and columns
  // that outgrow the caches cost more than the hand-overs they save (on
  // the machines measured, 256 KiB to 1 MiB did best).
  size_t RegionBytes = size_t{512} << 10;
  static bool ShouldRefreshDisplay(const platform::Clock& clock, float& lastTime, float interval);

  int16_t GetAuxVCountForChannel(int iUnit, int iChan) const;
  int16_t GetNthAuxVForChannel(int iUnit, int iChan, int n) const;

  // ---- inspection (tests, benchmarks) ----
  bool IsOpen() const { return in_.IsOpen(); }
  int32_t ResultsDecoded() const { return served_; }
  // The threads the last DecodeNextColumns or DecodeFileColumns call
  // decoded on.
  int ThreadsTaken() const { return threads_; }
  // Results DecodeFileColumns' regions have decoded (not one thread).
  int64_t ResultsByRegions() const { return byRegions_; }
  // The number of the last result of the piece DecodeFileColumns handed
  // last, kept or not (the threads may have decoded further).
  int32_t PieceEnd() const { return pieceEnd_; }
  int32_t HighestCachedResult() const { return highestCached_; }
  size_t CacheCapacity() const { return cache_.size(); }
  int32_t SummaryOffset() const { return static_cast<int32_t>(summaryOffset_); }

 private:
  enum class Kind { None, Dat, Res };
  // Fields ordered by size, so that the 96 channels of a reader (and of its
  // read-ahead's saved state), set up with every reader, hold no padding.
  struct ChannelState {
    double ChannelTime = 0;
    double PauseStartTime = 0;
    double StepEndTime = 0;
    // Scaling of the channel's words for the exponents and ranges in
    // force: 2^(exponent - 15), and the booster factors.
    double VoltageScale = 0;
    double CurrentScale = 0;
    // The date of the channel's last whole second (see RateValue).
    int64_t DateWhole = INT64_MIN;
    double DateStart = 0;
    double DateValue = 0;
    // The channel's previous result as charge needs it; elapsed time and
    // charge are kept in double so they keep advancing in long runs.
    double LastElapsed = 0;
    double LastCharge = 0;
    float LastCurrent = 0;
    float SampleInterval = 0;
    float VoltageFactor = 1;
    float CurrentFactor = 1;
    // Readings per second of the rate in force (worked out at the rate
    // header), and the date above: divisions are costly and both change
    // far more seldom than results come.
    float RateValue = 0;
    int32_t StepRepeat = 0;      // received number - 1
    int32_t ScheduleRepeat = 0;  // received number - 1
    int16_t VoltageExponent = 0, CurrentExponent = 0;
    int16_t VoltageRange = 0, CurrentRange = 0;
    int16_t Step = 0;
    bool StepEndPending = false;
    // The scaling above is worked out for the exponents and ranges in force.
    bool FactorsValid = false;
    // The last-result fields hold the channel's previous result.
    bool HasLast = false;
  };
  // The last damage met while decoding, for the warning. Damage can be met
  // at every word of a damaged stretch: a fixed text is noted by its
  // address, and only a text made for the case is kept as a string.
  struct Damage {
    bool found = false;
    const char* fixed = "";
    std::string made;
    int64_t position = 0;
    void Set(const char* text, int64_t at) {
      found = true;
      fixed = text;
      made.clear();
      position = at;
    }
    void Set(std::string text, int64_t at) {
      found = true;
      fixed = nullptr;
      made = std::move(text);
      position = at;
    }
    std::string Message() const { return fixed ? std::string(fixed) : made; }
  };
  enum class Item { Header, Result, Dropped, End, Fault };

  bool OpenRes();
  void CacheResRecords(int32_t count);
  bool OpenDat();
  void ReadFixedTail(int64_t fileLength);
  void ResetDecoder();
  bool GetFromStream(ResultClass& o, int32_t n, bool dontCache);
  bool DecodeTo(ResultClass& o, int32_t n, bool dontCache);
  Item NextItem(DecodedResultType& d, int32_t n, bool dontCache, Damage& dmg, bool& mocMark);
  Item ReadAux(int u, int c, DecodedResultType& d);
  bool Complete(int u, int c, float voltage, float current, bool mocMark, bool requested, bool dontCache,
                DecodedResultType& d);
  ChannelState* PlainChannel();
  int32_t PlainRun(int32_t upTo, bool everyRequested, bool dontCache, DecodedResultType* out, DecodedResultType& d,
                   bool& fault, bool readingsOnly = false);
  // What a PlainRun asks for and what it has done so far.
  struct PlainRequest {
    int32_t upTo;
    bool everyRequested, dontCache, readingsOnly;
    DecodedResultType* out;
    DecodedResultType* d;
    int32_t got = 0;
    int64_t endPos = 0;
    int endUnit = 0, endChannel = 0;
  };
  enum class Piece { Done, Odd, Fault };
  size_t PlainPiece(PlainRequest& q, const uint8_t* start, const uint8_t* last, Piece& piece);
  bool CachedReading(ChannelState& s, uint16_t w, uint16_t w2, bool requested, bool dontCache, DecodedResultType& t);
  void FillAhead();
  Item NextOddItem(DecodedResultType& d);
  int32_t ColumnRun(ResultColumns& out, int32_t upTo, bool& fault);
  size_t ColumnPiece(ResultColumns& out, const uint8_t* start, const uint8_t* last, int32_t upTo, Piece& piece);
  // Derives the rows read so far.
  void DeriveColumns(ResultColumns& out);
  // Dates, fractions and (unless left out) charge of rows [from, to), held
  // by runs [runFrom, runTo); the last of those runs ends at to.
  void DeriveRows(ResultColumns& out, int32_t from, int32_t to, size_t runFrom, size_t runTo);
  template <bool Average>
  void ChargeRuns(ResultColumns& out, int32_t from, int32_t to, size_t runFrom, size_t runTo);
  void AddColumnRow(ResultColumns& out, const DecodedResultType& d);
  // The threaded decoding of the stretch of plain readings and headers
  // that follows, up to upTo results (DataReaderParallel.cpp).
  struct ParallelDecode;
  struct ParallelJob;
  // The threads this call decodes on, chosen as it begins.
  int ThreadCount() const { return threads_; }
  void ChooseThreads();
  Piece ParallelRun(ResultColumns& out, int32_t upTo, const ResultSelection& sel, int32_t& serial);
  bool StretchAt(int64_t from, size_t window, int threads, int pieces);
  int ReadAhead(int64_t from, int32_t upTo, int pieces);
  void ForgetReadAhead();
  Piece ReplayRegions(ResultColumns& out, int32_t upTo, const ResultSelection& sel, size_t& used);
  void SumClocks();
  template <bool Average>
  void GroupRows(ResultColumns& out, size_t first, size_t last);
  void DecodeRows(ResultColumns& out, int piece, int pieces);
  template <bool Average>
  void ChargeSums(ResultColumns& out, size_t channel);
  template <bool Average>
  void ChargeRows(ResultColumns& out, int piece, int pieces);
  // The whole-file decoding by regions (DataReaderRegions.cpp).
  struct RegionDecode;
  struct FileRegion;
  bool RegionRound(const ResultSelection& sel, const std::function<bool(const ResultColumns&)>& take,
                   int64_t& handed);
  void CutRegions(int64_t from, int64_t bytes, int count);
  bool DecodeRegions(int threads);
  bool HandRegions(const ResultSelection& sel, const std::function<bool(const ResultColumns&)>& take,
                   int64_t& handed);
  size_t ReplaySetups(size_t count);
  void CarryAll(size_t count, int threads);
  void RegionRows(FileRegion& r);
  template <bool Charges, bool Average>
  void CarryRows(size_t regions, size_t first, size_t last);
  bool ServeAhead(ResultClass& o, int32_t n, bool dontCache);
  // Keeps the decoder's state as it stands, for Settle to go back to.
  void HoldState();
  void Settle();
  // The columnar decoding of up to maxResults results into out, before
  // the selection leaves any out (DataReaderWindow.cpp), and the window of
  // results the threaded decoding can serve chunks from.
  int32_t DecodeColumns(ResultColumns& out, int32_t maxResults, const ResultSelection& sel, bool threaded);
  int32_t NextColumns(ResultColumns& out, int32_t maxResults, const ResultSelection& sel);
  struct ColumnWindow;
  bool WindowServes(int32_t maxResults, const ResultSelection& sel);
  void FillWindow(int32_t maxResults);
  int32_t ServeWindow(ResultColumns& out, int32_t maxResults);
  void DropWindow();
  Item ApplyHeader(uint16_t hw, Damage& dmg, bool& mocMark);
  Item ApplyTimeStamp(uint8_t v, ChannelState* s, Damage& dmg, bool& moc);
  Item ApplyChannelSetting(int code, uint8_t v, ChannelState& s, bool& moc);
  bool ReadStamp(bool oldOrder, float& t);
  bool StoreInCache(int32_t n, const DecodedResultType& d);
  ChannelState& Scaled(int u, int c);
  void RefreshStatus(int32_t n, const ResultClass& o, bool everyCall = false);
  void DamageWarning(int32_t n, const Damage& dmg);
  int64_t StreamLeft() const { return summaryOffset_ - in_.Pos(); }
  // The bytes of the reading stream the read buffer holds now, no further
  // than the stream's end; p points at them.
  size_t PeekStream(const uint8_t*& p) {
    const size_t avail = in_.Peek(p);
    const int64_t left = StreamLeft();
    if (left < static_cast<int64_t>(avail)) return left < 0 ? 0 : static_cast<size_t>(left);
    return avail;
  }

  Kind kind_ = Kind::None;
  // What the last open read from (the summary is read again from it).
  binio::ByteSource source_ = binio::ByteSource::File({});
  datafiles::ChunkReader in_;
  std::string experimentName_;
  int64_t summaryOffset_ = 0;
  int32_t resRecords_ = 0;
  int32_t summaryArrayLength_ = 0;
  std::vector<uint8_t> summaryArray_;
  std::array<std::array<int16_t, 8>, 12> auxTMap_{};
  std::array<std::array<int16_t, 16>, 12> auxVMap_{};
  std::array<std::array<int16_t, 8>, 12> auxVCount_{};
  std::array<std::array<float, 8>, 12> boosterCodes_{};
  std::array<std::array<int32_t, 16>, 12> batteryWeight_{};
  std::vector<DecodedResultType> cache_;
  int32_t highestCached_ = 0;

  // Decoder state: kept from call to call, cleared only by a restart.
  int32_t resultsDecoded_ = 0;
  int currentUnit_ = 0;
  int currentChannel_ = 0;
  uint8_t stepRepeatHigh_ = 0;
  uint8_t scheduleRepeatHigh_ = 0;
  std::array<std::array<ChannelState, 8>, 12> ch_{};
  std::array<std::array<int16_t, 16>, 12> auxVExponent_{};
  bool corruptWarningShown_ = false;
  int64_t lastStatusMs_ = -1;
  unsigned statusCalls_ = 0;
  datafiles::EventPacer pacer_;
  DecodedResultType plainProto_;

  // Read-ahead for callers that ask for 1, 2, 3 ... without the cache: the
  // plain readings after the result asked for are decoded in one run and
  // served from here. The decoder then stands ahead of the results served
  // (served_ < resultsDecoded_); Settle takes it back to served_ from the
  // state kept at the start of the run, so every other request, closing
  // and opening see the decoder exactly where result served_ left it.
  struct DecoderState {
    int32_t resultsDecoded = 0;
    int currentUnit = 0, currentChannel = 0;
    uint8_t stepRepeatHigh = 0, scheduleRepeatHigh = 0;
    std::array<std::array<ChannelState, 8>, 12> ch{};
    int64_t pos = 0;
    double start = 0;
    bool average = false;
    // The results decoded ahead are a window of columns (ahead_ holds
    // none of them).
    bool columns = false;
  };
  int32_t served_ = 0;
  // The columns' charge is worked out (the last DecodeNextColumns' choice).
  bool chargeColumn_ = true;
  std::vector<DecodedResultType> ahead_;
  DecoderState aheadFrom_;
  // Made on the first threaded decoding (its buffers and helper threads).
  std::shared_ptr<ParallelDecode> parallel_;
  std::shared_ptr<ColumnWindow> window_;
  std::shared_ptr<RegionDecode> regions_;
  // The regions of the last reader done with them, or new ones.
  static std::shared_ptr<RegionDecode> TakeRegions();
  int threads_ = 1;
  int64_t byRegions_ = 0;
  // The regions of the last round not yet handed (handNext_ up to
  // handEnd_), and the results decoded and file position the round left:
  // a later DecodeFileColumns hands them first while the decoder stands
  // there.
  size_t handNext_ = 0, handEnd_ = 0;
  int32_t handResults_ = -1;
  int64_t handPos_ = -1;
  int32_t pieceEnd_ = 0;
};
