// The .dat writer: exact bytes of a small run, the summary tables, the
// refusals, and a run decoded from unit streams whose step offsets must
// point at their step-change headers in the file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <tuple>
#include <map>
#include <string>
#include <vector>

#include "control/datafiles/CDataFileDat.h"
#include "control/datafiles/CReadingDecoder.h"
#include "platform/binio.h"
#include "support/ReadingSinks.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gctl;
using namespace gctl::datapath;
using testsupport::TempDir;

namespace {

std::string Bytes(const char* hex) {
  std::string out;
  std::string digits;
  for (const char* p = hex; *p; ++p)
    if (*p != ' ') digits += *p;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

int32_t Write(CDataFileDat& f, uint32_t unit, uint32_t channel, const char* hex) {
  std::string b = Bytes(hex);
  return f.WriteData(unit, channel, reinterpret_cast<const uint8_t*>(b.data()), b.size(), 0);
}

SChannel7350Step Step(int32_t sched, int32_t step, int32_t rep, int32_t rate, int32_t count,
                      int32_t offset, int32_t start, int32_t clock) {
  return SChannel7350Step{sched, step, rep, rate, count, offset, start, clock};
}

constexpr int64_t kNow = 1700000000;
constexpr size_t kEmptySummary = 4064;

std::unique_ptr<CDataFileDat> NewFile(const TempDir& dir, const char* name = "run") {
  auto f = std::make_unique<CDataFileDat>(dir / name, "Galvora", "Exp3");
  f->SetClock([] { return kNow; });
  return f;
}

TEST(DataFileDat, GoldenBytesOfSmallRun) {
  TempDir dir;
  auto f = NewFile(dir);
  EXPECT_EQ(f->Path(), dir / "run.dat");
  ASSERT_EQ(f->Open(), kOk);
  EXPECT_EQ(f->SetAttribute(2, 5, CDataFileDat::kAttributeUnitPresent, 0), kOk);
  EXPECT_EQ(f->SetAttribute(2, 5, CDataFileDat::kAttributeAuxV1, 3), kOk);
  EXPECT_EQ(f->SetAttribute(2, 5, CDataFileDat::kAttributeAuxT, 1), kOk);
  EXPECT_EQ(f->SetAttribute(2, 5, CDataFileDat::kAttributeWeight, 2.5), kOk);
  EXPECT_EQ(f->SetAttribute(2, 5, CDataFileDat::kAttributePowerBooster, 3), kOk);
  EXPECT_EQ(f->SetAttribute(2, 6, CDataFileDat::kAttributeUnitPresent, 0), kOk);

  // First step change in the first block: offset + 116 + 8.
  EXPECT_EQ(f->StepChange(2, 5, Step(1, 1, 1, 10, 0, 0, 1699999990, 5)), kOk);
  EXPECT_EQ(Write(*f, 2, 5, "00800123 00400040"), kOk);
  EXPECT_EQ(Write(*f, 2, 6, "00200020"), kOk);
  EXPECT_EQ(Write(*f, 2, 6, "00100010"), kOk);
  // The header of step 2 is the first thing of the next block of 2/5,
  // which comes behind a channel prefix.
  EXPECT_EQ(f->StepChange(2, 5, Step(1, 2, 1, 60, 1, 0, 1699999995, 6)), kOk);
  EXPECT_EQ(Write(*f, 2, 5, "00800223"), kOk);
  EXPECT_EQ(Write(*f, 3, 0, "00400040"), kOk);
  EXPECT_EQ(f->StepChange(2, 5, Step(1, -1, 1, 100, 0, 4, 1699999999, 7)), kOk);
  ASSERT_EQ(f->Close(), kOk);

  binio::BinWriter w;
  w.WriteText("Galvora_Data", 32);
  w.WriteText("12", 16);
  w.WriteI32(1699999990);
  w.WriteText("Exp3", 32);
  w.WriteText("", 32);
  std::string data = Bytes(
      "008002FF 008005FE 00800123 00400040"
      "008006FE 00200020 00100010"
      "008005FE 00800223"
      "008003FF 008000FE 00400040");
  w.WriteBytes(data.data(), data.size());
  const int32_t summaryOffset = 116 + static_cast<int32_t>(data.size());
  ASSERT_EQ(w.Size(), static_cast<size_t>(summaryOffset));

  auto cell = [](int u, int c) { return u * 8 + c; };
  for (int u = 0; u < 12; ++u) w.WriteI16(u == 2 ? 1 : 0);
  for (int i = 0; i < 96; ++i) w.WriteI32(i == cell(2, 5) ? int32_t(kNow) : 0);  // end time
  for (int i = 0; i < 96; ++i) w.WriteI32(i == cell(2, 5) ? 1 : 0);              // total readings
  for (int i = 0; i < 96; ++i) w.WriteI32(i == cell(2, 5) ? 1 : 0);              // final repeat
  // Step list of unit 2 channel 5: step, offset, schedule repeat, start
  // time, start clock, rate, step repeat (rate and count come from the
  // record that ended the step).
  for (int32_t v : {2, 2, 5}) w.WriteI32(v);
  for (int32_t v : {1, 124, 1, 1699999990, 5, 60, 1}) w.WriteI32(v);
  for (int32_t v : {2, 148, 1, 1699999995, 6, 100, 1}) w.WriteI32(v);
  for (int i = 0; i < 96; ++i) w.WriteI16(i == cell(2, 5) ? 1 : 0);         // aux temperature
  for (int i = 0; i < 12 * 16; ++i) w.WriteI16(i == 2 * 16 + 3 ? 6 : 0);   // aux voltage map
  for (int i = 0; i < 96; ++i) w.WriteF32(i == cell(2, 5) ? 2.5f : 0.0f);  // weight
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 96; ++i) w.WriteF32(0.0f);  // volume, capacity, electrode area
  for (int i = 0; i < 96; ++i) w.WriteF32(i == cell(2, 5) ? 3.0f : 1.0f);  // booster
  for (int i = 0; i < 96; ++i) w.WriteF32(1.0f);                            // reserved
  w.WriteI32(summaryOffset);
  w.WriteBytes("TWKZ", 4);

  std::string file = TempDir::Read(dir / "run.dat");
  std::string expected(w.Bytes().begin(), w.Bytes().end());
  ASSERT_EQ(file.size(), expected.size());
  EXPECT_TRUE(file == expected);
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] != expected[i]) {
      ADD_FAILURE() << "first difference at byte " << i;
      break;
    }
  }
  EXPECT_EQ(f->TotalReadings(2, 5), 1);
}

