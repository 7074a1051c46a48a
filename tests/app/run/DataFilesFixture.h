#pragma once
// The start's data-file step on its own: a project folder with an empty
// data folder, the experiment whose names it settles, the options it reads
// and the runs it asks about, with the scripted prompts of runcheck::World.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunCheckSupport.h"
#include "experiment/Exp.h"
#include "run/Validation.h"
#include "shared/StoredNames.h"
#include "support/TempDir.h"

struct DataFiles : runcheck::World, testing::Test {
  DataFiles() { Fresh(); }
  // A new project folder with an empty data folder.
  void Fresh() {
    folder.reset();
    dir = std::make_unique<testsupport::TempDir>();
    folder = std::make_unique<runcheck::ProjectFolderAt>(dir->Path());
    dir->Write("data/.keep", "");
    exp.SetLastSaveLocation(*dir / "cell.v2.exp");
  }

  run::DataFileOutcome Settle() {
    run::DataFileContext ctx;
    ctx.seqFileNaming = seq;
    ctx.warnOverwrite = warn;
    ctx.calibrationRun = calibration;
    ctx.dataDefaultFileName = defaultFile;
    ctx.dataFolder = &SessionDataFolder();
    ctx.recordedByRun = [this](const std::string& path) {
      if (recorded) return recorded(path);
      for (const auto& b : live)
        if (path == b + ".dat" || path == b + ".fra") return true;
      return false;
    };
    ctx.storable = [](const std::string& path) { return Project().CanStoreFileName(path, kNameNotChosen); };
    ctx.saveExperiment = [this] { ++saves; };
    ctx.ui = run::ProgramRunContext().ui;
    ctx.fraFile = fraFile;
    return run::SettleDataFiles(exp, ctx);
  }

  std::unique_ptr<testsupport::TempDir> dir;
  std::unique_ptr<runcheck::ProjectFolderAt> folder;
  ExperimentClass exp;
  std::string defaultFile = "\\data\\last.dat";
  bool seq = false, warn = true, calibration = false;
  run::DataFileContext::FraFile fraFile = run::DataFileContext::FraFile::None;
  // The bases of running experiments: each records into its .dat and .fra.
  std::vector<std::string> live;
  // The program's own answer for a file in place of `live`
  // (RecordedByAnotherRun).
  std::function<bool(const std::string& path)> recorded;
  int saves = 0;
};

