// The export dialog's rules: targets of one and several sources, the step
// outline built from a DC data file's summary, ticks, and the run over the
// sources with its messages.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "datafiles/SessionDataFiles.h"
#include "platform/FreshName.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "shared/ProjectPaths.h"
#include "support/OtherProcessWriting.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "viewers/FileConv.h"

using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

// A DC data file of a few readings on unit 1 channel 1, its summary's step
// list as given.
std::string DcFile(const TempDir& d, const std::string& name, SummaryArrayType s) {
  dftest::DatBuilder b;
  b.Chan(0, 0).H(0x15, 4).H(0x23, 1).Reading(8000, 100, true).Reading(8100, 100, true).End();
  return d.Write(name, b.Finish(s));
}

SummaryArrayType StepSummary(std::initializer_list<std::tuple<int, int, SummaryStepType>> steps) {
  SummaryArrayType s = dftest::Summary({});
  for (auto [u, c, step] : steps) {
    s.UnitPresent[u] = 1;
    s.FinishTime[u][c] = dftest::kStart + 10;
    s.ResultCount[u][c] = 2;
    s.StepList[u][c].Steps.push_back(step);
  }
  return s;
}

SummaryStepType Step(int number, int scheduleRepeat = 1, int stepRepeat = 1) {
  return {number, 117, scheduleRepeat, dftest::kStart, 0, 4, stepRepeat};
}

}  // namespace

