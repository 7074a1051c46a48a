// The start's check of an experiment: the units' replies as the check
// reads them, option cards against the hardware flags, the names of the
// data files, and the whole check against the hardware list and scripted
// units (a misaligned experiment reaches the right unit).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "DataFilesFixture.h"
#include "RunCheckSupport.h"
#include "session/SessionOptions.h"
#include "experiment/Project.h"
#include "hardware/SessionSystem.h"
#include "contexts/ProgramRunContext.h"
#include "datafiles/DataFileCodes.h"
#include "platform/FileIdentity.h"
#include "shared/RunningExperiments.h"
#include "shared/StoredNames.h"
#include "run/Validation.h"
#include "schedule/Schedule.h"
#include "support/OtherProcessWriting.h"
#include "support/TempDir.h"
#include "support/RecordingRun.h"
#include "shared/TextHelpers.h"
#include "platform/MsgBoxTypes.h"

using platform::MsgIcon;
using platform::MsgResult;
using runcheck::Id;

namespace {

// "7350 FW Ver " fills twelve characters, so the number starts at the 13th and ends at the first
// dot after it: "7350 FW Ver 10.3" gives 10. Text that is not a plain number, or one too large for
// an int such as 99999999999, gives no value rather than a wrong one.
TEST(UnitReplies, FirmwareMajorVersionFromThe13thCharacterToTheDot) {
  const struct {
    const char* data;
    std::optional<int> major;
  } cases[] = {
      {"7350 FW Ver 1.6", 1},
      {"7350 FW Ver 2.0", 2},
      {"7350 FW Ver 10.3", 10},
      {"7.50 FW Ver 2.1", 2},     // a dot before the 13th character is not the version's
      {"7350 FW Ver  2 .1", 2},   // blanks around the number
      {"", std::nullopt},
      {"7350 FW Ver", std::nullopt},       // short
      {"7350 FW Ver ", std::nullopt},      // nothing from the 13th character
      {"7350 FW Ver 16", std::nullopt},    // no dot
      {"7350 FW Ver .1", std::nullopt},    // no number
      {"7350 FW Ver x.1", std::nullopt},   // not a number
      {"7350 FW Ver -2.1", std::nullopt},
      {"7350 FW Ver 99999999999.1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(run::FirmwareMajorVersion(c.data), c.major) << c.data;
}

// "00:HW" takes five characters, so in "00:HW25" the flags are the 25 that follows. Blanks around
// the number are dropped, but a sign or a trailing letter makes the reply unreadable.
TEST(UnitReplies, HardwareFlagsFromTheSixthCharacter) {
  const struct {
    const char* reply;
    std::optional<int> flags;
  } cases[] = {
      {"00:HW3", 3}, {"00:HW25", 25}, {"00:HW 9 ", 9}, {"00:HW", std::nullopt}, {"00:", std::nullopt},
      {"", std::nullopt}, {"00:HWab", std::nullopt}, {"00:HW3a", std::nullopt}, {"00:HW-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(run::HardwareFlags(c.reply), c.flags) << c.reply;
}

// A shortfall brings an Exclamation box and, where some voltage card was reported, rewrites the
// recorded code: 2 with flags 9 becomes 4, and 3 with flags 25 becomes 5. A surplus brings an
// Information box and keeps the code, as 2 with flags 25 does. With flags 0 the code is kept as
// well, although the cards were not found.
TEST(OptionCards, RecordedCardsAgainstTheFlagsTheUnitReports) {
  const std::string at = "Rack A on card 4, address 7";
  const std::string missing = "Galvora could not find the optional channel card for " + at;
  const struct {
    int16_t code;
    int flags;
    // Compared whole, so the icon, the full text, the order and the number of boxes all count.
    // Code 2 with flags 0 expects the same box twice.
    std::vector<run::CardBox> boxes;
    int16_t after;
  } cases[] = {
      {0, 0, {}, 0},
      {1, 1, {}, 1},
      {1, 0, {{MsgIcon::Exclamation, missing}}, 1},
      {2, 0, {{MsgIcon::Exclamation, missing}, {MsgIcon::Exclamation, missing}}, 2},
      {2, 17, {}, 2},  // two voltage cards: as recorded
      {2, 9, {{MsgIcon::Exclamation, "Galvora has not found 8 optional voltage channels for " + at}}, 4},
      {2, 25, {{MsgIcon::Information, "Galvora has found more than 8 optional voltage channels for " + at}}, 2},
      {3, 25, {{MsgIcon::Exclamation, "Galvora has not found 16 optional voltage channels for " + at}}, 5},
      {3, 17, {{MsgIcon::Exclamation, "Galvora has not found 16 optional voltage channels for " + at}}, 2},
      {3, 9, {{MsgIcon::Exclamation, "Galvora has not found 16 optional voltage channels for " + at}}, 4},
      {3, 33, {}, 3},
      {4, 17, {{MsgIcon::Information, "Galvora has found more than 4 optional voltage channels for " + at}}, 4},
      {5, 33, {{MsgIcon::Information, "Galvora has found more than 12 optional voltage channels for " + at}}, 5},
      {5, 17, {{MsgIcon::Exclamation, "Galvora has not found 12 optional voltage channels for " + at}}, 2},
      {5, 9, {{MsgIcon::Exclamation, "Galvora has not found 12 optional voltage channels for " + at}}, 4},
      {5, 25, {}, 5},
      {7, 9, {}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " with flags " + std::to_string(c.flags));
    run::OptionCardCheck r = run::ReconcileOptionCards(c.code, c.flags, "Rack A", 4, 7);
    EXPECT_EQ(r.boxes, c.boxes);
    EXPECT_EQ(r.optionCard, c.after);
  }
  // The recorded code 1 asks for no voltage card, yet with flags 9 the voltage card is traced too,
  // after the temperature card.
  run::OptionCardCheck r = run::ReconcileOptionCards(1, 9, "Rack A", 4, 7);
  EXPECT_EQ(r.traces, (std::vector<std::string>{"Optional temperature card found",
                                                "Optional channel card for " + at + " found",
                                                "1 optional voltage cards found",
                                                "Optional voltage channel card(s) for " + at + " found"}));
}

// ---- Data files ------------------------------------------------------------------

TEST_F(DataFiles, NamesKeptAskedOrChosen) {
  // One run of the name check: the files and running experiments it meets, the stored name, the
  // answers the user gives and what the experiment holds afterwards.
  struct Case {
    const char* what;
    std::vector<std::string> existing;   // files made in the project folder
    std::vector<std::string> liveBases;  // bases running experiments record into
    std::string dataFile;                // the experiment's DataFile
    bool warn = true, calibration = false;
    // Queues the expected boxes with their answers, in order. It is null where no question may
    // come up.
    std::function<void(testsupport::ScriptedUi&, const std::string& dir)> script;
    bool ok;
    std::string dataAfter, fraAfter;
    // True where the experiment must be saved, which goes with a new name having been chosen in
    // the dialog.
    bool saved;
  };
  // Stored names use backslashes and start at the project folder, so "\\data\\run.dat" is
  // data/run.dat there. The boxes show that name with forward slashes.
  const std::vector<Case> cases = {
      {"new file", {}, {}, "\\data\\run.dat", true, false, nullptr, true, "\\data\\run.dat", "", false},
      {"existing file, overwrite", {"data/run.dat"}, {}, "\\data\\run.dat", true, false,
       [](auto& ui, auto&) { ui.ExpectMsg("already exists.\r\n\r\ndata/run.dat\r\n\r\nDo you wish", MsgResult::Yes); },
       true, "\\data\\run.dat", "", false},
      {"existing file, choose another", {"data/run.dat"}, {}, "\\data\\run.dat", true, false,
       [](auto& ui, auto& d) {
         // No leads on to the save dialog. The choice is stored relative to the project folder,
         // and the .fra name follows it with just the last extension changed: run.1.dat gives
         // run.1.fra.
         ui.ExpectMsg("already exists", MsgResult::No);
         ui.ExpectSave(d + "/data/run.1.dat");
       },
       true, "\\data\\run.1.dat", "\\data\\run.1.fra", true},
      {"existing file, cancel", {"data/run.dat"}, {}, "\\data\\run.dat", true, false,
       [](auto& ui, auto&) { ui.ExpectMsg("already exists", MsgResult::Cancel); }, false, "\\data\\run.dat", "",
       false},
      {"existing file without the question", {"data/run.dat"}, {}, "\\data\\run.dat", false, false, nullptr, true,
       "\\data\\run.dat", "", false},
      {"existing file in a calibration run", {"data/run.dat"}, {}, "\\data\\run.dat", true, true, nullptr, true,
       "\\data\\run.dat", "", false},
      {"missing folder, a file chosen", {}, {}, "\\nowhere\\run.dat", true, false,
       [](auto& ui, auto& d) {
         // The stored folder does not exist, so there is nothing to overwrite and the dialog
         // follows at once. The choice "other" has no extension and gains .dat.
         ui.ExpectMsg("The data file path that you have specified is invalid.");
         ui.ExpectSave(d + "/data/other");
       },
       true, "\\data\\other.dat", "\\data\\other.fra", true},
      {"missing folder, cancelled", {}, {}, "\\nowhere\\run.dat", true, false,
       [](auto& ui, auto&) {
         ui.ExpectMsg("is invalid.");
         // An empty choice means that the dialog was cancelled. The start is refused and the
         // stored name stays as it was.
         ui.ExpectSave("");
       },
       false, "\\nowhere\\run.dat", "", false},
      {"a running experiment records into it: never offered for overwrite", {"data/run.dat"}, {"data/run"},
       "\\data\\run.dat", true, false,
       [](auto& ui, auto& d) {
         // The file exists as well, but the recording is found first, so no Yes can be given that
         // would overwrite a file in use.
         ui.ExpectMsg("is being recorded by a running experiment.\r\n\r\ndata/run.dat");
         ui.ExpectSave(d + "/data/run2.dat");
       },
       true, "\\data\\run2.dat", "\\data\\run2.fra", true},
      {"recorded into, even without the question or in a calibration run", {"data/run.dat"}, {"data/run"},
       "\\data\\run.dat", false, true,
       [](auto& ui, auto& d) {
         // Turning the question off and running a calibration both skip the overwrite question,
         // but neither skips this refusal.
         ui.ExpectMsg("is being recorded by a running experiment.");
         ui.ExpectSave(d + "/data/run2.dat");
       },
       true, "\\data\\run2.dat", "\\data\\run2.fra", true},
      {"the dialog's choice recorded into: asked again", {}, {"data/busy"}, "\\nowhere\\run.dat", true, false,
       [](auto& ui, auto& d) {
         // The dialog's choice goes through the same check as the stored name, so a refused choice
         // opens the dialog again until one passes or the user cancels.
         ui.ExpectMsg("is invalid.");
         ui.ExpectSave(d + "/data/busy.dat");
         ui.ExpectMsg("is being recorded by a running experiment.");
         ui.ExpectSave(d + "/data/free.dat");
       },
       true, "\\data\\free.dat", "\\data\\free.fra", true},
      {"the dialog's choice a name the files cannot store: asked again", {}, {}, "\\nowhere\\run.dat", true, false,
       [](auto& ui, auto& d) {
         ui.ExpectMsg("is invalid.");
         ui.ExpectSave(d + "/data/\xD0\x97\xD0\xB0\xD1\x80\xD1\x8F\xD0\xB4.dat");  // Заряд
         // The box lists the letters that cannot be stored, separated by blanks, and then the path
         // as it was chosen.
         ui.ExpectMsg("cannot store: \xD0\x97 \xD0\xB0 \xD1\x80 \xD1\x8F \xD0\xB4\r\n\r\n" + d +
                      "/data/\xD0\x97\xD0\xB0\xD1\x80\xD1\x8F\xD0\xB4.dat\r\n\r\nThe data file is not changed.");
         ui.ExpectSave(d + "/data/charge.dat");
       },
       true, "\\data\\charge.dat", "\\data\\charge.fra", true},
  };
  // Every input is set again for each case, so no answer, option or running experiment carries
  // over from the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // The content does not matter here, just that the file exists.
    for (const auto& f : c.existing) dir->Write(f, "x");
    live.clear();
    // A base is a full path without its extension: "data/run" stands for a run that holds
    // data/run.dat.
    for (const auto& b : c.liveBases) live.push_back(*dir / b);
    exp.SetDataFile(c.dataFile);
    // Cleared first, so a .fra name found afterwards can have come only from the check itself.
    exp.SetFraFile("");
    warn = c.warn;
    calibration = c.calibration;
    saves = 0;
    if (c.script) c.script(ui, dir->Path());
    run::DataFileOutcome r = Settle();
    // A box that was expected but never shown fails the case, even when the outcome would have
    // been the same without it.
    ui.VerifyAllShown();
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(TrimString(exp.DataFile()), c.dataAfter);
    EXPECT_EQ(TrimString(exp.FraFile()), c.fraAfter);
    EXPECT_EQ(saves, c.saved ? 1 : 0);
    // The outcome reports a chosen name exactly when the experiment was saved, so a kept name must
    // leave it empty.
    EXPECT_EQ(r.chosen.has_value(), c.saved);
  }
}

// A second experiment naming the data file of another run by another
// spelling (a linked folder, "./", "//") is refused as by its own: that of
// a run recording, of a run still starting (its file not made yet), or of
// an ended run whose file waits for the disk (the engine's answer). The
// first run's file is left whole.
TEST_F(DataFiles, AnotherRunsFileIsRefusedByAnySpelling) {
  const std::string first = dir->Write("data/cell.dat", "the first run's readings");
  const std::string ended = dir->Write("data/ended.dat", "readings waiting for the disk");
  // The link gives the same file a second path, which a comparison of the path text alone would
  // miss.
  std::filesystem::create_directory_symlink(*dir / "data", *dir / "linked");
  RunControl runs;
  // The run in slot 2 is recording, and its file is on the disk.
  runs.Install(2, std::make_unique<testsupport::RecordingRun>(first, "/p/first.exp"));
  // The run in slot 4 is just reserved. Nothing has written next.dat, so there is no file whose
  // identity could be compared, and the match has to come from the path.
  runs.Reserve(4, std::make_unique<testsupport::RecordingRun>(*dir / "data/next.dat", "/p/first.exp"));
  datafiles::DataFileHooks hooks;
  hooks.runs = &runs;
  // Stands for the engine and answers by the identity of the file, so that any spelling of
  // ended.dat is recognised. No run in the table holds this file, which leaves the hook as the one
  // source of the refusal.
  hooks.IsFileOpenForRun = [ended](const std::string& p) {
    return platform::FileIdentity::OfPath(p).SameAs(platform::FileIdentity::OfPath(ended));
  };
  // A slot that neither run holds, so both count as other runs.
  const int own = 6;
  recorded = [&](const std::string& path) { return run::RecordedByAnotherRun(runs, &hooks, own, path); };
  for (const char* name : {"cell", "next", "ended"}) {
    // Joined with "/" and the name, the three folders give linked/cell.dat, data/./cell.dat and
    // data//cell.dat. With three names that makes nine spellings to refuse.
    for (const std::string& folder : {*dir / "linked", dir->Path() + "/data/.", dir->Path() + "/data/"}) {
      const std::string spelled = folder + "/" + name + ".dat";
      SCOPED_TRACE(spelled);
      exp.SetDataFile(spelled);
      exp.SetFraFile("");
      ui.ExpectMsg("is being recorded by a running experiment.");
      // The user gives up in the dialog, so the check ends refused instead of asking for another
      // name.
      ui.ExpectSave("");
      EXPECT_FALSE(Settle().ok);
      ui.VerifyAllShown();
      // Read after every spelling, so a file cut short by one of them is noticed at that spelling.
      EXPECT_EQ(testsupport::TempDir::Read(first), "the first run's readings");
      EXPECT_EQ(testsupport::TempDir::Read(ended), "readings waiting for the disk");
    }
  }
  // The run's own files are its own; a free file is asked about as ever.
  EXPECT_FALSE(run::RecordedByAnotherRun(runs, &hooks, 2, *dir / "linked/cell.dat"));
  // No file or run has this name, which shows that being in the linked folder is not itself a
  // reason to refuse.
  EXPECT_FALSE(run::RecordedByAnotherRun(runs, &hooks, own, *dir / "linked/free.dat"));
  // Without hooks the table of runs is still searched, and it matches the doubled slash by itself.
  EXPECT_TRUE(run::RecordedByAnotherRun(runs, nullptr, own, dir->Path() + "/data//cell.dat"));
}

// A data file its owner made read-only is never replaced by a run, with
// the question or without it and in a calibration run: the start says so,
// naming the file, and offers the save dialog, which refuses a read-only
// choice in the same words. The file keeps its bytes and its permissions.
TEST_F(DataFiles, AReadOnlyFileIsNeverOfferedForOverwriteWhateverTheOptions) {
  const struct {
    const char* what;
    bool warn, calibration;
  } cases[] = {
      {"the overwrite question on", true, false},
      {"the overwrite question off", false, false},
      {"a calibration run", true, true},
  };
  for (const auto& c : cases) {
    // Each option set is tried with a way out through the dialog and with a cancel, since a
    // refusal must hold on both paths.
    for (const bool chooseAnother : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (chooseAnother ? ", another file chosen" : ", cancelled"));
      Fresh();
      const std::string kept = dir->Write("data/run.dat", "the last run's readings");
      const std::string other = dir->Write("data/other.dat", "protected too");
      // Protected after both files are written, as a read-only file could refuse the write that
      // sets it up.
      for (const std::string& f : {kept, other}) std::filesystem::permissions(f, std::filesystem::perms(0444));
      exp.SetDataFile("\\data\\run.dat");
      exp.SetFraFile("");
      warn = c.warn;
      calibration = c.calibration;
      saves = 0;
      // This is the stored name, so the box shows it relative to the project folder.
      ui.ExpectMsg("The data file that you have specified is read-only.\r\n\r\ndata/run.dat\r\n\r\nPlease choose "
                   "another data file name.");
      if (chooseAnother) {
        ui.ExpectSave(other);
        // A choice from the dialog is not stored yet and is shown with its full path. Being
        // read-only, it brings the dialog back a second time.
        ui.ExpectMsg("The data file that you have specified is read-only.\r\n\r\n" + other);
        // A name not in use, which ends the round of refusals.
        ui.ExpectSave(*dir / "data/run2.dat");
      } else {
        ui.ExpectSave("");
      }
      const run::DataFileOutcome r = Settle();
      ui.VerifyAllShown();
      EXPECT_EQ(r.ok, chooseAnother);
      // The name changes just when a usable one was chosen. The refused other.dat must not be left
      // in the experiment on the way.
      EXPECT_EQ(TrimString(exp.DataFile()), chooseAnother ? "\\data\\run2.dat" : "\\data\\run.dat");
      // Permissions and bytes are checked apart, because a write could change either one and leave
      // the other as it was.
      for (const std::string& f : {kept, other}) {
        EXPECT_EQ(std::filesystem::status(f).permissions(), std::filesystem::perms(0444)) << f;
      }
      EXPECT_EQ(testsupport::TempDir::Read(kept), "the last run's readings");
      EXPECT_EQ(testsupport::TempDir::Read(other), "protected too");
    }
  }
}

// A data file another program's run records into (its engine's mark on
// the file) is refused as one of this program's runs: the program's own
// answer asks the file itself, with no run of its own and no engine.
TEST_F(DataFiles, AFileAnotherProgramRecordsIntoIsRefused) {
  const std::string theirs = dir->Write("data/cell.dat", "the other program's readings");
  // Taken before anything is asked, to tell the file itself from a new one with the same text.
  const platform::FileIdentity before = platform::FileIdentity::OfPath(theirs);
  testsupport::OtherProcessWriting other(theirs);
  // Without the mark the refusals below would have no cause, so the test stops here if it could
  // not be set.
  ASSERT_TRUE(other.Marked());
  RunControl runs;
  recorded = [&](const std::string& path) { return run::RecordedByAnotherRun(runs, nullptr, 0, path); };
  for (const bool warnOverwrite : {true, false}) {
    SCOPED_TRACE(warnOverwrite);
    warn = warnOverwrite;
    exp.SetDataFile("\\data\\cell.dat");
    exp.SetFraFile("");
    ui.ExpectMsg("The data file that you have specified is being recorded by a running experiment.");
    ui.ExpectSave("");
    EXPECT_FALSE(Settle().ok);
    ui.VerifyAllShown();
    EXPECT_EQ(testsupport::TempDir::Read(theirs), "the other program's readings");
    // Equal bytes could also come from a copy put in its place. The same identity shows that the
    // other program still writes to the file the name leads to.
    EXPECT_TRUE(platform::FileIdentity::OfPath(theirs).SameAs(before));
  }
  // With the mark gone the same path is free, so it was the mark and not the name that caused the
  // refusals.
  other.End();
  EXPECT_FALSE(run::RecordedByAnotherRun(runs, nullptr, 0, *dir / "data/cell.dat"));
}

// A run with impedance steps records into a pair of files: an existing
// .fra is asked about as an existing .dat is, the question naming every
// file of the run that exists; No (then no other name) leaves both as they
// were; with the question off, or in a calibration run, both are reused.
// The save dialog's choice whose .fra exists is asked about too.
TEST_F(DataFiles, ARunsImpedanceFileIsAskedAboutAsItsDataFile) {
  using FraFile = run::DataFileContext::FraFile;
  // The wording follows the number of files that exist, not the number the run will write: one
  // existing file of the pair gets the singular text.
  const std::string one = "The data file that you have specified already exists.\r\n\r\n";
  const std::string both = "The data files that you have specified already exist.\r\n\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> existing;
    // Says which .fra belongs to the run: the one named after the data file, the one the
    // experiment names itself, or none at all.
    FraFile fra = FraFile::BesideDataFile;
    bool warn = true, calibration = false;
    std::function<void(testsupport::ScriptedUi&, const std::string& dir)> script;
    bool ok;
    std::string dataAfter;
  };
  const std::vector<Case> cases = {
      {".fra alone, overwritten", {"data/run.fra"}, FraFile::BesideDataFile, true, false,
       [&](auto& ui, auto&) { ui.ExpectMsg(one + "data/run.fra\r\n\r\nDo you wish to overwrite it?", MsgResult::Yes); },
       true, "\\data\\run.dat"},
      {".fra alone, No and no other name", {"data/run.fra"}, FraFile::BesideDataFile, true, false,
       [&](auto& ui, auto&) {
         // No opens the dialog, and the empty choice then ends the check refused with the stored
         // name kept.
         ui.ExpectMsg(one + "data/run.fra\r\n\r\n", MsgResult::No);
         ui.ExpectSave("");
       },
       false, "\\data\\run.dat"},
      {".dat alone, No and no other name", {"data/run.dat"}, FraFile::BesideDataFile, true, false,
       [&](auto& ui, auto&) {
         ui.ExpectMsg(one + "data/run.dat\r\n\r\nDo you wish to overwrite it?", MsgResult::No);
         ui.ExpectSave("");
       },
       false, "\\data\\run.dat"},
      {"both, overwritten", {"data/run.dat", "data/run.fra"}, FraFile::BesideDataFile, true, false,
       [&](auto& ui, auto&) {
         // Both names appear in one box, the .dat first, so a single Yes covers the pair.
         ui.ExpectMsg(both + "data/run.dat\r\ndata/run.fra\r\n\r\nDo you wish to overwrite them?", MsgResult::Yes);
       },
       true, "\\data\\run.dat"},
      {"both, cancelled", {"data/run.dat", "data/run.fra"}, FraFile::BesideDataFile, true, false,
       [&](auto& ui, auto&) { ui.ExpectMsg(both, MsgResult::Cancel); }, false, "\\data\\run.dat"},
      {"the experiment's own .fra name", {"data/imp.fra"}, FraFile::ExperimentFraFile, true, false,
       [&](auto& ui, auto&) { ui.ExpectMsg(one + "data/imp.fra\r\n\r\n", MsgResult::No).ExpectSave(""); }, false,
       "\\data\\run.dat"},
      {".fra alone, the question off", {"data/run.fra"}, FraFile::BesideDataFile, false, false, nullptr, true,
       "\\data\\run.dat"},
      {"both, a calibration run", {"data/run.dat", "data/run.fra"}, FraFile::BesideDataFile, true, true, nullptr,
       true, "\\data\\run.dat"},
      {"a run without impedance steps", {"data/run.fra"}, FraFile::None, true, false, nullptr, true,
       "\\data\\run.dat"},
      {"the dialog's choice whose .fra exists: No, then another", {"data/run.dat", "data/new.fra"},
       FraFile::BesideDataFile, true, false,
       [&](auto& ui, auto& d) {
         // run.fra does not exist here, so the first question names run.dat alone.
         ui.ExpectMsg(one + "data/run.dat\r\n\r\n", MsgResult::No);
         ui.ExpectSave(d + "/data/new.dat");
         // new.dat is free but new.fra is not, and the pair is asked about as a whole. The path is
         // shown in full because the choice is not stored yet, and No brings the dialog back.
         ui.ExpectMsg(one + d + "/data/new.fra\r\n\r\nDo you wish to overwrite it?", MsgResult::No);
         ui.ExpectSave(d + "/data/free.dat");
       },
       true, "\\data\\free.dat"},
      {"the dialog's choice whose .fra exists: overwritten", {"data/run.dat", "data/new.fra"},
       FraFile::BesideDataFile, true, false,
       [&](auto& ui, auto& d) {
         ui.ExpectMsg(one + "data/run.dat\r\n\r\n", MsgResult::No);
         ui.ExpectSave(d + "/data/new.dat");
         // Yes accepts the choice, so new.dat is stored and no further dialog opens.
         ui.ExpectMsg(one + d + "/data/new.fra\r\n\r\n", MsgResult::Yes);
       },
       true, "\\data\\new.dat"},
      {"the dialog's choice whose .fra exists: cancelled", {"data/run.dat", "data/new.fra"},
       FraFile::BesideDataFile, true, false,
       [&](auto& ui, auto& d) {
         ui.ExpectMsg(one + "data/run.dat\r\n\r\n", MsgResult::No);
         ui.ExpectSave(d + "/data/new.dat");
         // Cancel ends the check altogether. The experiment keeps run.dat, the name it had before
         // the dialog.
         ui.ExpectMsg(one + d + "/data/new.fra\r\n\r\n", MsgResult::Cancel);
       },
       false, "\\data\\run.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // Pairs each path with its bytes. The text holds the file's own name, so files swapped or
    // copied over one another would show.
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& f : c.existing) before.emplace_back(dir->Write(f, "kept: " + f), "kept: " + f);
    exp.SetDataFile("\\data\\run.dat");
    // In the case without impedance steps run.fra is still named and still exists, so the missing
    // question can be due only to the setting of fraFile.
    exp.SetFraFile(c.fra == FraFile::ExperimentFraFile ? "\\data\\imp.fra" : "\\data\\run.fra");
    fraFile = c.fra;
    warn = c.warn;
    calibration = c.calibration;
    if (c.script) c.script(ui, dir->Path());
    const run::DataFileOutcome r = Settle();
    ui.VerifyAllShown();
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(TrimString(exp.DataFile()), c.dataAfter);
    // Holds after a Yes too: this check settles the names and writes nothing into the files.
    for (const auto& [path, bytes] : before) EXPECT_EQ(testsupport::TempDir::Read(path), bytes) << path;
  }
}

// A .fra the run may not replace (read-only, a link, a folder, recorded by
// another program's run) refuses the stored names as a .dat would, naming
// the .fra, whatever the options say: the .dat beside it, holding an
// earlier run, is never offered for overwrite, and both keep every byte.
TEST_F(DataFiles, AnImpedanceFileThatMayNotBeReplacedRefusesTheNames) {
  const struct {
    const char* what;
    // Turns the plain .fra written just before into the kind that must be refused. It is null for
    // the file another program records into, which is marked in the loop instead.
    std::function<void(const std::string& fra)> make;
    const char* says;
  } cases[] = {
      {"read-only",
       [](const std::string& fra) { std::filesystem::permissions(fra, std::filesystem::perms(0444)); },
       "is read-only.\r\n\r\ndata/run.fra\r\n\r\n"},
      {"a link", [](const std::string& fra) {
         // The plain file goes first, since a link cannot be created under a name that exists.
         std::filesystem::remove(fra);
         // The link's target does not exist. A check that followed the link would find no file and
         // take the name as free.
         std::filesystem::create_symlink(fra + ".elsewhere", fra);
       },
       "is a link, and a run records only into a file of its own.\r\n\r\ndata/run.fra\r\n\r\n"},
      {"a folder", [](const std::string& fra) {
         // As with the link, the name has to be free before a folder can take it.
         std::filesystem::remove(fra);
         std::filesystem::create_directory(fra);
       },
       "is not a file (a folder or a device).\r\n\r\ndata/run.fra\r\n\r\n"},
      // Recorded into, the refusal names the file recorded into.
      {"recorded by another program", nullptr,
       "is being recorded by a running experiment.\r\n\r\ndata/run.fra\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // The overwrite question does not decide here: on or off, the same refusal is expected.
    for (const bool warnOverwrite : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (warnOverwrite ? ", the question on" : ", the question off"));
      Fresh();
      const std::string dat = dir->Write("data/run.dat", "the earlier run's readings");
      const std::string fra = dir->Write("data/run.fra", "the earlier run's impedance points");
      if (c.make) c.make(fra);
      // Held outside the branch so that the mark lasts through the check and ends with this pass.
      std::unique_ptr<testsupport::OtherProcessWriting> other;
      if (!c.make) {
        other = std::make_unique<testsupport::OtherProcessWriting>(fra);
        ASSERT_TRUE(other->Marked());
      }
      RunControl runs;
      recorded = [&](const std::string& path) { return run::RecordedByAnotherRun(runs, nullptr, 0, path); };
      // symlink_status looks at the name itself and not at a link's target, so this is true for
      // the read-only and the recorded file and false for the link and the folder. Just the first
      // two have bytes to read back.
      const bool plain = std::filesystem::is_regular_file(std::filesystem::symlink_status(fra));
      exp.SetDataFile("\\data\\run.dat");
      exp.SetFraFile("\\data\\run.fra");
      fraFile = run::DataFileContext::FraFile::BesideDataFile;
      warn = warnOverwrite;
      // The text speaks of the data file although the name that follows it is the .fra.
      ui.ExpectMsg(std::string("The data file that you have specified ") + c.says);
      ui.ExpectSave("");
      EXPECT_FALSE(Settle().ok);
      ui.VerifyAllShown();
      EXPECT_EQ(testsupport::TempDir::Read(dat), "the earlier run's readings");
      if (plain) {
        EXPECT_EQ(testsupport::TempDir::Read(fra), "the earlier run's impedance points");
      }
      // The answer refers to runs, which ends with this pass, so it must not stay in the fixture
      // for the next one.
      recorded = nullptr;
    }
  }
}

TEST_F(DataFiles, SequentialNamesSkipEveryNumberInUse) {
  // With sequential names on, the check makes up the data file name itself and asks nothing.
  seq = true;
  const struct {
    const char* what;
    std::vector<std::string> existing;
    std::vector<std::string> liveBases;
    // The number expected in both names, with at least three digits.
    const char* number;
  } cases[] = {
      {"none yet", {}, {}, "001"},
      {"the .dat of 001 exists", {"data/cell.v2_001.dat"}, {}, "002"},
      {"only the .fra of 001 exists", {"data/cell.v2_001.fra"}, {}, "002"},
      {"001 and 002 taken", {"data/cell.v2_001.dat", "data/cell.v2_002.fra"}, {}, "003"},
  };
  // A number counts as used when either file of its pair exists. With 001 taken by a .dat and 002
  // by a .fra, the next free one is 003.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    for (const auto& f : c.existing) dir->Write(f, "x");
    exp.SetDataFile("\\data\\run.dat");
    run::DataFileOutcome r = Settle();
    EXPECT_TRUE(r.ok);
    // The stored run.dat gives way to the numbered name. The dot in "cell.v2" is part of the name
    // and is not taken for the start of an extension.
    EXPECT_EQ(TrimString(exp.DataFile()), std::string("\\data\\cell.v2_") + c.number + ".dat");
    EXPECT_EQ(TrimString(exp.FraFile()), std::string("\\data\\cell.v2_") + c.number + ".fra");
    // Unlike a name chosen in the dialog, a numbered name does not save the experiment.
    EXPECT_EQ(saves, 0);
  }
  // Three digits are a least width, not a limit, so 1000 is written in full.
  EXPECT_EQ(run::SequentialName("/d", "s", 1000, "dat"), "/d/s_1000.dat");

  // Without a data file used before nor a data file name: the project folder.
  defaultFile.clear();
  // Files 001 and 002 of the last case lie in the data folder, so counting in the project folder
  // starts at 001 again.
  exp.SetDataFile("");
  EXPECT_TRUE(Settle().ok);
  EXPECT_EQ(TrimString(exp.DataFile()), "\\cell.v2_001.dat");
}

}  // namespace

