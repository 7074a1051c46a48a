#include "experiment/Project.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unordered_set>

#include "experiment/ProjectFiles.h"
#include "schedule/Schedule.h"
#include "experiment/ProjectWindows.h"
#include "platform/ErrorReport.h"
#include "platform/ServiceSet.h"
#include "platform/ServicesOf.h"
#include "platform/Settings.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/Clock.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/Diagnostics.h"
#include "shared/DbgTrace.h"
#include "shared/DialogPaths.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/PathText.h"
#include "shared/ProjectEntries.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "shared/PathForms.h"
#include "shared/PromptOptions.h"
#include "shared/RecentFiles.h"
#include "shared/StoredNames.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

constexpr const char* kCrLf = "\r\n";
// Closes the message that names a loaded project's missing files.
constexpr const char* kMissingFilesKept =
    "These files stay in your project. Remove any that are no longer needed in the project window.";

const char* const kListFullText[kProjectListCount] = {
    "The maximum number of schedule files that a project can hold is ",
    "The maximum number of experiment files that a project can hold is ",
    "The maximum number of data files that a project can hold is ",
    "The maximum number of graph files that a project can hold is ",
    "The maximum number of report files that a project can hold is ",
    "The maximum number of other files that a project can hold is ",
};

const char* const kUntitledName[kProjectListCount] = {"\\untitled.tsc", "\\untitled.exp", "\\untitled.dat",
                                                      "\\untitled.gra", "\\untitled.txt", "\\untitled.csv"};

constexpr ProjectList kAllLists[kProjectListCount] = {ProjectList::Schedule, ProjectList::Experiment,
                                                      ProjectList::Data,     ProjectList::Graph,
                                                      ProjectList::Report,   ProjectList::Other};

// The list a file goes to, by its trimmed file id.
ProjectList ListForId(const std::string& id) {
  if (id == kIdSchedule) return ProjectList::Schedule;
  if (id == kIdExperiment) return ProjectList::Experiment;
  if (id == kIdData || id == kIdDecodedData || id == kIdFra) return ProjectList::Data;
  if (id == kIdGraph) return ProjectList::Graph;
  if (id == kIdReport) return ProjectList::Report;
  return ProjectList::Other;
}

void Progress(const platform::Services& set, float percent) { SetProgressMeter(platform::UiOf(set), percent); }

int16_t ClampTwips(double v) {
  double r = std::nearbyint(v);
  if (std::isnan(r)) return 0;
  return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// The project's own file for a name it is opened or saved by: the real
// file (RealFilePath), beside which its members are looked for.
std::string ProjectFilePath(const std::string& sFilename) { return RealFilePath(sFilename); }

bool SameContent(const std::string& a, const std::string& b) {
  std::error_code ec1, ec2;
  if (std::filesystem::equivalent(a, b, ec1)) return true;
  auto sa = std::filesystem::file_size(a, ec1), sb = std::filesystem::file_size(b, ec2);
  if (ec1 || ec2 || sa != sb) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (fa && fb) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(fa.gcount())) != 0) return false;
  }
  return true;
}

}  // namespace

// ---- Surroundings ------------------------------------------------------------------

namespace {
// A project file loaded or saved joins the surroundings' recent-file list.
void JoinRecentFiles(const ProjectSurroundings& s, const std::string& path) {
  if (!s.recentFiles) return;
  if (!s.services) throw platform::MissingPlatformService("platform::Services");
  std::string name = path;
  s.recentFiles->Add(platform::SettingsOf(*s.services), name);
}
}  // namespace

ProjectWindows& ProjectClass::windows() const {
  return surroundings_.windows ? *surroundings_.windows : NoProjectWindows();
}

const platform::Services& ProjectClass::services() const {
  if (!surroundings_.services) throw platform::MissingPlatformService("platform::Services");
  return *surroundings_.services;
}

// ---- Lists -----------------------------------------------------------------------

