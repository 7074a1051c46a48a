/*
 * Checks how the options are read from a settings store, held in memory and written back. Most
 * tests put text in the fixture's store, call LoadOptions, and look at the struct behind
 * Options(); others change that struct, call SaveOptions and read the store again. Options(),
 * DataFolderPath() and DecimalChar() are reached through calls and carry state from one step to
 * the next, so a test that must prove a value came from the store first assigns a fresh
 * OptionsType. The last tests cover the text conversions on their own, one setting kept apart from
 * the struct, and the per-area accessors.
 */
#include <gtest/gtest.h>

#include "shared/Options.h"
#include "shared/Resources.h"
#include "SharedTestEnv.h"
#include "platform/ErrorReport.h"
#include "support/RecordingErrorReport.h"
#include "session/SessionOptions.h"
#include "shared/PromptOptions.h"
#include "shared/DiskOptions.h"
#include "shared/GraphOptions.h"
#include "shared/ViewOptions.h"
#include "shared/FileOptions.h"
#include "shared/InstrumentOptions.h"
#include "platform/Settings.h"

namespace {

// The option variables as the store holds them after a save.
std::string Saved() {
  // The save goes to a local store put in place of the current one, so taking this snapshot leaves
  // the fixture's store and its write counters alone. The store is declared before the scope
  // object and so outlives it.
  platform::MemorySettings s;
  testsupport::ScopedSettings use(&s);
  SaveOptions();
  return s.ToIni();
}

}  // namespace

using Opts = SharedTest;

TEST_F(Opts, EmptyStoreGivesEveryDefault) {
  LoadOptions();
  const OptionsType& o = Options();
  EXPECT_EQ(o.DataFolder, home / "Documents/My Data");
  for (bool b : {o.CheckEquipCal, o.EditIcon, o.WarnUnsavedProject, o.WarnUnsavedFile, o.WarnDataFileOverwrite,
                 o.WarnEquipmentInUse, o.ConfirmExit, o.ConfirmNewProject, o.ConfirmFileRemoval,
                 o.ConfirmStepRemoval, o.ConfirmHardwareRemoval, o.ConfirmChannelCopy, o.RemoteFilePrompt,
                 o.MonitorDiskSpace, o.ShowRegularFreeSpaceMessage, o.BeepBelowLimit, o.ShowNewGraph,
                 o.ShowThirdGraph, o.PromptForGraphSetup, o.ExpStepInfo, o.ExpEstTimeLeft, o.ExpVoltage,
                 o.ExpCurrent, o.ExpImped, o.EngCursor, o.ShowCommsErrors, o.ForceLandscapePrint,
                 o.CorruptWarning, o.Cache, o.CloseGraph, o.AutoArrange, o.CsvUnstim})
    EXPECT_TRUE(b);
  for (bool b : {o.Collapse, o.ShowSecondGraph, o.PreserveTempSweepGraphs, o.ExpPower, o.ExpRes, o.ExpFreq,
                 o.ExpPhase, o.ShowPowResGrid, o.SeqFileNaming, o.UseOldMOC, o.DataErrors, o.LinearExponent,
                 o.ResMem, o.AverageFilter, o.Complex, o.AllowIP})
    EXPECT_FALSE(b);
  EXPECT_EQ(o.TemperatureUnit, 0);
  EXPECT_EQ(o.TreeImageSize, 2);
  EXPECT_EQ(o.SepChar, ",");
  EXPECT_EQ(o.CsvTime, 0);
  EXPECT_EQ(o.DriveToMonitor, "C");
  EXPECT_FLOAT_EQ(o.FreeSpaceLimit, 1.0f);
  EXPECT_EQ(o.DefaultGraphFile, home / "Documents/My Data/Galvora/default.gra");
  // The working path is derived from DataFolder by adding a Galvora subfolder, and loading sets it
  // along with the options.
  EXPECT_EQ(DataFolderPath(), home / "Documents/My Data/Galvora");
  EXPECT_EQ(o.PerformanceIndex, 2);
  EXPECT_EQ(o.GraphCursorDecimalPlaces, 0);
  EXPECT_EQ(o.GraphColourScheme, 0);
  EXPECT_EQ(o.GraphBackColour, 0xFFFFFF);
  EXPECT_EQ(o.GraphGridColour, 0xFFFF80);
  EXPECT_EQ(o.GraphTextColour, 0);
  EXPECT_EQ(o.GraphCursorColour, 0x00FF00);
  EXPECT_EQ(o.GraphTimeScale, 0);
  EXPECT_EQ(o.CalDownload, 1);
  EXPECT_EQ(o.MaxRtPoints, 2);
  EXPECT_EQ(o.GridWidth, 2);
  EXPECT_EQ(o.GraphWidth, 2);
  EXPECT_EQ(o.OtherTempControlDll, "");
  EXPECT_EQ(o.OtherTempControlSet, "");
  EXPECT_EQ(store.sets, 0) << "loading writes nothing";
}

