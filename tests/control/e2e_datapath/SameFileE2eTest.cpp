// An experiment against a simulated unit on 127.0.0.1 recording into its
// .dat file, and the other roads to that file: a second experiment naming
// it by another spelling (a linked folder, "./", "//") or naming a file
// that waits for the disk after its run is refused, the first run's file
// left whole; a file removed or replaced under its run is told to the
// host, naming which of the run's files it was; so is a waiting file's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "DataPathE2e.h"
#include "control/datafiles/CDataFileDat.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "platform/FileIdentity.h"
#include "sim/SimulatedUnit.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"

using namespace gctl;
using e2edatapath::DatFile;
using e2edatapath::Sink;
using gsim::ReadingShape;
using gsim::ReadingStream;
using gsim::SimulatedUnit;
namespace fs = std::filesystem;

namespace {

class SameFileE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context->timings.tickMs = 20;
    context->timings.infoWaitMs = 1000;
    context->timings.unitReplyTimeoutMs = 250;
    ASSERT_TRUE(sim.Start());
    ctrl.SetHostLoop(&loop);
    ctrl.Advise(&sink);
    ASSERT_EQ(ctrl.put_NewReadingInterval(20), S_OK);
    ASSERT_EQ(ctrl.CreateInstrument(0, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, sim.Port()), S_OK);
  }
  void TearDown() override { ctrl.AbortDataTransfer(); }
  bool Pump(const std::function<bool()>& done, int64_t ms = 10000) { return loop.RunUntil(done, ms); }

  // Experiment 2 on channel 0 recording into `base`.dat: 300 readings are
  // in the file, the unit holds the channel until the test lets it go on
  // (stream->ReleaseHold()), then sends 300 more in a second step and
  // completes.
  void StartTheFirstRun() {
    ReadingShape stamped;
    stamped.stamped = true;
    stream = std::make_shared<ReadingStream>(4000.0);
    stream->Rate(7).Step(1).Readings(300, stamped).Hold().Step(2).Readings(300).Complete();
    sim.SetReadingStream(1, stream);
    ASSERT_EQ(ctrl.CreateExperiment(2, base, "Galvora"), S_OK) << ctrl.GetErrorDescription();
    ASSERT_EQ(ctrl.AddChannelToExperiment(2, 0, 0), S_OK);
    ASSERT_EQ(ctrl.StartExperiment(2), S_OK);
    ASSERT_TRUE(Pump([&] {
      return stream->Holding() && stream->ReadingsSent() >= 300 &&
             DatFile(dat).W(0, 0).size() == stream->SentWords().size();
    }));
  }
  // Lets the first run go on to its end; its file then holds every word the
  // unit sent, and its summary.
  void FinishTheFirstRun() {
    stream->ReleaseHold();
    ASSERT_TRUE(Pump([&] { return stream->Finished(); }));
    ASSERT_TRUE(e2edatapath::RunUntilRecorded(ctrl, loop, sink, 0, 2, {0}));
    ASSERT_EQ(ctrl.DeleteExperiment(2), S_OK);
    DatFile file(dat);
    EXPECT_TRUE(file.Complete());
    EXPECT_TRUE(file.W(0, 0) == stream->SentWords())
        << "every word sent, in order: " << file.W(0, 0).size() << " of " << stream->SentWords().size();
    EXPECT_EQ(file.TotalReadings(0, 0), 600);
  }

  void ExpectToldOnce(int32_t code) {
    ASSERT_TRUE(Pump([&] { return sink.Count(code) > 0; }));
    EXPECT_TRUE(sink.Heard(code, kDataFileEventInstrument, kDataFileEventDat));
    EXPECT_EQ(sink.Count(code, 2), 1u);
    stream->ReleaseHold();
    ASSERT_TRUE(Pump([&] { return stream->Finished(); }));
    ASSERT_TRUE(e2edatapath::RunUntilRecorded(ctrl, loop, sink, 0, 2, {0}));
    EXPECT_EQ(sink.Count(code), 1u) << "told once";
  }

  testsupport::TempDir dir;
  const std::string base = dir / "cell";
  const std::string dat = base + ".dat";
  SimulatedUnit sim;
  SimpleHostLoop loop;
  std::shared_ptr<EngineContext> context = std::make_shared<EngineContext>(DefaultEngineContext());
  CGalvoraCtrl ctrl{std::shared_ptr<const EngineContext>(context)};
  Sink sink;
  std::shared_ptr<ReadingStream> stream;
};

