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
  std::string tag = s.Tag;
  tag.resize(4, ' ');
  // A channel without results gets no step list.
  formats::WriteSummary(w, s, static_cast<int32_t>(start), tag.data(),
                        [&](int u, int c) { return s.ResultCount[u][c] > 0; });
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
  formats::SummaryFieldReader<binio::BinFile> io{file};
  formats::VisitSummaryHead(s, io);

  const int64_t tailStart = E - kSummaryTailBytes;
  int64_t pos = file.Pos();
  while (pos < tailStart) {
    if (pos + kSummaryStepListHeadBytes > tailStart)
      throw DataFileDamaged("The data file summary is damaged: a step list is cut short");
    int32_t n = 0, u = 0, c = 0;
    formats::VisitSummaryStepListHead(n, u, c, io);
    pos += kSummaryStepListHeadBytes;
    if (u < 0 || u >= kSummaryUnits || c < 0 || c >= kSummaryChannels || n < 1 ||
        pos + int64_t{n} * kSummaryStepBytes > tailStart)
      throw DataFileDamaged("The data file summary is damaged: step list of unit " + std::to_string(u) +
                            ", channel " + std::to_string(c) + " with " + std::to_string(n) + " steps");
    auto& steps = s.StepList[u][c].Steps;
    steps.resize(n);
    for (SummaryStepType& st : steps) formats::VisitSummaryStep(st, io);
    pos += int64_t{n} * kSummaryStepBytes;
  }
  formats::VisitSummaryTail(s, io);
  return s;
}
