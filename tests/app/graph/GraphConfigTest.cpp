#include <filesystem>

#include "platform/CurrentUi.h"
#include "GraphFixture.h"
#include "experiment/SessionProject.h"
#include "graph/GraphConfig.h"
#include "platform/MsgBoxTypes.h"
#include "shared/FileIds.h"
#include "shared/TextHelpers.h"
#include "support/ErrorNumber.h"
#include "support/ScopedFileSizeLimit.h"

using platform::MsgIcon;
using testsupport::FirstDifference;
using testsupport::GraBytes;

namespace {

class GraphConfigTest : public testsupport::GraphTest {
 protected:
  // A configuration with a distinct value in every stored field, as a
  // saving caller leaves it.
  static void Fill(GraphConfigClass& g) {
    g.SetFileId(kIdGraph);
    g.SetVersion("3");
    g.SetLastModDate(46000.5);
    g.SetLastSaveLocation("/data/last.gra");
    g.SetExtraBytes("");
    g.SetRealTime(true);
    g.SetPlotType(2);
    g.SetGraphTitle("Cycle ageing");
    g.SetIsotropic(true);
    g.SetLegend(false);
    g.SetInvertYAxis(true);
    g.SetCursor(false);
    g.SetGrid(true);
    g.SetGridMinor(true);
    g.SetExpStartTime(46001.25);
    g.SetExpStopTime(46002.75);
    g.SetExpStartTimeLong(123456789);
    g.SetXAxisType(23);
    g.SetYAxisType(24);
    g.SetY2AxisType(25);
    g.SetXAxisTitle("Frequency (Hz)");
    g.SetYAxisTitle("Impedance Magnitude (Ohm)");
    g.SetY2AxisTitle("Impedance Phase (Deg)");
    g.SetXAxisScaleLog(true);
    g.SetYAxisScaleLog(false);
    g.SetY2AxisScaleLog(true);
    g.SetXAxisScaleAuto(false);
    g.SetYAxisScaleAuto(true);
    g.SetY2AxisScaleAuto(false);
    g.SetY2AxisEnabled(true);
    g.SetXAxisMax(1e5);
    g.SetXAxisMin(0.01);
    g.SetYAxisMax(2.5);
    g.SetYAxisMin(-2.5);
    g.SetY2AxisMax(90);
    g.SetY2AxisMin(-90);
    g.SetStartSeconds(3600.5);
    g.SetBackgroundColour(16777215);
    g.SetTextColour(0x010203);
    g.SetCursorColour(65280);
    g.SetGridColour(16777088);
    g.SetTitleSize(14);
    g.SetTitleFont("Arial");
    g.SetTitleBold(true);
    g.SetGraphPlotted(true);
    g.SetFirstTime(true);
    g.SetPlotting(true);
    g.SetTotalNumberOfPointsToProcess(-7);
    g.SetTimeAllowed(true);
    g.SetArraySize(5000);
    g.SetPointsPerInterval(17);
    g.SetEachTime(-3);
    g.SetFileTypeHeaderIdentifier("ident");
    g.SetScrollPeriod(12);
    for (int16_t k = 0; k < 8; ++k) {
      g.SetTraceIndex(k);
      auto t = g.TraceConfig();
      t->SetEnabled(k % 2 == 0);
      t->SetCompleted(k == 3);
      t->SetDataFileDateTimeStamp(25569 + k);
      t->SetAttachToY2Axis(k == 5);
      t->SetDataFile("/data/cell" + std::to_string(k) + ".dat");
      t->SetFraFile("/data/cell" + std::to_string(k) + ".fra");
      t->SetLegend("Trace " + std::to_string(k));
      t->SetColour(0x10000 * k + 0x100 + k);
      t->SetStyle(static_cast<int16_t>(1 + k % 6));
      t->SetThickness(static_cast<int16_t>(1 + k % 3));
      t->SetSymbol(static_cast<int16_t>(1 + k));
      t->SetPlotStartTime(1000 + k);
      t->SetPlotEndTime(-2000 - k);
      t->SetDateTimeMode(k != 1);
      t->SetUnitNumber(static_cast<int16_t>(11 - k));
      t->SetChannelNumber(k);
      t->SetCycleNumber(70000 + k);
      t->SetStepNumber(300 + k);
      t->SetStepRepeatNumber(40 + k);
      t->SetChannelSource(k == 6 ? 1 : 0);
      t->SetAuxiliaryVoltageChannel(static_cast<int16_t>(k == 6 ? -2 : 0));
    }
  }

