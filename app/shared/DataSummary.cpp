// The data-file summary: writing and reading it at the end of a file.
#include "shared/DataSummary.h"

#include <algorithm>
#include <string>
#include <vector>

// The arguments count from 1 and the table from 0: CountResults(2, -1) adds up the row
// ResultCount[1]. A unit or channel outside the table matches nothing and gives 0.
int64_t SummaryArrayType::CountResults(int iUnit, int iChan) const {
  int64_t sum = 0;
  for (int u = 0; u < kSummaryUnits; ++u)
    for (int c = 0; c < kSummaryChannels; ++c)
      if ((iUnit == -1 || iUnit == u + 1) && (iChan == -1 || iChan == c + 1)) sum += ResultCount[u][c];
  return sum;
}

// `start` is narrowed to 32 bits here without a check, so the caller must know that it fits, as
// WriteDataFileSummary makes sure.
std::vector<uint8_t> SummaryBytes(const SummaryArrayType& s, int64_t start) {
  binio::BinWriter w;
  std::string tag = s.Tag;
  // Padded on a copy so that the writer is handed at least four characters. The tag is not set
  // here: s.Tag must already be kSummaryTag for ReadSummary to accept the result.
  tag.resize(4, ' ');
  // A channel without results gets no step list.
  formats::WriteSummary(w, s, static_cast<int32_t>(start), tag.data(),
                        [&](int u, int c) { return s.ResultCount[u][c] > 0; });
  return w.Take();
}

void WriteDataFileSummary(binio::BinFile& file, const SummaryArrayType& s) {
  int64_t start = file.Pos();
  // The offset is stored in 32 bits. The check comes before the write, so a file that is too long
  // is left as it was.
  if (start > INT32_MAX) throw binio::IoError("data file too long for its summary offset");
  std::vector<uint8_t> bytes = SummaryBytes(s, start);
  file.Write(bytes.data(), bytes.size());
}

// Head and tail are the least a summary holds, since step lists may be absent; both must fit
// between S and the end E. The sum is taken in 64 bits, so a large stored offset cannot wrap
// round.
std::string SummaryOffsetDamage(int64_t S, int64_t E, int64_t firstDataByte) {
  if (S < firstDataByte || S + kSummaryHeadBytes + kSummaryTailBytes > E)
    return "The data file summary is damaged: its offset " + std::to_string(S) + " does not fit a file of " +
           std::to_string(E) + " bytes";
  return {};
}

void CheckSummaryOffset(int64_t S, int64_t E, int64_t firstDataByte) {
  std::string damage = SummaryOffsetDamage(S, E, firstDataByte);
  if (!damage.empty()) throw DataFileDamaged(damage);
}

namespace {

// Where the summary's parts are read from: a file, each part in one read
// (a short or failed read throws as BinFile does), or bytes in memory,
// each part where it lies. A part is then taken apart field by field.
class FileParts {
 public:
  explicit FileParts(binio::BinFile& file) : file_(file) {}
  int64_t Length() const { return file_.Length(); }
  int64_t Pos() const { return file_.Pos(); }
  void Seek(int64_t pos) { file_.Seek(pos); }
  // The next n bytes; the reader is good until the next part is read.
  binio::BinReader Next(int64_t n) {
    // The buffer is sized before the read, so n must already be checked against the file;
    // otherwise a damaged count could ask for a huge block.
    buf_.resize(static_cast<size_t>(n));
    file_.Read(buf_.data(), buf_.size());
    return binio::BinReader(buf_.data(), buf_.size());
  }

 private:
  binio::BinFile& file_;
  std::vector<uint8_t> buf_;
};

class MemoryParts {
 public:
  // Keeps only a pointer and a reference into `source`, which must therefore outlive this object
  // and the readers it hands out.
  explicit MemoryParts(const binio::ByteSource& source)
      : bytes_(static_cast<const uint8_t*>(source.Data())), size_(static_cast<int64_t>(source.Size())),
        name_(source.Name()) {}
  int64_t Length() const { return size_; }
  int64_t Pos() const { return pos_; }
  // Holding pos_ within 0 to size_ keeps the remainder that Next compares with from going
  // negative.
  void Seek(int64_t pos) { pos_ = std::clamp<int64_t>(pos, 0, size_); }
  binio::BinReader Next(int64_t n) {
    if (n > size_ - pos_) throw binio::FormatError("unexpected end of file " + name_);
    binio::BinReader r(bytes_ + pos_, static_cast<size_t>(n));
    pos_ += n;
    return r;
  }

