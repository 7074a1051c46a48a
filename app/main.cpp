// The program's entry: installs the services, creates the application,
// checks that every library installed what the program needs and loads the
// main window, whose loading is the program's start-up.
#include "program/ProgramServices.h"

int main(int argc, char** argv) { return RunProgram(argc, argv, GALVORA_VERSION); }
