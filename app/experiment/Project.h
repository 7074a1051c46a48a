#pragma once
// ProjectClass: the open project. Its file header, name and comment,
// automatic-backup settings, the place and size of the project and
// diagnostics windows, and six lists of member files; it loads and saves
// itself as a project file (.gvp), creates the default project, files a
// file in the right list by its file id and removes it again.
//
// The program has one open project; further instances serve loading (a
// project is read into a fresh record and takes the open one's place only
// when the whole file was read) and tests. A record is handed what it
// works with besides its contents: the windows it is shown in and the
// user's prompt options.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/DocumentHeader.h"
#include "experiment/ProjectFileSeen.h"
#include "experiment/ProjectHold.h"
#include "hardware/HardwareRecord.h"
#include "platform/ProgramEnd.h"
#include "shared/ProjectEntries.h"

class RecentFileList;
class ProjectWindows;
struct PromptOptionsType;
namespace platform {
struct Services;
}

// The six member-file lists, in the order every procedure visits them.
enum class ProjectList : int { Schedule = 0, Experiment, Data, Graph, Report, Other };
inline constexpr int kProjectListCount = 6;

// One list: stored entries, count, cursor and the file of that kind last used.
struct ProjectFileList {
  std::vector<hardware::FixedText<256>> entries;  // storage places; never fewer than Count
  int16_t Count = 0;
  int16_t Index = 0;
  hardware::FixedText<256> DefaultFileName;
};

// What a project record works with besides its own contents: the windows
// it is shown in, whose places its file keeps (none: no window is loaded,
// on a screen of 1024 x 768 pixels), and the user's prompt options, which
// say whether a file from outside the project folder is offered a copy
// (none: it is not), the recent-file list a project file loaded or saved
// joins (none: no list is kept), and the service set whose Ui it asks and
// tells, whose clock dates its file and whose settings keep the last
// project's path (none: the record throws platform::MissingPlatformService
// when it needs one of them).
struct ProjectSurroundings {
  ProjectWindows* windows = nullptr;
  const PromptOptionsType* prompts = nullptr;
  RecentFileList* recentFiles = nullptr;
  platform::Services* services = nullptr;
  // Whether a run records into the file a path leads to, or its readings
  // wait for the disk (the program's run check, datafiles::FileOpenForRun):
  // such a file is never replaced by a copy taken into the project. None:
  // no run holds a file.
  std::function<bool(const std::string& path)> heldByRun;

  ProjectSurroundings() = default;
  ProjectSurroundings(ProjectWindows& w, const PromptOptionsType& p, RecentFileList* recent = nullptr,
                      platform::Services* set = nullptr)
      : windows(&w), prompts(&p), recentFiles(recent), services(set) {}
  ProjectSurroundings(const ProjectSurroundings& o)
      : windows(o.windows),
        prompts(o.prompts),
        recentFiles(o.recentFiles),
        services(o.services),
        heldByRun(o.heldByRun) {}
  // A record assigned another's contents stays where it is: the
  // surroundings go with a copy, never with an assignment.
  ProjectSurroundings& operator=(const ProjectSurroundings&) { return *this; }
};

class ProjectClass : public DocumentHeader {
 public:
  static constexpr int16_t kMaxListEntries = 32767;
  // Size of the project file: fixed part, six list blocks and trailer.
  static constexpr int64_t FileSize(int64_t entries) { return 2638 + 256 * entries; }

  ProjectClass() = default;
  // Every record reads and stores its entries against its own folder
  // (ProjectFolder), whichever record is the program's open project.
  explicit ProjectClass(const ProjectSurroundings& surroundings) : surroundings_(surroundings) {}
  const ProjectSurroundings& Surroundings() const { return surroundings_; }
  // The run check of the surroundings (ProjectSurroundings::heldByRun).
  void SetHeldByRun(std::function<bool(const std::string& path)> check) { surroundings_.heldByRun = std::move(check); }

  // The commands holding the project (a start, a snapshot, a sweep): while
  // one does, Load refuses, saying why, and so does every command that
  // would replace the project.
  ProjectHolds& Holds() { return holds_; }
  const ProjectHolds& Holds() const { return holds_; }

