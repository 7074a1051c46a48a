// The names of a run's data files: sequential numbering, the overwrite
// question naming every file of the run that exists, the save dialog, and
// the refusals that protect the run's files (.dat and .fra alike).
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "datafiles/DataFileCodes.h"
#include "experiment/Exp.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/binio.h"
#include "run/Validation.h"
#include "shared/DataFolder.h"
#include "shared/DbgTrace.h"
#include "shared/DialogPaths.h"
#include "shared/Folders.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/RunningExperiments.h"
#include "shared/TextHelpers.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace run {

namespace {

constexpr const char* kCrLf = "\r\n";
const std::string kTwoLines = std::string(kCrLf) + kCrLf;

}  // namespace

std::string SequentialStem(const std::string& experimentFile) { return TrimToFile(ExperimentFileBase(experimentFile)); }

std::string SequentialName(const std::string& folder, const std::string& stem, int n, const std::string& ext) {
  std::string number = std::to_string(n);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return JoinPath(folder, stem + "_" + number + "." + ext);
}

namespace {

// Whether anything has the name: a file, a folder, or a link, whether or
// not it leads anywhere. A sequential name the program makes itself is
// used only where nothing is, so no run is ever made to record through a
// link planted at it.
bool NameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The folder of a path, or empty when it names none.
std::string FolderOf(const std::string& path) {
  if (path.find_first_of("/\\") == std::string::npos) return {};
  return TrimToDir(path);
}

class DataFileStep {
 public:
  DataFileStep(ExperimentClass& e, const DataFileContext& c) : exp_(e), ctx_(c) {}

  // Whether a file of the run under the names settled may not be made now
  // (told to the user when so).
  bool RefusedNow() const { return Refused(StoredFiles()); }

  DataFileOutcome Run() {
    if (ctx_.seqFileNaming && !ctx_.calibrationRun) return Sequential();
    // The run records into its name's .dat: that is the file checked,
    // asked about, filed and written, whatever dots the stored name holds.
    if (!TrimString(exp_.DataFile()).empty()) exp_.SetDataFile(RunDatFile(TrimString(exp_.DataFile())));
    const std::string path = exp_.FullPathOf(exp_.DataFile());
    if (!DirExists(FolderOf(path))) {
      ctx_.ui().MsgBox("The data file path that you have specified is invalid.", MsgButtons::OK, MsgIcon::Critical);
      return SaveDialog(path);
    }
    // A run makes its files anew, replacing what is at their names: a file
    // a running experiment records into, one its owner made read-only, or
    // a name that is no plain file is never reused, whatever the options
    // say. Every file of the run counts: none is replaced unless all may be.
    const std::vector<RunFile> files = StoredFiles();
    if (Refused(files)) return SaveDialog(path);
    const std::vector<RunFile> existing = Existing(files);
    if (existing.empty()) {
      DbgBox("Data file does not already exist : " + path);
      return {true, std::nullopt};
    }
    for (const RunFile& f : existing) DbgBox("Data file already exists : " + f.path);
    if (!ctx_.warnOverwrite || ctx_.calibrationRun) {
      DbgBox("Data file does exist but not prompting for overwrite : " + path);
      return {true, std::nullopt};
    }
    const MsgResult answer = AskOverwrite(existing);
    if (answer == MsgResult::No) return SaveDialog(path);
    if (answer != MsgResult::Yes) {
      ctx_.ui().SetProgress(0);
      return {false, std::nullopt};
    }
    // What may have changed while the question was open is asked again.
    if (Refused(files)) return SaveDialog(path);
    return {true, std::nullopt};
  }

 private:
  // A file the run records into, with the name its messages show.
  struct RunFile {
    std::string path;
    std::string shown;
  };

  // The run's files under the experiment's stored names.
  std::vector<RunFile> StoredFiles() const {
    const std::string named = TrimString(exp_.DataFile());
    const std::string stored = named.empty() ? named : RunDatFile(named);
    const std::string dat = exp_.FullPathOf(stored);
    std::vector<RunFile> files{{dat, ShownProjectEntry(stored)}};
    std::string fra;
    if (ctx_.fraFile == DataFileContext::FraFile::BesideDataFile) fra = RunFraFile(dat);
    if (ctx_.fraFile == DataFileContext::FraFile::ExperimentFraFile && !TrimString(exp_.FraFile()).empty())
      fra = exp_.FullPathOf(exp_.FraFile());
    if (!fra.empty()) files.push_back({fra, ShownProjectEntry(exp_.NameOf(fra))});
    return files;
  }

  // The run's files for a data file chosen in the save dialog, which names
  // the .fra beside it.
  std::vector<RunFile> ChosenFiles(const std::string& dat) const {
    std::vector<RunFile> files{{dat, dat}};
    if (ctx_.fraFile != DataFileContext::FraFile::None) {
      const std::string fra = RunFraFile(dat);
      files.push_back({fra, fra});
    }
    return files;
  }

  static std::vector<RunFile> Existing(const std::vector<RunFile>& files) {
    std::vector<RunFile> existing;
    for (const RunFile& f : files)
      if (FileExists(f.path)) existing.push_back(f);
    return existing;
  }

  // The overwrite question, naming every file of the run that exists.
  MsgResult AskOverwrite(const std::vector<RunFile>& existing) const {
    std::string names;
    for (const RunFile& f : existing) names += (names.empty() ? "" : kCrLf) + f.shown;
    const bool one = existing.size() == 1;
    return ctx_.ui().MsgBox(std::string(one ? "The data file that you have specified already exists."
                                            : "The data files that you have specified already exist.") +
                                kTwoLines + names + kTwoLines +
                                (one ? "Do you wish to overwrite it?" : "Do you wish to overwrite them?"),
                            MsgButtons::YesNoCancel, MsgIcon::Question);
  }