TEST_F(Opts, SeparatorFollowsTheDecimalCharacter) {
  // With a comma as decimal character the default separator becomes ";" instead of ",", so that a
  // number's decimal comma can't be taken for a column break.
  DecimalChar() = ",";
  LoadOptions();
  EXPECT_EQ(Options().SepChar, ";");

  // A stored lower-case "x" means "choose by locale", while a capital "X" is an ordinary
  // separator. Longer text is cut to its first character, counted as a UTF-8 character and not a
  // byte: the two bytes C3 A9 stay together and the "t" goes. Empty text reads as a space, and a
  // tab must survive, so this value can't be trimmed.
  const std::pair<std::string, std::string> stored[] = {
      {"x", ";"}, {"X", "X"}, {";;", ";"}, {"", " "}, {"\t", "\t"}, {"\xC3\xA9t", "\xC3\xA9"}};
  for (const auto& [text, sep] : stored) {
    store.Set("Options", "SepChar", text);
    LoadOptions();
    EXPECT_EQ(Options().SepChar, sep) << text;
  }
  // The resolved separator is written back, never "x".
  store.Set("Options", "SepChar", "x");
  LoadOptions();
  SaveOptions();
  EXPECT_EQ(store.Get("Options", "SepChar"), ";");

  // A real value saved under a comma locale reads the same under a full
  // stop one: it is written in one form whatever the locale.
  Options().FreeSpaceLimit = 2.5f;
  SaveOptions();
  EXPECT_EQ(store.Get("Options", "FreeSpaceLimit"), "2.5");
  DecimalChar() = ".";
  // Wipes the 2.5 still in memory, so the check below can only pass on the value read from the
  // store.
  Options() = OptionsType{};
  LoadOptions();
  EXPECT_FLOAT_EQ(Options().FreeSpaceLimit, 2.5f);
}

TEST_F(Opts, SaveWritesInOrderUnderItsOwnNames) {
  LoadOptions();
  // Positions below are counted from the first write of this save, so earlier entries must go.
  store.written.clear();
  SaveOptions();
  ASSERT_EQ(store.written.size(), static_cast<size_t>(kOptionCount));
  // The order and the exact spelling of the keys are both pinned here, including the lower-case
  // "collapse" and "editicon". Adding or moving an option shifts the later positions and needs
  // these numbers updated.
  EXPECT_EQ(store.written[0], "CheckEquipCal");
  EXPECT_EQ(store.written[1], "collapse");
  EXPECT_EQ(store.written[2], "editicon");
  EXPECT_EQ(store.written[4], "WarnUnsavedFile");
  EXPECT_EQ(store.written[62], "AverageFilter");
  EXPECT_EQ(store.written[63], "DataFolder");
  EXPECT_EQ(store.written[64], "AutoArrange");
  EXPECT_EQ(store.written[69], "OtherTempControlSet");
  // This search ignores position but not letter case, and it makes no claim about the names at 0,
  // 2, 3 and 5.
  for (int i = 1; i < kOptionCount; ++i) {
    if (i == 2 || i == 3 || i == 5) continue;
    EXPECT_TRUE(std::find(store.written.begin(), store.written.end(), OptionName(i)) != store.written.end())
        << OptionName(i);
  }
  // The tip setting has its own load and save functions, so saving the options must not create its
  // key.
  EXPECT_FALSE(store.Has("Options", "ShowTipOfDay"));
}

