// An experiment against a simulated unit on 127.0.0.1 whose data folder's
// disk fills mid-run (a file-size limit: every write past the file's end
// is refused as a full disk refuses it). The host is told at once; the
// readings that arrive meanwhile are kept and reach the file once the disk
// has room, none lost, also when the run ends before the disk has room;
// past the bound of what is kept, or when the user drops what is kept for
// an ended run (that file's only), the host is told how many readings and
// the file ends after a whole block, for the repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

#include "DataPathE2e.h"
#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "sim/SimulatedUnit.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"

using namespace gctl;
using e2edatapath::DatFile;
using e2edatapath::Sink;
using gsim::ReadingShape;
using gsim::ReadingStream;
using gsim::SimulatedUnit;
using testsupport::ScopedFileSizeLimit;

namespace {

int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class DiskFullE2eTest : public ::testing::Test {
 protected:
  void Begin(size_t holdBytes) {
    context->timings.tickMs = 20;
    context->timings.infoWaitMs = 1000;
    context->timings.unitReplyTimeoutMs = 250;
    context->timings.dataFileHoldBytes = holdBytes;
    ASSERT_TRUE(sim.Start());
    ctrl.SetHostLoop(&loop);
    ctrl.Advise(&sink);
    ASSERT_EQ(ctrl.put_NewReadingInterval(20), S_OK);
  }
  void TearDown() override {
    full.reset();
    ctrl.AbortDataTransfer();
  }
  // What the unit does once it has sent `during` readings of the second
  // step. Whatever it waits for waits however late the test gets to it on
  // a loaded machine.
  enum class Then {
    Completes,        // sends the rest and ends the run
    Waits,            // holds the channel until the test lets it go on
                      // (stream->ReleaseHold()), then as Completes
    KeepsTheChannel,  // sends the rest, then holds the channel until the
                      // host stops it
  };
  // A run of channel 0 whose first step is recorded with room on the disk;
  // the disk is full from the end of it, then the second step's 3000
  // readings come. Answers once the unit has sent `during` of them.
  void RunIntoAFullDisk(uint32_t during, Then then) {
    ReadingShape stamped;
    stamped.stamped = true;
    stream = std::make_shared<ReadingStream>(4000.0);
    stream->Rate(7).Step(1).Readings(300, stamped).Hold().Step(2);
    if (then == Then::Waits) stream->Readings(during).Hold().Readings(3000 - during);
    else stream->Readings(3000);
    if (then == Then::KeepsTheChannel) stream->Hold();
    stream->Complete();
    sim.SetReadingStream(1, stream);
    ASSERT_EQ(ctrl.CreateInstrument(0, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, sim.Port()), S_OK);
    ASSERT_EQ(ctrl.CreateExperiment(2, base, "Galvora"), S_OK) << ctrl.GetErrorDescription();
    ASSERT_EQ(ctrl.AddChannelToExperiment(2, 0, 0), S_OK);
    ASSERT_EQ(ctrl.StartExperiment(2), S_OK);
    // Every word of the first step is in the file before the disk fills.
    const size_t firstStepWords = stream->SentWords().size();
    ASSERT_TRUE(Pump([&] {
      return stream->Holding() && stream->ReadingsSent() >= 300 && DatFile(dat).W(0, 0).size() >= firstStepWords &&
             DatFile(dat).W(0, 0).size() == stream->SentWords().size();
    }));
    fullAt = SizeOf(dat);
    full = std::make_unique<ScopedFileSizeLimit>(static_cast<rlim_t>(fullAt));
    stream->ReleaseHold();
    ASSERT_TRUE(Pump([&] { return stream->ReadingsSent() >= 300 + during; }));
  }
  // A run of channel 0 whose every reading reaches the file, the disk full
  // from the end of its readings with room for the unit's last words but
  // not for the summary. Answers once the run is complete and the host has
  // heard of its file.
  void RunUntilTheSummaryIsRefused() {
    ReadingShape stamped;
    stamped.stamped = true;
    stream = std::make_shared<ReadingStream>(4000.0);
    stream->Rate(7).Step(1).Readings(300, stamped).Hold().Complete();
    sim.SetReadingStream(1, stream);
    ASSERT_EQ(ctrl.CreateInstrument(0, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, sim.Port()), S_OK);
    ASSERT_EQ(ctrl.CreateExperiment(2, base, "Galvora"), S_OK) << ctrl.GetErrorDescription();
    ASSERT_EQ(ctrl.AddChannelToExperiment(2, 0, 0), S_OK);
    ASSERT_EQ(ctrl.StartExperiment(2), S_OK);
    ASSERT_TRUE(Pump([&] {
      return stream->Holding() && stream->ReadingsSent() >= 300 &&
             DatFile(dat).W(0, 0).size() == stream->SentWords().size();
    }));
    fullAt = SizeOf(dat);
    full = std::make_unique<ScopedFileSizeLimit>(static_cast<rlim_t>(fullAt + kRoomForTheLastWords));
    stream->ReleaseHold();
    ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE) > 0 && !sink.waiting.empty(); }, 15000));
    ASSERT_EQ(sink.waiting.size(), 1u);
    EXPECT_EQ(sink.waiting[0].file, dat);
    EXPECT_EQ(sink.waiting[0].code, STATUS_DATA_FILE_WAITING);
    EXPECT_EQ(sink.waiting[0].readings, 0u) << "every reading is in the file";
    EXPECT_LE(static_cast<int>(sink.waiting[0].after), Position(STATUS_EXPERIMENT_COMPLETE));
    // The readings were never refused: nothing said they were kept, or written again.
    EXPECT_EQ(sink.Count(STATUS_DATA_FILE_WRITE_FAILED), 0u);
    EXPECT_EQ(sink.Count(STATUS_DATA_FILE_WRITE_RESUMED), 0u);
    EXPECT_EQ(sink.Count(STATUS_DATA_FILE_FULL), 0u);
    ASSERT_EQ(ctrl.DeleteExperiment(2), S_OK);
    EXPECT_EQ(ctrl.WaitingDataFiles(), std::vector<std::string>{dat});
    ExpectEveryWordWithoutTheSummary();
  }
  // Bytes past the readings the disk still takes: the unit's last words
  // (the channel's completion), far less than any summary.
  static constexpr int64_t kRoomForTheLastWords = 512;
  void ExpectEveryWordWithoutTheSummary() {
    DatFile file(dat);
    EXPECT_FALSE(file.Complete());
    EXPECT_TRUE(file.dataEndsAfterWholeWords);
    EXPECT_LE(SizeOf(dat), fullAt + kRoomForTheLastWords);
    EXPECT_TRUE(file.W(0, 0) == stream->SentWords()) << "every word sent, in order";
  }
  // `ms` bounds the wait for a failure; a loaded machine may need much of it.
  bool Pump(const std::function<bool()>& done, int64_t ms = 10000) { return loop.RunUntil(done, ms); }
  // No summary: the file reads as incomplete, its words are the first ones
  // the unit sent, in order, ending after a whole block.
  void ExpectTheFileEndsWhereTheDiskFilled() {
    DatFile file(dat);
    EXPECT_FALSE(file.Complete());
    EXPECT_TRUE(file.dataEndsAfterWholeWords);
    EXPECT_EQ(SizeOf(dat), fullAt) << "the disk never had room again";
    const std::vector<uint16_t> sent = stream->SentWords();
    const auto& got = file.W(0, 0);
    ASSERT_LE(got.size(), sent.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), sent.begin()));
  }
  // Where the event of a code stands in what the host saw; -1 when never.
  int Position(int32_t code) const {
    auto it = std::find_if(sink.status.begin(), sink.status.end(), [&](const Sink::Status& s) { return s.code == code; });
    return it == sink.status.end() ? -1 : static_cast<int>(it - sink.status.begin());
  }

  testsupport::TempDir dir;
  const std::string base = dir / "cell";
  const std::string dat = base + ".dat";
  SimulatedUnit sim;
  SimpleHostLoop loop;
  // The engine's context is the test's own: a test changes it before it
  // creates the instruments and experiments that read it.
  std::shared_ptr<EngineContext> context = std::make_shared<EngineContext>(DefaultEngineContext());
  CGalvoraCtrl ctrl{std::shared_ptr<const EngineContext>(context)};
  Sink sink;
  std::shared_ptr<ReadingStream> stream;
  std::unique_ptr<ScopedFileSizeLimit> full;
  int64_t fullAt = -1;
};

