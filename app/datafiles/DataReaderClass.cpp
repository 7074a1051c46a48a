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
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "shared/Format.h"
#include "shared/AxisTables.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
#include "shared/DbgTrace.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/TextHelpers.h"
#include "shared/PowerBoosterTable.h"
#include "shared/Temperature.h"
#include "datafiles/DataReaderDecode.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
namespace df = datafiles;
using namespace datareader_detail;

namespace {

const char* const kIncomplete = "The data file is incomplete and cannot be opened";

std::string OpenErrorText(const std::string& name, int err) {
  return "Error opening data file '" + name + "'" + kCrLf + kCrLf + std::strerror(err);
}

}  // namespace

DataReaderClass::DataReaderClass(datafiles::DataFileOptions options) : Options(options) {}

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

bool DataReaderClass::OpenFile() { return OpenSource(binio::ByteSource::File(Filename)); }

bool DataReaderClass::OpenSource(const binio::ByteSource& source) {
  // A window of columns decoded ahead is given back first: the decoder
  // goes on from the last result served, in the file it was read from.
  if (aheadFrom_.columns) Settle();
  Filename = source.Name();
  source_ = source;
  ForgetReadAhead();
  if (Filename.empty()) {
    Options.ui().MsgBox("Error opening data file : No data filename specified", MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  cache_.clear();
  highestCached_ = 0;
  Trace([&] { return "Getting data file info " + Filename; });
  Options.ui().SetStatusText("Getting data file info " + Filename);
  Id = SourceFileID(source_);
  const std::string id = TrimString(Id);
  if (id == kIdDecodedData) return OpenRes();
  if (id == kIdData) return OpenDat();
  // A refused file leaves the reader holding none, not the one before.
  if (in_.IsOpen()) CloseFile();
  Options.ui().MsgBox("This is not a valid Galvora data file", MsgButtons::OK, MsgIcon::Exclamation);
  return false;
}

bool DataReaderClass::OpenRes() {
  if (in_.IsOpen()) {
    Trace("Data reader class already has a file open, so closing it");
    CloseFile();
  }
  if (!in_.Open(source_)) {
    Options.ui().MsgBox(OpenErrorText(Filename, errno), MsgButtons::OK, MsgIcon::Critical);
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
    Options.ui().MsgBox(kIncomplete, MsgButtons::OK, MsgIcon::Critical);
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

  if (Options.ResMem) CacheResRecords(count);
  in_.Seek(df::kResHeaderBytes);
  Trace("File opened ok");
  return true;
}

// Reads the .res file's records into memory when there is room for them;
// otherwise says so, and the records are read from disk as asked for.
void DataReaderClass::CacheResRecords(int32_t count) {
  const double need = static_cast<double>(count) * DecodedResultType::kSize;
  const double freeBytes = df::FreePhysicalMemory(Options.Hooks);
  if (freeBytes >= need) {
    Options.ui().SetStatusText("Loading result array into memory...");
    Options.ui().DoEvents();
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
    const std::string req = FormatNumber(need / 1048576.0, "0.00", Options.DecimalChar);
    const std::string avail = FormatNumber(freeBytes / 1048576.0, "0.00", Options.DecimalChar);
    Options.ui().MsgBox(std::string("The result array could not be loaded because there is not enough free "
                                    "memory available.") + kCrLf + kCrLf +
                            "The file will be read from disk instead." + kCrLf + kCrLf + "Memory required = " + req +
                            "MB" + ", Physical memory available = " + avail + "MB",
                        MsgButtons::OK, MsgIcon::Exclamation);
  }
}

bool DataReaderClass::OpenDat() {
  if (in_.IsOpen()) {
    Trace("Data reader class already has a file open, so closing it");
    CloseFile();
  }
  // Another program's run does not keep this one from reading its file.
  if (df::FileOpenForRunHere(Options.Hooks, Filename)) {
    // The engine still records into this file. Freeing it means stopping
    // data collection, and with it every running experiment.
    MsgResult a = Options.ui().MsgBox(
        "Error opening data file '" + Filename + "'" + kCrLf + kCrLf +
            "The file is held open by a running experiment." + kCrLf + kCrLf +
            "The file is locked open by the data collection ActiveX. This can often happen after an experiment "
            "failure. Shutting down data collection stops every experiment that is running now." + kCrLf + kCrLf +
            "Would you like to shut down data collection and free up the file?",
        MsgButtons::YesNo, MsgIcon::Critical);
    if (a == MsgResult::Yes) {
      Options.ui().SetStatusText("Shutting down ActiveX...");
      if (Options.Hooks && Options.Hooks->ShutDownDataCollection) Options.Hooks->ShutDownDataCollection();
      Options.ui().SetStatusText("ActiveX shut down ok");
    }
    return false;
  }
  if (!in_.Open(source_)) {
    Options.ui().MsgBox(OpenErrorText(Filename, errno), MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  Trace("Reading header");
  const int64_t lof = in_.Length();
  uint8_t head[116];
  uint8_t tail[8];
  bool complete = lof >= 8 && (in_.Seek(lof - 8), in_.Read(tail, 8)) && std::memcmp(tail + 4, kSummaryTag, 4) == 0;
  int64_t S = complete ? binio::FromLE<int32_t>(tail) : 0;
  if (complete) {
    const std::string damage = SummaryOffsetDamage(S, lof, df::kDatHeaderBytes);
    if (!damage.empty()) {
      DbgBox(damage);
      complete = false;
    }
  }
  if (complete) {
    in_.Seek(0);
    complete = in_.Read(head, sizeof head);
  }
  if (!complete) {
    in_.Close();
    Options.ui().MsgBox(kIncomplete, MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  binio::BinReader r(head, sizeof head);
  Id = r.ReadText(32);
  version = r.ReadText(16);
  ExperimentStartDate = df::CTimeToOleDate(r.ReadI32());
  experimentName_ = r.ReadText(32);

  ReadFixedTail(lof);
  summaryOffset_ = S;
  summaryArrayLength_ = static_cast<int32_t>(lof - S - 8);
  summaryArray_.assign(static_cast<size_t>(summaryArrayLength_) + 1, 0);
  in_.Seek(S - 1);
  in_.Read(summaryArray_.data(), summaryArray_.size());
  in_.Seek(df::kDatHeaderBytes);
  // The decoding begins at the file's first result, whatever this reader
  // decoded of another file before.
  ResetDecoder();
  kind_ = Kind::Dat;
  Trace("File opened ok");
  return true;
}

// The summary's fixed tail: the maps at its start, then the booster codes.
void DataReaderClass::ReadFixedTail(int64_t lof) {
  // On the stack: read once per open. Left 0 where the file is too short.
  uint8_t fixed[kSummaryTailBytes - formats::kSummaryTrailerBytes] = {};
  in_.Seek(lof - kSummaryTailBytes);
  in_.Read(fixed, sizeof fixed);
  binio::BinReader t(fixed, sizeof fixed);
  ReadCArray2D(t, auxTMap_);
  ReadCArray2D(t, auxVMap_);
  // Each channel's count of auxiliary voltage inputs, in one pass over
  // the map (GetAuxVCountForChannel for every channel).
  auxVCount_ = {};
  for (int u = 0; u < 12; ++u)
    for (const int16_t owner : auxVMap_[u])
      if (owner >= 1 && owner <= 8) ++auxVCount_[u][owner - 1];
  t.Seek(kSummaryTailBytes - kSummaryBoosterCodesFromEnd);
  ReadCArray2D(t, boosterCodes_);
  for (auto& row : ch_)
    for (ChannelState& c : row) c.FactorsValid = false;
}

int16_t DataReaderClass::CloseFile() {
  Settle();
  ForgetReadAhead();
  handNext_ = handEnd_ = 0;
  // The regions' buffers and threads go to the next reader that decodes.
  regions_.reset();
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
    // The summary as it stands now: a file's is read again from the disk.
    SummaryArrayType s = ReadDataFileSummary(source_.InMemory() ? source_ : binio::ByteSource::File(Filename));
    if (s.Tag != kSummaryTag) return -1;
    int64_t n = s.CountResults(iUnit, iChan);
    return n > INT32_MAX || n < 0 ? -1 : static_cast<int32_t>(n);
  } catch (const std::exception& e) {
    DbgBox(std::string("GetResultCount : ") + e.what());
    return -1;
  }
}

bool DataReaderClass::ShouldRefreshDisplay(const platform::Clock& clock, float& lastTime, float interval) {
  auto now = clock.WallNow();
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
void DataReaderClass::RefreshStatus(int32_t n, const ResultClass& o, bool everyCall) {
  pacer_.Sometimes();
  // The clock is looked at every few dozen results only.
  if ((++statusCalls_ & 0x3F) != 1 && !everyCall) return;
  const int64_t now = Options.clock().NowMs();
  if (lastStatusMs_ >= 0 && now - lastStatusMs_ <= 200) return;
  lastStatusMs_ = now;
  std::string s = "Reading result " + std::to_string(n) + ", Step " + std::to_string(o.Step);
  if (o.StepRepeat != 1) s += ", Loop " + std::to_string(o.StepRepeat);
  if (o.ScheduleRepeat != 1) s += ", Repeat " + std::to_string(o.ScheduleRepeat);
  Options.ui().SetStatusText(s);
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
  // The read-ahead's rows are kept: none is served before a new read-ahead
  // has written it, and keeping them spares setting them up again.
  resultsDecoded_ = served_ = 0;
  handNext_ = handEnd_ = 0;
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

void DataReaderClass::HoldState() {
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
  k.columns = false;
}

void DataReaderClass::FillAhead() {
  HoldState();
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
  if (aheadFrom_.columns || !(dontCache || !Options.Cache) || n <= served_ || n > resultsDecoded_ ||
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
  if (aheadFrom_.columns) DropWindow();
  const DecoderState& k = aheadFrom_;
  resultsDecoded_ = k.resultsDecoded;
  currentUnit_ = k.currentUnit;
  currentChannel_ = k.currentChannel;
  stepRepeatHigh_ = k.stepRepeatHigh;
  scheduleRepeatHigh_ = k.scheduleRepeatHigh;
  ch_ = k.ch;
  in_.Seek(k.pos);
  // Decode again, the same way, up to the last result served (an item
  // across the read buffer's edge goes through the item path, as it did),
  // with the mean current and the start date they were served with.
  const bool average = Options.AverageFilter;
  const double start = ExperimentStartDate;
  Options.AverageFilter = k.average;
  ExperimentStartDate = k.start;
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
  Options.AverageFilter = average;
  ExperimentStartDate = start;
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
