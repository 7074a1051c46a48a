// The information dialog's lines, entries and button states for DC, decoded
// and impedance data files, and for files it refuses.
#include <gtest/gtest.h>

#include <tuple>

#include "../datafiles/DatBuilder.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DecodeData.h"
#include "graph/GraphConfig.h"
#include "shared/TextHelpers.h"
#include "shared/Format.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "viewers/DataInfo.h"

using dftest::DatBuilder;
using dftest::FraPoint;
using dftest::kStart;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;
using viewers::DataFileInfo;
using viewers::InfoButtons;
using viewers::UsedLineEntry;

namespace {

// The length is over a day on purpose: 26 * 3600 + 4 * 60 + 10 = 93850 seconds must show as
// 26:04:10, so the hours may not wrap at 24.
constexpr int32_t kRun = 26 * 3600 + 4 * 60 + 10;  // 26:04:10

// Unit 1 channel 3 with four steps in every loop/repeat form; unit 12
// channel 8 recorded but has no step records; unit 2 channel 1 has step
// records but recorded nothing.
SummaryArrayType InfoSummary() {
  // Units and channels are zero-based here and one-based in the listed text: {0, 2, 523} becomes
  // "Unit 01 Channel 03 measured 523 points".
  SummaryArrayType s = dftest::Summary({{0, 2, 523}, {11, 7, 2}});
  s.FinishTime[0][2] = kStart + kRun;
  // Of each step record, the first field is the step number, the third the "Repeat" number, the
  // fourth the start time and the last the "Loop" number. The text names a loop or repeat only
  // when it is above 1, so these four records cover neither, loop alone, repeat alone and both. A
  // start of kStart + 4200 seconds shows as 01:10:00.
  s.StepList[0][2].Steps = {{1, 117, 1, kStart, 0, 2, 1},
                            {4, 200, 1, kStart + 4200, 0, 2, 2},
                            {4, 300, 3, kStart + 4200, 0, 2, 1},
                            {4, 400, 3, kStart + 4200, 0, 2, 2}};
  s.FinishTime[11][7] = kStart + 49 * 3600 + 7;
  // With no step records, channel 8 of unit 12 must still get its own line, with no step lines
  // under it.
  s.StepList[11][7].Steps.clear();
  // Summary() was given no point count for this channel, so neither it nor its step may show up in
  // kDcLines.
  s.StepList[1][0].Steps = {{1, 117, 1, kStart, 0, 2, 1}};
  return s;
}

// Writes a data file whose readings agree with the counts in InfoSummary(): 523 for the first
// channel and 2 for the second. Change both together.
std::string InfoRun(const TempDir& d, const std::string& name = "cell.dat") {
  DatBuilder b;
  b.Chan(0, 2).H(0x15, 3).H(0x23, 1);
  for (int k = 0; k < 523; ++k) b.Reading(100 + k, 50, true);
  b.Chan(11, 7).H(0x15, 3).H(0x23, 1).Reading(1, 2, true).Reading(3, 4, true);
  b.End();
  return d.Write(name, b.Finish(InfoSummary()));
}

// The expected text of InfoRun()'s file: each channel line is followed by its step lines, which
// start with a tab. Times are elapsed since the start of the experiment, not clock times.
const std::vector<std::string> kDcLines = {
    "Unit 01 Channel 03 measured 523 points, finishing after 26:04:10",
    "\tStep 1 started at 00:00:00",
    "\tStep 4, Loop 2 started at 01:10:00",
    "\tStep 4, Repeat 3 started at 01:10:00",
    "\tStep 4, Loop 2, Repeat 3 started at 01:10:00",
    "Unit 12 Channel 08 measured 2 points, finishing after 49:00:07",
};

// One entry for each line of kDcLines, in the same order, because a selected line is looked up
// here by its index. The fields are zero-based unit and channel, run length in seconds, step, loop
// and repeat. A channel line has -1 in the last three; a step line carries the run length of its
// channel, not a time of its own.
const std::vector<UsedLineEntry> kDcEntries = {
    {0, 2, kRun, -1, -1, -1}, {0, 2, kRun, 1, 1, 1}, {0, 2, kRun, 4, 2, 1},
    {0, 2, kRun, 4, 1, 3},    {0, 2, kRun, 4, 2, 3}, {11, 7, 49 * 3600 + 7, -1, -1, -1},
};

}  // namespace

