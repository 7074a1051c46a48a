#include "datafiles/StreamScan.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "datafiles/DataFileCodes.h"
#include "platform/ErrorReport.h"
#include "platform/binio.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
#include "shared/Format.h"
#include "shared/GnrlFunc.h"

namespace datafiles {

namespace {
platform::AppError Subscript(const std::string& what) {
  return platform::AppError(9, "Subscript out of range (" + what + ")");
}
void Line(const StreamScanRules& r, const std::string& s, bool select = false) {
  if (r.line) r.line(s, select);
}
// Start time plus whole seconds as a C time; a time beyond the 32-bit
// range (a damaged time stamp) is held at its end.
int32_t CTimeAt(int32_t start, double wholeSeconds) {
  double t = static_cast<double>(start) + wholeSeconds;
  if (!(t >= INT32_MIN)) return t != t ? start : INT32_MIN;
  if (t > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(t);
}

// A repeat number comes in two headers: the high byte, which alone gives
// the number, then the low byte, which completes it with the high byte held
// last. Repeated low-byte headers each pair with that held byte, as the
// data-file reader takes them, so the number stays within 0-65535.
int32_t HighByte(uint8_t& held, uint8_t v) {
  held = v;
  return v;
}
int32_t LowByte(uint8_t held, uint8_t v) { return static_cast<int32_t>(held * 256u + v); }

}  // namespace

StreamScanResult ScanDataStream(const std::string& path, const StreamScanRules& rules) {
  StreamScanResult out;
  ChunkReader in;
  if (!in.Open(path)) throw platform::AppError(53, "Cannot open " + path + ": " + std::strerror(errno));
  out.length = in.Length();
  uint8_t head[116];
  if (!in.Read(head, sizeof head)) throw platform::AppError(62, "Input past end of file");
  binio::BinReader hr(head, sizeof head);
  out.id = hr.ReadText(32);
  out.version = hr.ReadText(16);
  out.versionIs12 = TrimString(out.version) == "12";
  out.startTime = hr.ReadI32();
  out.name = hr.ReadText(32);
  const int32_t start = out.startTime;

  SummaryArrayType& sum = out.summary;
  int u = 0, c = 0;
  std::array<std::array<int, 8>, 12> rate{};
  std::array<std::array<int32_t, 8>, 12> stepRepeat{}, schedRepeat{};
  std::array<std::array<uint8_t, 8>, 12> stepHigh{}, schedHigh{};
  // Elapsed time per channel in double: it keeps its resolution in long
  // runs at high rates.
  std::array<std::array<double, 8>, 12> elapsed{};
  auto chan = [&]() {
    if (c < 0 || c > 7) throw Subscript("channel " + std::to_string(c));
  };
  out.lastComplete = in.Pos();
  EventPacer pacer;
  unsigned items = 0;
  uint16_t w;
  while (in.Word(w)) {
    if ((++items & 0xFFF) == 0) {
      if (rules.progress) rules.progress(in.Pos(), out.length);
      if (rules.cancelled && rules.cancelled()) {
        out.cancelled = true;
        return out;
      }
    }
    pacer.Sometimes();
    if (w == kEscape) {
      uint16_t hw;
      bool ok;
      // A run of escape words counts as one.
      while ((ok = in.Word(hw)) && hw == kEscape) {
      }
      if (!ok) break;
      const int code = hw >> 8;
      const uint8_t v = hw & 0xFF;
      const int16_t sv = ConvertByteToInt(v);
      switch (code) {
        case 0xFF:
          u = sv;
          if (u < 0 || u > 11) throw Subscript("unit " + std::to_string(u));
          sum.UnitPresent[u] = -1;
          break;
        case 0xFE: c = sv; break;
        case 0x15: {
          chan();
          rate[u][c] = sv;
          // Before the channel's first step there is no record to mark.
          auto& steps = sum.StepList[u][c].Steps;
          if (!steps.empty()) steps.back().Rate = sv;
          break;
        }
        case 0x21: chan(); stepRepeat[u][c] = HighByte(stepHigh[u][c], v); break;
        case 0x22: chan(); stepRepeat[u][c] = LowByte(stepHigh[u][c], v); break;
        case 0x24: chan(); schedRepeat[u][c] = HighByte(schedHigh[u][c], v); break;
        case 0x25: chan(); schedRepeat[u][c] = LowByte(schedHigh[u][c], v); break;
        case 0x23: {
          chan();
          const double e = elapsed[u][c];
          const double whole = std::floor(e);
          SummaryStepType st;
          st.StepNumber = sv;
          st.FilePosition = static_cast<int32_t>(in.Pos() + 1 - 4);
          st.ScheduleRepeat = schedRepeat[u][c];
          st.StartTime = CTimeAt(start, whole);
          st.StartMicroseconds = std::isfinite(e) ? static_cast<int32_t>(std::nearbyint((e - whole) * 1000000.0)) : 0;
          st.Rate = 0;
          st.StepRepeat = stepRepeat[u][c];
          sum.StepList[u][c].Steps.push_back(st);
          Line(rules, "Found a step start marker : " + std::to_string(sv) + ", unit " + std::to_string(u + 1) +
                          ", channel " + std::to_string(c + 1) + " at offset " + std::to_string(in.Pos() + 1));
          break;
        }
        case 0x20:
          if (v == 6) {
            Line(rules, "Found an experiment complete marker", true);
            out.endFound = true;
          } else if (v == 2 || v == 3 || v == 7 || v == 8 || v == 9) {
            // The time stamp's 4 bytes are not words of the stream.
            uint8_t b[4];
            if (!in.Read(b, 4)) goto cut;
            if (rules.stampsSetElapsed && (v == 7 || v == 8)) {
              chan();
              float t = ConvertReverseIEEE754StringtoIEEE754Float(b[0], b[1], b[2], b[3]);
              if (t > 0 && std::isfinite(t)) elapsed[u][c] = std::floor(t);
            }
          } else {
            Line(rules, "Found an experiment control header : 8000 20" + FormatNumber(v, "00"));
          }
          break;
        default: break;
      }
      out.lastComplete = in.Pos();
      if (out.endFound) break;
      continue;
    }
    // A result; one cut short by the end of the file is not counted.
    chan();
    if (!IsRateCode(rate[u][c])) {
      GetRateFrequency(rate[u][c]);  // shows the bad-rate message
      throw platform::AppError(11, "Division by zero");
    }
    {
      uint16_t last;
      if (!in.Word(last)) break;
      if (rules.resultEnd == StreamScanRules::ResultEnd::DelimiterOrZero || rules.hasAux[u][c]) {
        bool delimiter = false;
        bool zeroEnds = rules.resultEnd == StreamScanRules::ResultEnd::DelimiterOrZero;
        while (!delimiter && !(zeroEnds && last == 0)) {
          if (!in.Word(last)) goto cut;
          if (last == kEscape) {
            if (!in.Word(last)) goto cut;
            if ((last >> 8) == 0x30) delimiter = true;
          }
        }
      }
    }
    elapsed[u][c] += 1.0 / GetRateFrequency(rate[u][c]);
    sum.FinishTime[u][c] = CTimeAt(start, std::floor(elapsed[u][c]));
    sum.ResultCount[u][c] += 1;
    out.lastComplete = in.Pos();
  }
cut:
  return out;
}

void CompleteDataFile(const std::string& path, const StreamScanResult& scan, const SummaryArrayType& summary) {
  binio::BinWriter tail;
  if (!scan.endFound) tail.WriteBytes(kEndWords, sizeof kEndWords);
  const int64_t summaryStart = scan.lastComplete + static_cast<int64_t>(tail.Size());
  if (summaryStart > INT32_MAX) throw platform::AppError(6, "Overflow: the file is too long for its summary");
  SummaryArrayType s = summary;
  s.Tag = kSummaryTag;
  std::vector<uint8_t> bytes = SummaryBytes(s, summaryStart);
  tail.WriteBytes(bytes.data(), bytes.size());

  struct stat st {};
  const bool haveMode = ::stat(path.c_str(), &st) == 0;
  binio::AtomicSave save(path);
  {
    binio::BinFile src(path, binio::BinFile::Mode::Read);
    std::vector<uint8_t> buf(1 << 20);
    int64_t left = scan.lastComplete;
    bool first = true;
    while (left > 0) {
      size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
      src.Read(buf.data(), n);
      if (first && !scan.versionIs12 && n >= 48) {
        std::string v = binio::EncodeFixed("12", 16);
        std::memcpy(buf.data() + 32, v.data(), 16);
      }
      first = false;
      save.File().Write(buf.data(), n);
      left -= static_cast<int64_t>(n);
    }
  }
  save.File().Write(tail.Bytes().data(), tail.Size());
  save.Commit();
  if (haveMode) ::chmod(path.c_str(), st.st_mode & 07777);
}

}  // namespace datafiles