void ProjectClass::TidyUpArrays() {
  for (ProjectFileList& f : lists_) {
    size_t n = std::min(f.entries.size(), static_cast<size_t>(std::max<int16_t>(f.Count, 0)));
    size_t to = 0;
    for (size_t from = 0; from < n; ++from) {
      if (f.entries[from].IsBlank()) continue;
      if (to != from) f.entries[to] = f.entries[from];
      ++to;
    }
  }
}

void ProjectClass::CheckFilesExist() {
  // Every record reads its entries against its own folder.
  const std::string folder = ProjectFolder();
  const ListedExperiment listed = Listed();
  std::string missing;
  for (ProjectList l : kAllLists) {
    ProjectFileList& f = list(l);
    size_t n = std::min(f.entries.size(), static_cast<size_t>(std::max<int16_t>(f.Count, 0)));
    for (size_t i = 0; i < n; ++i) {
      if (f.entries[i].IsBlank()) continue;
      const std::string entry = f.entries[i].Get();
      std::string own = l == ProjectList::Experiment ? TrimString(entry) : SplitProjectEntry(entry, listed).member;
      if (FileExists(CreateAbsolutePath(own, folder))) continue;
      // Schedule, data and graph files are named by their own path; the
      // other lists by the entry as stored, prefix included.
      bool ownName = l == ProjectList::Schedule || l == ProjectList::Data || l == ProjectList::Graph;
      missing += (ownName ? own : TrimString(entry)) + kCrLf;
    }
  }
  if (missing.empty()) return;
  // The entries stay: a file on a disk not mounted yet, or moved for a
  // while, must not leave the project at its next save. The user removes
  // an entry that is no longer wanted in the project window.
  platform::UiOf(services()).MsgBox(
      std::string("The following files could not be found...") + kCrLf + kCrLf + missing + kCrLf + kMissingFilesKept,
      MsgButtons::OK, MsgIcon::Exclamation);
  if (windows().IsLoaded(ProjectWindow::Project)) windows().RefreshProject();
}

// ---- Project folder ----------------------------------------------------------------

bool ProjectClass::HasFile() const { return !TrimString(LastSaveLocation_.Get()).empty(); }

std::string ProjectClass::ProjectFolder() const {
  if (LastSaveLocation_.IsBlank()) return {};  // never saved (asked for every path a document reads)
  std::string p = TrimString(LastSaveLocation_.Get());
  if (p.find_first_of("/\\") == std::string::npos) return {};
  return TrimToDir(p);
}

// ---- Project file --------------------------------------------------------------------

template <class W>
void ProjectClass::WriteRecord(W& w) const {
  WriteHeader(w);
  Name_.Write(w);
  Comment_.Write(w);
  for (const ProjectFileList& f : lists_) {
    int16_t n = std::max<int16_t>(f.Count, 0);
    w.WriteI16(n);
    for (int16_t i = 0; i < n; ++i) {
      if (static_cast<size_t>(i) < f.entries.size())
        f.entries[static_cast<size_t>(i)].Write(w);
      else
        hardware::FixedText<256>().Write(w);
    }
    f.DefaultFileName.Write(w);
  }
  w.WriteI16(BackupAllFiles_);
  w.WriteI16(BackupBeforeExp_);
  w.WriteI16(BackupEveryX_);
  w.WriteI32(BackupEveryXValue_);
  w.WriteI16(BackupEveryXPeriod_);
  w.WriteI16(BackupEveryDay_);
  w.WriteI16(BackupEveryDayTime_);
  BackupDirectory_.Write(w);
  w.WriteF64(BackupInterval_);
  w.WriteI16(WindowProjectWidth_);
  w.WriteI16(WindowProjectHeight_);
  w.WriteI16(WindowProjectTop_);
  w.WriteI16(WindowProjectLeft_);
  w.WriteI16(WindowDebugWidth_);
  w.WriteI16(WindowDebugHeight_);
  w.WriteI16(WindowDebugTop_);
  w.WriteI16(WindowDebugLeft_);
}