  // ---- Name and comment (the file header is DocumentHeader) ----------------
  std::string Name() const { return Name_.Get(); }
  void SetName(const std::string& v) { Name_.Set(v); }
  std::string Comment() const { return Comment_.Get(); }
  void SetComment(const std::string& v) { Comment_.Set(v); }

  // ---- Backup settings ---------------------------------------------------
  int16_t BackupAllFiles() const { return BackupAllFiles_; }
  void SetBackupAllFiles(int16_t v) { BackupAllFiles_ = v; }
  int16_t BackupBeforeExp() const { return BackupBeforeExp_; }
  void SetBackupBeforeExp(int16_t v) { BackupBeforeExp_ = v; }
  int16_t BackupEveryX() const { return BackupEveryX_; }
  void SetBackupEveryX(int16_t v) { BackupEveryX_ = v; }
  int32_t BackupEveryXValue() const { return BackupEveryXValue_; }
  void SetBackupEveryXValue(int32_t v) { BackupEveryXValue_ = v; }
  int16_t BackupEveryXPeriod() const { return BackupEveryXPeriod_; }
  void SetBackupEveryXPeriod(int16_t v) { BackupEveryXPeriod_ = v; }
  int16_t BackupEveryDay() const { return BackupEveryDay_; }
  void SetBackupEveryDay(int16_t v) { BackupEveryDay_ = v; }
  int16_t BackupEveryDayTime() const { return BackupEveryDayTime_; }
  void SetBackupEveryDayTime(int16_t v) { BackupEveryDayTime_ = v; }
  std::string BackupDirectory() const { return BackupDirectory_.Get(); }
  void SetBackupDirectory(const std::string& v) { BackupDirectory_.Set(v); }
  double BackupInterval() const { return BackupInterval_; }
  void SetBackupInterval(double v) { BackupInterval_ = v; }

  // ---- Window geometry (twips) ----------------------------------------------
  int16_t WindowProjectLeft() const { return WindowProjectLeft_; }
  void SetWindowProjectLeft(int16_t v) { WindowProjectLeft_ = v; }
  int16_t WindowProjectTop() const { return WindowProjectTop_; }
  void SetWindowProjectTop(int16_t v) { WindowProjectTop_ = v; }
  int16_t WindowProjectWidth() const { return WindowProjectWidth_; }
  void SetWindowProjectWidth(int16_t v) { WindowProjectWidth_ = v; }
  int16_t WindowProjectHeight() const { return WindowProjectHeight_; }
  void SetWindowProjectHeight(int16_t v) { WindowProjectHeight_ = v; }
  int16_t WindowDebugLeft() const { return WindowDebugLeft_; }
  void SetWindowDebugLeft(int16_t v) { WindowDebugLeft_ = v; }
  int16_t WindowDebugTop() const { return WindowDebugTop_; }
  void SetWindowDebugTop(int16_t v) { WindowDebugTop_ = v; }
  int16_t WindowDebugWidth() const { return WindowDebugWidth_; }
  void SetWindowDebugWidth(int16_t v) { WindowDebugWidth_ = v; }
  int16_t WindowDebugHeight() const { return WindowDebugHeight_; }
  void SetWindowDebugHeight(int16_t v) { WindowDebugHeight_ = v; }

