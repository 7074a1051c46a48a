#pragma once
// What Open From Disk does with a file, told by its file id (never by its
// extension), and the texts of the File menu's document commands.
#include <string>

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

}  // namespace mainwindow
