// Files written by the instrument engine's .dat writer, read back by the
// readers, the decoding to .res, the repair and the snapshot.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DatBuilder.h"
#include "control/datafiles/CDataFileDat.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataFileRepair.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/DecodeData.h"
#include "session/SessionBoosters.h"
#include "datafiles/Snapshot.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using gctl::CDataFileDat;
using gctl::SChannel7350Step;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

constexpr int64_t kNow = 1700000000;

struct Block {
  std::vector<uint8_t> b;
  Block& H(int code, int value) {
    b.insert(b.end(), {0x00, 0x80, static_cast<uint8_t>(value), static_cast<uint8_t>(code)});
    return *this;
  }
  Block& W(int w) {
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(w >> 8));
    return *this;
  }
};

// Unit 2 channel 5 with an auxiliary voltage input (auxiliary channel 3)
// and a thermocouple; unit 2 channel 6 behind a booster (code 3); unit 3
// channel 0 plain. Returns the file's path.
// `beforeReading(f, k)` runs ahead of reading k's blocks.
std::string EngineRun(const TempDir& dir, int readings, const char* name = "engine",
                      const std::function<void(CDataFileDat&, int)>& beforeReading = {}) {
  CDataFileDat f(dir / name, "Galvora", "Exp3");
  f.SetClock([] { return kNow; });
  EXPECT_EQ(f.Open(), gctl::datapath::kOk);
  f.SetAttribute(2, 5, CDataFileDat::kAttributeUnitPresent, 0);
  f.SetAttribute(2, 5, CDataFileDat::kAttributeAuxV1, 3);
  f.SetAttribute(2, 5, CDataFileDat::kAttributeAuxT, 2);
  f.SetAttribute(2, 6, CDataFileDat::kAttributePowerBooster, 3);
  f.SetAttribute(3, 0, CDataFileDat::kAttributeUnitPresent, 0);
  auto write = [&](uint32_t u, uint32_t c, const Block& blk) {
    const int32_t r = f.WriteData(u, c, blk.b.data(), blk.b.size(), 0);
    // Past the bound of a full disk a block is dropped.
    if (f.State() != CDataFileDat::WriteState::Overflowed) {
      EXPECT_EQ(r, gctl::datapath::kOk);
    }
  };
  f.StepChange(2, 5, SChannel7350Step{1, 1, 1, 4, 0, 0, static_cast<int32_t>(kNow), 0});
  write(2, 5, Block().H(0x23, 1).H(0x15, 4).H(0x10, 1).H(0x11, 0xFE));
  f.StepChange(2, 6, SChannel7350Step{1, 1, 1, 2, 0, 0, static_cast<int32_t>(kNow), 0});
  write(2, 6, Block().H(0x23, 1).H(0x15, 2).H(0x1B, 2));
  f.StepChange(3, 0, SChannel7350Step{1, 1, 1, 3, 0, 0, static_cast<int32_t>(kNow), 0});
  write(3, 0, Block().H(0x23, 1).H(0x15, 3));
  for (int k = 0; k < readings; ++k) {
    if (beforeReading) beforeReading(f, k);
    write(2, 5, Block().W(0x4000).W(0x2000).H(0x43, 2).W(0x1000).W(320).H(0x30, 0));
    write(2, 6, Block().W(0x4000).W(0x4000).H(0x30, 0));
    write(3, 0, Block().W(100 + k).W(-100 - k).H(0x30, 0));
  }
  for (auto [u, c] : {std::pair{2u, 5u}, std::pair{2u, 6u}, std::pair{3u, 0u}})
    f.StepChange(u, c, SChannel7350Step{1, -1, 1, 0, readings, 0, static_cast<int32_t>(kNow), 0});
  write(3, 0, Block().H(0x20, 6));
  // A run whose disk filled is closed without its summary.
  const int32_t closed = f.Close();
  if (!beforeReading) {
    EXPECT_EQ(closed, gctl::datapath::kOk);
  }
  return f.Path();
}

// The repair's answers for a file of EngineRun: its auxiliary and booster
// maps as the run had them, no backup.
datafiles::RepairChoices EngineRunMaps() {
  datafiles::RepairChoices c;
  c.Backup = false;
  c.AuxUsed = true;
  c.AuxTMap[2][5] = 2;
  c.AuxVMap[2][3] = 6;
  c.BoostersUsed = true;
  for (auto& row : c.BoosterCodes) row.fill(1.0f);
  c.BoosterCodes[2][6] = 3.0f;
  return c;
}

}  // namespace

