#include "DataFolder.h"

#include <vector>

#include "DbgTrace.h"
#include "FolderNotices.h"
#include "Folders.h"
#include "PathText.h"
#include "platform/ProgramEnd.h"
#include "TextHelpers.h"

namespace {

// What the user is told about the chosen data folder `f`; `wanted` is the
// options' folder when one is set.
std::string NoticeFor(const std::string& f, const std::string& wanted, bool writable) {
  std::string text;
  if (!wanted.empty() && wanted != f)
    text = "The data folder set in the options, '" + wanted + "', cannot be used (" + FolderProblem(wanted) +
           ").\r\n\r\nGalvora uses '" + f + "' instead: the hardware list and the projects shown are that folder's.";
  if (!writable) {
    if (!text.empty()) text += "\r\n\r\n";
    text += "Galvora cannot write to its data folder '" + f + "' (" + FolderProblem(f) +
            ").\r\n\r\nProjects, hardware lists and data cannot be saved there until it can be written.";
  }
  return text;
}

}  // namespace

std::string DataFolder::Path(const std::string& dataFolderOption) {
  std::string& folder = path_;
  if (!folder.empty()) return folder;
  try {
    std::vector<std::string> candidates;
    // The option names a native folder; a Windows path or a relative one
    // (which would land in whatever the working folder is) is passed over.
    std::string opt = TrimString(dataFolderOption);
    std::string wanted;
    if (!opt.empty() && opt[0] == '/') candidates.push_back(wanted = JoinPath(opt, "Galvora"));
    std::string docs = GetPathSpecialfolder(CSIDL_PERSONAL);
    if (!docs.empty()) candidates.push_back(JoinPath(JoinPath(docs, "My Data"), "Galvora"));
    std::string f;
    for (const auto& c : candidates)
      if (CreateFolder(c) && IsFolderWritable(c)) {
        f = c;
        break;
      }
    // None can be written: the user's own last choice all the same, never
    // the program's folder, which belongs to the system.
    const bool writable = !f.empty();
    if (f.empty()) f = candidates.empty() ? GetProgramFolder() : candidates.back();
    notice_ = NoticeFor(f, wanted, writable);
    DbgBox("Data folder is : " + f);
    folder = f;
  } catch (const platform::ProgramEnding&) {
    throw;
  } catch (...) {
    folder = GetProgramFolder();
    DbgBox("Error getting Data folder. Defaulting to : " + folder);
  }
  return folder;
}