TEST_F(SameFileE2eTest, ASecondExperimentOnTheFileByAnotherSpellingIsRefusedAndTheFirstKeepsEveryReading) {
  fs::create_directory_symlink(dir.Path(), dir / "linked");
  const struct {
    const char* what;
    std::string base;
  } spellings[] = {
      {"a linked folder", dir.Path() + "/linked/cell"},
      {"./", dir.Path() + "/./cell"},
      {"//", dir.Path() + "//cell"},
  };
  StartTheFirstRun();
  const platform::FileIdentity first = platform::FileIdentity::OfPath(dat);
  for (const auto& s : spellings) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(ctrl.CreateExperiment(3, s.base, "Galvora"), E_INVALIDARG);
    EXPECT_EQ(ctrl.GetErrorDescription(), "The data file " + s.base + ".dat is being recorded by experiment 2");
    EXPECT_TRUE(platform::FileIdentity::OfPath(dat).SameAs(first)) << "the first run's file is still there";
    EXPECT_EQ(ctrl.DeleteExperiment(3), E_INVALIDARG) << "no second experiment was made";
  }
  // Its .fra file is refused only to an experiment that would make it:
  // one on another .dat beside it may start.
  EXPECT_EQ(ctrl.CreateExperiment(3, dir.Path() + "/./other", "Galvora"), S_OK) << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.DeleteExperiment(3), S_OK);
  FinishTheFirstRun();
}

