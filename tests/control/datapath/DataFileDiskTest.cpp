// The .dat writer and its disk: blocks the disk refuses are kept and
// written in order once it takes them again, byte for byte the file a run
// without the refusal writes; past the bound of what is kept the file
// takes no more and ends after a whole block, without its summary; a new
// file is never created through a link planted at its name.
//
// A full disk is a file-size limit: writes past it fail as a full disk's
// do, the one that crosses it part-way.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "control/datafiles/CDataFileDat.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"

using namespace gctl;
using namespace gctl::datapath;
using testsupport::ScopedFileSizeLimit;
using testsupport::TempDir;

namespace {

constexpr int64_t kNow = 1700000000;
using State = CDataFile::WriteState;

std::unique_ptr<CDataFileDat> NewFile(const std::string& base) {
  auto f = std::make_unique<CDataFileDat>(base, "Galvora", "Exp3");
  f->SetClock([] { return kNow; });
  int64_t ms = 0;
  f->SetSyncClock([ms]() mutable { return ms += 2000; });  // every tick may sync
  return f;
}

// One step of a small run over two units: a step change, or a block of
// `words` readings words of a channel (readings of two words each).
struct Op {
  uint32_t unit, channel;
  int32_t step;  // 0: a data block
  int words;
};
const std::vector<Op> kRun = {
    {1, 0, 1, 0}, {1, 0, 0, 20}, {1, 2, 1, 0}, {1, 2, 0, 14}, {1, 0, 0, 30}, {4, 1, 1, 0},  //
    {4, 1, 0, 12}, {1, 0, 2, 0}, {1, 0, 0, 26}, {1, 2, 0, 8},  {4, 1, 0, 40}, {1, 0, 0, 6},  //
    {1, 2, 2, 0},  {1, 2, 0, 18}, {4, 1, 0, 10}, {1, 0, 0, 16},
};

// Plays ops [from, to) of the run; `before(i)` runs ahead of op i. Answers
// the results of the blocks' writes.
std::vector<int32_t> Play(CDataFileDat& f, size_t from, size_t to, const std::function<void(size_t)>& before = {}) {
  std::vector<int32_t> results;
  for (size_t i = from; i < to; ++i) {
    if (before) before(i);
    const Op& op = kRun[i];
    if (op.step) {
      // The step's header opens the block that follows for the channel.
      f.StepChange(op.unit, op.channel, SChannel7350Step{1, op.step, 1, 4, 3, 0, static_cast<int32_t>(kNow), 0});
      std::vector<uint8_t> header{0x00, 0x80, static_cast<uint8_t>(op.step), 0x23};
      results.push_back(f.WriteData(op.unit, op.channel, header.data(), header.size(), 0));
      continue;
    }
    std::vector<uint8_t> b;
    for (int w = 0; w < op.words; ++w) {
      b.push_back(static_cast<uint8_t>(i * 16 + w));
      b.push_back(static_cast<uint8_t>(op.unit));
    }
    results.push_back(f.WriteData(op.unit, op.channel, b.data(), b.size(), static_cast<uint32_t>(op.words / 2)));
  }
  return results;
}

std::string ReferenceRun(const TempDir& dir) {
  auto f = NewFile(dir / "reference");
  EXPECT_EQ(f->Open(), kOk);
  Play(*f, 0, kRun.size());
  EXPECT_EQ(f->Close(), kOk);
  return TempDir::Read(dir / "reference.dat");
}

int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// --- Refused blocks kept and written later ------------------------------------

enum class Room { NextBlock, Tick, Close };

TEST(DataFileDisk, RefusedBlocksAreWrittenInOrderOnceTheDiskTakesThem) {
  struct Case {
    const char* name;
    size_t fullAt;    // the disk fills ahead of this op
    int64_t spare;    // bytes it still takes past the file's end then
    size_t roomAt;    // room again ahead of this op (NextBlock)
    Room room;
  };
  const Case cases[] = {
      {"whole block refused, room for the next", 4, 0, 11, Room::NextBlock},
      {"block cut part-way, room for the next", 4, 9, 11, Room::NextBlock},
      {"header refused, room on the tick", 0, 50, 0, Room::Tick},
      {"refused to the end, room at closing", 8, 3, 0, Room::Close},
      {"refused for one block only", 10, 1, 11, Room::NextBlock},
  };
  TempDir dir;
  const std::string reference = ReferenceRun(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = dir / "run";
    auto f = NewFile(base);
    ASSERT_EQ(f->Open(), kOk);
    std::unique_ptr<ScopedFileSizeLimit> full;
    int64_t onDisk = -1;
    auto faults = [&](size_t i) {
      if (i == c.fullAt) {
        onDisk = SizeOf(f->Path());
        full = std::make_unique<ScopedFileSizeLimit>(static_cast<rlim_t>(onDisk + c.spare));
      }
      if (c.room == Room::NextBlock && i == c.roomAt) {
        // Nothing of a refused block stayed in the file meanwhile.
        EXPECT_EQ(SizeOf(f->Path()), onDisk);
        EXPECT_EQ(f->State(), State::Holding);
        EXPECT_GT(f->PendingBytes(), 0u);
        EXPECT_NE(f->WriteErrorText().find(f->Path()), std::string::npos) << f->WriteErrorText();
        full.reset();
      }
    };
    for (int32_t r : Play(*f, 0, kRun.size(), faults)) EXPECT_EQ(r, kOk) << "a refused block is kept, not lost";
    if (c.room != Room::NextBlock) {
      EXPECT_EQ(f->State(), State::Holding);
      EXPECT_EQ(SizeOf(f->Path()), onDisk);
      full.reset();
      if (c.room == Room::Tick) {
        EXPECT_EQ(f->SyncIfDue(), kOk);
        EXPECT_EQ(f->State(), State::Writing);
        EXPECT_EQ(f->PendingBytes(), 0u);
      }
    }
    ASSERT_EQ(f->Close(), kOk) << f->ErrorText();
    EXPECT_EQ(f->State(), State::Writing);
    EXPECT_EQ(f->DroppedBytes(), 0u);
    EXPECT_TRUE(TempDir::Read(base + ".dat") == reference) << "the file is the one a run without the refusal writes";
  }
}

// A block goes to the file in one write with the prefix made for it: a
// disk that fills at any byte of it, in the prefix or in the data, leaves
// the file ending after the block before, and the block is written whole
// once the disk takes it again.
TEST(DataFileDisk, BlockRefusedAtEveryByteOfItsPrefixAndDataIsWrittenWholeLater) {
  TempDir dir;
  const std::string reference = ReferenceRun(dir);
  const size_t fullAt = 10;  // unit 4 after unit 1: an 8-byte prefix, then 40 words
  const int64_t blockBytes = 8 + 2 * kRun[fullAt].words;
  for (int64_t spare = 0; spare < blockBytes; ++spare) {
    SCOPED_TRACE("room for " + std::to_string(spare) + " bytes of the block");
    const std::string base = dir / "run";
    auto f = NewFile(base);
    ASSERT_EQ(f->Open(), kOk);
    Play(*f, 0, fullAt);
    const int64_t onDisk = SizeOf(f->Path());
    {
      ScopedFileSizeLimit full(static_cast<rlim_t>(onDisk + spare));
      EXPECT_EQ(Play(*f, fullAt, fullAt + 1), std::vector<int32_t>{kOk});
      EXPECT_EQ(SizeOf(f->Path()), onDisk) << "nothing of the refused block stays in the file";
      EXPECT_EQ(f->State(), State::Holding);
      EXPECT_EQ(f->PendingBytes(), static_cast<size_t>(blockBytes));
    }
    for (int32_t r : Play(*f, fullAt + 1, kRun.size())) EXPECT_EQ(r, kOk);
    ASSERT_EQ(f->Close(), kOk) << f->ErrorText();
    EXPECT_TRUE(TempDir::Read(base + ".dat") == reference) << "the file is the one a run without the refusal writes";
  }
}

// --- Past the bound -------------------------------------------------------------

TEST(DataFileDisk, PastTheBoundTheFileTakesNoMoreAndEndsAfterAWholeBlock) {
  struct Case {
    const char* name;
    bool roomBeforeClosing;
  };
  TempDir dir;
  const std::string reference = ReferenceRun(dir);
  for (const Case& c : {Case{"disk still full at closing", false}, Case{"room again at closing", true}}) {
    SCOPED_TRACE(c.name);
    const std::string base = dir / "run";
    auto f = NewFile(base);
    f->SetPendingLimit(100);
    ASSERT_EQ(f->Open(), kOk);
    const size_t fullAt = 4;
    Play(*f, 0, fullAt);
    const int64_t onDisk = SizeOf(f->Path());
    auto full = std::make_unique<ScopedFileSizeLimit>(static_cast<rlim_t>(onDisk + 5));
    std::vector<int32_t> results = Play(*f, fullAt, kRun.size());
    // Blocks are kept up to the bound; the first past it and all after it
    // are dropped.
    size_t kept = 0;
    while (kept < results.size() && results[kept] == kOk) ++kept;
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, results.size());
    for (size_t i = kept; i < results.size(); ++i) EXPECT_EQ(results[i], kFail) << i;
    EXPECT_EQ(f->State(), State::Overflowed);
    EXPECT_LE(f->PendingBytes(), 100u);
    EXPECT_GT(f->DroppedBytes(), 0u);
    if (c.roomBeforeClosing) full.reset();
    EXPECT_EQ(f->Close(), kFail);
    EXPECT_NE(f->ErrorText().find("without its summary"), std::string::npos) << f->ErrorText();
    EXPECT_NE(f->ErrorText().find(f->Path()), std::string::npos) << f->ErrorText();
    full.reset();

    // The file is the run's start, cut after a whole block: with room again
    // the kept blocks are in it too, and no summary either way.
    const std::string file = TempDir::Read(base + ".dat");
    const std::string upToFull = reference.substr(0, static_cast<size_t>(onDisk));
    ASSERT_GE(file.size(), upToFull.size());
    EXPECT_TRUE(file.compare(0, upToFull.size(), upToFull) == 0);
    EXPECT_TRUE(reference.compare(0, file.size(), file) == 0) << "only whole blocks of the run, in order";
    if (c.roomBeforeClosing)
      EXPECT_GT(file.size(), upToFull.size());
    else
      EXPECT_EQ(file.size(), upToFull.size());
    EXPECT_NE(file.substr(file.size() - 4), "TWKZ");
  }
}