// Reads the whole record of sFilename into this (a fresh copy of the open
// project): throws on any failure, leaving the open project untouched.
bool ProjectClass::ReadRecord(const binio::ByteSource& source, int& dropped) {
  const std::string& sFilename = source.Name();
  for (ProjectFileList& f : lists_) {
    f.Count = 0;
    f.entries.assign(1, hardware::FixedText<256>());
  }
  binio::BinFile file;
  file.OpenForRead(source);
  Progress(services(), 0);
  // The project folder is the folder the file was actually read from.
  ReadHeader(file, sFilename);
  Name_.Read(file);
  Comment_.Read(file);
  Progress(services(), 10);

  // Every list is read before any entry is kept: a prefix is read against
  // the experiments the file lists, whichever list comes first.
  std::array<std::vector<std::string>, kProjectListCount> read;
  for (int k = 0; k < kProjectListCount; ++k) {
    if (k > 0) Progress(services(), 10 + 10 * k);
    ProjectFileList& f = lists_[static_cast<size_t>(k)];
    int16_t stored = std::max<int16_t>(file.ReadI16(), 0);
    // The list gets a storage place for every stored entry, but only once
    // they were all read: a damaged count in a short file then costs no
    // more than the entries the file holds.
    f.entries.clear();
    const int64_t left = std::max<int64_t>(file.Length() - file.Pos(), 0);
    read[static_cast<size_t>(k)].reserve(std::min<size_t>(static_cast<size_t>(stored), static_cast<size_t>(left) / 256));
    for (int16_t i = 0; i < stored; ++i) {
      // The entry is trimmed as the stored bytes (blanks and NUL are the
      // same in both encodings), so only its text is converted.
      char bytes[256];
      file.Read(bytes, sizeof bytes);
      const std::string_view text = TrimmedBytes(std::string_view(bytes, sizeof bytes));
      if (text.empty()) {
        ++dropped;
        continue;
      }
      read[static_cast<size_t>(k)].push_back(cp1252::ToUtf8(text));
    }
    f.Count = stored;
    f.DefaultFileName.Read(file);
  }
  KeepReadEntries(read, dropped);
  BackupAllFiles_ = file.ReadI16();
  BackupBeforeExp_ = file.ReadI16();
  BackupEveryX_ = file.ReadI16();
  BackupEveryXValue_ = file.ReadI32();
  BackupEveryXPeriod_ = file.ReadI16();
  BackupEveryDay_ = file.ReadI16();
  BackupEveryDayTime_ = file.ReadI16();
  BackupDirectory_.Read(file);
  BackupInterval_ = file.ReadF64();
  WindowProjectWidth_ = file.ReadI16();
  WindowProjectHeight_ = file.ReadI16();
  WindowProjectTop_ = file.ReadI16();
  WindowProjectLeft_ = file.ReadI16();
  WindowDebugWidth_ = file.ReadI16();
  WindowDebugHeight_ = file.ReadI16();
  WindowDebugTop_ = file.ReadI16();
  WindowDebugLeft_ = file.ReadI16();
  // A stored width or height of 0 stands for half the screen.
  const ProjectWindows& w = windows();
  for (int16_t* v : {&WindowProjectWidth_, &WindowDebugWidth_})
    if (*v == 0) *v = ClampTwips(w.ScreenWidthTwips() / 2);
  for (int16_t* v : {&WindowProjectHeight_, &WindowDebugHeight_})
    if (*v == 0) *v = ClampTwips(w.ScreenHeightTwips() / 2);
  Progress(services(), 70);
  file.Close();
  return true;
}

bool ProjectClass::Load(const std::string& sFilename) {
  // The project folder is the folder of the real file's full path: a name
  // relative to the working folder would give none, and a link's folder
  // another one, and every member would be missing.
  return Load(binio::ByteSource::File(ProjectFilePath(sFilename)));
}