TEST(EngineFiles, ReadersDecodingRepairAndSnapshotAgreeWithTheEngineWriter) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const int n = 50;
  const std::string path = EngineRun(d, n);

  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options.Cache = true;
  r.Filename = path;
  ASSERT_TRUE(r.OpenFile());
  EXPECT_EQ(r.GetResultCount(-1, -1), 3 * n);
  EXPECT_EQ(r.GetResultCount(3, 6), n);
  EXPECT_EQ(r.GetResultCount(3, 7), n);
  EXPECT_EQ(r.GetResultCount(4, 1), n);
  std::vector<DecodedResultType> all = dftest::ReadAll(r, false);
  ASSERT_EQ(all.size(), static_cast<size_t>(3 * n));
  const DecodedResultType& a = all[0];
  EXPECT_EQ(a.Unit, 3);
  EXPECT_EQ(a.Channel, 6);
  EXPECT_FLOAT_EQ(a.Voltage, 1.0f);
  EXPECT_FLOAT_EQ(a.Current, 0.0625f);
  EXPECT_TRUE(a.AuxVoltage1Found);
  EXPECT_FLOAT_EQ(a.AuxVoltage1, 0.5f);  // 0x1000 x 2^2
  EXPECT_TRUE(a.AuxTemperatureFound);
  EXPECT_FLOAT_EQ(a.AuxTemperature, 20.0f);
  EXPECT_FLOAT_EQ(a.Rate, 50);
  const DecodedResultType& b = all[1];
  EXPECT_EQ(b.Channel, 7);
  EXPECT_FLOAT_EQ(b.Voltage, 0.5f * 10);        // booster code 3: model 1
  EXPECT_FLOAT_EQ(b.Current, 0.5f * 1000);
  EXPECT_EQ(all[2].Unit, 4);
  EXPECT_FLOAT_EQ(all[3 * n - 1].Voltage, (100 + n - 1) / 32768.0f);

  // The columns give the same results, a chunk of any size at a time.
  for (int32_t chunk : {1, 4, 1000}) {
    DataReaderClass c{datafiles::ProgramDataFileOptions()};
    c.Filename = path;
    ASSERT_TRUE(c.OpenFile());
    ResultColumns cols;
    std::vector<DecodedResultType> got;
    while (c.DecodeNextColumns(cols, chunk) > 0)
      cols.ForEachRecord([&](const DecodedResultType& x, const ResultRun&) { got.push_back(x); });
    ASSERT_EQ(got.size(), all.size()) << chunk;
    for (size_t k = 0; k < got.size(); ++k) {
      uint8_t want[DecodedResultType::kSize], have[DecodedResultType::kSize];
      all[k].Encode(want);
      got[k].Encode(have);
      ASSERT_EQ(std::memcmp(want, have, sizeof want), 0) << "chunk " << chunk << " result " << k + 1;
    }
  }

  // Decoding to .res keeps every value.
  ASSERT_EQ(DecodeDataFile(path, datafiles::ProgramDataFileOptions()), 0);
  std::vector<DecodedResultType> res = dftest::ReadAll(DecodedFileName(path));
  ASSERT_EQ(res.size(), all.size());
  for (size_t k = 0; k < res.size(); ++k) ASSERT_EQ(std::memcmp(&res[k], &all[k], sizeof res[k]), 0) << k;

  // The same run cut short by a crash: the repair (with the maps of the
  // run) and the snapshot both bring back every complete result.
  const std::string full = TempDir::Read(path);
  binio::BinReader tail(full.data() + full.size() - 8, 8);
  const int32_t S = tail.ReadI32();
  const std::string cut = full.substr(0, S - 20);
  {
    ui.ExpectMsg("File repaired successfully");
    const std::string p = d.Write("crashed.dat", cut);
    ASSERT_EQ(datafiles::RepairDC(ui, p, EngineRunMaps(), {}), datafiles::RepairResult::Repaired);
    std::vector<DecodedResultType> got = dftest::ReadAll(p);
    ASSERT_GE(got.size(), static_cast<size_t>(3 * n - 3));
    for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(std::memcmp(&got[k], &all[k], sizeof got[k]), 0) << k;
  }
  {
    const std::string p = d.Write("engine_Snapshot.dat", cut);
    ASSERT_TRUE(BuildSnapshotSummary(ui, p));
    SummaryArrayType s = dftest::SummaryOf(p);
    EXPECT_GE(s.CountResults(), 3 * n - 3);
    EXPECT_EQ(s.StepList[2][5].Steps.at(0).FilePosition, 116 + 8 + 1);
  }
}

// The summary the engine writes, read by the program and written again by
// the program, comes back byte for byte, with the values the run set.
TEST(EngineFiles, TheProgramRewritesTheEngineSummaryByteForByte) {
  TempDir d;
  const int n = 7;
  const std::string path = EngineRun(d, n);
  const std::string full = TempDir::Read(path);
  binio::BinReader tail(full.data() + full.size() - 8, 8);
  const int32_t S = tail.ReadI32();
  ASSERT_GT(S, 0);

  const SummaryArrayType s = dftest::SummaryOf(path);
  ASSERT_EQ(s.Tag, "TWKZ");
  EXPECT_EQ(s.UnitPresent[2], 1);
  EXPECT_EQ(s.UnitPresent[3], 1);
  EXPECT_EQ(s.ResultCount[2][5], n);
  EXPECT_EQ(s.FinishTime[3][0], kNow);
  ASSERT_EQ(s.StepList[2][6].Steps.size(), 1u);
  EXPECT_EQ(s.StepList[2][6].Steps[0].StepNumber, 1);
  EXPECT_EQ(s.StepList[2][6].Steps[0].StartTime, kNow);
  EXPECT_EQ(s.AuxTMap[2][5], 2);
  EXPECT_EQ(s.AuxVMap[2][3], 6);
  EXPECT_FLOAT_EQ(s.PowerBoosterCode[2][6], 3.0f);
  EXPECT_FLOAT_EQ(s.PowerBoosterCode[2][5], 1.0f);

  const std::vector<uint8_t> again = SummaryBytes(s, S);
  const std::string engine = full.substr(static_cast<size_t>(S));
  ASSERT_EQ(again.size(), engine.size());
  EXPECT_EQ(std::memcmp(again.data(), engine.data(), engine.size()), 0);
}

