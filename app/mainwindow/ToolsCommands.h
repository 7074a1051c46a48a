#pragma once
// Decisions of the Tools and Help commands that are not drawing: which
// program shows a text file, and the texts of the commands' messages.
#include <cstdint>
#include <string>
#include <vector>

#include "session/SessionPrinter.h"

namespace mainwindow {

// The user's text editor for the log file and reports: $VISUAL when set
// and found, else the first desktop text editor found on the PATH. Empty
// when there is none (the program then shows the text itself). A program
// is started with the file as its one argument, never through a command
// string or the shell's file associations.
std::string FindTextEditor(const std::string& pathEnv, const std::string& visualEnv);
std::string FindTextEditor();

inline constexpr const char* kLogLoadError = "An error occurred whilst trying to load the log file into Notepad";
inline constexpr const char* kHistoryMissing = "The version history file could not be found.";
inline constexpr const char* kWebSite = "https://www.norvane.example/";
inline constexpr const char* kDownloadsPage = "https://www.norvane.example/downloads/";
inline constexpr const char* kFaqPage = "https://www.norvane.example/faq/";
inline constexpr const char* kSupportMail = "support@norvane.example";

// The program's current printer settings, which its printing uses; File,
// Printer Setup takes them from the set-up dialog.
using PrinterSettings = platform::PrinterSettings;
using ::CurrentPrinter;

std::string ManualMissingText(const std::string& programFolder);
std::string FaqMissingText(const std::string& programFolder);
inline constexpr const char* kSnapshotRefused =
    "Sorry, the data snapshot feature cannot work when the Use Sequential Filenaming option is enabled in "
    "Options/Advanced";
inline constexpr const char* kNoExperimentsText =
    "No experiment files were found in the current project.\r\n\r\nYou need to create a Schedule and assign it to a "
    "channel in the Experiment Editor, before you can run it from here.";

}  // namespace mainwindow