// ---- The whole check ---------------------------------------------------------------

// Experiment unit slot 0 is unit 3 of the hardware list; unit 0 of the list
// is another unit. Slot 1 names unit 0 but configures no channel.
struct CheckBench : runcheck::World {
  // Sets up an experiment that passes the check as it stands, so each test changes just the one
  // thing it is about.
  CheckBench() {
    SystemUnit(0, "Rack A", "A1");
    SystemUnit(3, "Rack D", "D1");
    ExperimentClass& exp = run.ExperimentBeingRun();
    UnitClass& d = ExperimentUnit(exp, 0, "Rack D", "D1", {0, 1});
    // The card number comes back in the creation record and in the messages, as "on card 4".
    d.SetCardNumber(4);
    // A recorded option card makes the check compare it with the hardware flags the unit replies.
    d.SetOptionCard(1);
    ExperimentUnit(exp, 1, "Rack A", "A1", {});
    exp.SetSafetyVoltageUpperEnabled(1);
    // Nothing is written under this name here, so no overwrite question comes up unless a test
    // makes the file.
    exp.SetDataFile(dir / "run.dat");
    exp.SetLastSaveLocation(dir / "cell.exp");
    run.SetMySlotNumber(2);
  }
  // The start builds the run's maps before it validates.
  bool Validate() {
    // Built anew on every call, so that an id or name a test changed after the constructor takes
    // part in the pairing.
    run.Maps() = run::BuildRunMaps(run.ExperimentBeingRun(), TheSystem());
    return ValidateExperiment(run);
  }
  // Declared before run and therefore destroyed after it, so the folder outlives the experiment
  // that names files in it.
  testsupport::TempDir dir;
  frmExpRunning run{run::ProgramRunContext()};
};
// Gives each TEST_F a bench of its own. The refusals table below uses CheckBench directly to get a
// new one for every row.
struct WholeCheck : CheckBench, testing::Test {};

