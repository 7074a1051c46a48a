#pragma once
// The summary at the end of a DC data file (.dat) and of a decoded data file
// (.res): its tables, and its fields in file order, listed once. The
// engine's writer and the program's reader and writer all go through the
// visitors below, so what is written and what is read cannot drift apart
// (the byte layout: DatFile.h).
//
// A visitor is handed an `io` callable that reads or writes one field:
// `io(int16_t&)`, `io(int32_t&)` and `io(float&)` (const references for a
// writer). SummaryFieldWriter and SummaryFieldReader adapt any writer or
// reader with the little-endian WriteI16/ReadI16, I32 and F32 calls.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/DatFile.h"

namespace formats {

// One record of a channel's step list.
struct SummaryStep {
  int32_t StepNumber = 0;
  int32_t FilePosition = 0;
  int32_t ScheduleRepeat = 0;
  int32_t StartTime = 0;
  int32_t StartMicroseconds = 0;
  int32_t Rate = 0;
  int32_t StepRepeat = 0;
  bool operator==(const SummaryStep&) const = default;
};

struct SummaryStepList {
  std::vector<SummaryStep> Steps;
  bool operator==(const SummaryStepList&) const = default;
};

// A table of the summary, unit-major: [unit 0-11][channel or input].
template <class T, int N2>
using UnitTable = std::array<std::array<T, N2>, kSummaryUnits>;

// The summary's tables, by the names a reader knows them.
struct SummaryTables {
  std::array<int16_t, kSummaryUnits> UnitPresent{};
  UnitTable<int32_t, kSummaryChannels> FinishTime{};
  UnitTable<int32_t, kSummaryChannels> ResultCount{};
  UnitTable<int32_t, kSummaryChannels> FinishScheduleRepeat{};
  UnitTable<SummaryStepList, kSummaryChannels> StepList{};
  UnitTable<int16_t, kSummaryChannels> AuxTMap{};
  UnitTable<int16_t, kSummaryAuxV> AuxVMap{};
  UnitTable<float, kSummaryChannels> Weight{};
  UnitTable<float, kSummaryChannels> Volume{};
  UnitTable<float, kSummaryChannels> Capacity{};
  UnitTable<float, kSummaryChannels> ElectrodeArea{};
  UnitTable<float, kSummaryChannels> PowerBoosterCode{};
  UnitTable<float, kSummaryChannels> Reserved{};
  bool operator==(const SummaryTables&) const = default;
};

// Every cell of a unit table, first index outer (the engine's order).
template <class Table, class Io>
void VisitUnitTable(Table& table, Io&& io) {
  for (auto& row : table)
    for (auto& cell : row) io(cell);
}

// The head: UnitPresent, FinishTime, ResultCount, FinishScheduleRepeat.
template <class Tables, class Io>
void VisitSummaryHead(Tables& s, Io&& io) {
  for (auto& v : s.UnitPresent) io(v);
  VisitUnitTable(s.FinishTime, io);
  VisitUnitTable(s.ResultCount, io);
  VisitUnitTable(s.FinishScheduleRepeat, io);
}

// The head of one channel's step list: how many records follow, and whose.
template <class Io>
void VisitSummaryStepListHead(int32_t& count, int32_t& unit, int32_t& channel, Io&& io) {
  io(count);
  io(unit);
  io(channel);
}

// One step record.
template <class Step, class Io>
void VisitSummaryStep(Step& st, Io&& io) {
  io(st.StepNumber);
  io(st.FilePosition);
  io(st.ScheduleRepeat);
  io(st.StartTime);
  io(st.StartMicroseconds);
  io(st.Rate);
  io(st.StepRepeat);
}

// The fixed-length tail ahead of the trailer: the maps, then the
// attributes.
template <class Tables, class Io>
void VisitSummaryTail(Tables& s, Io&& io) {
  VisitUnitTable(s.AuxTMap, io);
  VisitUnitTable(s.AuxVMap, io);
  VisitUnitTable(s.Weight, io);
  VisitUnitTable(s.Volume, io);
  VisitUnitTable(s.Capacity, io);
  VisitUnitTable(s.ElectrodeArea, io);
  VisitUnitTable(s.PowerBoosterCode, io);
  VisitUnitTable(s.Reserved, io);
}

template <class W>
struct SummaryFieldWriter {
  W& w;
  void operator()(const int16_t& v) { w.WriteI16(v); }
  void operator()(const int32_t& v) { w.WriteI32(v); }
  void operator()(const float& v) { w.WriteF32(v); }
};

template <class R>
struct SummaryFieldReader {
  R& r;
  void operator()(int16_t& v) { v = r.ReadI16(); }
  void operator()(int32_t& v) { v = r.ReadI32(); }
  void operator()(float& v) { v = r.ReadF32(); }
};

// Writes a whole summary: the head, a step list for each channel that has
// step records and that `listed(unit, channel)` accepts, the tail, and the
// trailer (the summary's 0-based file offset `start` and the 4-byte tag).
template <class W, class Listed>
void WriteSummary(W& w, const SummaryTables& s, int32_t start, const char* tag, Listed&& listed) {
  SummaryFieldWriter<W> io{w};
  VisitSummaryHead(s, io);
  for (int32_t u = 0; u < kSummaryUnits; ++u)
    for (int32_t c = 0; c < kSummaryChannels; ++c) {
      const auto& steps = s.StepList[u][c].Steps;
      if (steps.empty() || !listed(u, c)) continue;
      int32_t count = static_cast<int32_t>(steps.size()), unit = u, channel = c;
      VisitSummaryStepListHead(count, unit, channel, io);
      for (const SummaryStep& st : steps) VisitSummaryStep(st, io);
    }
  VisitSummaryTail(s, io);
  io(start);
  w.WriteBytes(tag, static_cast<size_t>(kSummaryTagBytes));
}

}  // namespace formats