TEST_F(DiskFullE2eTest, ReadingsArrivingWhileTheDiskIsFullReachTheFileOnceItHasRoom) {
  Begin(EngineTimings{}.dataFileHoldBytes);
  RunIntoAFullDisk(2000, Then::Waits);
  // The host has been told, and nothing more reached the disk.
  EXPECT_TRUE(Pump([&] { return sink.Count(STATUS_DATA_FILE_WRITE_FAILED) == 1; }));
  EXPECT_EQ(SizeOf(dat), fullAt);

  full.reset();  // room again
  // The unit's last readings come once the disk has room: the run ends
  // with room on the disk however late the test got here.
  stream->ReleaseHold();
  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE) > 0; }, 15000));
  EXPECT_TRUE(Pump([&] { return sink.Count(STATUS_DATA_FILE_WRITE_RESUMED) == 1; }));
  ASSERT_EQ(ctrl.DeleteExperiment(2), S_OK);

  for (const auto& s : sink.status) {
    if (s.code < STATUS_DATA_FILE_WRITE_FAILED || s.code > STATUS_DATA_FILE_FULL) continue;
    EXPECT_EQ(s.inst, kDataFileEventInstrument);
    EXPECT_EQ(s.chan, kDataFileEventDat);
    EXPECT_EQ(s.exp, 2);
  }
  EXPECT_LT(Position(STATUS_DATA_FILE_WRITE_FAILED), Position(STATUS_DATA_FILE_WRITE_RESUMED));
  EXPECT_EQ(sink.Count(STATUS_DATA_FILE_FULL), 0u);

  DatFile file(dat);
  ASSERT_TRUE(file.Complete()) << file.bytes.size();
  const std::vector<uint16_t> sent = stream->SentWords();
  const auto& got = file.W(0, 0);
  // Each unstamped reading of the second step is two words.
  EXPECT_EQ(got.size(), sent.size()) << "readings lost: " << (static_cast<int64_t>(sent.size()) - static_cast<int64_t>(got.size())) / 2;
  EXPECT_TRUE(got == sent) << "every word sent, in order";
  EXPECT_EQ(stream->ReadingsSent(), 3300u);
  EXPECT_EQ(file.TotalReadings(0, 0), 3300);
  ASSERT_EQ(file.S(0, 0).size(), 2u);
  for (const auto& s : file.S(0, 0))
    EXPECT_EQ(file.bytes.substr(s.offset, 4), std::string("\x00\x80", 2) + char(s.step) + "\x23");
}

