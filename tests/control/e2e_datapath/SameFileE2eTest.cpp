// An experiment against a simulated unit on 127.0.0.1 recording into its
// .dat file, and the other roads to that file: a second experiment naming
// it by another spelling (a linked folder, "./", "//") or naming a file
// that waits for the disk after its run is refused, the first run's file
// left whole; so is a file another program's run records into, and one
// its owner made read-only. A file removed, replaced or cut short under
// its run is told to the host, naming which of the run's files it was; so
// is a waiting file's, never told as a file that holds every reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "DataPathE2e.h"
#include "control/datafiles/CDataFileDat.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "platform/FileIdentity.h"
#include "sim/SimulatedUnit.h"
#include "support/OtherProcessWriting.h"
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

// A file waiting for the disk whose name is removed or replaced, or that
// is cut short, from outside: the host is told once, naming the file and
// the readings kept; once the disk has room the kept readings go into the
// file that lost its name (or after the cut), never told as a file that
// holds every reading.
TEST_F(SameFileE2eTest, AWaitingFileRemovedReplacedOrCutShortIsToldOnceAndNeverAsWritten) {
  enum class Loss { Removed, Replaced, CutShort };
  const struct {
    const char* what;
    Loss loss;
    int32_t code;
  } cases[] = {
      {"removed", Loss::Removed, STATUS_DATA_FILE_REMOVED},
      {"replaced", Loss::Replaced, STATUS_DATA_FILE_REPLACED},
      {"cut short", Loss::CutShort, STATUS_DATA_FILE_CUT_SHORT},
  };
  const auto lossCode = [](int32_t code) {
    return code == STATUS_DATA_FILE_REMOVED || code == STATUS_DATA_FILE_REPLACED || code == STATUS_DATA_FILE_CUT_SHORT;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("lost-") + std::to_string(static_cast<int>(c.loss));
    const std::string dat = dir / (name + ".dat");
    sink.waiting.clear();
    const std::string replacement = dir.Write(name + ".tsc", "a schedule");
    const uint8_t words[4] = {0x00, 0x40, 0x00, 0x00};
    auto waiting = std::make_unique<CDataFileDat>(dir / name, "Galvora", "Exp5");
    ASSERT_EQ(waiting->Open(), datapath::kOk);
    // A file cut short held readings before the disk refused the next.
    if (c.loss == Loss::CutShort) {
      ASSERT_EQ(waiting->WriteData(0, 0, words, sizeof words, 1), datapath::kOk);
    }
    {
      testsupport::ScopedFileSizeLimit full(static_cast<rlim_t>(fs::file_size(dat)));
      ASSERT_EQ(waiting->WriteData(0, 0, words, sizeof words, 1), datapath::kOk);
      ASSERT_EQ(waiting->Close(), datapath::kFalse);
      ctrl.KeepWaitingDataFile(std::move(waiting));
      if (c.loss == Loss::Removed) fs::remove(dat);
      else if (c.loss == Loss::Replaced) fs::rename(replacement, dat);
      else fs::resize_file(dat, 10);
      const auto told = [&] {
        return std::count_if(sink.waiting.begin(), sink.waiting.end(),
                             [&](const Sink::Waiting& w) { return w.code == c.code && w.file == dat; }) > 0;
      };
      ASSERT_TRUE(Pump(told));
      const auto heard = std::find_if(sink.waiting.begin(), sink.waiting.end(),
                                      [&](const Sink::Waiting& w) { return w.code == c.code; });
      EXPECT_EQ(heard->readings, 1u);
    }
    // The disk has room again: the file is let go at a later pass, the loss
    // not told again, and no success is told.
    ASSERT_TRUE(Pump([&] { return ctrl.WaitingDataFiles().empty(); }));
    EXPECT_EQ(std::count_if(sink.waiting.begin(), sink.waiting.end(),
                            [&](const Sink::Waiting& w) { return lossCode(w.code); }),
              1)
        << "told once";
    for (const Sink::Waiting& w : sink.waiting) EXPECT_NE(w.code, STATUS_DATA_FILE_WRITE_RESUMED) << w.file;
    if (c.loss == Loss::Replaced) {
      EXPECT_EQ(testsupport::TempDir::Read(dat), "a schedule");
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

// A file cut short from outside under its run has lost readings and
// takes the next ones after a gap: told once, never as a file that holds
// every reading.
TEST_F(SameFileE2eTest, AFileCutShortUnderItsRunIsToldOnce) {
  StartTheFirstRun();
  fs::resize_file(dat, 100);
  ExpectToldOnce(STATUS_DATA_FILE_CUT_SHORT);
  EXPECT_EQ(sink.Count(STATUS_DATA_FILE_WRITE_RESUMED), 0u);
}

// A data file another program's run records into (its engine marks the
// file), or one its owner made read-only, is never replaced by a new
// experiment of this engine: refused, naming the file, and left as it was.
TEST_F(SameFileE2eTest, AFileAnotherProgramRecordsIntoOrAReadOnlyFileIsRefused) {
  const std::string theirs = dir.Write("theirs.dat", "the other program's readings");
  const std::string kept = dir.Write("kept.dat", "the last run's readings");
  fs::permissions(kept, fs::perms(0444));
  testsupport::OtherProcessWriting other(theirs);
  ASSERT_TRUE(other.Marked());
  const struct {
    std::string data;
    HRESULT refused;
    std::string says;
  } cases[] = {
      {theirs, E_INVALIDARG, "The data file " + theirs + " is being recorded by a running experiment"},
      {kept, E_FAIL, "Could not open the data file " + kept + ": cannot replace file " + kept + ": the file is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const std::string bytes = testsupport::TempDir::Read(c.data);
    const platform::FileIdentity before = platform::FileIdentity::OfPath(c.data);
    const std::string base = c.data.substr(0, c.data.size() - 4);
    EXPECT_EQ(ctrl.CreateExperiment(3, base, "Galvora"), c.refused);
    EXPECT_EQ(ctrl.GetErrorDescription(), c.says);
    EXPECT_EQ(ctrl.DeleteExperiment(3), E_INVALIDARG) << "no experiment was made";
    EXPECT_EQ(testsupport::TempDir::Read(c.data), bytes);
    EXPECT_TRUE(platform::FileIdentity::OfPath(c.data).SameAs(before));
  }
  EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0444));
}

// An experiment that records impedance points too writes a pair of files:
// each is asked about before either is made. A .fra that may not be
// replaced (read-only, a link, a folder, another program's run recording
// into it) refuses the experiment, and the .dat beside it, holding an
// earlier run, keeps every byte.
TEST_F(SameFileE2eTest, ARefusedImpedanceFileLeavesTheDataFileBesideItWhole) {
  StartTheFirstRun();
  FinishTheFirstRun();
  const std::string earlier = testsupport::TempDir::Read(dat);
  const std::string fra = base + ".fra";
  const struct {
    const char* what;
    std::function<void()> make;
    HRESULT refused;
    std::string says;
  } cases[] = {
      {"read-only",
       [&] {
         dir.Write("cell.fra", "the last run's impedance points");
         fs::permissions(fra, fs::perms(0444));
       },
       E_FAIL, "Could not open the data file " + fra + ": cannot replace file " + fra + ": the file is read-only"},
      {"a link", [&] { fs::create_symlink(dir / "elsewhere.fra", fra); }, E_FAIL,
       "Could not open the data file " + fra + ": cannot create file " + fra + ": the name is a link"},
      {"a folder", [&] { fs::create_directory(fra); }, E_FAIL,
       "Could not open the data file " + fra + ": cannot create file " + fra + ": the name is taken by a folder"},
      {"recorded by another program", [&] { dir.Write("cell.fra", "the other program's impedance points"); },
       E_INVALIDARG, "The data file " + fra + " is being recorded by a running experiment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fra);
    c.make();
    std::unique_ptr<testsupport::OtherProcessWriting> other;
    if (std::string(c.what) == "recorded by another program") {
      other = std::make_unique<testsupport::OtherProcessWriting>(fra);
      ASSERT_TRUE(other->Marked());
    }
    const bool plain = fs::is_regular_file(fs::symlink_status(fra));
    const std::string fraBytes = plain ? testsupport::TempDir::Read(fra) : std::string();
    const platform::FileIdentity datBefore = platform::FileIdentity::OfPath(dat);
    EXPECT_EQ(ctrl.CreateExperiment(3, base, "Galvora", EXPERIMENT_FLAGS_DAT_FILE | EXPERIMENT_FLAGS_FRA_FILE),
              c.refused);
    EXPECT_EQ(ctrl.GetErrorDescription().rfind(c.says, 0), 0u) << ctrl.GetErrorDescription();
    EXPECT_EQ(ctrl.DeleteExperiment(3), E_INVALIDARG) << "no experiment was made";
    const std::string datAfter = testsupport::TempDir::Read(dat);
    EXPECT_TRUE(datAfter == earlier) << "the earlier run's data file keeps every byte: " << datAfter.size() << " of "
                                     << earlier.size() << " bytes left";
    EXPECT_TRUE(platform::FileIdentity::OfPath(dat).SameAs(datBefore));
    if (plain) {
      EXPECT_EQ(testsupport::TempDir::Read(fra), fraBytes);
    }
    EXPECT_FALSE(fs::exists(dir / "elsewhere.fra")) << "nothing made through the link";
  }
}

TEST_F(SameFileE2eTest, AFileReplacedUnderItsRunIsToldOnce) {
  StartTheFirstRun();
  fs::rename(dir.Write("copy.tsc", "a schedule"), dat);
  ExpectToldOnce(STATUS_DATA_FILE_REPLACED);
  EXPECT_EQ(testsupport::TempDir::Read(dat), "a schedule") << "the file in its place is not written";
}

}  // namespace