// The program's own completion of `path`, a file a run left incomplete;
// then the wizard's repair of `copy`, given the run's maps, which brings
// back every reading that reached the file as the complete run's file
// holds it. Answers the readings of the reference run and of the copy.
std::pair<std::vector<DecodedResultType>, std::vector<DecodedResultType>> CompleteAndRepair(
    ScriptedUi& ui, const std::string& path, const std::string& copy, const std::string& reference) {
  ui.ExpectMsg("File repaired successfully");
  EXPECT_EQ(datafiles::CompleteDataFile(ui, path), datafiles::RepairResult::Repaired);
  ui.VerifyAllShown();
  EXPECT_TRUE(datafiles::DataFileComplete(path));
  ui.ExpectMsg("File repaired successfully");
  EXPECT_EQ(datafiles::RepairDC(ui, copy, EngineRunMaps(), {}), datafiles::RepairResult::Repaired);
  DataReaderClass ref{datafiles::ProgramDataFileOptions()};
  ref.Filename = reference;
  EXPECT_TRUE(ref.OpenFile());
  return {dftest::ReadAll(ref, false), dftest::ReadAll(copy)};
}

// A disk that fills exactly at the run's end and never has room again
// while the engine waits: the file is let go without its summary, every
// reading in it, and the repair completes it with all of them, as the run
// wrote them.
TEST(EngineFiles, AFileWhoseSummaryTheDiskNeverTookIsCompletedByTheRepairWithEveryReading) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const int n = 40;
  const std::string reference = EngineRun(d, n);
  std::unique_ptr<testsupport::ScopedFileSizeLimit> full;
  // Room for the last reading and the run's end, not for the summary.
  const std::string path = EngineRun(d, n, "full", [&](CDataFileDat& f, int k) {
    if (k == n - 1) full = std::make_unique<testsupport::ScopedFileSizeLimit>(static_cast<rlim_t>(f.Length() + 512));
  });
  full.reset();
  EXPECT_FALSE(datafiles::DataFileComplete(path));
  const std::string whole = TempDir::Read(reference);
  int32_t summaryAt = 0;
  std::memcpy(&summaryAt, whole.data() + whole.size() - 8, 4);
  ASSERT_TRUE(TempDir::Read(path) == whole.substr(0, static_cast<size_t>(summaryAt))) << "every block of the run";
  const std::string copy = d.Write("full_copy.dat", TempDir::Read(path));

  const auto [all, got] = CompleteAndRepair(ui, path, copy, reference);
  ASSERT_EQ(got.size(), all.size()) << "no reading is lost";
  for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(std::memcmp(&got[k], &all[k], sizeof got[k]), 0) << k;
}

// A disk that fills mid-run, past what the writer keeps in memory: the file
// ends after a whole block without its summary, and the repair completes
// it with every reading that reached it, as the run wrote them.
TEST(EngineFiles, AFileLeftByAFullDiskIsCompletedByTheRepair) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const int n = 40;
  const std::string reference = EngineRun(d, n);
  std::unique_ptr<testsupport::ScopedFileSizeLimit> full;
  const std::string path = EngineRun(d, n, "full", [&](CDataFileDat& f, int k) {
    if (k != 25) return;
    f.SetPendingLimit(200);
    full = std::make_unique<testsupport::ScopedFileSizeLimit>(static_cast<rlim_t>(f.Length() + 7));
  });
  full.reset();
  EXPECT_FALSE(datafiles::DataFileComplete(path));
  // What the file holds is the run's start, cut after a whole block.
  const std::string left = TempDir::Read(path);
  const std::string whole = TempDir::Read(reference);
  ASSERT_LT(left.size(), whole.size());
  ASSERT_TRUE(whole.compare(0, left.size(), left) == 0);
  const std::string copy = d.Write("full_copy.dat", left);

  const auto [all, got] = CompleteAndRepair(ui, path, copy, reference);
  // Readings 0-24 were written before the disk filled; the blocks kept up
  // to the bound are lost with the disk still full at the end.
  ASSERT_GE(got.size(), static_cast<size_t>(3 * 25 - 3));
  ASSERT_LT(got.size(), all.size());
  for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(std::memcmp(&got[k], &all[k], sizeof got[k]), 0) << k;
}