  // The bytes Fill's configuration is stored as, from the file's offsets.
  static GraBytes Expected() {
    GraBytes b;
    b.Text(0, 32, "Galvora_Graph").Text(32, 16, "3").Put(48, 46000.5).Text(56, 256, "/data/last.gra").Text(312, 32, "");
    b.Flag(344, true).Put<int16_t>(346, 2).Text(348, 100, "Cycle ageing");
    b.Flag(448, true).Flag(450, false).Flag(452, true).Flag(454, false).Flag(456, true).Flag(458, true);
    b.Put(460, 46001.25).Put(468, 46002.75).Put<int32_t>(476, 123456789);
    b.Put<int16_t>(480, 23).Put<int16_t>(482, 24).Put<int16_t>(484, 25);
    b.Text(486, 50, "Frequency (Hz)").Text(536, 50, "Impedance Magnitude (Ohm)").Text(586, 50, "Impedance Phase (Deg)");
    b.Flag(636, true).Flag(638, false).Flag(640, true).Flag(642, false).Flag(644, true).Flag(646, false);
    b.Flag(648, true);
    b.Put(650, 1e5).Put(658, 0.01).Put(666, 2.5).Put(674, -2.5).Put(682, 90.0).Put(690, -90.0).Put(698, 3600.5);
    b.Put<int32_t>(714, 16777215).Put<int32_t>(718, 0x010203).Put<int32_t>(722, 65280).Put<int32_t>(726, 16777088);
    b.Put<int16_t>(730, 14).Text(732, 50, "Arial").Flag(782, true).Flag(784, true).Flag(786, true);
    b.Flag(790, true).Put<int16_t>(792, -7).Flag(794, true);
    b.Put<int32_t>(796, 5000).Put<int32_t>(800, 17).Put<int32_t>(804, -3);
    b.Text(810, 30, "ident").Put<int16_t>(840, 12);
    for (int k = 0; k < 8; ++k) {
      const size_t t = GraBytes::Trace(k);
      b.Flag(t + 0, k % 2 == 0).Flag(t + 2, k == 3).Put(t + 4, 25569.0 + k).Flag(t + 12, k == 5);
      b.Text(t + 14, 256, "/data/cell" + std::to_string(k) + ".dat");
      b.Text(t + 270, 256, "/data/cell" + std::to_string(k) + ".fra");
      b.Text(t + 528, 256, "Trace " + std::to_string(k));
      b.Put<int32_t>(t + 784, 0x10000 * k + 0x100 + k);
      b.Put<int16_t>(t + 788, static_cast<int16_t>(1 + k % 6)).Put<int16_t>(t + 790, static_cast<int16_t>(1 + k % 3));
      b.Put<int16_t>(t + 792, static_cast<int16_t>(1 + k));
      b.Put<int32_t>(t + 794, 1000 + k).Put<int32_t>(t + 798, -2000 - k);
      b.Flag(t + 830, k != 1).Put<int16_t>(t + 832, static_cast<int16_t>(11 - k)).Put<int16_t>(t + 834, static_cast<int16_t>(k));
      b.Put<int32_t>(t + 836, 70000 + k).Put<int32_t>(t + 840, 300 + k).Put<int32_t>(t + 844, 40 + k);
      b.Put<int16_t>(t + 848, static_cast<int16_t>(k == 6 ? 1 : 0));
      b.Put<int16_t>(t + 850, static_cast<int16_t>(k == 6 ? -2 : 0));
    }
    return b;
  }