TEST_F(Opts, RoundTripKeepsEveryValue) {
  LoadOptions();
  Options().DataFolder = home / "elsewhere";
  Options().Collapse = true;
  Options().EditIcon = false;
  Options().WarnUnsavedFile = false;
  Options().TemperatureUnit = 2;
  Options().SepChar = "\t";
  Options().DriveToMonitor = "D";
  Options().FreeSpaceLimit = 2.75f;
  Options().DefaultGraphFile = "/g/my.gra";
  Options().GraphGridColour = 0x123456;
  Options().MaxRtPoints = 9;  // outside its list: kept as it is
  Options().OtherTempControlDll = "  /opt/chamber/libkestrova.so ";
  // The snapshot is taken from memory before the reset; the next line makes the same save to the
  // fixture's store, which the reload then reads.
  const std::string before = Saved();
  SaveOptions();

  Options() = OptionsType{};
  // The derived path is cleared separately from the struct, so the reload starts with neither.
  DataFolderPath().clear();
  LoadOptions();
  // Comparing the whole saved text catches a change in any option that is saved, not only in those
  // checked one by one below.
  EXPECT_EQ(Saved(), before);
  EXPECT_TRUE(Options().Collapse);
  EXPECT_FALSE(Options().EditIcon);
  EXPECT_FALSE(Options().WarnUnsavedFile);
  EXPECT_EQ(Options().SepChar, "\t");
  EXPECT_FLOAT_EQ(Options().FreeSpaceLimit, 2.75f);
  EXPECT_EQ(Options().MaxRtPoints, 9);
  EXPECT_EQ(Options().OtherTempControlDll, "  /opt/chamber/libkestrova.so ") << "stored untrimmed";
}

TEST_F(Opts, StoredTextForms) {
  // Section and key names match in any letter case: "OPTIONS" and "EDITICON" reach the same
  // entries that saving writes as "Options" and "editicon".
  store.Set("OPTIONS", "collapse", "true");
  store.Set("Options", "EDITICON", "0");
  store.Set("Options", "ConfirmExit", "-1");
  // Booleans are accepted with spaces around them and in any case; any of "true", "1" and "-1"
  // counts as true.
  store.Set("Options", "CheckEquipCal", " FALSE ");
  store.Set("Options", "DataFolder", "  " + (home / "lab") + "  ");
  store.Set("Options", "FreeSpaceLimit", "2,5");
  store.Set("Options", "DefaultGraphFile", "  /g/a.gra  ");
  LoadOptions();
  EXPECT_TRUE(Options().Collapse);
  EXPECT_FALSE(Options().EditIcon);
  EXPECT_TRUE(Options().ConfirmExit);
  EXPECT_FALSE(Options().CheckEquipCal);
  EXPECT_EQ(Options().DataFolder, home / "lab");
  // The path is built from the trimmed folder; otherwise the trailing spaces would end up in the
  // middle of it.
  EXPECT_EQ(DataFolderPath(), home / "lab/Galvora");
  EXPECT_FLOAT_EQ(Options().FreeSpaceLimit, 2.5f) << "a comma-written real from another locale";
  EXPECT_EQ(Options().DefaultGraphFile, "/g/a.gra");
}

TEST_F(Opts, BadStoredTextIsReportedAndTheRestStillLoads) {
  testsupport::RecordingErrorReport errors;
  testsupport::ScopedErrorReport er(&errors);
  // Each of these four texts fails in its own conversion: "yes" is no boolean, 70000 is above the
  // 16-bit limit of 32767, and neither empty text nor "lots" is a number. One report is expected
  // for each, and the load carries on after it.
  store.Set("Options", "ConfirmExit", "yes");
  store.Set("Options", "TreeImageSize", "70000");
  store.Set("Options", "CsvTime", "");
  store.Set("Options", "FreeSpaceLimit", "lots");
  // The default is true, so starting from false shows whether a failed read leaves the member
  // alone or falls back to the default.
  Options().ConfirmExit = false;
  LoadOptions();
  ASSERT_EQ(errors.reports.size(), 4u);
  EXPECT_EQ(errors.reports[0].number, 13);
  EXPECT_EQ(errors.reports[0].procedure, "LoadOptions");
  EXPECT_EQ(errors.reports[1].number, 6);
  EXPECT_EQ(errors.reports[2].number, 13);
  EXPECT_FALSE(Options().ConfirmExit) << "keeps the value it had, not the default";
  // The same rule gives 0 here, the value before loading, and not the default of 2 that an absent
  // key gives.
  EXPECT_EQ(Options().TreeImageSize, 0);
  EXPECT_TRUE(Options().ConfirmNewProject) << "the next setting is read";
  EXPECT_TRUE(Options().CsvUnstim);
}

