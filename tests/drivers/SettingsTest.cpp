// The chamber settings file: keys, the PID table block, the PID file.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

#include <sys/stat.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "kestrova/KestrovaSettings.h"
#include "polvenn/PolvennSettings.h"
#include "support/TempDir.h"

namespace {

using tc::KestrovaSettings;
using tc::PolvennSettings;
using testsupport::TempDir;

// One row of the table below. The text is written to a file and loaded; an empty messagePrefix
// means the load must succeed and check then looks at the result. Any other value must equal the
// whole message, not just its beginning, as it is compared with EXPECT_EQ.
struct KestrovaCase {
  const char* name;
  std::string text;
  std::string messagePrefix;  // empty: loads
  // Rows that expect a failure pass {} here. Calling an empty std::function throws, so the loop
  // tests it before the call.
  std::function<void(const KestrovaSettings&)> check;
};

TEST(ChamberSettings, KestrovaKeysAndSyntaxErrors) {
  // 302 characters with the line end. Read in pieces of up to 255, the rest starts with 'x' and
  // not '%', so it passes as a comment and the key on the next line is still found.
  const std::string longComment = "!" + std::string(300, 'x') + "\n";
  const KestrovaCase cases[] = {
      {"empty file: defaults", "", "",
       [](const KestrovaSettings& s) {
         // These are the values a settings file may rely on when it leaves a key out, so changing
         // a default alters how existing short files behave.
         EXPECT_EQ(s.BaudRate, 9600);
         EXPECT_TRUE(s.HeaterOnly);
         EXPECT_EQ(s.OffState, tc::OffMode::ManualOutput);
         EXPECT_FLOAT_EQ(s.OffValue, 0.0f);
         EXPECT_EQ(s.TStabPeriod, 20);
         EXPECT_FLOAT_EQ(s.TStabSD, 1.414f);
         EXPECT_FLOAT_EQ(s.TStabControlTolerance, 1.0f);
         EXPECT_FLOAT_EQ(s.TStabSampleTolerance, 3.0f);
         EXPECT_TRUE(s.TStabControlTarget && s.TStabSampleTarget);
         EXPECT_TRUE(s.ControlTable.empty());
         EXPECT_EQ(s.TableVersion, 1);
         EXPECT_EQ(s.ReplyTimeoutMs, 1000);
       }},
      {"comments and blank lines only", "! a comment\n\n\r\nnot a key\n", "",
       [](const KestrovaSettings& s) { EXPECT_EQ(s.BaudRate, 9600); }},
      {"baud rate with a trailing comment", "%BaudRate = 4800 ! slow line\n", "",
       [](const KestrovaSettings& s) { EXPECT_EQ(s.BaudRate, 4800); }},
      {"baud rate without '='", "%BaudRate 4800\n", "Syntax error in init file:\n %BaudRate 4800\n", {}},
      {"key in other letter case", "%Baudrate = 4800\n", "Syntax error in init file:\n %Baudrate = 4800\n", {}},
      {"baud rate kept in 16 bits", "%BaudRate = 152000\n", "",
       [](const KestrovaSettings& s) { EXPECT_EQ(s.BaudRate, 152000 & 0xFFFF); }},
      {"first key of the list decides the line", "%BaudRate %HeaterOnly = 0\n", "",
       [](const KestrovaSettings& s) {
         // BaudRate stands first on the line, yet HeaterOnly takes the 0. What counts is the order
         // in which the loader tries its keys, not their place in the text.
         EXPECT_FALSE(s.HeaterOnly);
         EXPECT_EQ(s.BaudRate, 9600);
       }},
      {"reply time-out", "%ReplyTimeout = 250\n", "",
       [](const KestrovaSettings& s) { EXPECT_EQ(s.ReplyTimeoutMs, 250); }},
      {"reply time-outs outside the range are taken as its ends", "%ReplyTimeout = 0\n", "",
       [](const KestrovaSettings& s) { EXPECT_EQ(s.ReplyTimeoutMs, tc::kShortestReplyTimeoutMs); }},
      {"a reply time-out over a minute is a minute", "%ReplyTimeout = 600000\n", "",
       [](const KestrovaSettings& s) { EXPECT_EQ(s.ReplyTimeoutMs, tc::kLongestReplyTimeoutMs); }},
      {"period truncated to whole seconds", "%TStabPeriod = 30.9\n", "",
       [](const KestrovaSettings& s) { EXPECT_EQ(s.TStabPeriod, 30); }},
      {"later off line wins", "%OffTemperature = 293\n%OffManualOutput = 5\n", "",
       [](const KestrovaSettings& s) {
         // Both keys write the same pair, OffState and OffValue. The second line replaces the set
         // point mode as well as the 293, so no mixture of the two is left.
         EXPECT_EQ(s.OffState, tc::OffMode::ManualOutput);
         EXPECT_FLOAT_EQ(s.OffValue, 5.0f);
       }},
      {"off temperature", "%OffTemperature=293.15\n", "",
       [](const KestrovaSettings& s) {
         EXPECT_EQ(s.OffState, tc::OffMode::SetPoint);
         EXPECT_FLOAT_EQ(s.OffValue, 293.15f);
       }},
      {"flags are on only at 1", "%TStabControlTarget = 2\n%TStabSampleTarget = 0\n%HeaterOnly = 1\n", "",
       [](const KestrovaSettings& s) {
         // The target flags are true by default, so false here proves that 2 was read and taken as
         // off, rather than the line being passed over.
         EXPECT_FALSE(s.TStabControlTarget);
         EXPECT_FALSE(s.TStabSampleTarget);
         EXPECT_TRUE(s.HeaterOnly);
       }},
      {"unreadable number reads as 0", "%TStabSD = abc\n", "",
       [](const KestrovaSettings& s) { EXPECT_FLOAT_EQ(s.TStabSD, 0.0f); }},
      {"unknown key", "%Colour = 3\n", "Syntax error in init file:\n %Colour = 3\n", {}},
      {"block keyword outside the block", "%PID_TABLE_END\n", "Syntax error in init file:\n %PID_TABLE_END\n", {}},
      {"line longer than 255 characters read as two pieces", longComment + "%BaudRate=2400\n", "",
       [](const KestrovaSettings& s) { EXPECT_EQ(s.BaudRate, 2400); }},
  };
  // One folder serves all rows: each row writes k.set again, so rows must not depend on what an
  // earlier one left there.
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write("k.set", c.text);
    // A fresh object for each row, as keys missing from the text are expected at their defaults
    // and not at the previous row's values.
    KestrovaSettings s;
    std::string message;
    bool ok = tc::LoadSettings(path, s, message);
    if (c.messagePrefix.empty()) {
      EXPECT_TRUE(ok) << message;
      if (c.check) c.check(s);
    } else {
      EXPECT_FALSE(ok);
      // The message quotes the offending line with its line end, hence the "\n" that closes the
      // expected texts.
      EXPECT_EQ(message, c.messagePrefix);
    }
  }
}