TEST_F(SameFileE2eTest, AFileThatWaitsForTheDiskIsRefusedByAnySpelling) {
  // A run's file closed while the disk refuses its kept block: it waits.
  auto waiting = std::make_unique<CDataFileDat>(dir / "ended", "Galvora", "Exp5");
  ASSERT_EQ(waiting->Open(), datapath::kOk);
  const uint8_t words[4] = {0x00, 0x40, 0x00, 0x00};
  {
    testsupport::ScopedFileSizeLimit full(0);
    ASSERT_EQ(waiting->WriteData(0, 0, words, sizeof words, 1), datapath::kOk);
    ASSERT_EQ(waiting->Close(), datapath::kFalse);
  }
  ctrl.KeepWaitingDataFile(std::move(waiting));
  fs::create_directory_symlink(dir.Path(), dir / "linked");
  for (const std::string& spelling :
       {dir.Path() + "/linked/ended", dir.Path() + "/./ended", dir.Path() + "//ended"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(ctrl.CreateExperiment(3, spelling, "Galvora"), E_INVALIDARG);
    EXPECT_EQ(ctrl.GetErrorDescription(),
              "The data file " + spelling + ".dat of an ended run still waits for the disk to have room for its readings");
    bool inUse = false;
    EXPECT_EQ(ctrl.DataFileInUse(spelling + ".dat", &inUse), S_OK);
    EXPECT_TRUE(inUse);
  }
  EXPECT_EQ(ctrl.WaitingDataFiles(), std::vector<std::string>{dir / "ended.dat"});
  // The disk has room again: the kept block and the summary are written.
  ASSERT_TRUE(Pump([&] { return ctrl.WaitingDataFiles().empty(); }));
  EXPECT_TRUE(DatFile(dir / "ended.dat").Complete());
}

// A file waiting for the disk whose name is removed or replaced from
// outside: the host is told once, naming the file and the readings kept;
// once the disk has room the kept readings go into the file that lost its
// name, never told as a file that holds every reading.
TEST_F(SameFileE2eTest, AWaitingFileRemovedOrReplacedIsToldOnceAndNeverAsWritten) {
  for (const bool removed : {true, false}) {
    SCOPED_TRACE(removed ? "removed" : "replaced");
    const std::string name = removed ? "gone" : "swapped";
    sink.waiting.clear();
    const std::string replacement = dir.Write(name + ".tsc", "a schedule");
    {
      testsupport::ScopedFileSizeLimit full(0);
      auto waiting = std::make_unique<CDataFileDat>(dir / name, "Galvora", "Exp5");
      ASSERT_EQ(waiting->Open(), datapath::kOk);
      const uint8_t words[4] = {0x00, 0x40, 0x00, 0x00};
      ASSERT_EQ(waiting->WriteData(0, 0, words, sizeof words, 1), datapath::kOk);
      ASSERT_EQ(waiting->Close(), datapath::kFalse);
      ctrl.KeepWaitingDataFile(std::move(waiting));
      const std::string dat = dir / (name + ".dat");
      if (removed) fs::remove(dat);
      else fs::rename(replacement, dat);
      const int32_t code = removed ? STATUS_DATA_FILE_REMOVED : STATUS_DATA_FILE_REPLACED;
      const auto told = [&] {
        return std::count_if(sink.waiting.begin(), sink.waiting.end(),
                             [&](const Sink::Waiting& w) { return w.code == code && w.file == dat; }) > 0;
      };
      ASSERT_TRUE(Pump(told));
      const auto heard = std::find_if(sink.waiting.begin(), sink.waiting.end(),
                                      [&](const Sink::Waiting& w) { return w.code == code; });
      EXPECT_EQ(heard->readings, 1u);
    }
    // The disk has room again: the file is let go at a later pass, the loss
    // not told again, and no success is told.
    ASSERT_TRUE(Pump([&] { return ctrl.WaitingDataFiles().empty(); }));
    EXPECT_EQ(std::count_if(sink.waiting.begin(), sink.waiting.end(),
                            [](const Sink::Waiting& w) {
                              return w.code == STATUS_DATA_FILE_REMOVED || w.code == STATUS_DATA_FILE_REPLACED;
                            }),
              1)
        << "told once";
    for (const Sink::Waiting& w : sink.waiting) EXPECT_NE(w.code, STATUS_DATA_FILE_WRITE_RESUMED) << w.file;
    if (!removed) {
      EXPECT_EQ(testsupport::TempDir::Read(dir / (name + ".dat")), "a schedule");
    }
  }
}

TEST_F(SameFileE2eTest, TheEngineAnswersWhetherItWritesAFileByTheFileItself) {
  StartTheFirstRun();
  fs::create_directory_symlink(dir.Path(), dir / "linked");
  dir.Write("other.dat", "x");
  const struct {
    std::string path;
    bool inUse;
  } cases[] = {
      {dat, true},
      {dir.Path() + "/linked/cell.dat", true},
      {dir.Path() + "/./cell.dat", true},
      {dir.Path() + "//cell.dat", true},
      {dir / "other.dat", false},
      {dir / "missing.dat", false},
  };
  for (const auto& c : cases) {
    bool inUse = !c.inUse;
    EXPECT_EQ(ctrl.DataFileInUse(c.path, &inUse), S_OK);
    EXPECT_EQ(inUse, c.inUse) << c.path;
  }
  FinishTheFirstRun();
  bool inUse = true;
  EXPECT_EQ(ctrl.DataFileInUse(dat, &inUse), S_OK);
  EXPECT_FALSE(inUse) << "the run has ended";
}

// The run goes on, its host told once which of its files lost its name.
TEST_F(SameFileE2eTest, AFileRemovedUnderItsRunIsToldOnce) {
  StartTheFirstRun();
  fs::remove(dat);
  ExpectToldOnce(STATUS_DATA_FILE_REMOVED);
}

TEST_F(SameFileE2eTest, AFileReplacedUnderItsRunIsToldOnce) {
  StartTheFirstRun();
  fs::rename(dir.Write("copy.tsc", "a schedule"), dat);
  ExpectToldOnce(STATUS_DATA_FILE_REPLACED);
  EXPECT_EQ(testsupport::TempDir::Read(dat), "a schedule") << "the file in its place is not written";
}

}  // namespace