TEST_F(WholeCheck, AMisalignedUnitIsCreatedAndIdentifiedAsTheUnitOfTheList) {
  // A major version of 2 is what sets Firmware7360 below. The reply's leading "00:" is not part of
  // the text the version is counted in.
  units.replies[3].version = "00:7350 FW Ver 2.1";
  EXPECT_TRUE(Validate());
  // Created at its own address and port, identified under its own id.
  EXPECT_EQ(units.created, (runcheck::Log{"3:4:" + std::to_string(0x0100007F + (3 << 24)) + ":2:7353"}));
  // Every command goes to unit 3 of the list, not to experiment slot 0. The order matters: the
  // identity is asked for second, and a wrong answer stops the rest.
  EXPECT_EQ(units.sent, (runcheck::Log{"3 CH0;", "3 ID;", "3 HS;", "3 VN;", "3 HW;"}));
  EXPECT_TRUE(TheSystem().UnitAt(3).CreatedInActiveX());
  // The experiment names this unit in slot 1 but uses no channel of it, so it is left alone.
  EXPECT_FALSE(TheSystem().UnitAt(0).CreatedInActiveX());
  ExperimentClass& exp = run.ExperimentBeingRun();
  EXPECT_TRUE(exp.UnitAt(0).Firmware7360());
  EXPECT_EQ(exp.UnitAt(0).NumberOfChannelsWithSchedules(), 2);
  EXPECT_EQ(run.SystemUnit(0), 3);
  // Slot 1 is mapped all the same, since pairing goes by id and does not look at channels.
  EXPECT_EQ(run.SystemUnit(1), 0);
  // The trace counts units from one, so experiment slot 0 is "Unit 1".
  EXPECT_TRUE(trace.Has("Unit 1 : 7350 successfully identified"));
  EXPECT_TRUE(reports.log.empty());
}