// A run cut off before its channels' completion records (the transfer
// aborted, the program ended): each channel finishes at the time of its
// last data, with the readings recorded up to then and every step start.
TEST(DataFileDat, ChannelsEndedWithoutCompletionFinishAtTheirLastDataWithTheirReadings) {
  TempDir dir;
  int64_t now = kNow;
  auto f = NewFile(dir);
  f->SetClock([&now] { return now; });
  ASSERT_EQ(f->Open(), kOk);
  ASSERT_EQ(f->StepChange(2, 5, Step(3, 1, 1, 10, 0, 0, 1699999990, 5)), kOk);
  ASSERT_EQ(Write(*f, 2, 5, "00800123 00400040"), kOk);
  ASSERT_EQ(f->StepChange(2, 5, Step(3, 2, 1, 60, 4, 0, 1699999995, 6)), kOk);
  now = kNow + 20;
  ASSERT_EQ(Write(*f, 2, 5, "00800223 00400040 00400040"), kOk);
  ASSERT_EQ(f->StepChange(2, 6, Step(1, 1, 1, 10, 0, 0, 1699999991, 5)), kOk);
  now = kNow + 30;
  ASSERT_EQ(Write(*f, 2, 6, "00800123 00200020"), kOk);
  // The abort comes a minute after the last data.
  now = kNow + 90;
  EXPECT_EQ(f->EndOfRecording(2, 5, 7), kOk);
  EXPECT_EQ(f->EndOfRecording(2, 5, 9), kOk);  // once only
  EXPECT_EQ(f->EndOfRecording(4, 0, 3), kOk);  // a channel without steps: nothing
  EXPECT_EQ(f->EndOfRecording(12, 0, 3), kInvalidArg);
  ASSERT_EQ(f->Close(), kOk);

  const std::string file = TempDir::Read(dir / "run.dat");
  binio::BinReader r(file);
  r.Seek(file.size() - 8);
  const int32_t summary = r.ReadI32();
  auto cell = [&](int table, int u, int c) {
    r.Seek(summary + 24 + table * 384 + (u * 8 + c) * 4);
    return r.ReadI32();
  };
  const int kEnd = 0, kTotal = 1, kRepeat = 2;
  EXPECT_EQ(cell(kEnd, 2, 5), kNow + 20);
  EXPECT_EQ(cell(kTotal, 2, 5), 4 + 7);
  EXPECT_EQ(cell(kRepeat, 2, 5), 3);
  // Closed without word from its channel: its last data's time, and the
  // readings of its completed steps.
  EXPECT_EQ(cell(kEnd, 2, 6), kNow + 30);
  EXPECT_EQ(cell(kTotal, 2, 6), 0);
  EXPECT_EQ(cell(kRepeat, 2, 6), 1);
  EXPECT_EQ(cell(kEnd, 4, 0), 0);
  ASSERT_EQ(f->Steps(2, 5).size(), 2u);
  EXPECT_EQ(f->Steps(2, 5).back().readingCount, 7);
}

