#pragma once
// What Open From Disk does with a file, told by its file id (never by its
// extension), and the texts of the File menu's document commands.
#include <string>

class ProjectClass;

namespace mainwindow {

enum class DocumentKind { Project, Schedule, Experiment, DataFile, Graph, Report, Invalid };

DocumentKind ClassifyFileId(const std::string& trimmedId);

inline constexpr const char* kOpenFilter =
    "All Files (*.*)|*.*|Galvora Project (*.gvp)|*.gvp|Test Schedule (*.tsc)|*.tsc|Experiment Setup "
    "(*.exp)|*.exp|Data Files (*.dat,*.fra,*.res)|*.dat;*.fra;*.res|Graph (*.gra)|*.gra";
inline constexpr const char* kOpenTitle = "Choose a file to open...";
inline constexpr const char* kSaveAsTitle = "Enter a file to save to...";
inline constexpr const char* kSaveAsFilter = "Galvora Project (*.gvp)|*.gvp";
inline constexpr const char* kInvalidFileText =
    "Invalid file!\r\n\r\nThe format of the file you are trying to open was not recognised by Galvora";
inline constexpr const char* kOpenErrorText = "An error occurred whilst trying to open the requested file";
inline constexpr const char* kSaveFirstText = "Do you wish to save your current project first?";

// Caption of an editor showing a file: "Schedule Editor - '<TrimPath>'".
std::string EditorCaption(const std::string& editorTitle, const std::string& fullPath);

// Add Files to Project: the dialog's filter and the file whose folder (and,
// for a file kind, whose name) it proposes, chosen by the first three
// characters of the project tree's selected node key.
struct AddFilesChoice {
  std::string filter;
  std::string defaultFile;
  bool proposeName = true;
};
AddFilesChoice ChooseAddFilesDialog(const std::string& selectedNodeKey, const ProjectClass& project);

// Add All Files of a folder: the file id to file a file under, or "" to
// leave it out. Experiments, data and graph files by their id; text, CSV
// and bitmap files (by their ending, any letter case) as other files
// ("123", an id of no kind).
std::string AddAllFileId(const std::string& fullPath, const std::string& fileId);

// Adds every file of a folder that AddAllFileId files under an id to the
// project, in name order: the folder's own files only, neither its
// sub-folders nor hidden files. Returns how many were added.
int AddAllFilesInFolder(const std::string& folder, ProjectClass& project);

}  // namespace mainwindow
