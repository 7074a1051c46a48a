/*
 * Searches for a desktop text editor and builds the messages shown when the local manual or FAQ is
 * missing. The search takes the PATH and VISUAL values as arguments, and the overload without
 * arguments fetches both from the environment and passes them on. An empty result means that no
 * candidate was an executable file.
 */
#include "ToolsCommands.h"
#include "session/Session.h"

#include <unistd.h>

#include <cstdlib>

namespace mainwindow {

namespace {

bool Executable(const std::string& p) { return !p.empty() && ::access(p.c_str(), X_OK) == 0; }

// A name with a slash is taken as a path and not searched for. Otherwise the folders are tried
// from left to right: "/usr/bin::/bin" gives "/usr/bin", an empty entry that is skipped, then
// "/bin".
std::string FindOnPath(const std::string& program, const std::string& pathEnv) {
  if (program.find('/') != std::string::npos) return Executable(program) ? program : std::string();
  size_t start = 0;
  // After a trailing colon start equals the length, which substr still accepts; the entry is empty
  // and the loop ends.
  while (start <= pathEnv.size()) {
    size_t end = pathEnv.find(':', start);
    std::string dir = pathEnv.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && Executable(dir + "/" + program)) return dir + "/" + program;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

}  // namespace

std::string FindTextEditor(const std::string& pathEnv, const std::string& visualEnv) {
  // $VISUAL names one program (no arguments are taken from it).
  if (!visualEnv.empty()) {
    std::string p = FindOnPath(visualEnv, pathEnv);
    if (!p.empty()) return p;
  }
  for (const char* editor : {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "xed", "pluma",
                             "featherpad", "leafpad"}) {
    std::string p = FindOnPath(editor, pathEnv);
    if (!p.empty()) return p;
  }
  return {};
}

std::string FindTextEditor() {
  const char* path = std::getenv("PATH");
  const char* visual = std::getenv("VISUAL");
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  return FindTextEditor(path ? path : "", visual ? visual : "");
}

std::string ManualMissingText(const std::string& programFolder) {
  return "A local copy of the Galvora manual (" + programFolder +
         "/galvora.pdf) could not be found!\r\n\r\nPlease visit Norvane Duraduvoza's website to download the most "
         "recent copy...\r\n\r\n" + kDownloadsPage;
}

std::string FaqMissingText(const std::string& programFolder) {
  return "A local copy of the Galvora FAQ (" + programFolder +
         "/galvfaq.doc) could not be found!\r\n\r\nPlease visit Norvane Duraduvoza's website to view the most recent "
         "copy...\r\n\r\n" + kFaqPage;
}

}  // namespace mainwindow
