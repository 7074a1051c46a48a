// DC data-file reader: opening .dat and .res files, trailer maps, summary
// copy, result counts, and decoding the .dat word stream result by result.
#include "datafiles/DataReaderClass.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <sstream>
#include <stdexcept>

#include "platform/Clock.h"
#include "platform/Ui.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "shared/Format.h"
#include "shared/SharedOptions.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
#include "shared/GnrlFunc.h"
#include "shared/PowerBoosterTable.h"
#include "shared/Temperature.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using platform::ui;
namespace df = datafiles;

namespace {

const char* const kIncomplete = "The data file is incomplete and cannot be opened";
constexpr const char* kCrLf = "\r\n";

// A time stamp in the general form of a 32-bit number, as the user reads it.
std::string Num(float v) { return SingleText(v, UserDecimalChar()); }

std::string Hex(int64_t v) {
  std::ostringstream s;
  s << std::uppercase << std::hex << v;
  return s.str();
}

std::string OpenErrorText(const std::string& name, int err) {
  return "Error opening data file '" + name + "'" + kCrLf + kCrLf + std::strerror(err);
}

}  // namespace

DataReaderClass::DataReaderClass() : Options(df::ProgramDataFileOptions()) {}

uint8_t DataReaderClass::SummaryArrayByte() const {
  if (SummaryArrayIndex < 0 || static_cast<size_t>(SummaryArrayIndex) >= summaryArray_.size())
    throw std::out_of_range("Subscript out of range");
  return summaryArray_[SummaryArrayIndex];
}

void DataReaderClass::SetSummaryArrayByte(uint8_t b) {
  if (SummaryArrayIndex < 0 || static_cast<size_t>(SummaryArrayIndex) >= summaryArray_.size())
    throw std::out_of_range("Subscript out of range");
  summaryArray_[SummaryArrayIndex] = b;
}

int32_t DataReaderClass::BatteryWeight() const {
  if (UnitIndex < 0 || UnitIndex >= 12 || ChannelIndex < 0 || ChannelIndex >= 16)
    throw std::out_of_range("Subscript out of range");
  return batteryWeight_[UnitIndex][ChannelIndex];
}

void DataReaderClass::SetBatteryWeight(int32_t v) {
  if (UnitIndex < 0 || UnitIndex >= 12 || ChannelIndex < 0 || ChannelIndex >= 16)
    throw std::out_of_range("Subscript out of range");
  batteryWeight_[UnitIndex][ChannelIndex] = v;
}

// ---- opening ----------------------------------------------------------------