TEST(DataFileDat, FileWithoutDataStaysEmptyAndCloseTwiceIsHarmless) {
  TempDir dir;
  auto f = NewFile(dir);
  ASSERT_EQ(f->Open(), kOk);
  EXPECT_EQ(f->SetAttribute(0, 0, CDataFileDat::kAttributeUnitPresent, 0), kOk);
  EXPECT_EQ(f->Close(), kOk);
  EXPECT_EQ(f->Close(), kOk);
  EXPECT_EQ(TempDir::Read(dir / "run.dat").size(), 0u);
}

TEST(DataFileDat, SummaryWithoutStepsIs4064BytesAndPointsAtItself) {
  TempDir dir;
  auto f = NewFile(dir);
  ASSERT_EQ(f->Open(), kOk);
  ASSERT_EQ(Write(*f, 0, 0, "00400040"), kOk);
  ASSERT_EQ(f->Close(), kOk);
  std::string file = TempDir::Read(dir / "run.dat");
  ASSERT_EQ(file.size(), 116 + 8 + 4 + kEmptySummary);
  EXPECT_EQ(file.substr(file.size() - 4), "TWKZ");
  binio::BinReader r(file);
  r.Seek(file.size() - 8);
  EXPECT_EQ(r.ReadI32(), 116 + 8 + 4);
  // The header's start time is the time of the first block.
  r.Seek(48);
  EXPECT_EQ(r.ReadI32(), kNow);
  // Closing again adds nothing.
  EXPECT_EQ(f->Close(), kOk);
  EXPECT_EQ(TempDir::Read(dir / "run.dat").size(), file.size());
}

TEST(DataFileDat, DestroyedWithoutCloseStillWritesSummary) {
  TempDir dir;
  {
    auto f = NewFile(dir);
    ASSERT_EQ(f->Open(), kOk);
    ASSERT_EQ(f->StepChange(1, 1, Step(1, 1, 1, 10, 0, 0, 5, 5)), kOk);
    ASSERT_EQ(Write(*f, 1, 1, "00800123"), kOk);
  }
  std::string file = TempDir::Read(dir / "run.dat");
  ASSERT_EQ(file.size(), 116 + 8 + 4 + kEmptySummary + 12 + 28);
  EXPECT_EQ(file.substr(file.size() - 4), "TWKZ");
}

TEST(DataFileDat, EveryBlockIsOnDiskBeforeTheNextCall) {
  TempDir dir;
  auto f = NewFile(dir);
  ASSERT_EQ(f->Open(), kOk);
  ASSERT_EQ(Write(*f, 0, 0, "00400040"), kOk);
  // Read through a second handle while the writer keeps the file open.
  EXPECT_EQ(TempDir::Read(dir / "run.dat").size(), 116 + 8 + 4u);
  ASSERT_EQ(Write(*f, 0, 0, "00200020"), kOk);
  EXPECT_EQ(TempDir::Read(dir / "run.dat").size(), 116 + 8 + 8u);
}