  bool Recorded(const std::string& path) const { return ctx_.recordedByRun && ctx_.recordedByRun(path); }

  // Why a run may not record into the file, in the start's words; empty
  // when it may.
  std::string Refusal(const std::string& path) const {
    if (Recorded(path)) return "is being recorded by a running experiment";
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return "is a link, and a run records only into a file of its own";
    if (!S_ISREG(st.st_mode)) return "is not a file (a folder or a device)";
    if (binio::IsReadOnlyFile(path, st)) return "is read-only";
    return {};
  }

  // The first file of the run that may not be recorded into is refused,
  // naming it and saying why; true when one was. Only the files this run
  // writes are checked.
  bool Refused(const std::vector<RunFile>& files) const {
    for (const RunFile& f : files) {
      const std::string why = Refusal(f.path);
      if (why.empty()) continue;
      Refuse(why, f.path, f.shown);
      return true;
    }
    return false;
  }

  void Refuse(const std::string& why, const std::string& path, const std::string& shown) const {
    DbgBox("Data file " + why + " : " + path);
    ctx_.ui().MsgBox("The data file that you have specified " + why + "." + kTwoLines + shown + kTwoLines +
                         "Please choose another data file name.",
                     MsgButtons::OK, MsgIcon::Exclamation);
  }

  DataFileOutcome Sequential() {
    DbgBox("Not showing overwrite prompt as using sequential filenaming");
    std::string folder = FolderOf(CreateAbsolutePath(ctx_.dataDefaultFileName));
    if (folder.empty()) folder = FolderOf(exp_.FullPathOf(exp_.DataFile()));
    // Never a name relative to wherever the program was started.
    if (folder.empty()) folder = exp_.NamesFolder();
    if (folder.empty()) folder = ctx_.dataFolder->Path(ctx_.dataFolderOption);
    const std::string stem = SequentialStem(TrimString(exp_.LastSaveLocation()));
    for (int n = 1;; ++n) {
      std::string dat = SequentialName(folder, stem, n, "dat");
      std::string fra = SequentialName(folder, stem, n, "fra");
      if (NameTaken(dat) || NameTaken(fra) || Recorded(dat) || Recorded(fra)) continue;
      exp_.SetDataFile(exp_.NameOf(dat));
      exp_.SetFraFile(exp_.NameOf(fra));
      return {true, std::nullopt};
    }
  }

  // What the save dialog's choice leaves: taken, asked for again, or the
  // start cancelled.
  enum class Choice { Taken, Again, Cancelled };

  // The dialog asks about the file it gives (when the options warn); the
  // run's files it did not name are asked about here, and every file is
  // checked again once the question is answered.
  Choice Settle(const std::string& chosen, const std::string& given) {
    const std::vector<RunFile> files = ChosenFiles(chosen);
    if (Refused(files)) return Choice::Again;
    if (ctx_.storable && !ctx_.storable(chosen)) return Choice::Again;
    if (!ctx_.warnOverwrite || ctx_.calibrationRun) return Choice::Taken;
    std::vector<RunFile> others = Existing(files);
    std::erase_if(others, [&](const RunFile& f) { return f.path == given; });
    if (others.empty()) return Choice::Taken;
    const MsgResult answer = AskOverwrite(others);
    if (answer == MsgResult::No) return Choice::Again;
    if (answer != MsgResult::Yes) return Choice::Cancelled;
    return Refused(files) ? Choice::Again : Choice::Taken;
  }

  DataFileOutcome SaveDialog(const std::string& path) {
    platform::FileDialogOptions opt;
    opt.title = "Choose a new data filename...";
    opt.filter = "Data Files (*.dat)|*.dat";
    opt.fileName = path;
    opt.initialDir = FolderOf(CreateAbsolutePath(ctx_.dataDefaultFileName));
    opt.overwritePrompt = ctx_.warnOverwrite;
    opt.fileMustExist = false;
    for (;;) {
      std::string chosen = ctx_.ui().SaveFileDialog(opt);
      if (chosen.empty()) return {false, std::nullopt};
      // The run records into the chosen name's .dat ("cell 18.12" into
      // "cell 18.12.dat"); the dialog asked only about the name it gave.
      const std::string given = chosen;
      chosen = RunDatFile(chosen);
      const Choice choice = Settle(chosen, given);
      if (choice == Choice::Cancelled) {
        ctx_.ui().SetProgress(0);
        return {false, std::nullopt};
      }
      if (choice == Choice::Again) {
        opt.fileName = chosen;
        continue;
      }
      exp_.SetDataFile(exp_.NameOf(chosen));
      exp_.SetFraFile(exp_.NameOf(RunFraFile(chosen)));
      if (ctx_.saveExperiment) ctx_.saveExperiment();
      return {true, chosen};
    }
  }

  ExperimentClass& exp_;
  const DataFileContext& ctx_;
};

}  // namespace

bool RecordedByAnotherRun(const RunControl& runs, const datafiles::DataFileHooks* hooks, int ownSlot,
                          const std::string& path) {
  datafiles::DataFileHooks runsOnly;
  runsOnly.runs = &runs;
  return datafiles::FileOpenForRun(hooks ? hooks : &runsOnly, path, ownSlot);
}

DataFileOutcome SettleDataFiles(ExperimentClass& experiment, const DataFileContext& context) {
  return DataFileStep(experiment, context).Run();
}

bool RunFilesRefused(ExperimentClass& experiment, const DataFileContext& context) {
  return DataFileStep(experiment, context).RefusedNow();
}

}  // namespace run
