/*
 * Scans the program folder once, without its subfolders, and copies each settings file whose name
 * the data folder does not have yet. Failures never throw from the error-code calls: an unreadable
 * program folder yields an empty list, and a file that cannot be copied is passed over.
 */
#include "shared/ChamberSettingsFiles.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::vector<std::string> CopyChamberSettingsFiles(const std::string& programFolder, const std::string& dataFolder) {
  std::vector<std::string> copied;
  std::error_code ec;
  for (fs::directory_iterator it(programFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    // "*.set" as the program's folder listings have always matched it: the
    // extension in any letter case.
    if (name.size() < 4) continue;
    std::string ext = name.substr(name.size() - 4);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // non-ASCII bytes can have.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".set") continue;
    // The full name keeps its case, so "TEMPCTRL.SET" would still be copied.
    if (name == "tempctrl.set") continue;
    fs::path target = fs::path(dataFolder) / name;
    // Leaves a file the user may have changed as it is.
    if (fs::exists(target, ec)) continue;
    std::error_code copyEc;
    if (!fs::copy_file(it->path(), target, fs::copy_options::none, copyEc)) continue;
    // The copy can inherit read-only permissions from its source; a failure to add write access is
    // ignored and the name still reported.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, copyEc);
    copied.push_back(name);
  }
  return copied;
}

