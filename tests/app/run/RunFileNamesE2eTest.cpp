// A run records into the very file its start asked about, on the real
// engine and the simulated unit on 127.0.0.1, whatever dots its data-file
// name holds (a dot in the name, two, a dot in a folder name, ".DAT", no
// extension, a trailing dot), by the stored name and by the save dialog's
// choice: the overwrite question names the file the engine then writes,
// the project lists that file, and a user's file at every other name the
// typed one could be taken for keeps its bytes.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contexts/ProgramRunContext.h"
#include "experiment/SessionProject.h"
#include "run/RunCreator.h"
#include "session/SessionOptions.h"
#include "session/SessionRuns.h"
#include "shared/Options.h"
#include "shared/PathText.h"
#include "RunE2eFixture.h"

namespace {

namespace fs = std::filesystem;

class RunFileNames : public runtest::RunE2e {
 protected:
  void SetUp() override {
    RunE2e::SetUp();
    saved = Options();
    Options().SeqFileNaming = false;
    Options().WarnDataFileOverwrite = true;
    sim.Schedules().SetTimeScale(10);
  }
  void TearDown() override {
    Options() = saved;
    RunE2e::TearDown();
  }

  // The files a typed name could be taken for, but `dat`: the name itself,
  // with ".dat" added, and cut at its first or last dot with ".dat".
  static std::vector<std::string> OtherNames(const std::string& typed, const std::string& dat) {
    std::vector<std::string> out;
    for (const std::string& n : {typed, typed + ".dat", TrimOffExt(typed) + ".dat", TrimOffLastExt(typed) + ".dat"})
      if (n != dat && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    return out;
  }

  static std::string Question(const std::string& file) {
    return "The data file that you have specified already exists.\r\n\r\n" + file +
           "\r\n\r\nDo you wish to overwrite it?";
  }

  OptionsType saved;
};

TEST_F(RunFileNames, TheRunRecordsIntoTheFileItAskedAboutAndFilesIt) {
  struct Name {
    const char* what;
    std::string typed;  // in the case's folder
    std::string dat;    // the file the run records into
  };
  const std::vector<Name> names = {
      {"a dot in the name", "cell 18.12", "cell 18.12.dat"},
      {"two dots", "cell.v1.2", "cell.v1.2.dat"},
      {"a dot in a folder name", "run.1/cell", "run.1/cell.dat"},
      {"an extension in capitals", "cell.DAT", "cell.dat"},
      {"no extension", "cell", "cell.dat"},
      {"a trailing dot", "cell.", "cell.dat"},
  };
  // The stored name, or a stored file the user declines to overwrite and
  // the name chosen in the save dialog.
  for (const bool dialog : {false, true}) {
    for (size_t i = 0; i < names.size(); ++i) {
      const Name& n = names[i];
      SCOPED_TRACE(std::string(n.what) + (dialog ? ", chosen in the save dialog" : ", stored"));
      const std::string folder = dir / ((dialog ? "chosen" : "stored") + std::to_string(i));
      fs::create_directories(folder + "/run.1");
      const std::string typed = folder + "/" + n.typed;
      const std::string dat = folder + "/" + n.dat;
      std::vector<std::string> kept = OtherNames(typed, dat);
      const std::string stored = dialog ? folder + "/stored.dat" : typed;
      if (dialog) kept.push_back(stored);
      for (const std::string& f : kept) dir.Write(f.substr(dir.Path().size() + 1), "a user's readings: " + f);
      dir.Write(dat.substr(dir.Path().size() + 1), "an earlier run, to be overwritten");

      const std::string exp = WriteExperiment("cell" + std::to_string(i) + (dialog ? "c" : "s") + ".exp", stored);
      if (dialog) {
        ui.ExpectMsg(Question(stored), platform::MsgResult::No);
        ui.ExpectSave(typed);
      }
      ui.ExpectMsg(Question(dat), platform::MsgResult::Yes);
      ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, exp));
      ui.VerifyAllShown();
      EXPECT_EQ(Runs().DataFile(0), dat);
      // The engine has recorded a reading into the file: the run may end.
      ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));
      Runs().StopExperiment(0);
      ASSERT_TRUE(RunUntilFree(0));

      EXPECT_EQ(runtest::Tail(dat, 4), "TWKZ");
      for (const std::string& f : kept) EXPECT_EQ(testsupport::TempDir::Read(f), "a user's readings: " + f) << f;
      EXPECT_TRUE(Project().DoesFileExistInProject(dat, false));
      EXPECT_FALSE(Project().DoesFileExistInProject(typed, false) && typed != dat);
    }
  }
}

}  // namespace