TEST(DataFileDat, KilledWriterLeavesEveryWrittenBlockOnDisk) {
  TempDir dir;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CDataFileDat f(dir / "run", "Galvora", "Exp0");
    if (f.Open() != kOk) ::_exit(1);
    for (uint32_t channel = 0; channel < 3; ++channel) {
      const uint8_t block[] = {0x00, 0x40, 0x00, 0x40};
      if (f.WriteData(0, channel, block, sizeof block, 1) != kOk) ::_exit(2);
    }
    ::kill(::getpid(), SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << WEXITSTATUS(status);
  // Header, unit and channel prefix with the first block, two more
  // channel prefixes and blocks; no summary.
  EXPECT_EQ(TempDir::Read(dir / "run.dat").size(), 116u + 8 + 4 + 2 * (4 + 4));
}

TEST(DataFileDat, IdsOutsideTheTablesAreRefusedAndNothingIsWritten) {
  TempDir dir;
  auto f = NewFile(dir);
  ASSERT_EQ(f->Open(), kOk);
  for (auto [unit, channel] : std::vector<std::pair<uint32_t, uint32_t>>{{12, 0}, {0, 8}, {100, 0}, {255, 255}}) {
    EXPECT_EQ(f->SetAttribute(unit, channel, CDataFileDat::kAttributeUnitPresent, 0), kInvalidArg);
    EXPECT_EQ(f->SetAttribute(unit, channel, CDataFileDat::kAttributeWeight, 1), kInvalidArg);
    EXPECT_EQ(f->StepChange(unit, channel, Step(1, 1, 1, 1, 1, 0, 1, 1)), kInvalidArg);
    EXPECT_EQ(Write(*f, unit, channel, "00400040"), kInvalidArg);
  }
  EXPECT_EQ(f->Length(), 0);
  EXPECT_TRUE(CDataFileDat::InTables(11, 7));
}

TEST(DataFileDat, AttributeValues) {
  TempDir dir;
  auto f = NewFile(dir);
  EXPECT_EQ(f->SetAttribute(1, 0, CDataFileDat::kAttributeAuxV1, 3), kOk);
  EXPECT_EQ(f->SetAttribute(1, 0, 1, 4), kOk);
  EXPECT_EQ(f->SetAttribute(1, 0, 2, -1), kOk);  // no link
  EXPECT_EQ(f->SetAttribute(1, 0, 3, 16), kInvalidArg);
  EXPECT_EQ(f->SetAttribute(1, 0, 3, -2), kInvalidArg);
  EXPECT_EQ(f->SetAttribute(1, 0, 10, 1), kInvalidArg);
  EXPECT_EQ(f->SetAttribute(1, 0, 11, 1), kInvalidArg);
  EXPECT_EQ(f->SetAttribute(1, 0, CDataFileDat::kAttributeAuxT, 40000), kFail);
  EXPECT_EQ(f->SetAttribute(1, 0, CDataFileDat::kAttributeAuxV1, std::nan("")), kFail);
  EXPECT_EQ(f->SetAttribute(1, 0, CDataFileDat::kAttributeWeight, 1e300), kFail);
  ASSERT_EQ(f->Open(), kOk);
  ASSERT_EQ(Write(*f, 1, 0, "00400040"), kOk);
  ASSERT_EQ(f->Close(), kOk);
  std::string file = TempDir::Read(dir / "run.dat");
  // Map[1][3] and map[1][4] name main channel 0 (stored as 1).
  binio::BinReader r(file);
  r.Seek(file.size() - 2888 + 192 + (1 * 16 + 3) * 2);
  EXPECT_EQ(r.ReadI16(), 1);
  EXPECT_EQ(r.ReadI16(), 1);
  EXPECT_EQ(r.ReadI16(), 0);
}

TEST(DataFileDat, OpenFailureGivesAText) {
  TempDir dir;
  CDataFileDat f(dir / "missing/folder/run", "Galvora", "Exp0");
  std::vector<std::string> traces;
  f.SetTrace([&](int, const std::string& t) { traces.push_back(t); });
  EXPECT_EQ(f.Open(), kFail);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_NE(f.ErrorText().find("No such file or directory"), std::string::npos) << f.ErrorText();
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0].rfind("CDataFile::Open() - ", 0), 0u);
  // A file that is not open takes nothing and fails nothing.
  EXPECT_EQ(Write(f, 0, 0, "00400040"), kOk);
  EXPECT_EQ(f.Close(), kOk);
}

