#pragma once
// What the command driver's operations share (inside app/fra only).
#include <cstdint>
#include <string>

#include "shared/InstrumentCommand.h"

class FraClass;
class SystemClass;

namespace platform {
class Ui;
}

namespace FraFunctions::driver {

// Moves the given hardware list's analyser cursor to the slot and answers the
// analyser there.
FraClass& Select(SystemClass& system, int16_t iFraIndex);
bool KnownModel(int16_t model);
bool EarlyModel(int16_t model);  // 5940, 5943
// Sends one command to the analyser; true when the command path accepted
// it (it reports its own failures).
bool Send(CommandHost& commands, int16_t iFraIndex, const std::string& command, std::string* response = nullptr);
void ErrorBox(platform::Ui& ui, const std::string& text);
void UnknownFra(platform::Ui& ui);

}  // namespace FraFunctions::driver