TEST(ChamberSettings, LongPieceOfAKeyLineIsParsedOnItsOwn) {
  // The second piece of a long '%' line starts with no '%': it is ignored,
  // while the first piece carries the key.
  TempDir dir;
  // The part up to '!' has 19 characters, so a first piece of 255 takes 236 of the y's and the
  // second piece holds the other 64. The key and its number lie wholly in the first piece.
  std::string line = "%BaudRate = 19200 !" + std::string(300, 'y') + "\n";
  KestrovaSettings s;
  std::string message;
  ASSERT_TRUE(tc::LoadSettings(dir.Write("k.set", line), s, message)) << message;
  EXPECT_EQ(s.BaudRate, 19200);
}

TEST(ChamberSettings, MissingFile) {
  KestrovaSettings s;
  std::string message;
  EXPECT_FALSE(tc::LoadSettings("/nonexistent/tempctrl.set", s, message));
  // The path follows on a line of its own, exactly as it was passed in, with no line end after it.
  EXPECT_EQ(message, "Could not open initialisation file\n/nonexistent/tempctrl.set");
}

// Polvenn has its own overload of LoadSettings, picked by the settings type, with its own key
// names. The file form and the syntax error text are the same as Kestrova's.
TEST(ChamberSettings, PolvennKeys) {
  TempDir dir;
  struct Case {
    const char* text;
    std::function<void(const PolvennSettings&)> check;
  } cases[] = {
      {"", [](const PolvennSettings& s) {
         // Unlike the Kestrova defaults, one of the two targets starts off: HStableTarget is
         // false, so a file has to set it to 1 to turn it on.
         EXPECT_EQ(s.BaudRate, 9600);
         EXPECT_TRUE(s.TStableTarget);
         EXPECT_EQ(s.TStablePeriod, 20);
         EXPECT_FLOAT_EQ(s.TStableSD, 1.414f);
         EXPECT_FLOAT_EQ(s.TStableTolerance, 1.0f);
         EXPECT_FALSE(s.HStableTarget);
         EXPECT_EQ(s.HStablePeriod, 20);
         EXPECT_FLOAT_EQ(s.HStableSD, 0.5f);
         EXPECT_FLOAT_EQ(s.HStableTolerance, 3.0f);
       }},
      {"%HStableTarget = 2\n", [](const PolvennSettings& s) { EXPECT_FALSE(s.HStableTarget); }},
      {"%HStableTarget = 1\n%HStableSD = 0.25\n", [](const PolvennSettings& s) {
         EXPECT_TRUE(s.HStableTarget);
         EXPECT_FLOAT_EQ(s.HStableSD, 0.25f);
       }},
      {"%BaudRate = 152000\n", [](const PolvennSettings& s) { EXPECT_EQ(s.BaudRate, static_cast<int16_t>(152000 & 0xFFFF)); }},
      {"%TStablePeriod = 45\n%TStableTolerance = 0.5\n", [](const PolvennSettings& s) {
         EXPECT_EQ(s.TStablePeriod, 45);
         EXPECT_FLOAT_EQ(s.TStableTolerance, 0.5f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PolvennSettings s;
    std::string message;
    ASSERT_TRUE(tc::LoadSettings(dir.Write("p.set", c.text), s, message)) << message;
    // Called without a test for empty, so each row added to this table needs a check.
    c.check(s);
  }
  PolvennSettings s;
  std::string message;
  // TStabPeriod is a Kestrova key; Polvenn spells it TStablePeriod. The near match must be
  // refused, or a file meant for the other driver would load with its values silently dropped.
  EXPECT_FALSE(tc::LoadSettings(dir.Write("p.set", "%TStabPeriod = 3\n"), s, message));
  EXPECT_EQ(message, "Syntax error in init file:\n %TStabPeriod = 3\n");
}

// Picks out the upper limits in table order, so that one comparison covers both the number of
// bands and their sorting.
std::vector<float> Tops(const tc::PidTable& t) {
  std::vector<float> v;
  for (const auto& b : t) v.push_back(b.ToK);
  return v;
}

TEST(ChamberSettings, PidBlockRowsSortedAndRead) {
  TempDir dir;
  // The rows are out of order on purpose, and one line has no '%'. Rows with flag 1 stop after the
  // flag, rows with flag 0 carry all six parameters. The closing key tests that ordinary reading
  // resumes after the block.
  const std::string text =
      "%PID_TABLE_START\n"
      "%VERSION = 2\n"
      "% 300.0, 0, 2.0, 100, 10, 1.0, 1.0, 1.0;\n"
      "% 1500.0, 1\n"
      "% 350.0, 0, 12.5, 200, 30, 10.0, 10.0, 1.0;\n"
      "% 350.0, 1\n"
      "% 400.0, 0, 3.5, 0, 0, 2.0, 2.0, 0.5;\n"
      "some other line\n"
      "%SAMPLE_TABLE\n"
      "% 500.0, 1\n"
      "%PID_FILE \"tuned.pid\"\n"
      "%PID_TABLE_END\n"
      "%BaudRate = 19200\n";
  KestrovaSettings s;
  std::string message;
  ASSERT_TRUE(tc::LoadSettings(dir.Write("k.set", text), s, message)) << message;
  // Bands run from the highest upper limit down, the order FindPidBand is tested with below.
  EXPECT_EQ(Tops(s.ControlTable), (std::vector<float>{1500, 400, 350, 350, 300}));
  // Of the two 350 K rows the one nearer the top of the file comes later.
  EXPECT_TRUE(s.ControlTable[2].Auto);
  // This row stands above "350.0, 1" in the file but ends up after it. A stable sort of the rows
  // in file order would give index 2 instead, so the loader's order for equal limits is a rule of
  // its own.
  const tc::PidBand& fixed = s.ControlTable[3];
  EXPECT_FALSE(fixed.Auto);
  EXPECT_FLOAT_EQ(fixed.Pb, 12.5f);
  // Plain whole numbers, because the block says VERSION = 2 ahead of the rows. Without that line
  // the times would be stored as in the version 1 test below.
  EXPECT_EQ(fixed.Ti, 200);
  EXPECT_EQ(fixed.Td, 30);
  EXPECT_FLOAT_EQ(fixed.Hcb, 10.0f);
  EXPECT_FLOAT_EQ(fixed.Lcb, 10.0f);
  EXPECT_FLOAT_EQ(fixed.RelC, 1.0f);
  EXPECT_TRUE(s.ControlTable[0].Auto);
  // %SAMPLE_TABLE switches the target: the 500 K row after it goes here and is absent from
  // ControlTable.
  EXPECT_EQ(Tops(s.SampleTable), (std::vector<float>{500}));
  EXPECT_EQ(s.PidFileName, "tuned.pid");
  EXPECT_EQ(s.TableVersion, 2);
  EXPECT_EQ(s.BaudRate, 19200);
}

// With no %VERSION line the version is 1. The times are then read as floats and their bit patterns
// are kept in the integer fields, so code that uses Ti and Td must know the table version.
TEST(ChamberSettings, VersionOneTimesAreFloatImages) {
  TempDir dir;
  KestrovaSettings s;
  std::string message;
  ASSERT_TRUE(tc::LoadSettings(
      dir.Write("k.set", "%PID_TABLE_START\n% 400.0, 0, 1.0, 2.5, 0.5, 1.0, 1.0, 1.0\n%PID_TABLE_END\n"), s, message));
  ASSERT_EQ(s.ControlTable.size(), 1u);
  float ti = 2.5f, td = 0.5f;
  int32_t tiImage, tdImage;
  // Copies the bits; a cast would convert the value and give 2. For 2.5 the image is 0x40200000,
  // or 1075838976 as an integer, and for 0.5 it is 0x3F000000.
  std::memcpy(&tiImage, &ti, 4);
  std::memcpy(&tdImage, &td, 4);
  EXPECT_EQ(s.ControlTable[0].Ti, tiImage);
  EXPECT_EQ(s.ControlTable[0].Td, tdImage);
}

TEST(ChamberSettings, PidFileNameLimits) {
  TempDir dir;
  // Puts one line, which brings its own line end, into a block and loads it. The result is the
  // file name read, or a marker that no row uses as a name, so success and failure can be compared
  // alike.
  auto load = [&](const std::string& pidLine, std::string& message) {
    KestrovaSettings s;
    bool ok = tc::LoadSettings(dir.Write("k.set", "%PID_TABLE_START\n" + pidLine + "%PID_TABLE_END\n"), s, message);
    return ok ? s.PidFileName : std::string("<failed>");
  };
  std::string m;
  EXPECT_EQ(load("%PID_FILE \"" + std::string(128, 'a') + "\"\n", m), std::string(128, 'a'));
  // Kept in a variable because the message repeats the whole line. One character more than the 128
  // accepted above is refused, not cut short.
  std::string line129 = "%PID_FILE \"" + std::string(129, 'a') + "\"\n";
  EXPECT_EQ(load(line129, m), "<failed>");
  EXPECT_EQ(m, "File Name Too Long : " + line129);
  EXPECT_EQ(load("%PID_FILE tuned.pid\n", m), "<failed>");
  // Here a space follows "file:", where the error for an ordinary key has a line break.
  EXPECT_EQ(m, "Syntax error in init file: %PID_FILE tuned.pid\n");
  // An opening quote without a closing one is an error too; the name does not simply run to the
  // end of the line.
  EXPECT_EQ(load("%PID_FILE \"open\n", m), "<failed>");
}

TEST(ChamberSettings, UnclosedBlockTakesTheRestAsRows) {
  TempDir dir;
  KestrovaSettings s;
  std::string message;
  ASSERT_TRUE(tc::LoadSettings(dir.Write("k.set", "%PID_TABLE_START\n% 300.0, 1\n%BaudRate = 2400\n"), s, message));
  // Inside the block a '%' line counts as a row, so the key has no effect and the rate keeps its
  // default. The same line is the second entry in ControlTable.
  EXPECT_EQ(s.BaudRate, 9600);
  EXPECT_EQ(s.ControlTable.size(), 2u);
}

// A band covers temperatures up to and including its ToK, down to the next lower limit. So 350
// falls in the 400 band and 400 does too, while 2000 lies above all limits and gets the topmost
// band, 1500.
TEST(ChamberSettings, FindPidBand) {
  tc::PidTable table(3);
  table[0].ToK = 1500;
  table[1].ToK = 400;
  table[2].ToK = 300;
  const struct {
    float kelvin;
    float band;
  } cases[] = {{350, 400}, {400, 400}, {2000, 1500}, {250, 300}, {300, 300}, {1000, 1500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kelvin);
    const tc::PidBand* b = tc::FindPidBand(static_cast<const tc::PidTable&>(table), c.kelvin);
    // ASSERT, since the next line reads through the pointer.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ToK, c.band);
  }
  // An empty table has no band to fall back on and yields null, so callers must test the result.
  EXPECT_EQ(tc::FindPidBand(tc::PidTable{}, 300.0f), nullptr);
}

TEST(ChamberSettings, StableExchangeSortKeepsEqualBandsInOrder) {
  tc::PidTable t(5);
  const float tops[] = {300, 400, 300, 1500, 400};
  for (int i = 0; i < 5; ++i) {
    t[static_cast<size_t>(i)].ToK = tops[i];
    // Ti records the starting position. The two 400s start at 1 and 4 and the two 300s at 0 and 2,
    // and they must come out in that same order.
    t[static_cast<size_t>(i)].Ti = i;
  }
  tc::SortPidTable(t);
  EXPECT_EQ(Tops(t), (std::vector<float>{1500, 400, 400, 300, 300}));
  EXPECT_EQ(t[1].Ti, 1);
  EXPECT_EQ(t[2].Ti, 4);
  EXPECT_EQ(t[3].Ti, 0);
  EXPECT_EQ(t[4].Ti, 2);
}

// Settings shared by the PID file tests. Band b sets nothing but its limit, so its row in the file
// shows the defaults of PidBand. The negative Td checks that the sign survives, and HeaterOnly is
// off because the sample table is written just in that case.
KestrovaSettings TunedSettings() {
  KestrovaSettings s;
  s.HeaterOnly = false;
  tc::PidBand a;
  a.ToK = 400;
  a.Auto = false;
  a.Pb = 12.5f;
  a.Ti = 200;
  a.Td = -30;
  a.Hcb = 10;
  a.Lcb = 0.5f;
  a.RelC = 1;
  tc::PidBand b;
  b.ToK = 300;
  s.ControlTable = {a, b};
  s.SampleTable = {a};
  s.PidFileName = "tuned.pid";
  return s;
}

// The exact text matters because the same loader reads it back. It says VERSION = 2 though
// TunedSettings never sets TableVersion, so the times are written and read as whole numbers.
TEST(ChamberSettings, PidFileGoldenText) {
  const std::string row400 =
      "% 400.00, 0, 1.250000e+01,        200,        -30, 1.000000e+01, 5.000000e-01, 1.000000e+00;\n";
  const std::string row300 =
      "% 300.00, 1, 1.000000e+00,     100000,     100000, 1.000000e+00, 1.000000e+00, 1.000000e+00;\n";
  // Starts with '!', so the loader passes over it as a comment.
  const std::string header =
      "!  to K, Auto,          Pb,         Ti,         Td,           Hcb,           Lcb,          RelC \n";
  const std::string expected =
      "%PID_TABLE_START                        ! Flags start of PID Table\n"
      "!\n"
      "%VERSION = 2\t\t\t\t! Must preceede the Tables\n"
      "!\n" +
      header + row400 + row300 +
      "!\n"
      "%SAMPLE_TABLE\t\t\t\t! Only relevant to 2700 series\n"
      "!\n" +
      header + row400 +
      "!\n"
      "%PID_FILE \"tuned.pid\"\n"
      "!\n"
      "%PID_TABLE_END                          ! Flags end of PID table\n";
  KestrovaSettings s = TunedSettings();
  EXPECT_EQ(tc::PidFileText(s), expected);
  // A decimal-comma locale changes nothing.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    EXPECT_EQ(tc::PidFileText(s), expected);
    // The locale belongs to the whole process, so it has to be put back for the tests that follow.
    // The check above is an EXPECT, which lets this line run even when it fails.
    std::setlocale(LC_NUMERIC, "C");
  }
  s.HeaterOnly = true;
  EXPECT_EQ(tc::PidFileText(s).find("%SAMPLE_TABLE"), std::string::npos);
}

TEST(ChamberSettings, PidFileReadsBackIntoTheSameTables) {
  TempDir dir;
  KestrovaSettings s = TunedSettings();
  KestrovaSettings back;
  std::string message;
  ASSERT_TRUE(tc::LoadSettings(dir.Write("k.set", tc::PidFileText(s)), back, message)) << message;
  ASSERT_EQ(back.ControlTable.size(), 2u);
  // Would come back as the bit pattern of a float if the written file lacked its version line.
  EXPECT_EQ(back.ControlTable[0].Td, -30);
  EXPECT_FLOAT_EQ(back.ControlTable[0].Lcb, 0.5f);
  EXPECT_TRUE(back.ControlTable[1].Auto);
  EXPECT_EQ(back.SampleTable.size(), 1u);
}

TEST(ChamberSettings, PidFileWrittenBesideTheSettingsFileAndReplacedWhole) {
  TempDir dir;
  KestrovaSettings s = TunedSettings();
  std::string message;
  std::string setPath = dir.Write("conf/tempctrl.set", "%PID_TABLE_START\n%PID_FILE \"tuned.pid\"\n%PID_TABLE_END\n");
  ASSERT_TRUE(tc::LoadSettings(setPath, s, message)) << message;
  // A bare name is taken from the folder of the settings file that was loaded, not from the
  // working folder.
  EXPECT_EQ(tc::PidFilePath(s), dir / "conf/tuned.pid");
  dir.Write("conf/tuned.pid", "old contents");
  std::string why;
  ASSERT_TRUE(tc::WritePidFile(s, &why)) << why;
  // The old text is gone entirely, not overwritten in part, and the next check finds no temporary
  // file beside it.
  EXPECT_EQ(TempDir::Read(dir / "conf/tuned.pid"), tc::PidFileText(s));
  EXPECT_TRUE(TempDir::SaveLeftovers(dir / "conf").empty());

  // A link at the name stays a link: the file it leads to gets the table.
  // A file the user made read-only is refused and left as it was.
  const std::string kept = dir.Write("elsewhere/kept.pid", "kept");
  std::filesystem::create_symlink(kept, dir / "conf/linked.pid");
  s.PidFileName = "linked.pid";
  ASSERT_TRUE(tc::WritePidFile(s, &why)) << why;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "conf/linked.pid"));
  EXPECT_EQ(TempDir::Read(kept), tc::PidFileText(s));
  const std::string locked = dir.Write("conf/locked.pid", "locked");
  ::chmod(locked.c_str(), 0444);
  s.PidFileName = "locked.pid";
  EXPECT_FALSE(tc::WritePidFile(s, &why));
  EXPECT_NE(why.find("read-only"), std::string::npos) << why;
  EXPECT_EQ(TempDir::Read(locked), "locked");
  EXPECT_TRUE(TempDir::SaveLeftovers(dir / "conf").empty());

  // The folder does not exist and is not created: the write fails and must give a reason.
  s.PidFileName = dir / "missing-folder/x.pid";
  EXPECT_FALSE(tc::WritePidFile(s, &why));
  EXPECT_FALSE(why.empty());
  s.PidFileName.clear();
  EXPECT_TRUE(tc::WritePidFile(s, &why));  // no name: nothing to do
}