TEST(DataFileDat, WriteErrorIsReportedAndTheFileStaysOpen) {
  // A disk that takes nothing (a file-size limit: no link to a full device,
  // which the writer never follows).
  TempDir dir;
  CDataFileDat g(dir / "full", "Galvora", "Exp0");
  ASSERT_EQ(g.Open(), kOk);
  {
    testsupport::ScopedFileSizeLimit full(0);
    // The refused block is kept for the disk, not lost.
    EXPECT_EQ(Write(g, 0, 0, "00400040"), kOk);
    EXPECT_EQ(g.State(), CDataFile::WriteState::Holding);
  }
  EXPECT_FALSE(g.ErrorText().empty());
  EXPECT_TRUE(g.IsOpen());
}

// --- Unit streams decoded into a file ---------------------------------

// The least a channel does between its decoder and its data file.
class FileChannel : public testsupport::QuietReadingSink {
 public:
  FileChannel(CDataFileDat& file, uint32_t unit, uint32_t channel)
      : decoder(*this), file_(file), unit_(unit), channel_(channel) {
    decoder.SetChannelNumber(channel);
    decoder.Start({CReadingDecoder::kNoLink, CReadingDecoder::kNoLink, CReadingDecoder::kNoLink,
                   CReadingDecoder::kNoLink},
                  0);
    file_.SetAttribute(unit, channel, CDataFileDat::kAttributeUnitPresent, 0);
  }
  // Decodes one reply as the experiment does, through a small buffer.
  void Reply(const std::vector<uint16_t>& words) {
    std::string reply = "00:";
    for (uint16_t w : words) reply += static_cast<char>(w >> 8), reply += static_cast<char>(w & 0xFF);
    size_t pos = 3, before;
    int32_t r;
    do {
      before = pos;
      size_t written = 0;
      r = decoder.ProcessData(reply, pos, buf_, sizeof buf_, written);
      if (written) {
        ASSERT_EQ(file_.WriteData(unit_, channel_, buf_, written, decoder.ReadingsWritten()), kOk);
      }
    } while (r == kFalse && pos != before);
    ASSERT_EQ(r, kOk);
  }

  void StepChange(const SChannel7350Step& s) override { file_.StepChange(unit_, channel_, s); }
  bool PublishReading(const std::array<double, kReadingsPerSet7350>&) override {
    ++published;
    return true;
  }
  bool Disabled() const override { return disabled_; }
  void Disable() override { disabled_ = true; }

  CReadingDecoder decoder;
  int published = 0;

 private:
  CDataFileDat& file_;
  uint32_t unit_, channel_;
  bool disabled_ = false;
  uint8_t buf_[40];
};

// Data words of a channel in the file's word stream, by the reader's rules.
std::map<std::pair<int, int>, int> DataWordsPerChannel(const std::string& file, int32_t end) {
  std::map<std::pair<int, int>, int> words;
  int unit = -1, channel = -1;
  size_t i = 116;
  auto u8 = [&](size_t k) { return static_cast<uint8_t>(file[k]); };
  while (i + 1 < static_cast<size_t>(end)) {
    if (u8(i) == 0x00 && u8(i + 1) == 0x80) {
      uint8_t v = u8(i + 2), code = u8(i + 3);
      i += 4;
      if (code == 0xFF) unit = v;
      else if (code == 0xFE) channel = v;
      else if (code == 0x20 && (v == 2 || v == 3 || v == 7 || v == 8 || v == 9)) i += 4;
    } else {
      ++words[{unit, channel}];
      i += 2;
    }
  }
  return words;
}

// Syncs to the disk, paced by an injected millisecond clock: on the
// owner's tick at most one a second while blocks come in, none when
// nothing new was written, never by a block itself, and one on close.
TEST(DataFileDat, SyncedAtMostOnceASecondAndOnClose) {
  TempDir dir;
  auto f = NewFile(dir);
  int64_t nowMs = 50000;
  f->SetSyncClock([&] { return nowMs; });
  ASSERT_EQ(f->Open(), kOk);
  EXPECT_EQ(f->SyncCount(), 0u);
  struct Step {
    int64_t atMs;
    bool write;  // a block; otherwise the owner's tick
    uint64_t syncs;
  };
  const Step steps[] = {
      {50000, true, 0},  {50400, false, 0}, {50999, false, 0},  // within the first second of the file
      {51000, false, 1}, {51001, true, 1},  {51500, false, 1},  // due at one second, then half a second on
      {52000, false, 2},                                         // the block after the last sync
      {55000, false, 2},                                         // nothing new: no sync however long
      {55001, true, 2},  {58000, true, 2},                      // blocks never sync by themselves
      {58001, false, 3}, {58002, true, 3},  {58500, false, 3},  {59001, false, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "at " << s.atMs << (s.write ? " block" : " tick"));
    nowMs = s.atMs;
    if (s.write) ASSERT_EQ(Write(*f, 0, 1, "0100 0200"), kOk);
    else ASSERT_EQ(f->SyncIfDue(), kOk);
    EXPECT_EQ(f->SyncCount(), s.syncs);
  }
  nowMs += 10;  // closing never waits for the interval
  ASSERT_EQ(f->Close(), kOk);
  EXPECT_EQ(f->SyncCount(), 5u);
  nowMs += 5000;
  EXPECT_EQ(f->SyncIfDue(), kOk);  // a closed file has nothing to sync
  EXPECT_EQ(f->SyncCount(), 5u);
}

