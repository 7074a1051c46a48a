#pragma once
// What the program's command line asks before anything of the program is
// made: its usage or its version, printed on the standard output; and
// whether there is a display to show its windows on.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Display.h"

enum class ProgramOption { Start, Help, Version };

// The arguments after the program's name: "--help" or "-h", "--version" or
// "-V" alone ask for the usage or the version; anything else is the one
// file path the program starts with (a file of such a name is opened as
// "./--help").
ProgramOption ReadProgramOption(const std::vector<std::string>& args);

// The usage `galvora --help` prints.
std::string ProgramUsage();

// Answers the usage or the version on `out`, or says on `err` in one line
// that no display was found (the environment as `variable` answers it;
// with `connect`, a display server it names must also answer, as Qt would
// otherwise abort): the program's exit code when it ends here (0 for the
// usage and the version), nothing when it starts.
std::optional<int> EndBeforeStart(const std::vector<std::string>& args, const char* version,
                                  const std::function<const char*(const char*)>& variable, std::ostream& out,
                                  std::ostream& err, const platform::DisplayConnect& connect = nullptr);
