// The data-file summary: writing and reading it at the end of a file.
#include "shared/DataSummary.h"

#include <string>

int64_t SummaryArrayType::CountResults(int iUnit, int iChan) const {
  int64_t sum = 0;
  for (int u = 0; u < kSummaryUnits; ++u)
    for (int c = 0; c < kSummaryChannels; ++c)
      if ((iUnit == -1 || iUnit == u + 1) && (iChan == -1 || iChan == c + 1)) sum += ResultCount[u][c];
  return sum;
}

std::vector<uint8_t> SummaryBytes(const SummaryArrayType& s, int64_t start) {
  binio::BinWriter w;
  for (int16_t v : s.UnitPresent) w.WriteI16(v);
  WriteCArray2D(w, s.FinishTime);
  WriteCArray2D(w, s.ResultCount);
  WriteCArray2D(w, s.FinishScheduleRepeat);
  for (int u = 0; u < kSummaryUnits; ++u)
    for (int c = 0; c < kSummaryChannels; ++c) {
      const auto& steps = s.StepList[u][c].Steps;
      if (s.ResultCount[u][c] <= 0 || steps.empty()) continue;
      w.WriteI32(static_cast<int32_t>(steps.size()));
      w.WriteI32(u);
      w.WriteI32(c);
      for (const SummaryStepType& st : steps) {
        w.WriteI32(st.StepNumber);
        w.WriteI32(st.FilePosition);
        w.WriteI32(st.ScheduleRepeat);
        w.WriteI32(st.StartTime);
        w.WriteI32(st.StartMicroseconds);
        w.WriteI32(st.Rate);
        w.WriteI32(st.StepRepeat);
      }
    }
  WriteCArray2D(w, s.AuxTMap);
  WriteCArray2D(w, s.AuxVMap);
  WriteCArray2D(w, s.Weight);
  WriteCArray2D(w, s.Volume);
  WriteCArray2D(w, s.Capacity);
  WriteCArray2D(w, s.ElectrodeArea);
  WriteCArray2D(w, s.PowerBoosterCode);
  WriteCArray2D(w, s.Reserved);
  w.WriteI32(static_cast<int32_t>(start));
  std::string tag = s.Tag;
  tag.resize(4, ' ');
  w.WriteBytes(tag.data(), 4);
  return w.Take();
}

void WriteDataFileSummary(binio::BinFile& file, const SummaryArrayType& s) {
  int64_t start = file.Pos();
  if (start > INT32_MAX) throw binio::IoError("data file too long for its summary offset");
  std::vector<uint8_t> bytes = SummaryBytes(s, start);
  file.Write(bytes.data(), bytes.size());
}

void CheckSummaryOffset(int64_t S, int64_t E, int64_t firstDataByte) {
  if (S < firstDataByte || S + kSummaryHeadBytes + kSummaryTailBytes > E)
    throw DataFileDamaged("The data file summary is damaged: its offset " + std::to_string(S) +
                          " does not fit a file of " + std::to_string(E) + " bytes");
}

SummaryArrayType ReadDataFileSummary(binio::BinFile& file) {
  SummaryArrayType s;
  const int64_t E = file.Length();
  if (E < 8) {
    return s;
  }
  file.Seek(E - 8);
  const int64_t S = file.ReadI32();
  char tag[4];
  file.Read(tag, 4);
  s.Tag.assign(tag, 4);
  if (s.Tag != kSummaryTag) return s;
  CheckSummaryOffset(S, E, 0);

  file.Seek(S);
  for (int16_t& v : s.UnitPresent) v = file.ReadI16();
  ReadCArray2D(file, s.FinishTime);
  ReadCArray2D(file, s.ResultCount);
  ReadCArray2D(file, s.FinishScheduleRepeat);

  const int64_t tailStart = E - kSummaryTailBytes;
  int64_t pos = file.Pos();
  while (pos < tailStart) {
    if (pos + kSummaryStepListHeadBytes > tailStart)
      throw DataFileDamaged("The data file summary is damaged: a step list is cut short");
    int32_t n = file.ReadI32();
    int32_t u = file.ReadI32();
    int32_t c = file.ReadI32();
    pos += kSummaryStepListHeadBytes;
    if (u < 0 || u >= kSummaryUnits || c < 0 || c >= kSummaryChannels || n < 1 ||
        pos + int64_t{n} * kSummaryStepBytes > tailStart)
      throw DataFileDamaged("The data file summary is damaged: step list of unit " + std::to_string(u) +
                            ", channel " + std::to_string(c) + " with " + std::to_string(n) + " steps");
    auto& steps = s.StepList[u][c].Steps;
    steps.resize(n);
    for (SummaryStepType& st : steps) {
      st.StepNumber = file.ReadI32();
      st.FilePosition = file.ReadI32();
      st.ScheduleRepeat = file.ReadI32();
      st.StartTime = file.ReadI32();
      st.StartMicroseconds = file.ReadI32();
      st.Rate = file.ReadI32();
      st.StepRepeat = file.ReadI32();
    }
    pos += int64_t{n} * kSummaryStepBytes;
  }
  ReadCArray2D(file, s.AuxTMap);
  ReadCArray2D(file, s.AuxVMap);
  ReadCArray2D(file, s.Weight);
  ReadCArray2D(file, s.Volume);
  ReadCArray2D(file, s.Capacity);
  ReadCArray2D(file, s.ElectrodeArea);
  ReadCArray2D(file, s.PowerBoosterCode);
  ReadCArray2D(file, s.Reserved);
  return s;
}