  // Reserved values put into a file, so that a load and save shows they
  // are kept.
  static GraBytes WithReserved(GraBytes b) {
    b.Fill(706, 8, '\x5A').Put<int16_t>(788, 0x1234).Put<int16_t>(808, -2);
    for (int k = 0; k < 8; ++k) {
      const size_t t = GraBytes::Trace(k);
      b.Put<int16_t>(t + 526, static_cast<int16_t>(100 + k));
      for (int i = 0; i < 6; ++i) b.Put<int32_t>(t + 802 + 4 * static_cast<size_t>(i), -(k * 10 + i));
      b.Put<int16_t>(t + 826, 7).Put<int16_t>(t + 828, static_cast<int16_t>(-k));
    }
    return b;
  }
};

TEST_F(GraphConfigTest, NewConfigurationSavesAZeroFileThatLoadRefuses) {
  GraphConfigClass g;
  EXPECT_TRUE(Traced("Graph class initialised"));
  EXPECT_EQ(g.GraphTitle(), std::string(100, '\0'));
  EXPECT_EQ(g.TraceIndex(), 0);
  const std::string path = dir / "new.gra";
  ASSERT_TRUE(g.Save(platform::ui(), path, Project()));
  EXPECT_EQ(dir.Read(path), std::string(GraBytes::kSize, '\0'));
  EXPECT_EQ(Project().GraphDefaultFileName(), path + std::string(256 - path.size(), ' '));
  EXPECT_EQ(ui.statusTexts.front(), " Saving graph configuration to '" + path + "'...");
  EXPECT_EQ(ui.statusTexts.back(), "");
  EXPECT_EQ(ui.busyDepth, 0);
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());

  ui.ExpectMsg("'" + path + "' is not a valid graph configuration file");
  GraphConfigClass other;
  EXPECT_FALSE(other.Load(platform::ui(), path, &Project()));
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Exclamation);
}

TEST_F(GraphConfigTest, SaveWritesEveryFieldAtItsOffset) {
  GraphConfigClass g;
  Fill(g);
  const std::string path = dir / "golden.gra";
  ASSERT_TRUE(g.Save(platform::ui(), path, Project()));
  const std::string bytes = dir.Read(path);
  EXPECT_EQ(bytes.size(), 7658u);
  EXPECT_EQ(FirstDifference(bytes, Expected().Bytes()), -1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "TraceConfig Class Save : Saving one trace"), 8);
  // The progress shown along the record, ending cleared.
  const std::vector<int> progress{10, 20, 30, 40, 50, 60, 70, 80, 100, 0};
  EXPECT_EQ(ui.progress, progress);
}

TEST_F(GraphConfigTest, LoadReadsEveryFieldAndSaveWritesTheSameBytesBack) {
  GraBytes file = WithReserved(Expected());
  file.Text(56, 256, "C:\\old\\place.gra");
  const std::string path = dir.Write("in.gra", file.Bytes());

  GraphConfigClass g;
  ASSERT_TRUE(g.Load(platform::ui(), path, &Project()));
  EXPECT_TRUE(Traced("Loading GraphConfig " + path));
  EXPECT_EQ(TrimString(g.FileId()), "Galvora_Graph");
  EXPECT_EQ(TrimString(g.LastSaveLocation()), path);
  EXPECT_FALSE(g.GraphPlotted());  // stored True
  EXPECT_TRUE(g.RealTime());
  EXPECT_TRUE(g.Plotting());
  EXPECT_EQ(g.XAxisMax(), 1e5);
  EXPECT_EQ(g.Y2AxisMin(), -90.0);
  EXPECT_EQ(g.StartSeconds(), 3600.5);
  EXPECT_EQ(g.GraphTitle(), "Cycle ageing" + std::string(88, ' '));
  EXPECT_EQ(g.ScrollPeriod(), 12);
  g.SetTraceIndex(7);
  EXPECT_EQ(g.TraceConfig()->StepRepeatNumber(), 47);
  EXPECT_EQ(TrimString(g.TraceConfig()->FraFile()), "/data/cell7.fra");
  g.SetTraceIndex(6);
  EXPECT_EQ(g.TraceConfig()->AuxiliaryVoltageChannel(), -2);
  EXPECT_EQ(Project().GraphDefaultFileName().substr(0, path.size()), path);

  const std::string out = dir / "out.gra";
  ASSERT_TRUE(g.Save(platform::ui(), out, Project()));
  GraBytes expected = file;
  expected.Text(56, 256, path).Flag(784, false);
  EXPECT_EQ(FirstDifference(dir.Read(out), expected.Bytes()), -1);
}