// A run that ends while the disk still refuses the blocks kept for it: the
// file stays open with them, takes no more data, and is closed with its
// summary once the disk has room, byte for byte the file a run without the
// refusal writes; or its owner drops them, and the file says how many
// bytes were lost, as a file past the bound does (Overflowed). The
// readings in the kept blocks are counted as their writers gave them.
TEST(DataFileDisk, BlocksTheDiskStillRefusesAtClosingWaitForItUnlessDropped) {
  TempDir dir;
  const std::string reference = ReferenceRun(dir);
  for (const bool roomReturns : {true, false}) {
    SCOPED_TRACE(roomReturns ? "room again" : "dropped");
    const std::string base = dir / "run";
    auto f = NewFile(base);
    ASSERT_EQ(f->Open(), kOk);
    const size_t fullAt = 6;
    Play(*f, 0, fullAt);
    const int64_t onDisk = SizeOf(f->Path());
    auto full = std::make_unique<ScopedFileSizeLimit>(static_cast<rlim_t>(onDisk));
    for (int32_t r : Play(*f, fullAt, kRun.size())) EXPECT_EQ(r, kOk) << "a refused block is kept, not lost";
    ASSERT_EQ(f->State(), State::Holding);
    const size_t kept = f->PendingBytes();
    ASSERT_GT(kept, 0u);
    uint64_t keptReadings = 0;
    for (size_t i = fullAt; i < kRun.size(); ++i) keptReadings += kRun[i].step ? 0 : kRun[i].words / 2;
    EXPECT_EQ(f->PendingReadings(), keptReadings);
    EXPECT_EQ(f->Close(), kFalse);
    EXPECT_TRUE(f->Waiting());
    EXPECT_TRUE(f->IsOpen());
    EXPECT_EQ(f->State(), State::Holding);
    EXPECT_EQ(f->PendingBytes(), kept);
    EXPECT_EQ(f->DroppedBytes(), 0u);
    // Still full: nothing changes, and a stray block is not taken.
    EXPECT_EQ(f->Close(), kFalse);
    const uint8_t stray[2] = {1, 2};
    EXPECT_EQ(f->WriteData(1, 0, stray, sizeof stray, 1), kOk);
    EXPECT_EQ(f->PendingBytes(), kept);
    EXPECT_EQ(f->PendingReadings(), keptReadings);
    EXPECT_EQ(SizeOf(f->Path()), onDisk);
    if (roomReturns) {
      full.reset();
      ASSERT_EQ(f->Close(), kOk) << f->ErrorText();
      EXPECT_FALSE(f->Waiting());
      EXPECT_FALSE(f->IsOpen());
      EXPECT_EQ(f->State(), State::Writing);
      EXPECT_EQ(f->DroppedBytes(), 0u);
      EXPECT_EQ(f->PendingReadings(), 0u);
      EXPECT_EQ(f->DroppedReadings(), 0u);
      EXPECT_TRUE(TempDir::Read(base + ".dat") == reference) << "the file is the one a run without the refusal writes";
      continue;
    }
    EXPECT_EQ(f->Drop(), kept);
    EXPECT_FALSE(f->Waiting());
    EXPECT_FALSE(f->IsOpen());
    EXPECT_EQ(f->State(), State::Overflowed);
    EXPECT_EQ(f->PendingBytes(), 0u);
    EXPECT_EQ(f->DroppedBytes(), kept);
    EXPECT_EQ(f->PendingReadings(), 0u);
    EXPECT_EQ(f->DroppedReadings(), keptReadings);
    EXPECT_NE(f->ErrorText().find("without its summary"), std::string::npos) << f->ErrorText();
    full.reset();
    const std::string file = TempDir::Read(base + ".dat");
    EXPECT_EQ(file, reference.substr(0, static_cast<size_t>(onDisk))) << "the run's start, cut after a whole block";
  }
}