bool ProjectClass::Load(const binio::ByteSource& given) {
  const std::string path = TrimString(given.Name());
  if (path.empty()) return true;
  const binio::ByteSource source =
      given.InMemory() ? binio::ByteSource::Memory(path, given.Data(), given.Size()) : binio::ByteSource::File(path);
  auto& ui = platform::UiOf(services());
  // A command between its first question and its last write keeps the
  // project it started in.
  if (RefuseProjectChange(ui, holds_)) return false;
  bool result = false;
  if (SourceFileID(source) != kIdProject) {
    ui.MsgBox("'" + path + "' does not exist or is not a valid Galvora project file!", MsgButtons::OK,
              MsgIcon::Exclamation);
  } else {
    // Read into a copy; the open project takes the new contents only when
    // the whole record was read, so a damaged file never leaves a half-read
    // project whose path already names that file.
    ProjectClass next = *this;
    // The file is remembered as it was before it was read: a change made
    // while it is read shows as a change at the next save.
    next.seen_ = source.InMemory() ? ProjectFileSeen{} : ProjectFileSeen::Now(path);
    int dropped = 0;
    try {
      next.ReadRecord(source, dropped);
    } catch (const std::exception& e) {
      ErrorText err = DescribeError(e);
      ui.Beep();
      ui.MsgBox(std::string("Error loading project") + kCrLf + kCrLf + "Error : " + std::to_string(err.number) +
                    " - " + err.text,
                MsgButtons::OK, MsgIcon::Critical);
      Progress(services(), 0);
      return false;
    }
    *this = std::move(next);
    JoinRecentFiles(surroundings_, path);
    platform::SettingsOf(services()).Set("Misc", "PreviousProjectPath", TrimString(LastSaveLocation_.Get()));
    ProjectWindows& w = windows();
    if (WindowProjectWidth_ >= 0)
      w.Restore(ProjectWindow::Project, WindowProjectWidth_, WindowProjectHeight_, WindowProjectTop_,
                WindowProjectLeft_);
    if (WindowDebugWidth_ >= 0)
      w.Restore(ProjectWindow::Debug, WindowDebugWidth_, WindowDebugHeight_, WindowDebugTop_, WindowDebugLeft_);
    if (dropped > 0)
      DbgBox("The number of files in your project is being incorrectly reported. The file list will be corrected.");
    result = true;
  }
  TidyUpArrays();
  CheckFilesExist();
  Progress(services(), 80);
  windows().RefreshProject();
  Progress(services(), 100);
  windows().SetTopMostTreeItem();
  Progress(services(), 0);
  return result;
}

void ProjectClass::TakeWindowPlacements() {
  const ProjectWindows& w = windows();
  struct Slot {
    ProjectWindow window;
    int16_t *width, *height, *top, *left;
  };
  for (const Slot& s : {Slot{ProjectWindow::Project, &WindowProjectWidth_, &WindowProjectHeight_,
                             &WindowProjectTop_, &WindowProjectLeft_},
                        Slot{ProjectWindow::Debug, &WindowDebugWidth_, &WindowDebugHeight_, &WindowDebugTop_,
                             &WindowDebugLeft_}}) {
    if (!w.IsLoaded(s.window)) {
      *s.width = *s.height = *s.top = *s.left = -1;
      continue;
    }
    WindowPlacement p = w.Placement(s.window);
    if (p.state != 0) continue;  // minimized or maximized: keep the values stored before
    // Values beyond the 16-bit twip range (a very large screen) are clamped
    // so that the project can always be saved.
    *s.width = ClampTwips(p.width);
    *s.height = ClampTwips(p.height);
    *s.top = ClampTwips(p.top);
    *s.left = ClampTwips(p.left);
  }
}