  // ---- File lists -------------------------------------------------------------
  // Entry at the list's cursor; a cursor outside the storage (or a list
  // without storage) is the subscript-out-of-range error (9).
  std::string Entry(ProjectList l) const;
  // Stores `v` at the cursor whole; an entry the record cannot hold whole
  // is stored as its member alone, which still names its file (filed under
  // no experiment then). False, and the entry kept as it was, when not
  // even the member can be stored.
  bool SetEntry(ProjectList l, const std::string& v);
  int16_t Count(ProjectList l) const { return list(l).Count; }
  void SetCount(ProjectList l, int16_t v) { list(l).Count = v; }
  int16_t Index(ProjectList l) const { return list(l).Index; }
  void SetIndex(ProjectList l, int16_t v) { list(l).Index = v; }
  std::string DefaultFileName(ProjectList l) const { return list(l).DefaultFileName.Get(); }
  void SetDefaultFileName(ProjectList l, const std::string& v) { list(l).DefaultFileName.Set(v); }
  // Number of storage places of a list (0 while it has none).
  size_t StoragePlaces(ProjectList l) const { return list(l).entries.size(); }

#define GALVORA_PROJECT_LIST(Kind)                                                          \
  std::string Kind() const { return Entry(ProjectList::Kind); }                             \
  void Set##Kind(const std::string& v) { SetEntry(ProjectList::Kind, v); }                  \
  int16_t Kind##Count() const { return Count(ProjectList::Kind); }                          \
  void Set##Kind##Count(int16_t v) { SetCount(ProjectList::Kind, v); }                      \
  int16_t Kind##Index() const { return Index(ProjectList::Kind); }                          \
  void Set##Kind##Index(int16_t v) { SetIndex(ProjectList::Kind, v); }                      \
  std::string Kind##DefaultFileName() const { return DefaultFileName(ProjectList::Kind); } \
  void Set##Kind##DefaultFileName(const std::string& v) { SetDefaultFileName(ProjectList::Kind, v); }
  GALVORA_PROJECT_LIST(Schedule)
  GALVORA_PROJECT_LIST(Experiment)
  GALVORA_PROJECT_LIST(Data)
  GALVORA_PROJECT_LIST(Graph)
  GALVORA_PROJECT_LIST(Report)
  GALVORA_PROJECT_LIST(Other)
#undef GALVORA_PROJECT_LIST

  // Compacts every list: the non-empty entries among positions 0..Count-1
  // move down over the empty ones, in their order; Count is not changed.
  void TidyUpArrays();

  // ---- Project file -------------------------------------------------------------
  // Refused (false, the user told why) while a command holds the project.
  // The file read is remembered as it was read, for the next save.
  bool Load(const std::string& sFilename);
  // The same for a file or for a project's bytes in memory (named by
  // source.Name(), which is trimmed as a file name is).
  bool Load(const binio::ByteSource& source);
  // A project file another program changed or removed since this record
  // read or last wrote it is written over only when the user says so; kept
  // (the user says No), nothing is written and the result is false. A file
  // this record has not read or written is not asked about here: the
  // commands that choose a new file ask before they replace one.
  bool Save(const std::string& sFilename);
  // Saves the project under a new file name, which becomes its place only
  // once the file is written there: a refused save leaves the project
  // where it was, so no later save writes over the file it was refused.
  bool SaveAs(const std::string& sFilename);
  // The same bytes into a sink in memory (a check that saves and reads
  // back many projects): nothing is written to disk and the recent-file
  // list is left alone.
  bool Save(binio::ByteSink& sink);
  // A new untitled project whose lists and backups default to dataFolder.
  void CreateDefault(const std::string& dataFolder);

  // The saves of one command (adding several files, removing one and
  // saving again, a run's start): once the user keeps a project file
  // another program changed, the command's further saves of the project
  // are refused without asking again, and the command asks Kept() to end
  // there. Commands nest; the answer lasts until the outermost one ends.
  class SaveCommand {
   public:
    explicit SaveCommand(ProjectClass& project) : state_(project.saveCommands_) { ++state_.depth; }
    ~SaveCommand() {
      const platform::InDestructor inDestructor;
      if (--state_.depth == 0) state_.kept = false;
    }
    SaveCommand(const SaveCommand&) = delete;
    SaveCommand& operator=(const SaveCommand&) = delete;
    // Whether the user kept the other program's file during the command.
    bool Kept() const { return state_.kept; }

   private:
    struct State {
      int depth = 0;
      bool kept = false;
      // The commands belong to the record they run on: a copy, or a record
      // assigned another's contents, keeps its own.
      State() = default;
      State(const State&) {}
      State& operator=(const State&) { return *this; }
    };
    friend class ProjectClass;
    State& state_;
  };

