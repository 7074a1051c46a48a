#pragma once
// The user's home folder and the XDG base folders under it, the one place
// that reads them from the environment.
#include <string>

namespace platform {

// $HOME, else the account's home folder; empty when neither is known.
std::string HomeFolder();
// An XDG base folder: the variable when it holds an absolute path, else
// `fallbackUnderHome` under the home folder; empty without a home folder
// (never a shared folder such as /tmp).
std::string XdgFolder(const char* var, const char* fallbackUnderHome);

}  // namespace platform