// A disk that fills at the run's very end: every block is in the file and
// the summary is refused. The summary is kept as the blocks are, after
// them: the file stays open with it and is complete, byte for byte the
// file a run without the refusal writes, once the disk takes it; dropped,
// the file holds every block of the run, for the repair to complete.
TEST(DataFileDisk, ASummaryTheDiskRefusesWaitsForItAsTheBlocksDo) {
  struct Case {
    const char* name;
    size_t fullAt;        // blocks are refused from this op on (kRun.size(): none)
    int64_t summaryRoom;  // bytes of the summary the disk takes at closing
  };
  const Case cases[] = {
      {"the disk fills exactly at the summary", kRun.size(), 0},
      {"the disk fills part-way into the summary", kRun.size(), 1000},
      {"blocks kept, then room for them but not for the summary", 8, 0},
  };
  TempDir dir;
  const std::string reference = ReferenceRun(dir);
  int32_t summaryAt = 0;
  std::memcpy(&summaryAt, reference.data() + reference.size() - 8, 4);
  for (const Case& c : cases) {
    for (const bool roomReturns : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (roomReturns ? ", room again" : ", dropped"));
      const std::string base = dir / "run";
      auto f = NewFile(base);
      ASSERT_EQ(f->Open(), kOk);
      std::unique_ptr<ScopedFileSizeLimit> full;
      Play(*f, 0, kRun.size(), [&](size_t i) {
        if (i == c.fullAt) full = std::make_unique<ScopedFileSizeLimit>(static_cast<rlim_t>(SizeOf(f->Path())));
      });
      full.reset();
      full = std::make_unique<ScopedFileSizeLimit>(static_cast<rlim_t>(summaryAt + c.summaryRoom));
      EXPECT_EQ(f->Close(), kFalse) << "a file without its summary is not closed as if complete";
      EXPECT_TRUE(f->Waiting());
      EXPECT_FALSE(f->Complete());
      EXPECT_EQ(f->State(), State::Holding);
      EXPECT_EQ(f->PendingReadings(), 0u) << "every reading is in the file";
      EXPECT_EQ(f->PendingBytes(), reference.size() - static_cast<size_t>(summaryAt));
      EXPECT_EQ(SizeOf(f->Path()), summaryAt) << "nothing of the refused summary stays in the file";
      EXPECT_EQ(f->SyncIfDue(), kOk);
      EXPECT_EQ(f->Close(), kFalse) << "still full";
      if (roomReturns) {
        full.reset();
        ASSERT_EQ(f->Close(), kOk) << f->ErrorText();
        EXPECT_TRUE(f->Complete());
        EXPECT_FALSE(f->Waiting());
        EXPECT_EQ(f->State(), State::Writing);
        EXPECT_EQ(f->PendingBytes(), 0u);
        EXPECT_TRUE(TempDir::Read(base + ".dat") == reference) << "the file is the one a run without the refusal writes";
        continue;
      }
      EXPECT_EQ(f->Drop(), 0u) << "no data is dropped with the summary";
      EXPECT_FALSE(f->Complete());
      EXPECT_FALSE(f->IsOpen());
      EXPECT_EQ(f->DroppedBytes(), 0u);
      EXPECT_EQ(f->DroppedReadings(), 0u);
      EXPECT_NE(f->ErrorText().find("without its summary"), std::string::npos) << f->ErrorText();
      EXPECT_NE(f->ErrorText().find("every reading is in it"), std::string::npos) << f->ErrorText();
      full.reset();
      EXPECT_TRUE(TempDir::Read(base + ".dat") == reference.substr(0, static_cast<size_t>(summaryAt)))
          << "every block of the run, for the repair";
    }
  }
}