TEST(DataInfo, DcAndDecodedFilesListChannelsAndStepsWithTheirEntries) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string dat = InfoRun(d);
  // Decoding has to come first: it leaves cell.res beside cell.dat, and the second half of the
  // test reads that copy.
  ASSERT_EQ(DecodeDataFile(dat, datafiles::ProgramDataFileOptions()), 0);

  DataFileInfo info = viewers::GetInfo(dat);
  EXPECT_EQ(info.kind, viewers::InfoFileKind::Dc);
  EXPECT_EQ(info.fileName, "cell.dat");
  EXPECT_EQ(info.date, "");
  EXPECT_EQ(info.message, "");
  EXPECT_EQ(info.lines, kDcLines);
  EXPECT_EQ(info.entries, kDcEntries);
  InfoButtons dat_buttons;
  dat_buttons.tableFraVisible = false;
  dat_buttons.repair = false;
  EXPECT_EQ(info.buttons, dat_buttons);

  // The decoded copy lists the same; only Decompress is off.
  DataFileInfo res = viewers::GetInfo(d / "cell.res");
  EXPECT_EQ(res.kind, viewers::InfoFileKind::DecodedDc);
  EXPECT_EQ(res.fileName, "cell.res");
  EXPECT_EQ(res.lines, kDcLines);
  EXPECT_EQ(res.entries, kDcEntries);
  InfoButtons res_buttons = dat_buttons;
  res_buttons.decomp = false;
  EXPECT_EQ(res.buttons, res_buttons);
}

TEST(DataInfo, IncompleteAndUnreadableDcFilesOfferRepairWithAnEmptyList) {
  TempDir d;
  const std::string whole = DatBuilder().Chan(0, 0).Reading(1, 2, true).Finish(InfoSummary());
  // The second case drops a single byte, the ninth from the end, and keeps the last eight. The end
  // of the file is therefore intact and only the length of the summary is wrong. The third keeps
  // just the first 40 bytes.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no summary", DatBuilder().Chan(0, 0).Reading(1, 2, true).Raw()},
      {"summary cut short", whole.substr(0, whole.size() - 9) + whole.substr(whole.size() - 8)},
      {"header only", whole.substr(0, 40)},
  };
  for (const Case& c : cases) {
    const std::string p = d.Write("cut.dat", c.bytes);
    DataFileInfo info = viewers::GetInfo(p);
    EXPECT_EQ(info.message, viewers::kInfoIncompleteText) << c.what;
    EXPECT_TRUE(info.lines.empty()) << c.what;
    EXPECT_TRUE(info.buttons.repair) << c.what;
    EXPECT_TRUE(info.buttons.decomp) << c.what;
    EXPECT_FALSE(info.buttons.tableFraVisible) << c.what;
  }
}

TEST(DataInfo, TheListStopsAtItsLimitAndEveryLineKeepsItsEntry) {
  SummaryArrayType s = dftest::Summary({{0, 0, 1}, {0, 1, 1}});
  s.FinishTime[0][0] = s.FinishTime[0][1] = kStart + 10;
  // More steps than the list can hold, all on the first channel. The channel line takes one place,
  // so kMaxInfoLines - 1 step lines fit, and the limit falls inside this channel.
  s.StepList[0][0].Steps.assign(viewers::kMaxInfoLines + 5, {2, 117, 1, kStart + 1, 0, 2, 1});
  std::vector<std::string> lines;
  std::vector<UsedLineEntry> entries;
  viewers::AddStepsToList(s, kStart, lines, entries);
  ASSERT_EQ(lines.size(), static_cast<size_t>(viewers::kMaxInfoLines));
  EXPECT_EQ(entries.size(), lines.size());
  EXPECT_EQ(lines.back(), "\tStep 2 started at 00:00:00");  // channel 2 is not reached
}