TEST_F(DiskFullE2eTest, PastTheBoundTheHostIsToldAndTheFileEndsAfterAWholeBlock) {
  Begin(4096);
  RunIntoAFullDisk(2000, Then::KeepsTheChannel);
  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_DATA_FILE_FULL) == 1; }));
  EXPECT_LT(Position(STATUS_DATA_FILE_WRITE_FAILED), Position(STATUS_DATA_FILE_FULL));
  // What the host does on hearing it: the run's channel is stopped and the
  // experiment deleted.
  ASSERT_EQ(ctrl.ControlChannel(2, 0, 0, CHANNEL_CONTROL_STOP), S_OK);
  ASSERT_TRUE(Pump([&] {
    for (const auto& f : sim.FrameLog())
      if (f.payload == "CH1;CS;") return true;
    return false;
  }));
  ASSERT_EQ(ctrl.DeleteExperiment(2), S_OK);
  full.reset();
  ExpectTheFileEndsWhereTheDiskFilled();
}

// A run that ends while the disk still refuses what is kept for it: the
// file waits for the disk, with the readings kept for it, after the
// experiment is deleted; the host hears which file waits and how many
// readings are kept before it hears that the run is complete. Once the disk has
// room every reading reaches the file, which is closed with its summary;
// or the user lets them go (AbortDataTransfer), and the host hears how many
// readings were dropped.
TEST_F(DiskFullE2eTest, ARunEndingWhileTheDiskIsStillFullKeepsItsReadingsUntilTheDiskHasRoomOrTheUserDropsThem) {
  Begin(EngineTimings{}.dataFileHoldBytes);
  RunIntoAFullDisk(3000, Then::Completes);
  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE) > 0; }, 15000));
  EXPECT_EQ(sink.Count(STATUS_DATA_FILE_FULL), 0u);
  EXPECT_EQ(sink.Count(STATUS_DATA_FILE_WRITE_RESUMED), 0u);
  ASSERT_EQ(sink.waiting.size(), 1u);
  EXPECT_EQ(sink.waiting[0].file, dat);
  EXPECT_EQ(sink.waiting[0].code, STATUS_DATA_FILE_WAITING);
  EXPECT_LE(static_cast<int>(sink.waiting[0].after), Position(STATUS_EXPERIMENT_COMPLETE));
  EXPECT_GT(Position(STATUS_DATA_FILE_WRITE_FAILED), -1);
  // Every reading of the second step is kept, and counted as readings.
  EXPECT_EQ(sink.waiting[0].readings, 3000u);
  // What the host does on hearing the run is complete.
  ASSERT_EQ(ctrl.DeleteExperiment(2), S_OK);
  EXPECT_EQ(ctrl.WaitingDataFiles(), std::vector<std::string>{dat});
  EXPECT_EQ(SizeOf(dat), fullAt);
  // No new run takes the waiting file's name.
  EXPECT_EQ(ctrl.CreateExperiment(3, base, "Galvora"), E_INVALIDARG);
  EXPECT_NE(ctrl.GetErrorDescription().find(dat), std::string::npos) << ctrl.GetErrorDescription();
  // The file still waits tick after tick while the disk is full: the
  // test's own timer, at the readings timer's period, counts the ticks.
  int ticks = 0;
  const int counter = loop.StartTimer(20, [&] { ++ticks; });
  ASSERT_TRUE(Pump([&] { return ticks >= 5; }));
  loop.StopTimer(counter);
  EXPECT_EQ(ctrl.WaitingDataFiles().size(), 1u);
  EXPECT_EQ(sink.waiting.size(), 1u);
  EXPECT_EQ(SizeOf(dat), fullAt);

  full.reset();  // room again
  ASSERT_TRUE(Pump([&] { return sink.waiting.size() == 2; }));
  EXPECT_EQ(sink.waiting[1].file, dat);
  EXPECT_EQ(sink.waiting[1].code, STATUS_DATA_FILE_WRITE_RESUMED);
  EXPECT_TRUE(ctrl.WaitingDataFiles().empty());
  DatFile file(dat);
  ASSERT_TRUE(file.Complete()) << file.bytes.size();
  const std::vector<uint16_t> sent = stream->SentWords();
  EXPECT_TRUE(file.W(0, 0) == sent) << "every word sent, in order";
  EXPECT_EQ(file.TotalReadings(0, 0), 3300);
  // Nothing is left to drop at the program's end.
  ASSERT_EQ(ctrl.AbortDataTransfer(), S_OK);
  EXPECT_EQ(sink.waiting.size(), 2u);
}