TEST_F(GraphConfigTest, ShortFileLoadsWithZerosBeyondItsEnd) {
  const std::string full = Expected().Bytes();
  // Cut inside the head, inside the graph record (in XAxisMax), at a trace
  // boundary and inside the last trace; a longer file's tail is ignored.
  for (size_t length : {size_t(40), size_t(654), GraBytes::Trace(3), GraBytes::Trace(7) + 800, size_t(9000)}) {
    SCOPED_TRACE(length);
    std::string bytes = full.substr(0, std::min(length, full.size()));
    if (length > full.size()) bytes += std::string(length - full.size(), '\x7F');
    const std::string path = dir.Write("short.gra", bytes);

    GraphConfigClass g;
    Fill(g);  // a loaded file replaces all of it
    ASSERT_TRUE(g.Load(platform::ui(), path, nullptr));
    const std::string out = dir / "resaved.gra";
    ASSERT_TRUE(g.Save(platform::ui(), out, Project()));
    GraBytes expected;
    const std::string kept = full.substr(0, std::min(length, full.size()));
    std::string want = kept + std::string(GraBytes::kSize - kept.size(), '\0');
    want.replace(56, 256, expected.Text(56, 256, path).Bytes().substr(56, 256));
    want.replace(784, 2, std::string(2, '\0'));
    EXPECT_EQ(FirstDifference(dir.Read(out), want), -1);
  }
}

TEST_F(GraphConfigTest, ForeignOrMissingFileLeavesTheConfigurationAlone) {
  struct Case {
    std::string name;
    std::string bytes;  // empty: no file
  };
  std::string experiment = "Galvora_Experiment";
  experiment.resize(400, ' ');
  const std::vector<Case> cases{{"missing.gra", ""}, {"exp.gra", experiment}, {"tiny.gra", "Galvora"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.bytes.empty() ? dir / c.name : dir.Write(c.name, c.bytes);
    for (bool bDefault : {false, true}) {
      GraphConfigClass g;
      Fill(g);
      ui.ExpectMsg("'" + path + "' is not a valid graph configuration file");
      EXPECT_FALSE(g.Load(platform::ui(), path, bDefault ? nullptr : &Project()));
      EXPECT_EQ(ui.shown.back().icon, MsgIcon::Exclamation);
      const std::string out = dir / "after.gra";
      ASSERT_TRUE(g.Save(platform::ui(), out, Project()));
      EXPECT_EQ(FirstDifference(dir.Read(out), Expected().Bytes()), -1);
    }
  }
}

TEST_F(GraphConfigTest, LastGraphFileFollowsLoadUnlessDefaultAndAlwaysSave) {
  const std::string path = dir.Write("g.gra", Expected().Bytes());
  GraphConfigClass g;
  ASSERT_TRUE(g.Load(platform::ui(), path, nullptr));
  EXPECT_EQ(TrimString(Project().GraphDefaultFileName()), "");
  ASSERT_TRUE(g.Load(platform::ui(), path, &Project()));
  EXPECT_EQ(TrimString(Project().GraphDefaultFileName()), path);
  // The id test comes after: a refused file is recorded all the same.
  ui.ExpectMsg("is not a valid graph configuration file");
  EXPECT_FALSE(g.Load(platform::ui(), dir / "none.gra", &Project()));
  EXPECT_EQ(TrimString(Project().GraphDefaultFileName()), dir / "none.gra");
}

TEST_F(GraphConfigTest, IdAnywhereInTheFirst32BytesAndAnyVersionLoad) {
  GraBytes b = Expected();
  b.Text(0, 32, "xx Galvora_Graph").Text(32, 16, "7");
  const std::string path = dir.Write("odd.gra", b.Bytes());
  GraphConfigClass g;
  ASSERT_TRUE(g.Load(platform::ui(), path, &Project()));
  EXPECT_EQ(TrimString(g.version()), "7");
  EXPECT_EQ(g.XAxisMax(), 1e5);
}

TEST_F(GraphConfigTest, FailedSaveKeepsTheEarlierFileAndSaysWhy) {
  GraphConfigClass g;
  Fill(g);
  const std::string path = dir / "keep.gra";
  ASSERT_TRUE(g.Save(platform::ui(), path, Project()));
  const std::string before = dir.Read(path);

  GraphConfigClass other;
  ui.ExpectMsg("An error occurred whilst saving the graph configuration\r\n\r\n");
  {
    testsupport::ScopedFileSizeLimit limit(4000);
    EXPECT_FALSE(other.Save(platform::ui(), path, Project()));
  }
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Critical);
  EXPECT_EQ(dir.Read(path), before);
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
  EXPECT_EQ(ui.busyDepth, 0);

  ui.ExpectMsg("An error occurred whilst saving the graph configuration");
  EXPECT_FALSE(other.Save(platform::ui(), dir / "no/such/folder/x.gra", Project()));
}

