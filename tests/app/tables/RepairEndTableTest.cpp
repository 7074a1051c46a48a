// How the repair of a DC data file ends the word stream: what it writes
// after the last whole item, from where, and what it lists on the way.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "datafiles/DataFileRepair.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace {

using dftest::DatBuilder;

constexpr const char* kEndMarkerLine = "Writing new end of experiment marker";
constexpr const char* kCompleteLine = "Found an experiment complete marker";
constexpr const char* kControl05Line = "Found an experiment control header : 8000 2005";

// The expected words are compared backwards from the rebuilt summary, so a longer list also checks
// what the repair kept ahead of its own words.
struct EndCase {
  const char* name;
  std::function<void(DatBuilder&)> stream;  // after the file header
  bool withSummary;                          // the stream followed by a summary and trailer
  std::vector<int> endsWith;                 // the words just before the rebuilt summary
  int control05Lines;                        // "8000 2005" headers listed
  bool completeFound;
  bool newMarkerLine;
};

// Words are read low byte first: bytes 05 20 give 0x2005. The casts keep a byte such as 0x80 from
// being sign-extended into the upper bits. An odd last byte is dropped.
std::vector<int> Words(const std::string& bytes, size_t from, size_t to) {
  std::vector<int> w;
  for (size_t i = from; i + 1 < to; i += 2)
    w.push_back(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  return w;
}

// The summary's start is a 32-bit number eight bytes before the end of the file, so the file must
// hold at least eight bytes. memcpy copes with an unaligned address.
int32_t SummaryStart(const std::string& bytes) {
  int32_t s = 0;
  std::memcpy(&s, bytes.data() + bytes.size() - 8, 4);
  return s;
}

struct Repaired {
  std::vector<std::string> lines;
  std::string bytes;
};

Repaired Repair(const std::string& path) {
  testsupport::ScriptedUi ui;
  ui.ExpectMsg("File repaired successfully");
  testsupport::ScopedUi su(&ui);
  Repaired r;
  datafiles::RepairProgress p;
  p.AddLine = [&r](const std::string& s, bool) { r.lines.push_back(s); };
  datafiles::RepairChoices c;
  c.Backup = false;
  EXPECT_EQ(datafiles::RepairDC(ui, path, c, p), datafiles::RepairResult::Repaired);
  r.bytes = testsupport::TempDir::Read(path);
  return r;
}

void Readings(DatBuilder& b) {
  b.Chan(0, 0).H(0x23, 1).H(0x15, 2);
  for (int k = 0; k < 5; ++k) b.Reading(100 + k, 200 + k);
}

// The stream's own two 8000 2005 headers stay, and six end words replace its 8000 2006: 4 + 6 = 10
// words.
const std::vector<int> kCompleteEnd = {0x8000, 0x2005, 0x8000, 0x2005, 0x8000, 0x2005,
                                       0x8000, 0x2005, 0x8000, 0x2006};
const std::vector<int> kEndWords = {0x8000, 0x2005, 0x8000, 0x2005, 0x8000, 0x2006};

// In the escape row only 8000 2006 is replaced, so the lone 8000 before it stays and 11 words are
// expected. The cut stream keeps its last reading, 104 and 204.
const EndCase kCases[] = {
    {"complete stream, no summary", [](DatBuilder& b) { Readings(b); b.End(); }, false, kCompleteEnd, 2, true, false},
    {"complete stream with its summary", [](DatBuilder& b) { Readings(b); b.End(); }, true, kCompleteEnd, 2, true,
     false},
    {"escape run before the complete word",
     [](DatBuilder& b) { Readings(b); b.H(0x20, 5).H(0x20, 5).W(0x8000).H(0x20, 6); }, false,
     {0x8000, 0x2005, 0x8000, 0x2005, 0x8000, 0x8000, 0x2005, 0x8000, 0x2005, 0x8000, 0x2006}, 2, true, false},
    {"stream cut after a reading", [](DatBuilder& b) { Readings(b); }, false,
     {100 + 4, 200 + 4, 0x8000, 0x2005, 0x8000, 0x2005, 0x8000, 0x2006}, 0, false, true},
    {"nothing after the header", [](DatBuilder&) {}, false, kEndWords, 0, false, true},
};

TEST(RepairEndTable, TheEndWordsFollowTheLastWholeItemOrReplaceTheCompleteWord) {
  for (const EndCase& c : kCases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir d;
    DatBuilder b;
    c.stream(b);
    const std::string file = c.withSummary ? b.Finish(dftest::Summary({{0, 0, 5}})) : b.Raw();
    const std::string path = d.Write("cell.dat", file);
    const Repaired r = Repair(path);
    const auto has = [&](const char* s) { return std::count(r.lines.begin(), r.lines.end(), s); };
    EXPECT_EQ(has(kControl05Line), c.control05Lines);
    EXPECT_EQ(has(kCompleteLine), c.completeFound ? 1 : 0);
    EXPECT_EQ(has(kEndMarkerLine), c.newMarkerLine ? 1 : 0);

    const int32_t start = SummaryStart(r.bytes);
    // Guards the subtraction below, which is unsigned and would wrap around if the start were too
    // small.
    ASSERT_GE(start, static_cast<int32_t>(116 + 2 * c.endsWith.size()));
    EXPECT_EQ(Words(r.bytes, static_cast<size_t>(start) - 2 * c.endsWith.size(), static_cast<size_t>(start)),
              c.endsWith);
    EXPECT_EQ(has(("Writing new summary table at position " + std::to_string(start + 1)).c_str()), 1);
    // The stream before the end is the file's own.
    const size_t kept = static_cast<size_t>(start) - 12;
    // The new end is six words, 12 bytes, so everything before start - 12 must be unchanged.
    EXPECT_EQ(r.bytes.substr(0, kept), file.substr(0, kept));
  }
}

TEST(RepairEndTable, EachFurtherRepairOfACompleteFileAddsTwoMoreEndHeaders) {
  testsupport::TempDir d;
  DatBuilder b;
  Readings(b);
  b.End();
  const std::string path = d.Write("cell.dat", b.Raw());
  std::vector<int> end = {0x8000, 0x2005, 0x8000, 0x2005, 0x8000, 0x2006};
  int32_t previous = static_cast<int32_t>(b.Pos());
  for (int repair = 1; repair <= 3; ++repair) {
    SCOPED_TRACE(repair);
    const Repaired r = Repair(path);
    // Each repair replaces the 4-byte complete header with 12 bytes, so the summary moves on by 8
    // and two more 8000 2005 headers gather before it: 10 end words after the first repair, 14
    // after the second, 18 after the third.
    end.insert(end.begin(), {0x8000, 0x2005, 0x8000, 0x2005});
    const int32_t start = SummaryStart(r.bytes);
    EXPECT_EQ(start, previous + 8);
    EXPECT_EQ(Words(r.bytes, static_cast<size_t>(start) - 2 * end.size(), static_cast<size_t>(start)), end);
    previous = start;
  }
}

}  // namespace