  // ---- Adding and removing files -------------------------------------------------
  // sFilename names the copy afterwards when the file was copied into the
  // project folder.
  void AddFile(std::string& sFilename, const std::string& sParentExpFilename, bool bCheckLocation,
               bool bWarnIfExists, const std::string& sSpecifiedId = {});
  void RemoveFile(const std::string& sFilename);
  // True when the project and its experiments can store the name of the
  // file at `path` in the form they store it (relative to the project
  // folder when the file is inside it); otherwise tells the user why not
  // and that `notDone` (shared/StoredNames.h). Asked where a name is
  // chosen, before anything is saved, copied or filed under it.
  bool CanStoreFileName(const std::string& path, std::string_view notDone) const;

  // True when its trimmed argument names an experiment of the project
  // (resolved against the project folder, as the Experiment list's
  // entries are).
  ListedExperiment Listed() const;
  // The parts of a list entry (SplitProjectEntry), preferring a parent
  // this project lists.
  ProjectEntryParts EntryParts(const std::string& entry) const;
  // The entry stored for `member` filed under `parent`, both in stored
  // form (StorableProjectEntry): whole, or the member alone where the
  // prefix keeps it from being stored whole; empty when nothing can be.
  std::string StorableEntry(const std::string& parent, const std::string& member) const;
  // True when the trimmed `parent` names the experiment entry `experiment`
  // (both resolved against the project folder).
  bool NamesExperiment(const std::string& parent, const std::string& experiment) const;

  // The project folder: the folder of the trimmed LastSaveLocation; empty
  // while the project has no file.
  std::string ProjectFolder() const;
  bool HasFile() const;

  // Names the files that cannot be found in one message and keeps their
  // entries (Load runs it right after TidyUpArrays).
  void CheckFilesExist();
  // True when the file is a member already; with bWarnIfExists says so.
  bool DoesFileExistInProject(const std::string& sFilename, bool bWarnIfExists) const;

 private:
  // The entries read from a project file, every list's, put in the lists:
  // a duplicate of an entry kept before is dropped, and every other is
  // made relative to the project folder, its prefix and member alike.
  void KeepReadEntries(const std::array<std::vector<std::string>, kProjectListCount>& read, int& dropped);
  // True when `stored` (the name as it would be stored) reads back as
  // written; otherwise shows the refusal of the file at `path`.
  bool StorableName(std::string_view stored, const std::string& path, std::string_view notDone) const;
  std::string CheckFileLocation(std::string& sFilename);
  bool ReadRecord(const binio::ByteSource& source, int& dropped);
  template <class W> void WriteRecord(W& w) const;
  // Stamps the header and the window places, then runs `write`; a failure
  // is shown to the user (result false).
  template <class Write> bool SaveWith(Write&& write);
  // Whether the save may write the file at `path` (the real full path):
  // yes unless it is the file last seen and another program changed it
  // since, and the user keeps it.
  bool MayWriteOver(const std::string& path);
  void TakeWindowPlacements();

  ProjectWindows& windows() const;
  const platform::Services& services() const;
  ProjectFileList& list(ProjectList l) { return lists_[static_cast<int>(l)]; }
  const ProjectFileList& list(ProjectList l) const { return lists_[static_cast<int>(l)]; }

  ProjectSurroundings surroundings_;
  ProjectHolds holds_;
  ProjectFileSeen seen_;
  SaveCommand::State saveCommands_;
  hardware::FixedText<50> Name_;
  hardware::FixedText<400> Comment_;
  std::array<ProjectFileList, kProjectListCount> lists_;
  int16_t BackupAllFiles_ = 0;
  int16_t BackupBeforeExp_ = 0;
  int16_t BackupEveryX_ = 0;
  int32_t BackupEveryXValue_ = 0;
  int16_t BackupEveryXPeriod_ = 0;
  int16_t BackupEveryDay_ = 0;
  int16_t BackupEveryDayTime_ = 0;
  hardware::FixedText<256> BackupDirectory_;
  double BackupInterval_ = 0;
  int16_t WindowProjectLeft_ = 0, WindowProjectTop_ = 0, WindowProjectWidth_ = 0, WindowProjectHeight_ = 0;
  int16_t WindowDebugLeft_ = 0, WindowDebugTop_ = 0, WindowDebugWidth_ = 0, WindowDebugHeight_ = 0;
};