TEST_F(WholeCheck, AnInstrumentCreatedBeforeIsIdentifiedAgainButNotCreated) {
  // The mark on the listed unit is what the check goes by to decide whether to create the
  // instrument.
  TheSystem().UnitAt(3).SetCreatedInActiveX(true);
  EXPECT_TRUE(Validate());
  EXPECT_TRUE(units.created.empty());
  // The same five commands as for a new instrument: an earlier creation does not stand in for
  // identifying it now.
  EXPECT_EQ(units.sent.size(), 5u);
}

// The three versions fail in different ways: too short, no dot after the number, and not a number.
// None of them refuses the start.
TEST_F(WholeCheck, RepliesItCannotReadLeaveVersionOneAndNoCards) {
  const struct {
    const char* version;
    const char* hardware;
  } cases[] = {{"00:7350", "00:"}, {"00:7350 FW Ver 2", "00:HW"}, {"00:7350 FW Ver x.y", "00:HWzz"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    TheSystem().UnitAt(3).SetCreatedInActiveX(false);
    // Set to true beforehand, so that false afterwards shows the check wrote it and did not just
    // leave it.
    run.ExperimentBeingRun().UnitAt(0).SetFirmware7360(true);
    units.replies[3].version = c.version;
    units.replies[3].hardware = c.hardware;
    // Emptied, or lines from the row before could satisfy the two trace checks.
    trace.lines.clear();
    // Flags taken as 0 do not match the recorded option card 1, which brings this box. It warns
    // and lets the start go on.
    ui.ExpectMsg("Galvora could not find the optional channel card for Rack D on card 4, address 0");
    EXPECT_TRUE(Validate());
    ui.VerifyAllShown();
    EXPECT_FALSE(run.ExperimentBeingRun().UnitAt(0).Firmware7360());
    EXPECT_TRUE(trace.Has("Unit 1 : Firmware version not understood : taken as before version 2"));
    EXPECT_TRUE(trace.Has("Unit 1 : Hardware flags not understood : taken as 0"));
  }
}

// Each row spoils one thing in a good experiment and expects one box and a refusal.
TEST(WholeCheckRefusals, StopTheCheckWithTheirMessage) {
  const struct {
    const char* what;
    std::function<void(CheckBench&)> setup;
    const char* message;
    // Shows how far the check came. 0 means it stopped before any command was sent, and 2 that it
    // stopped after "CH0;" and "ID;".
    size_t commandsSent;
  } cases[] = {
      {"a unit missing from the hardware list",
       [](CheckBench& t) { t.run.ExperimentBeingRun().UnitAt(0).SetUniqueId("Z9"); },
       "Galvora could not find Rack D (ID: Z9) in the system hardware list.", 0},
      {"a channel another run holds",
       [](CheckBench& t) { TheSystem().UnitAt(3).MainChannelAt(1).SetStatus(2); },
       "This experiment cannot be started, because the following channels are already in use...\r\n\r\n"
       "Rack D - Main channel 2\r\n\r\nPlease wait",
       0},
      {"the unit cannot be created", [](CheckBench& t) { t.units.createFails.insert(3); },
       "An error occurred whilst trying to initialise Rack D", 0},
      {"another model answers", [](CheckBench& t) { t.units.replies[3].id = "00:7450 other"; },
       "Galvora could not identify Rack D on card 4, address 0", 2},
      {"no units", [](CheckBench& t) {
         // Both slots the bench filled have to lose their names, or one unit would still count as
         // added.
         t.run.ExperimentBeingRun().UnitAt(0).SetName("");
         t.run.ExperimentBeingRun().UnitAt(1).SetName("");
       },
       "You have not added any battery test units to your experiment", 0},
      {"no channels", [](CheckBench& t) {
         // The units keep their names, so the check gets past the question of units and fails on
         // the channels. Slot 1 had none configured from the start.
         for (int c = 0; c < 8; ++c) t.run.ExperimentBeingRun().UnitAt(0).MainChannelAt(c).SetConfigured(false);
       },
       "You have not assigned any schedules to the channels in your experiment", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new bench for every row, so that what one setup changed in the experiment does not reach
    // the next.
    CheckBench t;
    c.setup(t);
    t.ui.ExpectMsg(c.message);
    EXPECT_FALSE(t.Validate());
    t.ui.VerifyAllShown();
    EXPECT_EQ(t.units.sent.size(), c.commandsSent);
  }
}

// A Ui that, while the box whose text holds `over` is open, runs
// `whileOpen` (once), then answers as scripted.
struct BoxHookUi : testsupport::ScriptedUi {
  // The hook runs before the scripted answer is given, so the change it makes is in place by the
  // time the caller sees the user's Yes.
  MsgResult MsgBox(const std::string& prompt, platform::MsgButtons buttons, MsgIcon icon,
                   const std::string& title) override {
    // The exchange empties whileOpen before the function runs, so a later box with the same text,
    // or one opened from within it, does not run it again.
    if (whileOpen && prompt.find(over) != std::string::npos) std::exchange(whileOpen, nullptr)();
    return ScriptedUi::MsgBox(prompt, buttons, icon, title);
  }
  std::string over;
  std::function<void()> whileOpen;
};

// What the start checked before the overwrite question is checked again
// once it is answered: a channel another run took meanwhile (a temperature
// sweep's point run starting), or the file another program began to
// record into, refuses the start after the user's Yes, and the earlier
// run's data file keeps every byte.
TEST_F(WholeCheck, WhatChangesWhileTheOverwriteQuestionIsOpenIsCheckedAgain) {
  const struct {
    const char* what;
    // Makes the change while the question is open. It is handed the holder for the other program's
    // mark, so the mark lasts beyond the box.
    std::function<void(std::unique_ptr<testsupport::OtherProcessWriting>&, const std::string& dat)> meanwhile;
    // Queues the box that must follow the Yes.
    std::function<void(testsupport::ScriptedUi&)> then;
  } cases[] = {
      {"a channel taken by another run",
       [](auto&, auto&) { TheSystem().UnitAt(3).MainChannelAt(1).SetStatus(2); },
       [](testsupport::ScriptedUi& ui) {
         // MainChannelAt(1) is shown to the user as channel 2, as channels are counted from one in
         // messages.
         ui.ExpectMsg("because the following channels are already in use...\r\n\r\nRack D - Main channel 2");
       }},
      {"the file recorded into by another program",
       [](auto& other, const std::string& dat) { other = std::make_unique<testsupport::OtherProcessWriting>(dat); },
       [](testsupport::ScriptedUi& ui) {
         // A recorded file leads to the save dialog as it does at the first check, and the empty
         // choice ends the start.
         ui.ExpectMsg("The data file that you have specified is being recorded by a running experiment.");
         ui.ExpectSave("");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first row leaves this channel in use. Without the reset the second would be refused
    // before its question was shown.
    TheSystem().UnitAt(3).MainChannelAt(1).SetStatus(0);
    // The file has to exist, or there would be no overwrite question during which to make the
    // change.
    const std::string dat = dir.Write("run.dat", "the finished run's readings");
    std::unique_ptr<testsupport::OtherProcessWriting> other;
    BoxHookUi boxes;
    // Declared after boxes and therefore destroyed before it, so the object it points to is there
    // for as long as it is used.
    testsupport::ScopedUi hooked{&boxes};
    boxes.over = "already exists";
    boxes.whileOpen = [&] { c.meanwhile(other, dat); };
    // Yes is the answer that would let the start go on, so the refusal can come only from checking
    // again.
    boxes.ExpectMsg("The data file that you have specified already exists.", MsgResult::Yes);
    c.then(boxes);
    EXPECT_FALSE(Validate());
    boxes.VerifyAllShown();
    EXPECT_EQ(testsupport::TempDir::Read(dat), "the finished run's readings");
  }
}

TEST_F(WholeCheck, TwoAnalysersForAllUnitsAreRefusedAfterTheUnitsWereIdentified) {
  // Both analysers carry -1, the assignment to all units, and one of that kind is the limit.
  for (int f : {0, 1}) {
    FraClass& fra = run.ExperimentBeingRun().FraAt(f);
    fra.SetName("FRA " + std::to_string(f));
    fra.SetUniqueId("F" + std::to_string(f));
    fra.SetAssignedToUnit(-1);
  }
  ui.ExpectMsg("This experiment has more than 1 FRA assigned to all units.");
  EXPECT_FALSE(Validate());
  // All five commands went out first, so analysers are judged after the units have answered.
  EXPECT_EQ(units.sent.size(), 5u);
}

TEST_F(WholeCheck, OverEthernetAnAnalyserIsCreatedOnlyForTheImpedanceStepsOfItsChannel) {
  // The analyser of the list serves system unit 3 (experiment slot 0).
  const struct {
    const char* what;
    // The unit is a number of the hardware list, not an experiment slot. That is why 3 matches the
    // experiment's slot 0 and 0 does not, although the slot number is the same.
    int16_t unit, channel;
    bool impedance;
    bool created;
  } cases[] = {
      {"its channel has an impedance step", 3, 0, true, true},
      {"its channel has none", 3, 0, false, false},
      {"assigned to the experiment's slot number, another unit", 0, 0, true, false},
      {"not used", 1000, 0, true, false},
      {"all units", -1, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // List slot 5 and experiment slot 0 differ on purpose: the two entries are paired by the id
    // F1.
    FraClass& listed = TheSystem().FraAt(5);
    listed.SetName("FRA");
    listed.SetUniqueId("F1");
    listed.SetIpAddress(0x0900007F);
    listed.SetAssignedToUnit(c.unit);
    listed.SetAssignedToMainChannel(c.channel);
    // The first row sets this mark. Left standing, it would keep a later row from creating the
    // analyser and hide a wrong decision.
    listed.SetCreatedInActiveX(false);
    FraClass& mine = run.ExperimentBeingRun().FraAt(0);
    mine.SetName("FRA");
    mine.SetUniqueId("F1");
    mine.SetAssignedToUnit(c.unit);
    ScheduleClass& s = run.ExperimentBeingRun().UnitAt(0).MainChannelAt(0).Schedule();
    // Step type 3 is the impedance step, and 1 serves as a step of another kind.
    s.StepAt(0).StepType = c.impedance ? 3 : 1;
    // With a count of one, the step set above is the whole schedule.
    s.StepCount = 1;
    units.created.clear();
    // An analyser that is not needed is passed over without a refusal, so the check succeeds in
    // every row.
    EXPECT_TRUE(Validate());
    // The record of the analyser in list slot 5 starts with 105, which sets it apart from the
    // records of units.
    const std::string analyser = "105:4:" + std::to_string(0x0900007F) + ":3:0";
    // Counts this one record instead of comparing the whole log, because the first pass also
    // creates unit 3 and later ones find it created already.
    EXPECT_EQ(std::count(units.created.begin(), units.created.end(), analyser), c.created ? 1 : 0);
    // The mark in the list has to follow the creation, since the next start goes by it.
    EXPECT_EQ(listed.CreatedInActiveX(), c.created);
  }
}