 private:
  const uint8_t* bytes_;
  int64_t size_;
  int64_t pos_ = 0;
  const std::string& name_;
};

template <class Parts>
void ReadPart(Parts& file, int64_t n, auto&& visit) {
  binio::BinReader r = file.Next(n);
  visit(formats::SummaryFieldReader<binio::BinReader>{r});
}

template <class Parts>
SummaryArrayType ReadSummary(Parts& file) {
  SummaryArrayType s;
  const int64_t E = file.Length();
  if (E < 8) {
    return s;
  }
  // The trailer is read first because it alone tells where the summary starts: a 32-bit offset,
  // then the tag.
  file.Seek(E - 8);
  binio::BinReader trailer = file.Next(8);
  const int64_t S = trailer.ReadI32();
  char tag[4];
  trailer.Read(tag, 4);
  s.Tag.assign(tag, 4);
  if (s.Tag != kSummaryTag) return s;
  // The start of the data is not known here, so 0 is passed: only a negative offset, or one too
  // near the end, is refused.
  CheckSummaryOffset(S, E, 0);

  // Each part is read whole once its size is known to fit the file.
  file.Seek(S);
  ReadPart(file, kSummaryHeadBytes, [&](auto&& io) { formats::VisitSummaryHead(s, io); });

  const int64_t tailStart = E - kSummaryTailBytes;
  int64_t pos = file.Pos();
  // The number of step lists is not read from anywhere: they fill the space between head and tail,
  // and position alone ends the loop.
  while (pos < tailStart) {
    if (pos + kSummaryStepListHeadBytes > tailStart)
      throw DataFileDamaged("The data file summary is damaged: a step list is cut short");
    int32_t n = 0, u = 0, c = 0;
    ReadPart(file, kSummaryStepListHeadBytes, [&](auto&& io) { formats::VisitSummaryStepListHead(n, u, c, io); });
    pos += kSummaryStepListHeadBytes;
    // Checked before the indices reach StepList and before n sizes a buffer. The product is taken
    // in 64 bits because a damaged n could overflow 32.
    if (u < 0 || u >= kSummaryUnits || c < 0 || c >= kSummaryChannels || n < 1 ||
        pos + int64_t{n} * kSummaryStepBytes > tailStart)
      throw DataFileDamaged("The data file summary is damaged: step list of unit " + std::to_string(u) +
                            ", channel " + std::to_string(c) + " with " + std::to_string(n) + " steps");
    auto& steps = s.StepList[u][c].Steps;
    steps.resize(n);
    ReadPart(file, int64_t{n} * kSummaryStepBytes, [&](auto&& io) {
      for (SummaryStepType& st : steps) formats::VisitSummaryStep(st, io);
    });
    // `pos` is moved on by hand and must match what ReadPart consumed. The checks keep it from
    // passing tailStart, so the loop ends exactly where the tail begins.
    pos += int64_t{n} * kSummaryStepBytes;
  }
  ReadPart(file, kSummaryTailBytes, [&](auto&& io) { formats::VisitSummaryTail(s, io); });
  return s;
}

}  // namespace

SummaryArrayType ReadDataFileSummary(binio::BinFile& file) {
  FileParts parts(file);
  return ReadSummary(parts);
}

SummaryArrayType ReadDataFileSummary(const binio::ByteSource& source) {
  // Bytes in memory are parsed in place; otherwise the file is open only for the length of this
  // call.
  if (source.InMemory()) {
    MemoryParts parts(source);
    return ReadSummary(parts);
  }
  binio::BinFile file;
  file.OpenForRead(source);
  return ReadDataFileSummary(file);
}