TEST(DataInfo, FraSweepsAreListedFromWholeRecordsOnly) {
  TempDir d;
  // Points 0, 2 and 4 keep the default point number and each start a sweep; the others are
  // numbered 2 or 3 and add no line. Channel indexes from 16 on are auxiliary: 16 shows as "Aux
  // Channel 1" and 19 as "Aux Channel 4".
  std::vector<FraPoint> pts(6);
  pts[0].channel = 2;  // channel index 2: "Channel 3"
  pts[0].step = 5;
  pts[1].point = 2;    // not the first point of a sweep
  pts[2].unit = 3;
  pts[2].channel = 16;  // first auxiliary channel
  pts[2].step = 7;
  pts[3].point = 3;
  pts[4].channel = 19;
  pts[4].date = 40001.75;
  pts[5].point = 2;
  const std::string sweep0 = "Unit 1, Channel 3 : Step 5 sweep started at " + GeneralDateText(40000.5);
  const std::string sweep1 = "Unit 4, Aux Channel 1 : Step 7 sweep started at " + GeneralDateText(40000.5);
  const std::string sweep2 = "Unit 1, Aux Channel 4 : Step 1 sweep started at " + GeneralDateText(40001.75);

  for (const char* version : {"4", "5"}) {
    SCOPED_TRACE(version);
    const std::string whole = dftest::FraFile(version, pts);
    DataFileInfo info = viewers::GetInfo(d.Write("z.fra", whole));
    EXPECT_EQ(info.kind, viewers::InfoFileKind::Fra);
    EXPECT_EQ(info.fileName, "z.fra");
    EXPECT_EQ(info.date, GeneralDateText(40000.25));
    EXPECT_EQ(info.message, "");
    EXPECT_EQ(info.lines, (std::vector<std::string>{sweep0, sweep1, sweep2}));
    InfoButtons b;
    b.tableVisible = false;
    b.repair = false;
    b.decomp = false;
    EXPECT_EQ(info.buttons, b);

    // A file cut inside its last record, with or without the end marker,
    // lists the sweeps of its whole records and nothing made of the rest.
    const size_t record = std::string(version) == "4" ? 84 : 80;
    // A file of the first three points, built without the end marker, gives the offset at which
    // the fourth record begins. Each cut keeps 1, 4 or all but one of that record's bytes, so the
    // third sweep, at the fifth point, is never reached.
    std::vector<FraPoint> firstOnly(pts.begin(), pts.begin() + 3);
    const std::string base = dftest::FraFile(version, firstOnly, false);
    for (size_t extra : {size_t{1}, size_t{4}, record - 1}) {
      const std::string cut = dftest::FraFile(version, pts, false).substr(0, base.size() + extra);
      EXPECT_EQ(viewers::GetInfo(d.Write("cut.fra", cut)).lines, (std::vector<std::string>{sweep0, sweep1}))
          << extra;
    }
  }

  // Other versions show the name and date and list nothing.
  for (const char* version : {"3", "6"}) {
    DataFileInfo info = viewers::GetInfo(d.Write("old.fra", dftest::FraFile(version, pts)));
    EXPECT_EQ(info.fileName, "old.fra") << version;
    EXPECT_EQ(info.date, GeneralDateText(40000.25)) << version;
    EXPECT_TRUE(info.lines.empty()) << version;
  }
}

TEST(DataInfo, FilesOfAnyOtherIdAreRefusedWithTheInitialButtons) {
  TempDir d;
  // A file that does not exist, one with another kind of id and one with no bytes at all must all
  // end in the same refusal.
  for (const std::string& p : {d / "missing.dat", d.Write("sched.dat", std::string("Galvora_Schedule") + std::string(80, ' ')),
                               d.Write("empty.dat", "")}) {
    DataFileInfo info = viewers::GetInfo(p);
    EXPECT_EQ(info.kind, viewers::InfoFileKind::Other) << p;
    EXPECT_EQ(info.message, viewers::kInfoNotValidText) << p;
    EXPECT_EQ(info.fileName, "") << p;
    EXPECT_TRUE(info.lines.empty()) << p;
    EXPECT_EQ(info.buttons, InfoButtons{}) << p;
  }
}