bool DataReaderClass::OpenFile() {
  if (Filename.empty()) {
    ui().MsgBox("Error opening data file : No data filename specified", MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  cache_.clear();
  highestCached_ = 0;
  DbgBox("Getting data file info " + Filename);
  ui().SetStatusText("Getting data file info " + Filename);
  Id = GetFileID(Filename);
  const std::string id = TrimString(Id);
  if (id == kIdDecodedData) return OpenRes();
  if (id == kIdData) return OpenDat();
  // A refused file leaves the reader holding none, not the one before.
  if (in_.IsOpen()) CloseFile();
  ui().MsgBox("This is not a valid Galvora data file", MsgButtons::OK, MsgIcon::Exclamation);
  return false;
}

bool DataReaderClass::OpenRes() {
  if (in_.IsOpen()) {
    DbgBox("Data reader class already has a file open, so closing it");
    CloseFile();
  }
  if (!in_.Open(Filename)) {
    ui().MsgBox(OpenErrorText(Filename, errno), MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  const int64_t lof = in_.Length();
  uint8_t tail[8];
  bool ok = lof >= df::kResHeaderBytes + 13 && (in_.Seek(lof - 8), in_.Read(tail, 8));
  int64_t S = 0;
  int32_t count = -1;
  if (ok) {
    S = binio::FromLE<int32_t>(tail);
    // The records end 5 bytes before the summary, which ends 8 bytes
    // before the file does; the count before the summary must agree.
    ok = std::memcmp(tail + 4, kSummaryTag, 4) == 0 && S >= df::kResHeaderBytes + 5 && S + kSummaryHeadBytes + kSummaryTailBytes <= lof &&
         (S - df::kResHeaderBytes - 5) % DecodedResultType::kSize == 0;
    uint8_t c[4];
    if (ok) {
      in_.Seek(S - 5);
      ok = in_.Read(c, 4);
      count = binio::FromLE<int32_t>(c);
      ok = ok && count == (S - df::kResHeaderBytes - 5) / DecodedResultType::kSize;
    }
  }
  uint8_t head[120];
  if (ok) {
    in_.Seek(0);
    ok = in_.Read(head, sizeof head);
  }
  if (!ok) {
    in_.Close();
    ui().MsgBox(kIncomplete, MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  binio::BinReader r(head, sizeof head);
  r.ReadText(32);
  version = r.ReadText(16);
  ExperimentStartDate = r.ReadDate();
  experimentName_ = r.ReadText(32);
  summaryOffset_ = S;
  resRecords_ = count;
  kind_ = Kind::Res;

  if (Options.ResMem) {
    const double need = static_cast<double>(count) * DecodedResultType::kSize;
    const double freeBytes = df::FreePhysicalMemory();
    if (freeBytes >= need) {
      ui().SetStatusText("Loading result array into memory...");
      ui().DoEvents();
      try {
        cache_.assign(static_cast<size_t>(count) + 1, DecodedResultType{});
      } catch (const std::bad_alloc&) {
        cache_.clear();
      }
      in_.Seek(df::kResHeaderBytes);
      std::vector<uint8_t> block(DecodedResultType::kSize);
      int32_t k = 0;
      for (; k < count && !cache_.empty(); ++k) {
        if (!in_.Read(block.data(), block.size())) break;
        binio::BinReader br(block);
        cache_[k + 1].Read(br);
      }
      highestCached_ = cache_.empty() ? 0 : k;
    } else {
      const std::string req = FormatNumber(need / 1048576.0, "0.00", UserDecimalChar());
      const std::string avail = FormatNumber(freeBytes / 1048576.0, "0.00", UserDecimalChar());
      ui().MsgBox(std::string("The result array could not be loaded because there is not enough free memory "
                              "available.") + kCrLf + kCrLf + "The file will be read from disk instead." + kCrLf +
                      kCrLf + "Memory required = " + req + "MB" + ", Physical memory available = " + avail + "MB",
                  MsgButtons::OK, MsgIcon::Exclamation);
    }
  }
  in_.Seek(df::kResHeaderBytes);
  DbgBox("File opened ok");
  return true;
}

bool DataReaderClass::OpenDat() {
  if (in_.IsOpen()) {
    DbgBox("Data reader class already has a file open, so closing it");
    CloseFile();
  }
  if (df::FileOpenForRun(Filename)) {
    // The engine still records into this file. Freeing it means stopping
    // data collection, and with it every running experiment.
    MsgResult a = ui().MsgBox(
        "Error opening data file '" + Filename + "'" + kCrLf + kCrLf +
            "The file is held open by a running experiment." + kCrLf + kCrLf +
            "The file is locked open by the data collection ActiveX. This can often happen after an experiment "
            "failure. Shutting down data collection stops every experiment that is running now." + kCrLf + kCrLf +
            "Would you like to shut down data collection and free up the file?",
        MsgButtons::YesNo, MsgIcon::Critical);
    if (a == MsgResult::Yes) {
      ui().SetStatusText("Shutting down ActiveX...");
      if (df::dataFileHooks().ShutDownDataCollection) df::dataFileHooks().ShutDownDataCollection();
      ui().SetStatusText("ActiveX shut down ok");
    }
    return false;
  }
  if (!in_.Open(Filename)) {
    ui().MsgBox(OpenErrorText(Filename, errno), MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  DbgBox("Reading header");
  const int64_t lof = in_.Length();
  uint8_t head[116];
  uint8_t tail[8];
  bool complete = lof >= 8 && (in_.Seek(lof - 8), in_.Read(tail, 8)) && std::memcmp(tail + 4, kSummaryTag, 4) == 0;
  int64_t S = complete ? binio::FromLE<int32_t>(tail) : 0;
  if (complete) {
    try {
      CheckSummaryOffset(S, lof, df::kDatHeaderBytes);
    } catch (const DataFileDamaged& e) {
      DbgBox(e.what());
      complete = false;
    }
  }
  if (complete) {
    in_.Seek(0);
    complete = in_.Read(head, sizeof head);
  }
  if (!complete) {
    in_.Close();
    ui().MsgBox(kIncomplete, MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  binio::BinReader r(head, sizeof head);
  Id = r.ReadText(32);
  version = r.ReadText(16);
  ExperimentStartDate = df::CTimeToOleDate(r.ReadI32());
  experimentName_ = r.ReadText(32);

  // The fixed tail: maps at its start, then the booster codes.
  std::vector<uint8_t> fixed(kSummaryTailBytes - formats::kSummaryTrailerBytes);
  in_.Seek(lof - kSummaryTailBytes);
  in_.Read(fixed.data(), fixed.size());
  binio::BinReader t(fixed);
  ReadCArray2D(t, auxTMap_);
  ReadCArray2D(t, auxVMap_);
  for (int u = 0; u < 12; ++u)
    for (int c = 0; c < 8; ++c) auxVCount_[u][c] = GetAuxVCountForChannel(u, c);
  t.Seek(kSummaryTailBytes - kSummaryBoosterCodesFromEnd);
  ReadCArray2D(t, boosterCodes_);
  for (auto& row : ch_)
    for (ChannelState& c : row) c.FactorsValid = false;

  summaryOffset_ = S;
  summaryArrayLength_ = static_cast<int32_t>(lof - S - 8);
  summaryArray_.assign(static_cast<size_t>(summaryArrayLength_) + 1, 0);
  in_.Seek(S - 1);
  in_.Read(summaryArray_.data(), summaryArray_.size());
  in_.Seek(df::kDatHeaderBytes);
  kind_ = Kind::Dat;
  DbgBox("File opened ok");
  return true;
}

int16_t DataReaderClass::CloseFile() {
  Settle();
  cache_.clear();
  highestCached_ = 0;
  in_.Close();
  kind_ = Kind::None;
  return 0;
}

int32_t DataReaderClass::GetResultCount(int16_t iUnit, int16_t iChan) {
  if (kind_ == Kind::None) return -1;
  const std::string id = TrimString(Id);
  if (id != kIdData && id != kIdDecodedData) return 0;
  try {
    binio::BinFile f(Filename, binio::BinFile::Mode::Read);
    SummaryArrayType s = ReadDataFileSummary(f);
    if (s.Tag != kSummaryTag) return -1;
    int64_t n = s.CountResults(iUnit, iChan);
    return n > INT32_MAX || n < 0 ? -1 : static_cast<int32_t>(n);
  } catch (const std::exception& e) {
    DbgBox(std::string("GetResultCount : ") + e.what());
    return -1;
  }
}

bool DataReaderClass::ShouldRefreshDisplay(float& lastTime, float interval) {
  auto now = platform::clock().WallNow();
  std::time_t tt = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&tt, &tm);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  float t = static_cast<float>(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + ms / 1000.0);
  if (t < lastTime) lastTime -= 86400;
  if (t - lastTime > interval) {
    lastTime = t;
    return true;
  }
  return false;
}

int16_t DataReaderClass::GetAuxVCountForChannel(int u, int c) const {
  if (u < 0 || u >= 12) return 0;
  int16_t n = 0;
  for (int a = 0; a < 16; ++a)
    if (auxVMap_[u][a] == c + 1) ++n;
  return n;
}

int16_t DataReaderClass::GetNthAuxVForChannel(int u, int c, int n) const {
  if (u < 0 || u >= 12) return 0;
  int seen = 0;
  for (int a = 0; a < 16; ++a)
    if (auxVMap_[u][a] == c + 1 && ++seen == n) return static_cast<int16_t>(a + 1);
  return 0;
}

// ---- results ----------------------------------------------------------------

// k / 10000 as a single-precision number, for k = 0 .. 10000: the fraction
// of a second rounded to four decimals, without a division per result.
namespace {
struct FourDecimalTable {
  float v[10001];
  FourDecimalTable() {
    for (int i = 0; i <= 10000; ++i) v[i] = static_cast<float>(i / 10000.0);
  }
};
const FourDecimalTable kFourDecimals;
}  // namespace

static inline float FourDecimals(int k) { return kFourDecimals.v[std::clamp(k, 0, 10000)]; }

// A channel clock split into whole seconds (rounded down) and the fraction
// rounded to four decimals (0 <= f < 1; a fraction that rounds to 1 is the
// next whole second). A clock beyond any real run (a damaged time stamp)
// is taken as 0.
static inline void SplitTime(double clock, int64_t& wholeSeconds, double& whole, float& f) {
  const double ct = (clock > -1e12 && clock < 1e12) ? clock : 0.0;
  wholeSeconds = static_cast<int64_t>(ct);
  if (static_cast<double>(wholeSeconds) > ct) --wholeSeconds;  // rounds down below 0 too
  whole = static_cast<double>(wholeSeconds);
  // ct - whole lies in [0, 1), so k lies in 0 .. 10000, and only 10000
  // stands for a fraction of 1: deciding on k spares the wait for the table.
  const int k = static_cast<int>(static_cast<float>(ct - whole) * 10000.0 + 0.5);
  if (k >= 10000) {
    ++wholeSeconds;
    whole += 1;
    f = 0;
  } else {
    f = FourDecimals(k);
  }
}

// A result's time and charge from its channel's clock and current and the
// channel's previous result (its elapsed time, current and charge): every
// way of decoding reckons them here.
struct Reckoning {
  int64_t wholeSeconds;
  double whole;
  float fraction;
  double elapsed;
  double charge;
};
// The charge of a result at elapsed seconds from the previous one's.
static inline double ChargeAt(double elapsed, float current, bool average, double lastElapsed, float lastCurrent,
                              double lastCharge) {
  const float used = average ? (lastCurrent + current) / 2 : current;
  return (elapsed - lastElapsed) * used + lastCharge;
}
static inline Reckoning Reckon(double clock, float current, bool average, double lastElapsed, float lastCurrent,
                               double lastCharge) {
  Reckoning r;
  SplitTime(clock, r.wholeSeconds, r.whole, r.fraction);
  r.elapsed = r.whole + r.fraction;
  r.charge = ChargeAt(r.elapsed, current, average, lastElapsed, lastCurrent, lastCharge);
  return r;
}

// What a 4-byte item of the plain paths is: a reading (voltage and current
// words), the delimiter after a reading, a header, or something only the
// item path decodes (a time stamp, a doubled escape).
enum class Quad { Reading, Delimiter, Header, Other };
static inline Quad Classify(const uint8_t* p, uint16_t& w, uint16_t& w2) {
  w = static_cast<uint16_t>(p[0] | (p[1] << 8));
  w2 = static_cast<uint16_t>(p[2] | (p[3] << 8));
  if (w != df::kEscape) return Quad::Reading;
  const int code = w2 >> 8;
  if (code == 0x30) return Quad::Delimiter;
  if (code == 0x20 || w2 == df::kEscape) return Quad::Other;
  return Quad::Header;
}

// The booster model of a channel: the whole part of its code minus 2 (no
// booster gives -1 or -2, which scale by 1).
static int16_t BoosterModel(float code) {
  if (!(code > -100.0f && code < 100.0f)) return -1;  // a damaged table: no booster
  return static_cast<int16_t>(std::floor(code) - 2);
}

// The channel's scaling, worked out again after an exponent or range
// header. A word times 2^(exponent - 15) is exactly what CalcFloat gives.
DataReaderClass::ChannelState& DataReaderClass::Scaled(int u, int c) {
  ChannelState& s = ch_[u][c];
  if (!s.FactorsValid) {
    const int16_t model = BoosterModel(boosterCodes_[u][c]);
    s.VoltageScale = std::ldexp(1.0, s.VoltageExponent - 15);
    s.CurrentScale = std::ldexp(1.0, s.CurrentExponent - 15);
    s.VoltageFactor = GetPowerBoosterVoltageScalingFactor(model, s.VoltageRange);
    s.CurrentFactor = static_cast<float>(GetPowerBoosterCurrentScalingFactor(model, s.CurrentRange));
    s.FactorsValid = true;
  }
  return s;
}

void DataReaderClass::RefreshStatus(int32_t n, const ResultClass& o, bool everyCall) {
  pacer_.Sometimes();
  // The clock is looked at every few dozen results only.
  if ((++statusCalls_ & 0x3F) != 1 && !everyCall) return;
  const int64_t now = platform::clock().NowMs();
  if (lastStatusMs_ >= 0 && now - lastStatusMs_ <= 200) return;
  lastStatusMs_ = now;
  std::string s = "Reading result " + std::to_string(n) + ", Step " + std::to_string(o.Step);
  if (o.StepRepeat != 1) s += ", Loop " + std::to_string(o.StepRepeat);
  if (o.ScheduleRepeat != 1) s += ", Repeat " + std::to_string(o.ScheduleRepeat);
  ui().SetStatusText(s);
}

bool DataReaderClass::GetResult(ResultClass& o, int32_t n, bool dontCache) {
  if (n < 1 || kind_ == Kind::None) return false;
  const bool useCache = !dontCache && Options.Cache;
  if (useCache && n <= highestCached_ && static_cast<size_t>(n) < cache_.size() && cache_[n].Unit != 0) {
    cache_[n].CopyTo(o);
    RefreshStatus(n, o);
    return true;
  }
  if (kind_ == Kind::Res) {
    if (n > resRecords_) return false;
    uint8_t rec[DecodedResultType::kSize];
    in_.Seek(df::kResHeaderBytes + int64_t{DecodedResultType::kSize} * (n - 1));
    if (!in_.Read(rec, sizeof rec)) return false;
    binio::BinReader r(rec, sizeof rec);
    DecodedResultType d;
    d.Read(r);
    d.CopyTo(o);
    RefreshStatus(n, o);
    return true;
  }
  return GetFromStream(o, n, dontCache);
}

void DataReaderClass::ResetDecoder() {
  resultsDecoded_ = served_ = 0;
  ahead_.clear();
  currentUnit_ = currentChannel_ = 0;
  stepRepeatHigh_ = scheduleRepeatHigh_ = 0;
  ch_ = {};
  auxVExponent_ = {};
}

bool DataReaderClass::GetFromStream(ResultClass& o, int32_t n, bool dontCache) {
  if (served_ != resultsDecoded_) {
    if (ServeAhead(o, n, dontCache)) return true;
    Settle();
  }
  const bool found = DecodeTo(o, n, dontCache);
  served_ = resultsDecoded_;
  if (found && (dontCache || !Options.Cache)) FillAhead();
  return found;
}

bool DataReaderClass::DecodeTo(ResultClass& o, int32_t n, bool dontCache) {
  if (n <= resultsDecoded_) {
    in_.Seek(df::kDatHeaderBytes);
    ResetDecoder();
  }
  Damage dmg;
  bool moc = false;
  bool found = false;
  DecodedResultType d;
  while (!found) {
    // Plain readings and headers straight from the read buffer; anything
    // else (time stamps, auxiliary inputs, damage, the buffer's edge) one
    // item at a time below.
    if (!moc) {
      bool fault = false;
      PlainRun(n, false, dontCache, nullptr, d, fault);
      if (fault) return false;
      if (resultsDecoded_ == n) {
        found = true;
        break;
      }
    }
    if (StreamLeft() < 2) break;
    Item it = NextItem(d, n, dontCache, dmg, moc);
    if (it == Item::Fault) return false;
    if (it == Item::Result && resultsDecoded_ == n) found = true;
    if (it == Item::End || StreamLeft() < 2) break;
    pacer_.Sometimes();
  }
  if (found) {
    d.CopyTo(o);
    const ChannelState& s = ch_[d.Unit - 1][d.Channel - 1];
    o.VoltageRange7350 = s.VoltageRange;
    o.CurrentRange7350 = s.CurrentRange;
  }
  if (dmg.found) DamageWarning(n, dmg);
  if (found) RefreshStatus(n, o);
  return found;
}

void DataReaderClass::FillAhead() {
  DecoderState& k = aheadFrom_;
  k.resultsDecoded = resultsDecoded_;
  k.currentUnit = currentUnit_;
  k.currentChannel = currentChannel_;
  k.stepRepeatHigh = stepRepeatHigh_;
  k.scheduleRepeatHigh = scheduleRepeatHigh_;
  k.ch = ch_;
  k.pos = in_.Pos();
  k.start = ExperimentStartDate;
  k.average = Options.AverageFilter;
  constexpr int32_t kAhead = 256;
  ahead_.resize(kAhead);
  DecodedResultType d;
  bool fault = false;
  // Readings and unit and channel headers only: nothing that could show a
  // message, record damage or fail is decoded ahead of its request.
  const int32_t got = PlainRun(resultsDecoded_ + kAhead, true, true, ahead_.data(), d, fault, true);
  if (got == 0 || fault) Settle();
}

bool DataReaderClass::ServeAhead(ResultClass& o, int32_t n, bool dontCache) {
  if (!(dontCache || !Options.Cache) || n <= served_ || n > resultsDecoded_ ||
      ExperimentStartDate != aheadFrom_.start || Options.AverageFilter != aheadFrom_.average)
    return false;
  const DecodedResultType& d = ahead_[static_cast<size_t>(n - aheadFrom_.resultsDecoded - 1)];
  d.CopyTo(o);
  // Range headers end a read-ahead, so the ranges in force are the result's.
  const ChannelState& s = ch_[d.Unit - 1][d.Channel - 1];
  o.VoltageRange7350 = s.VoltageRange;
  o.CurrentRange7350 = s.CurrentRange;
  served_ = n;
  RefreshStatus(n, o);
  return true;
}

void DataReaderClass::Settle() {
  if (served_ == resultsDecoded_) return;
  const DecoderState& k = aheadFrom_;
  resultsDecoded_ = k.resultsDecoded;
  currentUnit_ = k.currentUnit;
  currentChannel_ = k.currentChannel;
  stepRepeatHigh_ = k.stepRepeatHigh;
  scheduleRepeatHigh_ = k.scheduleRepeatHigh;
  ch_ = k.ch;
  in_.Seek(k.pos);
  // Decode again, the same way, up to the last result served (an item
  // across the read buffer's edge goes through the item path, as it did).
  DecodedResultType d;
  while (resultsDecoded_ < served_) {
    const int64_t pos = in_.Pos();
    const int32_t before = resultsDecoded_;
    bool fault = false;
    PlainRun(served_, true, true, nullptr, d, fault, true);
    if (fault) break;
    if (resultsDecoded_ < served_ && in_.Pos() == pos && resultsDecoded_ == before) {
      Damage none;
      bool moc = false;
      const Item it = NextItem(d, served_, true, none, moc);
      if (it == Item::End || it == Item::Fault) break;
    }
  }
  served_ = resultsDecoded_;
}

int32_t DataReaderClass::DecodeNextResults(DecodedResultType* out, int32_t max) {
  if (kind_ != Kind::Dat || max <= 0) return 0;
  Settle();
  int32_t got = 0;
  DecodedResultType d;
  while (got < max) {
    bool fault = false;
    got += PlainRun(resultsDecoded_ + (max - got), true, true, out + got, d, fault);
    if (fault) break;
    if (got == max) break;
    const Item it = NextOddItem(d);
    if (it == Item::Result) out[got++] = d;
    else if (it == Item::End) break;
  }
  served_ = resultsDecoded_;
  if (got > 0) {
    ResultClass o;
    out[got - 1].CopyTo(o);
    RefreshStatus(resultsDecoded_, o, true);
  }
  return got;
}

int32_t DataReaderClass::DecodeNextColumns(ResultColumns& out, int32_t maxResults, const ResultSelection& sel) {
  out.Reset(maxResults);
  if (kind_ != Kind::Dat || maxResults <= 0) return 0;
  Settle();
  const int32_t first = resultsDecoded_;
  const int32_t upTo = first + maxResults;
  DecodedResultType d;
  while (resultsDecoded_ < upTo) {
    bool fault = false;
    ColumnRun(out, upTo, fault);
    if (fault || resultsDecoded_ == upTo) break;
    // The item path reckons charge as it goes, from the channel's state:
    // the rows before it get theirs first.
    DeriveColumns(out);
    const Item it = NextOddItem(d);
    if (it == Item::Result) AddColumnRow(out, d);
    else if (it == Item::End) break;
  }
  DeriveColumns(out);
  served_ = resultsDecoded_;
  const int32_t got = resultsDecoded_ - first;
  if (got > 0) {
    const ResultRun& last = out.runs_.back();
    ResultClass o;
    o.Step = last.Step;
    o.StepRepeat = last.StepRepeat;
    o.ScheduleRepeat = last.ScheduleRepeat;
    RefreshStatus(resultsDecoded_, o, true);
  }
  if (!sel.All()) out.Keep(sel);
  return got;
}

namespace {
// The run a row of channel s (0-based u, c) belongs to: the last one when
// it holds the same ids, else a new one.
template <class State>
inline void OpenRun(ResultColumns::RunList& runs, int32_t row, int32_t result, int u, int c, const State& s,
                    float rate) {
  if (!runs.empty()) {
    const ResultRun& b = runs.back();
    if (b.Unit == u + 1 && b.Channel == c + 1 && b.Step == s.Step && b.StepRepeat == s.StepRepeat + 1 &&
        b.ScheduleRepeat == s.ScheduleRepeat + 1 && b.VoltageRange7350 == s.VoltageRange &&
        b.CurrentRange7350 == s.CurrentRange && b.Rate == rate)
      return;
  }
  ResultRun r;
  r.Begin = row;
  r.FirstResult = result;
  r.Unit = static_cast<int16_t>(u + 1);
  r.Channel = static_cast<int16_t>(c + 1);
  r.ScheduleRepeat = static_cast<int16_t>(s.ScheduleRepeat + 1);
  r.Step = s.Step;
  r.StepRepeat = static_cast<int16_t>(s.StepRepeat + 1);
  r.VoltageRange7350 = s.VoltageRange;
  r.CurrentRange7350 = s.CurrentRange;
  r.Rate = rate;
  runs.push_back(r);
}
}  // namespace

void DataReaderClass::AddColumnRow(ResultColumns& out, const DecodedResultType& d) {
  const int u = d.Unit - 1, c = d.Channel - 1;
  const ChannelState& s = ch_[u][c];
  const int32_t i = out.rows_;
  OpenRun(out.runs_, i, resultsDecoded_, u, c, s, d.Rate);
  out.seconds_[i] = s.LastElapsed;
  out.date_[i] = d.DateTime;
  out.fraction_[i] = d.FractionOfSecond;
  out.voltage_[i] = d.Voltage;
  out.current_[i] = d.Current;
  out.charge_[i] = d.Charge;
  if (d.AuxTemperatureFound || d.AuxVoltage1Found || d.AuxVoltage2Found || d.AuxVoltage3Found ||
      d.AuxVoltage4Found) {
    AuxReading a;
    a.Row = i;
    a.TemperatureFound = d.AuxTemperatureFound;
    a.Temperature = d.AuxTemperature;
    a.VoltageFound = {d.AuxVoltage1Found, d.AuxVoltage2Found, d.AuxVoltage3Found, d.AuxVoltage4Found};
    a.Voltage = {d.AuxVoltage1, d.AuxVoltage2, d.AuxVoltage3, d.AuxVoltage4};
    out.aux_.push_back(a);
  }
  out.rows_ = out.derived_ = i + 1;
  out.derivedRun_ = out.runs_.size() - 1;
}

// Plain readings and the headers between them straight from the read
// buffer into the columns: each reading's clock, voltage and current
// only. Its date, fraction and charge come after, in DeriveColumns.
int32_t DataReaderClass::ColumnRun(ResultColumns& out, int32_t upTo, bool& fault) {
  const int32_t from = resultsDecoded_;
  double* const clocks = out.seconds_.data();
  float* const volts = out.voltage_.data();
  float* const amps = out.current_.data();
  int32_t row = out.rows_;
  // The read buffer is taken in pieces, so the user interface gets its
  // turn between them without a count kept per reading.
  constexpr size_t kPiece = 1 << 15;
  bool more = true;
  while (more && resultsDecoded_ < upTo) {
    const uint8_t* p;
    size_t avail = in_.Peek(p);
    const int64_t left = StreamLeft();
    if (left < static_cast<int64_t>(avail)) avail = left < 0 ? 0 : static_cast<size_t>(left);
    if (avail < 4) break;
    if (avail > kPiece) avail = kPiece;
    const uint8_t* const start = p;
    // Every item here is 4 bytes: an escape and its header, or a voltage
    // and a current word.
    const uint8_t* const last = p + (avail & ~size_t{3}) - 4;
    ChannelState* s = nullptr;
    bool runOpen = false;
    double time = 0, vScale = 0, iScale = 0;
    float interval = 0, vFactor = 1, iFactor = 1;
    auto take = [&] {
      runOpen = false;
      s = PlainChannel();
      if (!s) return;
      time = s->ChannelTime;
      interval = s->SampleInterval;
      vScale = s->VoltageScale;
      iScale = s->CurrentScale;
      vFactor = s->VoltageFactor;
      iFactor = s->CurrentFactor;
    };
    auto put = [&] {
      if (s) s->ChannelTime = time;
    };
    take();
    int32_t decoded = resultsDecoded_;
    while (p <= last && decoded < upTo) {
      uint16_t w, w2;
      const Quad q = Classify(p, w, w2);
      if (q == Quad::Delimiter) {
        p += 4;
        continue;
      }
      if (q != Quad::Reading) {
        if (q == Quad::Other) {
          more = false;  // time stamps and doubled escapes: one item at a time
          break;
        }
        p += 4;
        bool moc = false;
        Damage none;
        put();
        resultsDecoded_ = decoded;
        if (ApplyHeader(w2, none, moc) == Item::Fault) {
          in_.Skip(static_cast<size_t>(p - start));
          out.rows_ = row;
          fault = true;
          return resultsDecoded_ - from;
        }
        take();
        continue;
      }
      if (!s || w2 == df::kEscape) {
        more = false;
        break;
      }
      if (!runOpen) {
        OpenRun(out.runs_, row, decoded + 1, currentUnit_, currentChannel_, *s, s->RateValue);
        runOpen = true;
      }
      time += interval;
      clocks[row] = time;
      volts[row] = static_cast<float>(static_cast<int16_t>(w) * vScale) * vFactor;
      amps[row] = static_cast<float>(static_cast<int16_t>(w2) * iScale) * iFactor;
      ++row;
      ++decoded;
      p += 4;
      // The delimiter that follows nearly every reading, passed at once.
      if (p <= last && p[0] == 0x00 && p[1] == 0x80 && p[3] == 0x30) p += 4;
    }
    put();
    resultsDecoded_ = decoded;
    in_.Skip(static_cast<size_t>(p - start));
    pacer_.Sometimes();
  }
  out.rows_ = row;
  return resultsDecoded_ - from;
}

// Date, fraction and charge of the rows read since the last pass, run by
// run: each run's channel keeps its running values in locals meanwhile.
void DataReaderClass::DeriveColumns(ResultColumns& out) {
  const double start = ExperimentStartDate;
  const bool average = Options.AverageFilter;
  int32_t i = out.derived_;
  for (size_t r = out.derivedRun_; r < out.runs_.size() && i < out.rows_; ++r) {
    const ResultRun& run = out.runs_[r];
    const int32_t end = out.RunEnd(r);
    if (i >= end) continue;
    ChannelState& s = ch_[run.Unit - 1][run.Channel - 1];
    s.HasLast = true;
    double lastElapsed = s.LastElapsed, lastCharge = s.LastCharge;
    float lastCurrent = s.LastCurrent;
    int64_t dateWhole = INT64_MIN;
    double dateValue = 0;
    double* const seconds = out.seconds_.data();
    double* const date = out.date_.data();
    float* const fraction = out.fraction_.data();
    float* const charge = out.charge_.data();
    const float* const current = out.current_.data();
    for (; i < end; ++i) {
      const Reckoning k = Reckon(seconds[i], current[i], average, lastElapsed, lastCurrent, lastCharge);
      if (k.wholeSeconds != dateWhole) {
        dateWhole = k.wholeSeconds;
        dateValue = start + k.whole / 86400.0;
      }
      seconds[i] = k.elapsed;
      date[i] = dateValue;
      fraction[i] = k.fraction;
      charge[i] = static_cast<float>(k.charge);
      lastElapsed = k.elapsed;
      lastCurrent = current[i];
      lastCharge = k.charge;
    }
    s.LastElapsed = lastElapsed;
    s.LastCurrent = lastCurrent;
    s.LastCharge = lastCharge;
    out.derivedRun_ = r;
  }
  out.derived_ = out.rows_;
}

// One item the plain path does not cover, as one GetResult call for the
// next result would decode it (its own mark and damage record): Result
// with the result in d, End when decoding stops (the data ended or a
// fault), Header otherwise.
DataReaderClass::Item DataReaderClass::NextOddItem(DecodedResultType& d) {
  const int32_t n = resultsDecoded_ + 1;
  Damage dmg;
  bool moc = false;
  Item it = Item::Header;
  while (StreamLeft() >= 2) {
    it = NextItem(d, n, true, dmg, moc);
    if (it == Item::Fault || it == Item::End || it == Item::Result) break;
    pacer_.Sometimes();
    // Back to the plain path once nothing holds over from this item.
    if (!moc && !dmg.found) break;
  }
  if (dmg.found) DamageWarning(n, dmg);
  if (it == Item::Result) return Item::Result;
  if (it == Item::Fault || it == Item::End || StreamLeft() < 2) return Item::End;
  return Item::Header;
}

void DataReaderClass::DamageWarning(int32_t n, const Damage& dmg) {
  if (corruptWarningShown_ || !Options.CorruptWarning) return;
  corruptWarningShown_ = true;
  ui().MsgBox("This file contains corrupt data at result " + std::to_string(n) + ", byte position " +
                  std::to_string(dmg.position) + " (h" + Hex(dmg.position) + ")" + kCrLf + kCrLf + "Error : " +
                  dmg.message + kCrLf + kCrLf + "You may be able to correct it using the Data File Repair Wizard",
              MsgButtons::OK, MsgIcon::Exclamation);
}

bool DataReaderClass::ReadStamp(bool oldOrder, float& t) {
  uint8_t b[4];
  if (!in_.Read(b, 4)) return false;
  t = oldOrder ? ConvertReverseIEEE754StringtoIEEE754Float(b[1], b[0], b[3], b[2]) : ConvertReverseIEEE754StringtoIEEE754Float(b[0], b[1], b[2], b[3]);
  return true;
}

DataReaderClass::Item DataReaderClass::ApplyHeader(uint16_t hw, Damage& dmg, bool& moc) {
  const int code = hw >> 8;
  const uint8_t v = hw & 0xFF;
  const bool chanOk = currentUnit_ < 12 && currentChannel_ < 8;
  ChannelState* s = chanOk ? &ch_[currentUnit_][currentChannel_] : nullptr;
  switch (code) {
    case 0xFF: currentUnit_ = v; return Item::Header;
    case 0xFE: currentChannel_ = v; return Item::Header;
    case 0x21: stepRepeatHigh_ = v; return Item::Header;
    case 0x24: scheduleRepeatHigh_ = v; return Item::Header;
    case 0x01: case 0x14: case 0x16: case 0x17: case 0x1C: case 0x30: return Item::Header;
    default: break;
  }
  if (code >= 0x40 && code <= 0x4F) return Item::Header;
  if (code == 0x20) {
    if (v != 2 && v != 3 && v != 7 && v != 8 && v != 9) return Item::Header;
    float t = 0;
    if (!ReadStamp((v == 8 || v == 9) ? false : Options.UseOldMOC, t)) return Item::End;
    if (!s) return Item::Fault;
    switch (v) {
      case 2: s->PauseStartTime = t; break;
      case 3: s->ChannelTime = t + s->ChannelTime - s->PauseStartTime; break;
      case 7:
        if (t < 0) {
          DbgBox("Negative MOC timestamp found!");
          dmg = {true, "An invalid Measure-on-change timestamp has been found! (" + Num(t) + " seconds)", in_.Pos() + 1};
        }
        s->ChannelTime = t;
        moc = true;
        s->SampleInterval = 0;
        break;
      case 8:
        if (t >= s->ChannelTime) s->ChannelTime = t;
        DbgBox("Step start time stamp received 8000 2008 : " + Num(t) + " seconds since exp start");
        s->StepEndPending = false;
        break;
      case 9:
        DbgBox("Step end time stamp received 8000 2009 : " + Num(t));
        if (t < 0) t = 0;
        s->StepEndTime = s->ChannelTime + t;
        s->StepEndPending = true;
        break;
    }
    return Item::Header;
  }
  switch (code) {
    case 0x10: case 0x11: case 0x15: case 0x1A: case 0x1B: case 0x22: case 0x23: case 0x25: case 0x26:
      if (!s) return Item::Fault;
      break;
    default:
      DbgBox("Bad header code : " + Hex(code));
      return Item::Header;
  }
  const int16_t sv = ConvertByteToInt(v);
  switch (code) {
    case 0x10: s->VoltageExponent = sv; s->FactorsValid = false; break;
    case 0x11:
      if (sv <= 4) {
        s->CurrentExponent = sv;
        s->FactorsValid = false;
      }
      else {
        DbgBox("Bad Current exponent: " + std::to_string(sv));
      }
      break;
    case 0x15: {
      double f = GetRateFrequency(v);
      if (f == 0) return Item::Fault;
      s->SampleInterval = static_cast<float>(1.0 / f);
      s->RateValue = 1.0f / s->SampleInterval;
      if (s->RateValue >= 1) s->RateValue = std::nearbyint(s->RateValue);
      break;
    }
    case 0x1A: s->VoltageRange = sv; s->FactorsValid = false; break;
    case 0x1B: s->CurrentRange = sv; s->FactorsValid = false; break;
    case 0x22: s->StepRepeat = stepRepeatHigh_ * 256 + v - 1; break;
    case 0x23: s->Step = v; moc = false; break;
    case 0x25: s->ScheduleRepeat = scheduleRepeatHigh_ * 256 + v - 1; break;
    case 0x26: s->ChannelTime += s->SampleInterval; break;
  }
  return Item::Header;
}

DataReaderClass::Item DataReaderClass::NextItem(DecodedResultType& d, int32_t n, bool dontCache, Damage& dmg,
                                                bool& moc) {
  uint16_t w;
  if (!in_.Word(w)) return Item::End;
  if (w == df::kEscape) {
    uint16_t hw;
    if (!in_.Word(hw)) return Item::End;
    if (hw == df::kEscape) {
      DbgBox("2nd 8000 found!");
      dmg = {true, "Double 8000 code", in_.Pos() + 1};
      if (!in_.Word(hw)) return Item::End;
    }
    return ApplyHeader(hw, dmg, moc);
  }
  // A data word: the voltage of a result of the current unit and channel.
  if (StreamLeft() < 2) return Item::End;
  const int u = currentUnit_, c = currentChannel_;
  if (u >= 12 || c >= 8) {
    uint16_t skip;
    in_.Word(skip);
    return Item::Fault;
  }
  ChannelState& s = ch_[u][c];
  if (s.SampleInterval == 0 && !moc) {
    DbgBox("Data found before rate code header!");
    dmg = {true, "Data found before rate code header", in_.Pos() + 1};
    return Item::Dropped;
  }
  if (s.StepEndPending) {
    s.ChannelTime = s.StepEndTime;
    s.StepEndPending = false;
  } else if (!moc) {
    s.ChannelTime += s.SampleInterval;
  }
  Scaled(u, c);
  const float voltage = static_cast<float>(static_cast<int16_t>(w) * s.VoltageScale) * s.VoltageFactor;
  uint16_t cw;
  if (!in_.Word(cw)) return Item::End;
  if (cw == df::kEscape) {
    DbgBox("8000 current found!");
    dmg = {true, "8000 current", in_.Pos() + 1};
    in_.Seek(in_.Pos() - 2);
    return Item::Dropped;
  }
  const float current =
      static_cast<float>(static_cast<int16_t>(cw) * s.CurrentScale) * s.CurrentFactor;

  float aux[4] = {0, 0, 0, 0};
  bool auxFound[4] = {false, false, false, false};
  const int k = auxVCount_[u][c];
  if (k > 4) return Item::Fault;
  for (int i = 1; i <= k; ++i) {
    uint16_t aw;
    if (!in_.Word(aw)) return Item::End;
    if (aw == df::kEscape) {
      uint16_t hw;
      if (!in_.Word(hw)) return Item::End;
      const int code = hw >> 8;
      if (code < 0x40 || code > 0x4F) {
        DbgBox("Non-exponent 8000 found in place of auxV exponent. Could be a no-valid-data");
        break;
      }
      auxVExponent_[u][code - 0x40] = ConvertByteToInt(hw & 0xFF);
      if (!in_.Word(aw)) return Item::End;
    }
    const int a = GetNthAuxVForChannel(u, c, i);
    aux[i - 1] = CalcFloat(static_cast<int16_t>(aw), auxVExponent_[u][a - 1]);
    auxFound[i - 1] = true;
  }
  float temperature = 0;
  bool tempFound = false;
  if (auxTMap_[u][c] > 0) {
    uint16_t tw;
    if (!in_.Word(tw)) return Item::End;
    if (tw == df::kEscape) {
      uint16_t hw;
      if (!in_.Word(hw)) return Item::End;
      if ((hw >> 8) != 0x30) DbgBox("Strange header found instead of delimiter");
    } else {
      temperature = CalcAuxTemp(static_cast<int16_t>(tw));
      tempFound = true;
    }
  }
  d.AuxTemperatureFound = tempFound;
  d.AuxTemperature = temperature;
  d.AuxVoltage1Found = auxFound[0];
  d.AuxVoltage1 = aux[0];
  d.AuxVoltage2Found = auxFound[1];
  d.AuxVoltage2 = aux[1];
  d.AuxVoltage3Found = auxFound[2];
  d.AuxVoltage3 = aux[2];
  d.AuxVoltage4Found = auxFound[3];
  d.AuxVoltage4 = aux[3];
  return Complete(u, c, voltage, current, moc, resultsDecoded_ + 1 == n, dontCache, d) ? Item::Result : Item::Fault;
}

// The rest of a result once its words are read: time, rate, charge, the
// cache, and the count of decoded results.
inline bool DataReaderClass::Complete(int u, int c, float voltage, float current, bool moc, bool requested,
                                      bool dontCache, DecodedResultType& d) {
  ChannelState& s = ch_[u][c];
  // Under a measure-on-change stamp there is no rate; otherwise the one
  // of the rate header in force (1 or more rounded to a whole number).
  const float rate = moc ? 0.0f : s.RateValue;
  // Charge: accumulated in double, so it keeps advancing in long runs.
  if (!s.HasLast) {
    s.HasLast = true;
    s.LastElapsed = 0;
    s.LastCurrent = 0;
    s.LastCharge = 0;
  }
  // Time: whole seconds into the date, the rest into the fraction.
  const Reckoning k = Reckon(s.ChannelTime, current, Options.AverageFilter, s.LastElapsed, s.LastCurrent, s.LastCharge);

  const int32_t num = resultsDecoded_ + 1;
  const bool cacheIt = !dontCache && Options.Cache && num > highestCached_;
  if ((requested || cacheIt) && (s.StepRepeat + 1 > 32767 || s.ScheduleRepeat + 1 > 32767)) return false;

  d.Unit = static_cast<int16_t>(u + 1);
  d.Channel = static_cast<int16_t>(c + 1);
  d.ScheduleRepeat = static_cast<int16_t>(s.ScheduleRepeat + 1);
  d.Step = s.Step;
  d.StepRepeat = static_cast<int16_t>(s.StepRepeat + 1);
  if (k.wholeSeconds != s.DateWhole || s.DateStart != ExperimentStartDate) {
    s.DateWhole = k.wholeSeconds;
    s.DateStart = ExperimentStartDate;
    s.DateValue = ExperimentStartDate + k.whole / 86400.0;
  }
  d.DateTime = s.DateValue;
  d.FractionOfSecond = k.fraction;
  d.Rate = rate;
  d.Voltage = voltage;
  d.Current = current;
  d.Charge = static_cast<float>(k.charge);

  if (cacheIt && !StoreInCache(num, d)) return false;
  resultsDecoded_ = num;
  s.LastElapsed = k.elapsed;
  s.LastCurrent = current;
  s.LastCharge = k.charge;
  return true;
}

// The channel in force when its readings are plain (two words, nothing
// pending, repeats within 16 bits), with its scaling worked out; else none.
DataReaderClass::ChannelState* DataReaderClass::PlainChannel() {
  const int u = currentUnit_, c = currentChannel_;
  if (u >= 12 || c >= 8 || auxVCount_[u][c] != 0 || auxTMap_[u][c] > 0) return nullptr;
  ChannelState& s = ch_[u][c];
  if (s.SampleInterval == 0 || s.StepEndPending || s.StepRepeat + 1 > 32767 || s.ScheduleRepeat + 1 > 32767)
    return nullptr;
  return &Scaled(u, c);
}

int32_t DataReaderClass::PlainRun(int32_t upTo, bool everyRequested, bool dontCache, DecodedResultType* out,
                                  DecodedResultType& d, bool& fault, bool readingsOnly) {
  int32_t got = 0;
  const bool caching = !dontCache && Options.Cache;
  const bool average = Options.AverageFilter;
  // Reading ahead, the run ends right after its last result: headers
  // passed after it are read again by the request that needs them.
  int64_t endPos = in_.Pos();
  int endUnit = currentUnit_, endChannel = currentChannel_;
  const double start0 = ExperimentStartDate;
  while (resultsDecoded_ < upTo) {
    const uint8_t* p;
    size_t avail = in_.Peek(p);
    const int64_t left = StreamLeft();
    if (left < static_cast<int64_t>(avail)) avail = left < 0 ? 0 : static_cast<size_t>(left);
    if (avail < 4) break;
    const uint8_t* const start = p;
    // Every item here is 4 bytes: an escape and its header, or a voltage
    // and a current word.
    const uint8_t* const last = p + (avail & ~size_t{3}) - 4;
    bool more = true;
    ChannelState* s = nullptr;
    // The channel's running values are kept in locals while its readings
    // follow one another, and put back when the channel changes.
    double time = 0, lastElapsed = 0, lastCharge = 0, dateValue = 0, vScale = 0, iScale = 0;
    float interval = 0, lastCurrent = 0, vFactor = 1, iFactor = 1;
    int64_t dateWhole = INT64_MIN;
    // What every result of the channel shares, copied whole into each one
    // (kept in the reader, so the copy is a plain block copy).
    DecodedResultType& proto = plainProto_;
    auto take = [&] {
      s = PlainChannel();
      if (!s) return;
      if (!s->HasLast) {
        s->HasLast = true;
        s->LastElapsed = 0;
        s->LastCurrent = 0;
        s->LastCharge = 0;
      }
      if (s->DateStart != start0) {
        s->DateStart = start0;
        s->DateWhole = INT64_MIN;
      }
      time = s->ChannelTime;
      interval = s->SampleInterval;
      lastElapsed = s->LastElapsed;
      lastCurrent = s->LastCurrent;
      lastCharge = s->LastCharge;
      dateWhole = s->DateWhole;
      dateValue = s->DateValue;
      vScale = s->VoltageScale;
      iScale = s->CurrentScale;
      vFactor = s->VoltageFactor;
      iFactor = s->CurrentFactor;
      proto.Unit = static_cast<int16_t>(currentUnit_ + 1);
      proto.Channel = static_cast<int16_t>(currentChannel_ + 1);
      proto.Step = s->Step;
      proto.StepRepeat = static_cast<int16_t>(s->StepRepeat + 1);
      proto.ScheduleRepeat = static_cast<int16_t>(s->ScheduleRepeat + 1);
      proto.Rate = s->RateValue;
    };
    auto put = [&] {
      if (!s) return;
      s->ChannelTime = time;
      s->LastElapsed = lastElapsed;
      s->LastCurrent = lastCurrent;
      s->LastCharge = lastCharge;
      s->DateWhole = dateWhole;
      s->DateValue = dateValue;
    };
    if (!caching) take();
    int32_t decoded = resultsDecoded_;
    while (p <= last && decoded < upTo) {
      uint16_t w, w2;
      const Quad q = Classify(p, w, w2);
      if (q == Quad::Delimiter) {
        p += 4;
        continue;
      }
      if (q != Quad::Reading) {
        const int code = w2 >> 8;
        if (q == Quad::Other || (readingsOnly && code != 0xFF && code != 0xFE)) {
          more = false;  // time stamps and doubled escapes: one item at a time
          break;
        }
        p += 4;
        bool moc = false;
        Damage none;
        if (!caching) put();
        resultsDecoded_ = decoded;
        if (ApplyHeader(w2, none, moc) == Item::Fault) {
          in_.Skip(static_cast<size_t>(p - start));
          fault = true;
          return got;
        }
        if (caching) s = PlainChannel();
        else take();
        continue;
      }
      if (caching) {
        s = PlainChannel();
        if (!s || w2 == df::kEscape) {
          more = false;
          break;
        }
        // Through the cache's rules (and its own faults).
        s->ChannelTime += s->SampleInterval;
        const float voltage = static_cast<float>(static_cast<int16_t>(w) * s->VoltageScale) * s->VoltageFactor;
        const float current = static_cast<float>(static_cast<int16_t>(w2) * s->CurrentScale) * s->CurrentFactor;
        DecodedResultType& t = out ? out[got] : d;
        t.AuxTemperatureFound = t.AuxVoltage1Found = t.AuxVoltage2Found = t.AuxVoltage3Found = t.AuxVoltage4Found =
            false;
        t.AuxTemperature = t.AuxVoltage1 = t.AuxVoltage2 = t.AuxVoltage3 = t.AuxVoltage4 = 0;
        if (!Complete(currentUnit_, currentChannel_, voltage, current, false,
                      everyRequested || resultsDecoded_ + 1 == upTo, dontCache, t)) {
          in_.Skip(static_cast<size_t>(p + 4 - start));
          fault = true;
          return got;
        }
        decoded = resultsDecoded_;
      } else {
        if (!s || w2 == df::kEscape) {
          more = false;
          break;
        }
        // As Complete does without the cache.
        time += interval;
        const float voltage = static_cast<float>(static_cast<int16_t>(w) * vScale) * vFactor;
        const float current = static_cast<float>(static_cast<int16_t>(w2) * iScale) * iFactor;
        const Reckoning k = Reckon(time, current, average, lastElapsed, lastCurrent, lastCharge);
        if (k.wholeSeconds != dateWhole) {
          dateWhole = k.wholeSeconds;
          dateValue = start0 + k.whole / 86400.0;
        }
        DecodedResultType& t = out ? out[got] : d;
        std::memcpy(static_cast<void*>(&t), &proto, sizeof t);
        t.DateTime = dateValue;
        t.FractionOfSecond = k.fraction;
        t.Voltage = voltage;
        t.Current = current;
        t.Charge = static_cast<float>(k.charge);
        lastElapsed = k.elapsed;
        lastCurrent = current;
        lastCharge = k.charge;
        ++decoded;
      }
      p += 4;
      ++got;
      if (readingsOnly) {
        endPos = in_.Pos() + (p - start);
        endUnit = currentUnit_;
        endChannel = currentChannel_;
      }
      pacer_.Sometimes();
    }
    if (!caching) put();
    resultsDecoded_ = decoded;
    in_.Skip(static_cast<size_t>(p - start));
    if (!more) break;
  }
  if (readingsOnly) {
    in_.Seek(endPos);
    currentUnit_ = endUnit;
    currentChannel_ = endChannel;
  }
  return got;
}

bool DataReaderClass::StoreInCache(int32_t n, const DecodedResultType& d) {
  try {
    if (static_cast<size_t>(n) >= cache_.size()) {
      // Grows geometrically: reallocations stay rare and memory stays
      // within twice what the decoded results need.
      size_t want = std::max<size_t>({10001, static_cast<size_t>(n) + 1, cache_.size() * 2});
      cache_.resize(want);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  cache_[n] = d;
  highestCached_ = n;
  return true;
}