template <class Write>
bool ProjectClass::SaveWith(Write&& write) {
  FileId_.Set(kIdProject);
  version_.Set(kVerProject);
  LastModDate_ = hardware::NowDate(platform::ClockOf(services()));
  try {
    TakeWindowPlacements();
    write();
  } catch (const std::exception& e) {
    platform::UiOf(services()).MsgBox(
        std::string("An error has occurred whilst trying to save the project") + kCrLf + kCrLf + DescribeError(e).text,
        MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  return true;
}

bool ProjectClass::Save(const std::string& sFilename) {
  const std::string path = ProjectFilePath(sFilename);
  // A project saved by a link's name is the file the link leads to; the
  // link stays a link.
  if (path != AbsoluteFilePath(sFilename) &&
      AbsoluteFilePath(TrimString(LastSaveLocation_.Get())) == AbsoluteFilePath(sFilename))
    LastSaveLocation_.Set(path);
  if (!MayWriteOver(path)) return false;
  const bool saved = SaveWith([&] {
    RequireFileName(path);
    // The record is made in memory, so that the bytes written are the
    // bytes remembered.
    binio::ByteSink bytes(path);
    binio::BinFile record;
    record.OpenForWrite(bytes);
    WriteRecord(record);
    record.Close();
    // Written beside the target and renamed over it when complete: a failed
    // save leaves the earlier project file whole.
    binio::AtomicSave save(path);
    save.File().Write(bytes.Bytes().data(), bytes.Bytes().size());
    save.Commit();
    seen_ = ProjectFileSeen::Written(path, bytes.Bytes());
  });
  if (saved) JoinRecentFiles(surroundings_, path);
  return saved;
}

bool ProjectClass::MayWriteOver(const std::string& path) {
  if (!seen_.Names(path)) return true;
  const ProjectFileSeen::Change change = seen_.ChangeNow();
  if (change == ProjectFileSeen::Change::None) return true;
  if (saveCommands_.kept) return false;  // the command's user said to keep it
  const bool removed = change == ProjectFileSeen::Change::Removed;
  const MsgResult answer = platform::UiOf(services()).MsgBox(
      "The project file '" + path + "' has been " + (removed ? "removed" : "changed") +
          " by another program since Galvora last read or saved it." + kCrLf + kCrLf +
          (removed ? "Do you want to save this project in its place?" + std::string(kCrLf) + kCrLf +
                         "Click 'Yes' to save it, or 'No' to keep the file removed (the project is not saved)."
                   : "Do you want to write this project over it?" + std::string(kCrLf) + kCrLf +
                         "Click 'Yes' to write over it (the other program's changes are lost), or 'No' to keep "
                         "the file as the other program saved it (the project is not saved)."),
      MsgButtons::YesNo, MsgIcon::Exclamation, "Project File Changed");
  if (answer == MsgResult::Yes) return true;
  if (saveCommands_.depth > 0) saveCommands_.kept = true;
  return false;
}

bool ProjectClass::SaveAs(const std::string& sFilename) {
  // The file holds its own name: the record names it while it is written.
  const SaveLocationText before = LastSaveLocation_;
  LastSaveLocation_.Set(sFilename);
  if (Save(sFilename)) return true;
  LastSaveLocation_ = before;
  return false;
}

bool ProjectClass::Save(binio::ByteSink& sink) {
  return SaveWith([&] {
    binio::BinFile file;
    file.OpenForWrite(sink);
    WriteRecord(file);
    file.Close();
  });
}

void ProjectClass::CreateDefault(const std::string& dataFolder) {
  Name_.Set("Untitled");
  Comment_.Set("");
  LastSaveLocation_.Set("");
  seen_ = {};
  LastModDate_ = hardware::NowDate(platform::ClockOf(services()));
  const std::string& data = dataFolder;
  for (int k = 0; k < kProjectListCount; ++k) {
    lists_[static_cast<size_t>(k)].Count = 0;
    lists_[static_cast<size_t>(k)].DefaultFileName.Set(NativeDataPath(data, kUntitledName[k]));
  }
  BackupAllFiles_ = BackupBeforeExp_ = BackupEveryX_ = 0;
  BackupEveryXValue_ = 30;
  BackupEveryXPeriod_ = BackupEveryDay_ = BackupEveryDayTime_ = 0;
  BackupDirectory_.Set(NativeDataPath(data, "\\backup"));
  BackupInterval_ = 0;
  const ProjectWindows& w = windows();
  WindowProjectLeft_ = 100;
  WindowProjectTop_ = 100;
  WindowProjectWidth_ = ClampTwips(w.ScreenWidthTwips() / 2);
  WindowProjectHeight_ = ClampTwips(w.ScreenHeightTwips() / 2);
  WindowDebugLeft_ = WindowDebugTop_ = WindowDebugWidth_ = WindowDebugHeight_ = -1;
}

// ---- Adding and removing files ---------------------------------------------------------

bool ProjectClass::DoesFileExistInProject(const std::string& sFilename, bool bWarnIfExists) const {
  if (TrimString(sFilename).empty()) return false;
  const std::string folder = ProjectFolder();
  const ListedExperiment listed = Listed();
  const std::string wanted = CreateAbsolutePath(SplitProjectEntry(sFilename, listed).member, folder);
  bool found = false;
  for (const ProjectFileList& f : lists_) {
    size_t n = std::min(f.entries.size(), static_cast<size_t>(std::max<int16_t>(f.Count, 0)));
    for (size_t i = 0; i < n && !found; ++i)
      found = CreateAbsolutePath(SplitProjectEntry(f.entries[i].Get(), listed).member, folder) == wanted;
  }
  if (found && bWarnIfExists)
    platform::UiOf(services()).MsgBox(
        std::string("The file you have chosen already exists in this project") + kCrLf + kCrLf + wanted,
        MsgButtons::OK, MsgIcon::Information);
  return found;
}

std::string ProjectClass::CheckFileLocation(std::string& sFilename) {
  if (!surroundings_.prompts || !surroundings_.prompts->RemoteFilePrompt || !HasFile()) return sFilename;
  const std::string projectFolder = ProjectFolder();
  // A project path without a folder gives no place to copy to.
  if (projectFolder.empty() || IsInsideFolder(sFilename, projectFolder)) return sFilename;

  auto& ui = platform::UiOf(services());
  windows().FocusMainWindow();
  MsgResult answer = ui.MsgBox(
      std::string("The file you have chosen is outside your project directory.") + kCrLf + kCrLf +
          "Would you like to create a copy of this file in to your project directory, or work with the original "
          "external file?" +
          kCrLf + kCrLf +
          "Click 'Yes' to take a copy of the file, or 'No' to reference the original file in its current location...",
      MsgButtons::YesNo, MsgIcon::Question);
  if (answer != MsgResult::Yes) return sFilename;

  const std::string target = projectFolder + "/" + TrimToFile(sFilename);
  // A run's data file of the same name is never replaced: the original is
  // referenced in its own place.
  if (surroundings_.heldByRun && surroundings_.heldByRun(target)) {
    ui.MsgBox("The file '" + TrimToFile(sFilename) +
                  "' in your project directory is being recorded by a running experiment and cannot be replaced." +
                  kCrLf + kCrLf + "The file you have chosen is referenced in its current location.",
              MsgButtons::OK, MsgIcon::Exclamation);
    return sFilename;
  }
  // A different file of the same name in the project folder is replaced
  // only when the user agrees; otherwise the original is referenced.
  if (FileExists(target) && !SameContent(sFilename, target)) {
    MsgResult replace = ui.MsgBox("A different file named '" + TrimToFile(sFilename) +
                                      "' already exists in your project directory." + kCrLf + kCrLf +
                                      "Do you want to replace it with a copy of the file you have chosen?",
                                  MsgButtons::YesNo, MsgIcon::Question);
    if (replace != MsgResult::Yes) return sFilename;
  }
  if (std::error_code ec = binio::CopyFileAtomically(sFilename, target)) {
    // The original is referenced in its own place: a failed copy never
    // files an empty name.
    ui.MsgBox(std::string("An error occurred whilst copying the file to your project directory.") + kCrLf + kCrLf +
                  "Error code : " + std::to_string(ec.value()) + "  " + ec.message() + kCrLf + kCrLf +
                  "The file may have been opened by another user",
              MsgButtons::OK, MsgIcon::Critical);
    return sFilename;
  }
  sFilename = target;
  return target;
}

void ProjectClass::AddFile(std::string& sFilename, const std::string& sParentExpFilename, bool bCheckLocation,
                           bool bWarnIfExists, const std::string& sSpecifiedId) {
  auto& ui = platform::UiOf(services());
  const std::string id = TrimString(sSpecifiedId.empty() ? GetFileID(sFilename) : sSpecifiedId);
  if (id == kIdProject) {
    ui.MsgBox("You can't add a project file to an existing project", MsgButtons::OK, MsgIcon::Exclamation);
  } else {
    const ProjectList l = ListForId(id);
    ProjectFileList& f = list(l);
    if (f.Count >= kMaxListEntries) {
      ui.MsgBox(kListFullText[static_cast<int>(l)] + std::to_string(kMaxListEntries), MsgButtons::OK,
                MsgIcon::Exclamation);
      return;
    }
    // A name no entry can hold is refused before a copy is offered: the
    // copy would have the same name.
    if (!StorableName(TrimToFile(sFilename), sFilename, kNameNotAdded)) return;
    if (bCheckLocation) sFilename = CheckFileLocation(sFilename);
    // An empty name never becomes a list entry.
    if (TrimString(sFilename).empty() || DoesFileExistInProject(sFilename, bWarnIfExists)) return;

    // Relative where the file lies in the project's own folder; a project
    // without one keeps full paths, which a later Save As makes relative
    // to its new folder when it is read again.
    // Stored whole or not at all: where the parent's prefix alone keeps the
    // entry from being stored, the file is filed under no experiment.
    const std::string folder = ProjectFolder();
    const std::string member = CreateRelativePath(sFilename, folder);
    const bool withParent = !TrimString(sParentExpFilename).empty() && l != ProjectList::Experiment;
    const std::string entry =
        StorableEntry(withParent ? CreateRelativePath(sParentExpFilename, folder) : std::string(), member);
    if (entry.empty()) {
      StorableName(member, sFilename, kNameNotAdded);
      return;
    }
    f.entries.resize(static_cast<size_t>(f.Count) + 1);
    f.entries[static_cast<size_t>(f.Count)].Set(entry);
    // The last file of the list is remembered only by a name that still
    // names it.
    if (StoredNameProblem(sFilename).empty()) f.DefaultFileName.Set(sFilename);
    ++f.Count;
  }
  if (HasFile()) Save(LastSaveLocation_.Get());
}

bool ProjectClass::StorableName(std::string_view stored, const std::string& path, std::string_view notDone) const {
  const std::string problem = StoredNameProblem(stored);
  if (problem.empty()) return true;
  platform::UiOf(services()).MsgBox(StoredNameRefusal(path, problem, notDone), MsgButtons::OK, MsgIcon::Exclamation);
  return false;
}

bool ProjectClass::CanStoreFileName(const std::string& path, std::string_view notDone) const {
  return StorableName(CreateRelativePath(path, ProjectFolder()), path, notDone);
}

void ProjectClass::RemoveFile(const std::string& sFilename) {
  const ListedExperiment listed = Listed();
  for (ProjectFileList& f : lists_) {
    size_t n = std::min(f.entries.size(), static_cast<size_t>(std::max<int16_t>(f.Count, 0)));
    for (size_t i = 0; i < n; ++i) {
      if (SplitProjectEntry(f.entries[i].Get(), listed).member != sFilename) continue;
      f.entries[i].Set("");
      TidyUpArrays();
      --f.Count;
      break;
    }
  }
  if (HasFile()) Save(LastSaveLocation_.Get());
}
