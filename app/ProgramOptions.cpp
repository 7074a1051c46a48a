/*
 * Settles from the command line and the environment whether the program starts at all.
 * EndBeforeStart sorts the arguments through ReadProgramOption, prints what a help or version
 * switch asks for, and otherwise looks for a display. Its result is an exit code to end with, or
 * nothing to go on.
 */
#include "program/ProgramOptions.h"

#include "platform/Display.h"

ProgramOption ReadProgramOption(const std::vector<std::string>& args) {
  // A switch counts only alone: no arguments, or "--help" with a second word, mean a start.
  if (args.size() != 1) return ProgramOption::Start;
  if (args[0] == "--help" || args[0] == "-h") return ProgramOption::Help;
  if (args[0] == "--version" || args[0] == "-V") return ProgramOption::Version;
  return ProgramOption::Start;
}

std::string ProgramUsage() {
  return "Usage: galvora [FILE]\n"
         "Sets up, runs, records and evaluates charge/discharge and impedance tests of\n"
         "rechargeable cells on multichannel cell-test instruments.\n"
         "\n"
         "The rest of the command line is one file: a project (.gvp) is opened, an\n"
         "experiment (.exp) is started at once. Without it the program starts with a\n"
         "new project and the start dialog.\n"
         "\n"
         "  -h, --help     show this help and end\n"
         "  -V, --version  show the version and end\n"
         "\n"
         "Without a display, start it with xvfb-run -a galvora or\n"
         "QT_QPA_PLATFORM=offscreen galvora. galvora-try tries it without hardware.\n";
}

std::optional<int> EndBeforeStart(const std::vector<std::string>& args, const char* version,
                                  const std::function<const char*(const char*)>& variable, std::ostream& out,
                                  std::ostream& err, const platform::DisplayConnect& connect) {
  // Help and version return before the display is looked for, so both work where there is none.
  switch (ReadProgramOption(args)) {
    case ProgramOption::Help: out << ProgramUsage() << std::flush; return 0;
    case ProgramOption::Version: out << "galvora " << version << '\n' << std::flush; return 0;
    case ProgramOption::Start: break;
  }
  // An empty result means go on; 0 would end the program as a success.
  if (connect ? platform::DisplayAnswers(variable, connect) : platform::DisplayFound(variable)) return std::nullopt;
  err << platform::NoDisplayText("galvora") << '\n' << std::flush;
  return 1;
}