// A file that never received a block is still synced when closed, and a
// reopened file paces its syncs from the new opening.
TEST(DataFileDat, EmptyFileSyncedOnCloseAndPacedAfresh) {
  TempDir dir;
  auto f = NewFile(dir);
  int64_t nowMs = 0;
  f->SetSyncClock([&] { return nowMs; });
  ASSERT_EQ(f->Open(), kOk);
  nowMs = 5000;
  ASSERT_EQ(f->Close(), kOk);
  EXPECT_EQ(f->SyncCount(), 1u);
  ASSERT_EQ(f->Open(), kOk);
  EXPECT_EQ(f->SyncCount(), 0u);
  nowMs = 5500;
  ASSERT_EQ(Write(*f, 0, 1, "0100 0200"), kOk);
  EXPECT_EQ(f->SyncIfDue(), kOk);
  EXPECT_EQ(f->SyncCount(), 0u);  // half a second after the reopening
  nowMs = 6000;
  EXPECT_EQ(f->SyncIfDue(), kOk);
  EXPECT_EQ(f->SyncCount(), 1u);
}

TEST(DataFileDat, DecodedRunStepOffsetsPointAtTheirHeaders) {
  TempDir dir;
  auto f = NewFile(dir);
  ASSERT_EQ(f->Open(), kOk);
  FileChannel a(*f, 4, 0), b(*f, 4, 3), c(*f, 7, 1);
  std::vector<FileChannel*> channels = {&a, &b, &c};
  for (int cycle = 0; cycle < 12; ++cycle) {
    for (size_t k = 0; k < channels.size(); ++k) {
      std::vector<uint16_t> words;
      // Step 2 ends a reply: the other channels write before its readings.
      if (cycle == 0) words.insert(words.end(), {0x8000, 0x2301});
      if (cycle == 8) words.insert(words.end(), {0x8000, 0x2303});
      if (cycle == 5) words.insert(words.end(), {0x8000, 0x2007, 0x4120, 0x0000, 0x1000, 0x1000});
      for (int r = 0; r < int(k) + 3; ++r) words.insert(words.end(), {uint16_t(0x0100 + r), 0x0200});
      if (cycle == 3) words.insert(words.end(), {0x8000, 0x2302});
      if (cycle == 11) words.insert(words.end(), {0x8000, 0x2004});
      channels[k]->Reply(words);
    }
  }
  ASSERT_EQ(f->Close(), kOk);
  std::string file = TempDir::Read(dir / "run.dat");
  binio::BinReader r(file);
  r.Seek(file.size() - 8);
  const int32_t summaryOffset = r.ReadI32();
  auto words = DataWordsPerChannel(file, summaryOffset);
  for (auto [unit, channel, ch] :
       std::vector<std::tuple<uint32_t, uint32_t, FileChannel*>>{{4, 0, &a}, {4, 3, &b}, {7, 1, &c}}) {
    const auto& steps = f->Steps(unit, channel);
    ASSERT_EQ(steps.size(), 3u);
    for (const auto& s : steps) {
      ASSERT_GE(s.dataOffset, 116);
      ASSERT_LT(s.dataOffset + 4, summaryOffset);
      EXPECT_EQ(file.substr(s.dataOffset, 4), std::string("\x00\x80", 2) + char(s.stepNumber) + '\x23')
          << "unit " << unit << " channel " << channel << " step " << s.stepNumber;
    }
    EXPECT_EQ(f->TotalReadings(unit, channel), ch->published);
    EXPECT_EQ(words[std::make_pair(int(unit), int(channel))], 2 * ch->published);
  }
}

}  // namespace