TEST_F(DiskFullE2eTest, ReadingsKeptForAnEndedRunAreDroppedOnlyAtTheUsersWordAndCounted) {
  Begin(EngineTimings{}.dataFileHoldBytes);
  RunIntoAFullDisk(3000, Then::Completes);
  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE) > 0 && !sink.waiting.empty(); }, 15000));
  ASSERT_EQ(ctrl.DeleteExperiment(2), S_OK);
  const uint64_t kept = sink.waiting[0].readings;
  EXPECT_EQ(kept, 3000u);
  ASSERT_EQ(ctrl.AbortDataTransfer(), S_OK);
  ASSERT_EQ(sink.waiting.size(), 2u);
  EXPECT_EQ(sink.waiting[1].file, dat);
  EXPECT_EQ(sink.waiting[1].code, STATUS_DATA_FILE_FULL);
  EXPECT_EQ(sink.waiting[1].readings, kept);
  EXPECT_TRUE(ctrl.WaitingDataFiles().empty());
  full.reset();
  ExpectTheFileEndsWhereTheDiskFilled();
}

// The user drops the readings one waiting file keeps, at once: only that
// file's, counted; another file that waits keeps its readings and is
// written whole once the disk has room, and a run still going on another
// channel of the unit goes on and, ending once the disk has room, is
// recorded whole.
TEST_F(DiskFullE2eTest, DroppingOneWaitingFileNowTouchesNoOtherFileAndNoRunningExperiment) {
  Begin(EngineTimings{}.dataFileHoldBytes);
  ReadingShape stamped;
  stamped.stamped = true;
  // Channel 1 (experiment 2) and channel 3 (experiment 4) end on the full
  // disk; channel 2 (experiment 3) runs on, its file far below the limit.
  stream = std::make_shared<ReadingStream>(4000.0);
  stream->Rate(7).Step(1).Readings(300, stamped).Hold().Step(2).Readings(3000).Complete();
  auto other = std::make_shared<ReadingStream>(4000.0);
  other->NumberFrom(1000000).Rate(7).Step(1).Readings(100, stamped).Hold().Step(2).Readings(3000).Complete();
  auto running = std::make_shared<ReadingStream>(4000.0);
  running->NumberFrom(2000000).Rate(7).Step(1).Readings(50).Hold().Readings(100).Complete();
  sim.SetReadingStream(1, stream);
  sim.SetReadingStream(2, running);
  sim.SetReadingStream(3, other);
  const std::string datOther = dir / "other.dat";
  const std::string datRunning = dir / "running.dat";
  ASSERT_EQ(ctrl.CreateInstrument(0, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, sim.Port()), S_OK);
  const std::vector<std::pair<int16_t, std::string>> runs = {{2, base}, {3, dir / "running"}, {4, dir / "other"}};
  for (int16_t channel = 0; channel < 3; ++channel) {
    const auto& [exp, name] = runs[static_cast<size_t>(channel)];
    ASSERT_EQ(ctrl.CreateExperiment(exp, name, "Galvora"), S_OK) << ctrl.GetErrorDescription();
    ASSERT_EQ(ctrl.AddChannelToExperiment(exp, 0, channel), S_OK);
    ASSERT_EQ(ctrl.StartExperiment(exp), S_OK);
  }
  auto inFile = [](const std::shared_ptr<ReadingStream>& s, const std::string& path, int channel) {
    return s->Holding() && DatFile(path).W(0, channel).size() == s->SentWords().size();
  };
  ASSERT_TRUE(Pump([&] { return inFile(stream, dat, 0) && inFile(running, datRunning, 1) && inFile(other, datOther, 2); }));
  ASSERT_LT(SizeOf(datOther), SizeOf(dat));
  fullAt = SizeOf(dat);
  full = std::make_unique<ScopedFileSizeLimit>(static_cast<rlim_t>(fullAt));
  stream->ReleaseHold();
  other->ReleaseHold();
  ASSERT_TRUE(Pump([&] { return sink.waiting.size() == 2; }, 15000));
  ASSERT_EQ(ctrl.DeleteExperiment(2), S_OK);
  ASSERT_EQ(ctrl.DeleteExperiment(4), S_OK);
  auto waitingFor = [&](const std::string& path) {
    auto it = std::find_if(sink.waiting.begin(), sink.waiting.end(), [&](const auto& w) { return w.file == path; });
    return it == sink.waiting.end() ? Sink::Waiting{} : *it;
  };
  EXPECT_EQ(waitingFor(dat).code, STATUS_DATA_FILE_WAITING);
  EXPECT_EQ(waitingFor(dat).readings, 3000u);
  EXPECT_EQ(waitingFor(datOther).code, STATUS_DATA_FILE_WAITING);
  EXPECT_GT(waitingFor(datOther).readings, 0u);

  ASSERT_EQ(ctrl.DropWaitingDataFile(dat), S_OK) << ctrl.GetErrorDescription();
  ASSERT_EQ(sink.waiting.size(), 3u);
  EXPECT_EQ(sink.waiting[2].file, dat);
  EXPECT_EQ(sink.waiting[2].code, STATUS_DATA_FILE_FULL);
  EXPECT_EQ(sink.waiting[2].readings, 3000u) << "the readings dropped are counted";
  EXPECT_EQ(ctrl.WaitingDataFiles(), std::vector<std::string>{datOther});
  // Nothing is left to drop for that file; nothing is said again.
  EXPECT_EQ(ctrl.DropWaitingDataFile(dat), S_FALSE);
  EXPECT_EQ(sink.waiting.size(), 3u);
  ExpectTheFileEndsWhereTheDiskFilled();

  // The run on channel 2 is still on, its experiment in place.
  EXPECT_EQ(sink.Count(STATUS_EXPERIMENT_COMPLETE, 3), 0u);
  EXPECT_EQ(sink.Count(STATUS_DATA_FILE_FULL, 3), 0u);
  EXPECT_TRUE(inFile(running, datRunning, 1));

  full.reset();  // room again: the other waiting file is written whole
  ASSERT_TRUE(Pump([&] { return sink.waiting.size() == 4; }));
  EXPECT_EQ(sink.waiting[3].file, datOther);
  EXPECT_EQ(sink.waiting[3].code, STATUS_DATA_FILE_WRITE_RESUMED);
  EXPECT_TRUE(ctrl.WaitingDataFiles().empty());
  DatFile otherFile(datOther);
  ASSERT_TRUE(otherFile.Complete()) << otherFile.bytes.size();
  EXPECT_TRUE(otherFile.W(0, 2) == other->SentWords()) << "every word sent, in order";
  EXPECT_EQ(otherFile.TotalReadings(0, 2), 3100);

  // ... and the run on channel 2 goes on and ends as any run does.
  running->ReleaseHold();
  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE, 3) > 0; }, 15000));
  ASSERT_EQ(ctrl.DeleteExperiment(3), S_OK);
  DatFile runningFile(datRunning);
  ASSERT_TRUE(runningFile.Complete()) << runningFile.bytes.size();
  EXPECT_TRUE(runningFile.W(0, 1) == running->SentWords()) << "every word sent, in order";
  EXPECT_EQ(runningFile.TotalReadings(0, 1), 150);
}

}  // namespace