TEST_F(GraphConfigTest, FixedWidthTextsAndTraceSlots) {
  GraphConfigClass g;
  g.SetGraphTitle(std::string(120, 't'));
  EXPECT_EQ(g.GraphTitle(), std::string(100, 't'));
  g.SetXAxisTitle("V");
  EXPECT_EQ(g.XAxisTitle(), "V" + std::string(49, ' '));

  for (int16_t bad : {int16_t(8), int16_t(-1)}) {
    g.SetTraceIndex(bad);
    EXPECT_EQ(g.TraceIndex(), bad);
    EXPECT_EQ(testsupport::ErrorNumber([&] { g.TraceConfig(); }), 9);
    EXPECT_EQ(testsupport::ErrorNumber([&] { g.SetTraceConfig(std::make_shared<TraceConfigClass>()); }), 9);
  }
  // A trace is handed out shared: changes through it are the graph's, and a
  // replaced trace is the object given.
  g.SetTraceIndex(2);
  g.TraceConfig()->SetColour(255);
  EXPECT_EQ(g.TraceConfig()->Colour(), 255);
  auto mine = std::make_shared<TraceConfigClass>();
  g.SetTraceConfig(mine);
  EXPECT_EQ(g.TraceConfig(), mine);
}

TEST_F(GraphConfigTest, CopyTakesEverythingButStartSecondsTraceIndexAndReserved) {
  const std::string path = dir.Write("src.gra", WithReserved(Expected()).Bytes());
  GraphConfigClass src;
  ASSERT_TRUE(src.Load(platform::ui(), path, nullptr));
  src.SetTraceIndex(1);

  GraphConfigClass dst;
  dst.SetStartSeconds(42);
  dst.SetTraceIndex(3);
  auto held = dst.TraceConfig();  // a holder of trace 3 sees the copy
  const auto progressBefore = ui.progress.size();
  dst.Copy(src);
  EXPECT_EQ(ui.progress.size(), progressBefore);
  EXPECT_EQ(src.TraceIndex(), 7);
  EXPECT_EQ(dst.TraceIndex(), 3);
  EXPECT_EQ(dst.StartSeconds(), 42.0);
  EXPECT_EQ(dst.TraceConfig(), held);
  EXPECT_EQ(held->CycleNumber(), 70003);
  EXPECT_EQ(dst.LastSaveLocation(), src.LastSaveLocation());

  // Saved, the copy is the source's file with its own StartSeconds and zero
  // reserved values.
  const std::string out = dir / "copy.gra";
  ASSERT_TRUE(dst.Save(platform::ui(), out, Project()));
  GraBytes expected = Expected();
  expected.Text(56, 256, path).Flag(784, false).Put(698, 42.0);
  EXPECT_EQ(FirstDifference(dir.Read(out), expected.Bytes()), -1);
}

}  // namespace