TEST_F(Opts, ValueConversions) {
  EXPECT_TRUE(SettingToBool("TRUE"));
  EXPECT_TRUE(SettingToBool("1"));
  EXPECT_TRUE(SettingToBool("-1"));
  EXPECT_FALSE(SettingToBool("false"));
  EXPECT_FALSE(SettingToBool("0"));
  EXPECT_THROW(SettingToBool("yes"), platform::AppError);
  EXPECT_THROW(SettingToBool(""), platform::AppError);
  EXPECT_EQ(SettingToInt16("-32768"), -32768);
  EXPECT_THROW(SettingToInt16("32768"), platform::AppError);
  // Fractions are rounded, not rejected, and a tie goes to the even neighbour, so 2.5 gives 2 and
  // not 3.
  EXPECT_EQ(SettingToInt16("2.5"), 2) << "halves to even";
  // Colours are stored in decimal: 16777088 is 0xFFFF80, the default grid colour.
  EXPECT_EQ(SettingToInt32("16777088"), 0xFFFF80);
  EXPECT_THROW(SettingToInt32("12abc"), platform::AppError);

  // Reals are written with at most seven significant digits, so 1234567.8 becomes 1234568. Eight
  // digits before the point switch to exponent form, as do very small values, with at least two
  // exponent digits.
  const std::pair<float, std::string> reals[] = {
      {1.0f, "1"}, {0.1f, "0.1"}, {2.75f, "2.75"}, {1234567.8f, "1234568"}, {-0.5f, "-0.5"}, {1e10f, "1E+10"},
      {1e-6f, "1E-06"}, {12345678.0f, "1.234568E+07"}, {0.0001f, "0.0001"}};
  for (const auto& [v, text] : reals) {
    EXPECT_EQ(SingleToSetting(v), text);
    // Rounding to seven digits can lose a little: 12345678 comes back as 12345680, two float steps
    // away, which is within the four that EXPECT_FLOAT_EQ allows.
    EXPECT_FLOAT_EQ(SettingToSingle(text), v) << text;
  }
  EXPECT_FLOAT_EQ(SettingToSingle("0,25"), 0.25f);
  EXPECT_FLOAT_EQ(SettingToSingle("1e-06"), 1e-6f) << "the lower-case exponent of earlier saves";
  // A single comma is read as the decimal point, but there is no support for commas as thousands
  // separators, so two of them are an error.
  EXPECT_THROW(SettingToSingle("1,000,5"), platform::AppError);
}

TEST_F(Opts, TipOfTheDayIsReadDirectly) {
  // With no stored key the answer is true. The functions take the store as an argument and don't
  // go through Options().
  EXPECT_TRUE(GetShowTipOfDay(platform::settings()));
  store.Set("Options", "ShowTipOfDay", "0");
  EXPECT_FALSE(GetShowTipOfDay(platform::settings()));
  store.Set("Options", "showtipofday", "-1");
  EXPECT_TRUE(GetShowTipOfDay(platform::settings()));
  SaveShowTipOfDay(platform::settings(), false);
  EXPECT_EQ(store.Get("Options", "ShowTipOfDay"), "0");
  LoadOptions();
  SaveOptions();
  EXPECT_EQ(store.Get("Options", "ShowTipOfDay"), "0") << "the options leave it alone";
}

// Each area's accessor reaches the current session's own variables: a
// value set through an area is saved, and a loaded value is read through
// its area.
TEST_F(Opts, AreasAreTheSessionsOwnVariables) {
  LoadOptions();
  PromptOptions().ConfirmExit = false;
  DiskOptions().FreeSpaceLimit = 4.5f;
  GraphOptions().GraphTimeScale = 3;
  ViewOptions().TemperatureUnit = 1;
  FileOptions().SepChar = ":";
  InstrumentOptions().CalDownload = 2;
  // Seeing each change through Options() without a load or save in between shows that the areas
  // refer to the same variables and are not copies.
  EXPECT_FALSE(Options().ConfirmExit);
  EXPECT_FLOAT_EQ(Options().FreeSpaceLimit, 4.5f);
  EXPECT_EQ(Options().GraphTimeScale, 3);
  EXPECT_EQ(Options().TemperatureUnit, 1);
  EXPECT_EQ(Options().SepChar, ":");
  EXPECT_EQ(Options().CalDownload, 2);
  SaveOptions();

  // After the reset, the area accessors can only show these values if the reload put them there.
  Options() = OptionsType{};
  LoadOptions();
  EXPECT_FALSE(PromptOptions().ConfirmExit);
  EXPECT_FLOAT_EQ(DiskOptions().FreeSpaceLimit, 4.5f);
  EXPECT_EQ(GraphOptions().GraphTimeScale, 3);
  EXPECT_EQ(ViewOptions().TemperatureUnit, 1);
  EXPECT_EQ(FileOptions().SepChar, ":");
  EXPECT_EQ(InstrumentOptions().CalDownload, 2);
}