// --- Never through a link -------------------------------------------------------

TEST(DataFileDisk, ANewFileIsNeverCreatedThroughALink) {
  struct Case {
    const char* name;
    std::function<void(const std::string& at, const std::string& outside)> plant;
    bool opens;
    const char* reason;
  };
  const Case cases[] = {
      {"dangling link", [](const std::string& at, const std::string& out) { ASSERT_EQ(::symlink(out.c_str(), at.c_str()), 0); },
       false, "is a link"},
      {"link to a file",
       [](const std::string& at, const std::string& out) {
         std::FILE* o = std::fopen(out.c_str(), "wb");
         std::fputs("precious", o);
         std::fclose(o);
         ASSERT_EQ(::symlink(out.c_str(), at.c_str()), 0);
       },
       false, "is a link"},
      {"folder", [](const std::string& at, const std::string&) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); }, false,
       "folder or device"},
      {"earlier run's file, also reached by a second name",
       [](const std::string& at, const std::string& out) {
         std::FILE* o = std::fopen(at.c_str(), "wb");
         std::fputs("precious", o);
         std::fclose(o);
         ASSERT_EQ(::link(at.c_str(), out.c_str()), 0);
       },
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder, elsewhere;
    const std::string outside = elsewhere / "target.dat";
    c.plant(folder / "run.dat", outside);
    const std::string before = TempDir::Read(outside);
    const bool existed = SizeOf(outside) >= 0;
    auto f = NewFile(folder / "run");
    ASSERT_EQ(f->Open() == kOk, c.opens) << f->ErrorText();
    if (c.opens) {
      Play(*f, 0, 4);
      ASSERT_EQ(f->Close(), kOk);
      EXPECT_EQ(TempDir::Read(folder / "run.dat").substr(0, 12), "Galvora_Data") << "the earlier file is replaced";
    } else {
      EXPECT_NE(f->ErrorText().find(c.reason), std::string::npos) << f->ErrorText();
      EXPECT_NE(f->ErrorText().find(folder / "run.dat"), std::string::npos) << f->ErrorText();
      EXPECT_FALSE(f->IsOpen());
    }
    // Nothing was written outside the folder.
    EXPECT_EQ(SizeOf(outside) >= 0, existed);
    EXPECT_EQ(TempDir::Read(outside), before);
  }
}

}  // namespace