namespace {

// A disk that fills exactly at the run's end: every reading reaches the
// file, its summary does not. The host hears which file waits before it
// hears that the run is complete, and hears that the file holds every
// reading only once the disk has taken its summary and it is complete.
TEST_F(DiskFullE2eTest, ARunWhoseSummaryTheDiskRefusesIsCompletedOnceTheDiskHasRoom) {
  Begin(EngineTimings{}.dataFileHoldBytes);
  RunUntilTheSummaryIsRefused();
  full.reset();  // room again
  ASSERT_TRUE(Pump([&] { return sink.waiting.size() == 2; }));
  EXPECT_EQ(sink.waiting[1].file, dat);
  EXPECT_EQ(sink.waiting[1].code, STATUS_DATA_FILE_WRITE_RESUMED);
  EXPECT_EQ(sink.waiting[1].readings, 0u);
  EXPECT_TRUE(ctrl.WaitingDataFiles().empty());
  DatFile file(dat);
  ASSERT_TRUE(file.Complete()) << file.bytes.size();
  EXPECT_TRUE(file.W(0, 0) == stream->SentWords()) << "every word sent, in order";
  EXPECT_EQ(file.TotalReadings(0, 0), 300);
  ASSERT_EQ(ctrl.AbortDataTransfer(), S_OK);
  EXPECT_EQ(sink.waiting.size(), 2u);
}

// ... and when the disk never has room before the program ends, the host
// hears that the file is left without its summary, no reading lost: every
// word the unit sent is in it, for the repair.
TEST_F(DiskFullE2eTest, ARunWhoseSummaryTheDiskNeverTakesIsLeftWithEveryReadingForTheRepair) {
  Begin(EngineTimings{}.dataFileHoldBytes);
  RunUntilTheSummaryIsRefused();
  ASSERT_EQ(ctrl.AbortDataTransfer(), S_OK);
  ASSERT_EQ(sink.waiting.size(), 2u);
  EXPECT_EQ(sink.waiting[1].file, dat);
  EXPECT_EQ(sink.waiting[1].code, STATUS_DATA_FILE_FULL);
  EXPECT_EQ(sink.waiting[1].readings, 0u) << "no reading was lost";
  EXPECT_TRUE(ctrl.WaitingDataFiles().empty());
  full.reset();
  ExpectEveryWordWithoutTheSummary();
}

}  // namespace