TEST(FileConvTargets, OneSource) {
  TempDir d;
  const std::string dat = DcFile(d, "run.2/cell.dat", dftest::Summary({}));
  const std::string fra = d.Write("sweep.fra", dftest::FraFile("5", {}));
  const std::string other = d.Write("notes.txt", "text");
  struct Case {
    std::string box, source, target;
  } cases[] = {
      {"", dat, d / "run.2/cell_dat.csv"},  // a dot in a folder name stays in the folder
      {"", fra, d / "sweep_fra.csv"},
      {"", other, d / "notes.csv"},
      {"", d / "missing.dat", d / "missing.csv"},
      // Two data files whose names differ after a dot export to two files.
      {"", d / "missing.v2.dat", d / "missing.v2.csv"},
      {"", DcFile(d, "cell.v2.dat", dftest::Summary({})), d / "cell.v2_dat.csv"},
      // A data file named without its own extension keeps its whole name.
      {"", DcFile(d, "cell 18.12", dftest::Summary({})), d / "cell 18.12_dat.csv"},
      {d / "keep.csv", dat, d / "keep.csv"},
      {kPlaceholderTarget, dat, d / "run.2/cell_dat.csv"},  // never a file named "*.csv"
      {kPlaceholderSumTarget, fra, d / "sweep_fra.csv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TargetAfterSourceChoice(c.box, c.source), c.target) << c.box << " / " << c.source;
    const ConversionTargets t = TargetsForRun({c.source}, c.box, false);
    ASSERT_EQ(t.Targets.size(), 1u);
    EXPECT_EQ(t.Targets[0], c.target);
  }
}

// The data file window's Convert proposes the data file without its own
// extension (the one of its kind) with ".csv": two data files whose names
// differ after a dot never propose one CSV.
TEST(FileConvTargets, ConvertFromTheDataFileWindowKeepsTheWholeName) {
  TempDir d;
  const struct {
    std::string source, target;
  } cases[] = {
      {DcFile(d, "cell 18.12.dat", dftest::Summary({})), d / "cell 18.12.csv"},
      {DcFile(d, "cell 18.13.dat", dftest::Summary({})), d / "cell 18.13.csv"},
      {DcFile(d, "cell 18.dat", dftest::Summary({})), d / "cell 18.csv"},
      {DcFile(d, "run.1/cell.DAT", dftest::Summary({})), d / "run.1/cell.csv"},
      {DcFile(d, "cell 19.12", dftest::Summary({})), d / "cell 19.12.csv"},
      {d.Write("sweep v1.2.fra", dftest::FraFile("5", {})), d / "sweep v1.2.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertTargetFor(c.source), c.target) << c.source;
}

TEST(FileConvTargets, SeveralSourcesGoIntoTheTargetsFolderAndMayNotShareATarget) {
  const std::vector<std::string> files = {"/data/a.dat", "/data/b.res", "/other/c.fra"};
  ConversionTargets t = TargetsForRun(files, "/out/x.csv", false);
  EXPECT_EQ(t.Targets, (std::vector<std::string>{"/out/a.csv", "/out/b.csv", "/out/c.csv"}));
  t = TargetsForRun(files, "/out/x.csv", true);
  EXPECT_EQ(t.Targets, (std::vector<std::string>{"/out/a_sum.csv", "/out/b_sum.csv", "/out/c_sum.csv"}));
  // No project to place the placeholder: each beside its source.
  SetProjectFolderProvider([] { return std::string(); });
  t = TargetsForRun(files, kPlaceholderTarget, false);
  EXPECT_EQ(t.Targets, (std::vector<std::string>{"/data/a.csv", "/data/b.csv", "/other/c.csv"}));
  SetProjectFolderProvider([] { return std::string("/proj"); });
  t = TargetsForRun(files, kPlaceholderTarget, false);
  EXPECT_EQ(t.Targets, (std::vector<std::string>{"/proj/a.csv", "/proj/b.csv", "/proj/c.csv"}));
  SetProjectFolderProvider(nullptr);

  t = TargetsForRun({"/data/a.dat", "/data/a.res", "/data/b.dat"}, "/out/x.csv", false);
  EXPECT_TRUE(t.Targets.empty());
  EXPECT_NE(t.Refusal.find("'/data/a.dat' and '/data/a.res' would both be written to '/out/a.csv'"),
            std::string::npos)
      << t.Refusal;
  // Names that differ after a dot are two sources with two targets.
  t = TargetsForRun({"/data/cell.dat", "/data/cell.v2.dat"}, "/out/x.csv", false);
  EXPECT_EQ(t.Targets, (std::vector<std::string>{"/out/cell.csv", "/out/cell.v2.csv"})) << t.Refusal;
  // So are data files named without their own extension.
  TempDir d;
  t = TargetsForRun({DcFile(d, "cell 18.12", dftest::Summary({})), DcFile(d, "cell 18.13", dftest::Summary({}))},
                    "/out/x.csv", false);
  EXPECT_EQ(t.Targets, (std::vector<std::string>{"/out/cell 18.12.csv", "/out/cell 18.13.csv"})) << t.Refusal;
}

TEST(FileConvTargets, FilterSwitchSwapsOnlyThePlaceholders) {
  EXPECT_EQ(TargetAfterFilterSwitch(kPlaceholderTarget, true), kPlaceholderSumTarget);
  EXPECT_EQ(TargetAfterFilterSwitch(kPlaceholderSumTarget, false), kPlaceholderTarget);
  EXPECT_EQ(TargetAfterFilterSwitch(kPlaceholderSumTarget, true), kPlaceholderSumTarget);
  EXPECT_EQ(TargetAfterFilterSwitch("\\cell.csv", true), "\\cell.csv");
}

// Unit 1 channels 2 and 5 with gaps, repeats and loops; unit 3 channel 8.
TEST(FileConvFilter, RowsFromTheSummary) {
  TempDir d;
  const std::string dat = DcFile(d, "run.dat",
                                 StepSummary({{0, 1, Step(1)},
                                              {0, 1, Step(3, 3, 1)},
                                              {0, 1, Step(3, 2, 1)},
                                              {0, 4, Step(1, 1, 2)},
                                              {0, 4, Step(2, 2, 5)},
                                              {2, 7, Step(1)}}));
  ExportFiltersType f;
  GetSteps(dat, f);
  std::vector<std::string> rows;
  for (const FilterRow& r : FilterRows(f)) rows.push_back(std::string(2 * r.Level, ' ') + r.Text);
  EXPECT_EQ(rows, (std::vector<std::string>{"Unit 1", "  Channel 2", "    Step 1", "    Step 2",
                                            "    Step 3, Repeat 3", "  Channel 5", "    Step 1, Loop 2",
                                            "    Step 2, Repeat 2, Loop 5", "Unit 3", "  Channel 8", "    Step 1"}));
  EXPECT_EQ(FilterRows(f)[3].Unit, 0);
  EXPECT_EQ(FilterRows(f)[3].Channel, 1);
  EXPECT_EQ(FilterRows(f)[3].Step, 1);

  EXPECT_EQ(CheckFilter(f), kNoMeasurementsText);
  SetFilterTick(f, 0, 4, 1, "Charge", true);
  SetFilterTick(f, 0, 4, 1, "Colour", true);  // no such column: nothing
  SetFilterTick(f, 0, 1, 9, "Time", true);    // no such step: nothing
  SetFilterTick(f, -1, -1, -1, "Time", true);  // a node row: nothing
  EXPECT_TRUE(f[0][4].Steps[1].Charge);
  EXPECT_EQ(f[0][4].Steps[1].Ticks(), 1);
  EXPECT_EQ(f[0][1].Steps[1].Ticks(), 0);
  EXPECT_EQ(CheckFilter(f), "");
}

TEST(FileConvFilter, DamagedOrMissingSummariesGiveWhatWasReadBefore) {
  TempDir d;
  ExportFiltersType f;
  GetSteps(d.Write("nosummary.dat", dftest::DatBuilder().Raw()), f);
  EXPECT_TRUE(FilterRows(f).empty());
  GetSteps(d / "missing.dat", f);
  EXPECT_TRUE(FilterRows(f).empty());
  // Step 102 on unit 1 channel 3: channels 1 and 2 keep their steps.
  GetSteps(DcFile(d, "bad.dat", StepSummary({{0, 0, Step(1)}, {0, 1, Step(2)}, {0, 2, Step(102)}})), f);
  EXPECT_EQ(FilterRows(f).size(), 6u);
  EXPECT_TRUE(f[0][2].Steps.empty());
}

TEST(FileConvFilter, SourcesTheOutlineIsBuiltFrom) {
  TempDir d;
  const std::string dat = DcFile(d, "run.dat", dftest::Summary({}));
  const std::string fra = d.Write("sweep.fra", dftest::FraFile("5", {}));
  FilterSource s = FilterSourceFor({dat, fra});
  EXPECT_EQ(s.Informations, std::vector<std::string>{kSameExperimentText});
  EXPECT_TRUE(s.ReadSteps);
  s = FilterSourceFor({fra});
  EXPECT_EQ(s.Warnings, std::vector<std::string>{kFraNotFilteredText});
  EXPECT_FALSE(s.ReadSteps);
  EXPECT_EQ(FilterSourceFor({}).Warnings, std::vector<std::string>{kNotDcText});
}

TEST(FileConvRun, RefusalsWriteNothingAndStopTheRun) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string dat = DcFile(d, "a.dat", StepSummary({{0, 0, Step(1)}}));
  const std::string other = d.Write("b.txt", "text");
  const std::string fra = d.Write("c.fra", dftest::FraFile("5", {dftest::FraPoint{}}));
  std::vector<std::string> finished;
  CsvExportHooks hooks(ui);
  hooks.Reader = datafiles::ProgramDataFileOptions();
  hooks.Finished = [&](const std::string& t) { finished.push_back(t); };

  ConversionOutcome o = RunConversion({}, "", false, {}, hooks);
  EXPECT_EQ(o.Result, 2);
  EXPECT_EQ(o.Message, kNotDcOrFraText);

  ExportFiltersType none;
  GetSteps(dat, none);
  o = RunConversion({dat}, d / "a_sum.csv", true, none, hooks);
  EXPECT_EQ(o.Message, kNoMeasurementsText);
  EXPECT_FALSE(std::filesystem::exists(d / "a_sum.csv"));

  // The first file is converted, the second stops the run, the third waits.
  o = RunConversion({dat, other, fra}, d / "x.csv", false, {}, hooks);
  EXPECT_EQ(o.Result, 2);
  EXPECT_EQ(o.Message, kNotDcOrFraText);
  EXPECT_EQ(finished, std::vector<std::string>{d / "a.csv"});
  EXPECT_FALSE(std::filesystem::exists(d / "c.csv"));

  hooks.Cancelled = [] { return true; };
  o = RunConversion({fra}, d / "c.csv", false, {}, hooks);
  EXPECT_EQ(o.Result, 1);
  EXPECT_EQ(o.Message, kConversionAbortedText);
  EXPECT_EQ(o.Title, "File Conversion");
  EXPECT_TRUE(o.Information);

  hooks.Cancelled = nullptr;
  o = RunConversion({fra}, d / "no-folder/c.csv", false, {}, hooks);
  EXPECT_EQ(o.Result, 2);
  EXPECT_EQ(o.Message.rfind(std::string(kConversionErrorText) + "\r\n\r\n", 0), 0u) << o.Message;
  EXPECT_GT(o.Message.size(), std::string(kConversionErrorText).size() + 4);
}

// A target that is a source itself, by any spelling of its name or a link
// to it, or that is a file a run records into (this program's or
// another's), is refused before anything
// is written: the source keeps every byte.
TEST(FileConvRun, ATargetThatIsASourceOrARunsFileIsRefusedAndTheSourceKept) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string dat = DcFile(d, "a.dat", StepSummary({{0, 0, Step(1)}}));
  const std::string fra = d.Write("c.fra", dftest::FraFile("5", {dftest::FraPoint{}}));
  const std::string running = d.Write("live.dat", "being recorded");
  // Another program's run records into this one: its engine marks the file.
  const std::string theirs = d.Write("theirs.dat", "recorded by another program");
  testsupport::OtherProcessWriting other(theirs);
  ASSERT_TRUE(other.Marked());
  std::filesystem::create_directories(d / "sub");
  std::filesystem::create_symlink(dat, d / "link-to-a.csv");
  std::filesystem::create_directory_symlink(d.Path(), d / "linked-folder");
  datafiles::DataFileHooks runHooks;
  runHooks.IsFileOpenForRun = [&](const std::string& p) { return binio::SameFile(p, running); };
  struct Case {
    const char* what;
    std::vector<std::string> sources;
    std::string target;
    const char* says;
  } cases[] = {
      {"the source's own path", {dat}, dat, "itself"},
      {"with ./ and ..", {dat}, d / "sub/.././a.dat", "itself"},
      {"with //", {dat}, d.Path() + "//a.dat", "itself"},
      {"through a linked folder", {dat}, d / "linked-folder/a.dat", "itself"},
      {"a link to the source", {dat}, d / "link-to-a.csv", "itself"},
      {"an impedance source", {fra}, fra, "itself"},
      {"a file a run records into", {dat}, running, "recording into"},
      {"a file another program's run records into", {dat}, theirs, "recording into"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> before;
    for (const std::string& s : c.sources) before.push_back(TempDir::Read(s));
    const std::string runningBefore = TempDir::Read(running);
    std::vector<std::string> finished;
    CsvExportHooks hooks(ui);
    hooks.Reader = datafiles::ProgramDataFileOptions();
    hooks.Reader.Hooks = &runHooks;
    hooks.Finished = [&](const std::string& t) { finished.push_back(t); };
    const ConversionOutcome o = RunConversion(c.sources, c.target, false, {}, hooks);
    EXPECT_EQ(o.Result, 2);
    EXPECT_NE(o.Message.find(c.says), std::string::npos) << o.Message;
    EXPECT_NE(o.Message.find("Nothing has been converted"), std::string::npos) << o.Message;
    EXPECT_TRUE(finished.empty());
    for (size_t i = 0; i < c.sources.size(); ++i) EXPECT_EQ(TempDir::Read(c.sources[i]), before[i]);
    EXPECT_EQ(TempDir::Read(running), runningBefore);
    EXPECT_EQ(TempDir::Read(theirs), "recorded by another program");
    EXPECT_TRUE(std::filesystem::is_symlink(d / "link-to-a.csv"));
    EXPECT_TRUE(TempDir::SaveLeftovers(d.Path()).empty());
  }
  // Another file beside the source is written as before.
  CsvExportHooks hooks(ui);
  hooks.Reader = datafiles::ProgramDataFileOptions();
  hooks.Reader.Hooks = &runHooks;
  hooks.Finished = [](const std::string&) {};
  EXPECT_EQ(RunConversion({dat}, d / "a_dat.csv", false, {}, hooks).Result, 0);
  EXPECT_TRUE(std::filesystem::exists(d / "a_dat.csv"));
}