// The PID file is the user's: kept behind a link it stays a link and the
// file it leads to is written; made read-only it is refused and left as
// it was.
TEST(ChamberSettings, PidFileThroughALinkKeepsTheLinkAndAReadOnlyOneIsRefused) {
  TempDir dir;
  KestrovaSettings s = TunedSettings();
  const std::string real = dir.Write("tuning/tuned.pid", "old contents");
  // Creating a link does not create the folder it lies in.
  std::filesystem::create_directories(dir / "conf");
  // A relative link is resolved from its own folder, conf, so the path goes up one level first.
  std::filesystem::create_symlink("../tuning/tuned.pid", dir / "conf/tuned.pid");
  // These settings were not loaded from a file, so the name is given with its full path.
  s.PidFileName = dir / "conf/tuned.pid";
  std::string why;
  ASSERT_TRUE(tc::WritePidFile(s, &why)) << why;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "conf/tuned.pid"));
  EXPECT_EQ(TempDir::Read(real), tc::PidFileText(s));

  // Puts the old text back while the file is still writable; otherwise it would already hold the
  // table and a write that got through would go unseen.
  dir.Write("tuning/tuned.pid", "old contents");
  std::filesystem::permissions(real, std::filesystem::perms::owner_read);
  EXPECT_FALSE(tc::WritePidFile(s, &why));
  // The message names the link, as given in the settings, and not the file behind it.
  EXPECT_EQ(why, "cannot write " + s.PidFileName + ": the file is read-only");
  EXPECT_EQ(TempDir::Read(real), "old contents");
  // Looks in the folder of the real file, since a save through a link makes its temporary file
  // there.
  EXPECT_TRUE(TempDir::SaveLeftovers(dir / "tuning").empty());
}

}  // namespace