namespace {
// Flattens a filter into a vector so that one comparison covers all five fields.
std::vector<int32_t> Fields(const viewers::ResultFilter& f) {
  return {f.Unit, f.Channel, f.Step, f.StepRepeat, f.ScheduleRepeat};
}
}  // namespace

TEST(DataInfo, ViewDataFilterFollowsTheSelectedLine) {
  using V = std::vector<int32_t>;
  // Unit and channel go from zero-based entries to one-based filter values, while -1 stands for no
  // restriction and is not shifted. Entry 4, {0, 2, kRun, 4, 2, 3}, gives 1, 3, 4, 2, 3: the
  // "Loop" number lands in StepRepeat and the "Repeat" number in ScheduleRepeat.
  EXPECT_EQ(Fields(viewers::TableFilterFor(kDcEntries, std::nullopt)), (V{-1, -1, -1, -1, -1}));
  EXPECT_EQ(Fields(viewers::TableFilterFor(kDcEntries, 0)), (V{1, 3, -1, -1, -1}));
  EXPECT_EQ(Fields(viewers::TableFilterFor(kDcEntries, 4)), (V{1, 3, 4, 2, 3}));
  EXPECT_EQ(Fields(viewers::TableFilterFor(kDcEntries, 5)), (V{12, 8, -1, -1, -1}));
  // An index past the end of the entries restricts nothing, the same as no selection.
  EXPECT_EQ(Fields(viewers::TableFilterFor({}, 0)), (V{-1, -1, -1, -1, -1}));

  viewers::ResultFilter preset{1, 3, 4, 2, 3};
  EXPECT_EQ(Fields(viewers::TakePresetTableFilter(preset)), (V{1, 3, 4, 2, 3}));
  // Taking the preset also resets it, so it applies to one table only and the second call finds
  // nothing set.
  EXPECT_EQ(Fields(viewers::TakePresetTableFilter(preset)), (V{-1, -1, -1, -1, -1}));
}

