#pragma once
// Paths as file dialogs and windows meet them: the folder a dialog starts
// in, the name its name box proposes, and a stored path as it is shown.
#include <functional>
#include <string>

// Where a file dialog starts for a kind of file: the folder of that kind's
// last file (a project-relative name is taken under the project folder)
// when it exists, else the project's folder, else the data folder. Never
// empty, so a dialog never opens in whatever the working folder is.
// dataFolder gives the data folder, asked only when it is needed.
std::string DialogStartFolder(const std::string& lastFile, const std::function<std::string()>& dataFolder);
// Where a dialog for a kind of file the project has no list of starts
// (a PDF of a graph, a firmware file, a new schedule): `own`, the folder
// the window names for it, when it exists; else the project's folder; else
// `last`, the folder last used for that kind, when it exists; else
// `fallback()`. Never the working folder.
std::string KindStartFolder(const std::string& own, const std::string& last,
                            const std::function<std::string()>& fallback);
// Where Save As starts for a file that has none yet: the folder of the
// kind's last file when it lies in the project, else the project's folder,
// else the folder of the kind's last file, else the data folder. A file
// opened from elsewhere does not draw a new one out of the project.
std::string NewFileStartFolder(const std::string& lastFile, const std::function<std::string()>& dataFolder);
// The name part of a proposed file, for a dialog's name box.
std::string DialogFileName(const std::string& proposed);
// A path as a window shows it: a project-relative name ("\Data\cell.dat")
// as the native path under the project folder; a Windows path from an old
// file stays as it is.
std::string ShownPath(const std::string& path);
// A project entry as a list shows it: the stored project-relative form
// ("\\Data\\cell.dat") as Linux writes a relative path ("Data/cell.dat");
// any other path as it is; a parent experiment's prefix shows the same way
// ("[Exp1.exp]Data/cell.dat").
std::string ShownProjectEntry(const std::string& entry);