// View Graph: with no line selected each channel line, up to eight, gets a
// trace of its whole run; a selected line gets trace 0 alone, a step line
// that one step; an impedance file a Bode plot; any other file nothing.
TEST(DataInfo, ViewGraphTracesFollowTheSelectedLine) {
  TempDir d;
  const std::string dat = InfoRun(d);
  const std::string fra = d.Write("z.fra", dftest::FraFile("5", {FraPoint{}}));
  const std::string other = d.Write("notes.txt", "text");
  std::vector<UsedLineEntry> tenChannels;
  // Ten channels, each with a step line after it: the first eight are on unit 0, the last two on
  // unit 1. The end times 100 to 109 identify the channels, so a step line that took a trace, or a
  // ninth channel, would show.
  for (int16_t k = 0; k < 10; ++k) {
    const int16_t unit = static_cast<int16_t>(k / 8), channel = static_cast<int16_t>(k % 8);
    tenChannels.push_back({unit, channel, 100 + k, -1, -1, -1});
    tenChannels.push_back({unit, channel, 100 + k, 2, 1, 1});
  }
  // enabled, whole run, unit, channel, cycle, step, step repeat, end time
  using T = std::tuple<bool, bool, int, int, int, int, int, int>;
  // Reads all eight traces by moving the graph's current trace index, so a caller must set the
  // index again before using TraceConfig(). Disabled traces are reduced to one fixed value,
  // whatever their other settings hold.
  auto traces = [](GraphConfigClass& g) {
    std::vector<T> v;
    for (int16_t t = 0; t < 8; ++t) {
      g.SetTraceIndex(t);
      auto tr = g.TraceConfig();
      if (tr->Enabled())
        v.emplace_back(true, tr->DateTimeMode(), tr->UnitNumber(), tr->ChannelNumber(), tr->CycleNumber(),
                       tr->StepNumber(), tr->StepRepeatNumber(), tr->PlotEndTime());
      else
        v.emplace_back(false, false, 0, 0, 0, 0, 0, 0);
    }
    return v;
  };
  const T off{false, false, 0, 0, 0, 0, 0, 0};

  GraphConfigClass all;
  viewers::SetUpGraphOf(all, dat, tenChannels, std::nullopt);
  std::vector<T> expected;
  for (int k = 0; k < 8; ++k) expected.emplace_back(true, true, 0, k, 1, 1, 1, 100 + k);
  EXPECT_EQ(traces(all), expected);
  all.SetTraceIndex(7);
  EXPECT_EQ(TrimString(all.TraceConfig()->DataFile()), dat);

  GraphConfigClass step;
  viewers::SetUpGraphOf(step, dat, kDcEntries, 4);
  EXPECT_EQ(step.PlotType(), 0);
  expected.assign(8, off);
  // Entry 4 again: its repeat 3 becomes the cycle number and its loop 2 the step repeat, while
  // unit and channel stay zero-based, unlike in the table filter.
  expected[0] = T{true, false, 0, 2, 3, 4, 2, kRun};
  EXPECT_EQ(traces(step), expected);

  GraphConfigClass channel;
  viewers::SetUpGraphOf(channel, dat, kDcEntries, 5);
  // A channel line has -1 for step, loop and repeat; the trace gets 1 for each of them and is set
  // to the whole run. The other seven traces are still expected to be off.
  expected[0] = T{true, true, 11, 7, 1, 1, 1, 49 * 3600 + 7};
  EXPECT_EQ(traces(channel), expected);

  GraphConfigClass bode;
  // The DC entries are passed on purpose: the kind of file decides, and they must not lead to DC
  // traces.
  viewers::SetUpGraphOf(bode, fra, kDcEntries, std::nullopt);
  EXPECT_EQ(std::vector<int>({bode.PlotType(), bode.XAxisType(), bode.YAxisType(), bode.Y2AxisType()}),
            std::vector<int>({1, 23, 24, 25}));
  bode.SetTraceIndex(0);
  EXPECT_TRUE(bode.TraceConfig()->Enabled());
  EXPECT_EQ(TrimString(bode.TraceConfig()->FraFile()), fra);

  GraphConfigClass none;
  // 2 is neither the 0 of a DC graph nor the 1 of a Bode plot, so finding it afterwards shows that
  // the plot type was left alone.
  none.SetPlotType(2);
  viewers::SetUpGraphOf(none, other, kDcEntries, std::nullopt);
  EXPECT_EQ(none.PlotType(), 2);
  EXPECT_EQ(traces(none), std::vector<T>(8, off));
}

TEST(DataInfo, ADamagedImpedanceHeaderGivesTheLoadErrorWithTheNameShown) {
  TempDir d;
  const std::string whole = dftest::FraFile("5", {FraPoint{}});
  // 52 bytes are enough to recognise the kind of file, so the name is shown, but too few to load
  // its header.
  DataFileInfo info = viewers::GetInfo(d.Write("short.fra", whole.substr(0, 52)));
  EXPECT_EQ(info.kind, viewers::InfoFileKind::Fra);
  EXPECT_EQ(info.fileName, "short.fra");
  EXPECT_TRUE(info.lines.empty());
  // rfind with position 0 matches only at the start of the message, which leaves the wording after
  // the error number open.
  EXPECT_EQ(info.message.rfind("An error occurred whilst trying to load the specified data file.\r\n\r\nError : 62 ", 0),
            0u)
      << info.message;
  EXPECT_NE(info.message.find("\r\n\r\nIf the file is truncated or damaged then try using the File Repair facility."),
            std::string::npos);
}
