#pragma once
// What the program knows of the units' command language: the reply codes
// with their texts and the descriptions of the command mnemonics that a
// unit may echo back with an error reply.
//
// A command is two upper-case letters, its argument and ";" ("CS;",
// "CD3;"); a reply is a two-digit code, ":" and the reply data ("00:" is
// success; for codes 1 to 3 the data is the command the unit objected to).
#include <string>

namespace platform {
class Ui;
}

// The text of a reply's code, followed for codes 1 to 3 by CR LF, four
// blanks and the description of the echoed command. sResponse is left
// trimmed of blanks. An empty reply gives the empty text; a code outside
// 0 to 16 shows "Invalid instrument response code" and gives the empty text.
// The box goes to `ui`.
std::string GetInstrumentErrorCodeText(platform::Ui& ui, std::string& sResponse);

// The description of one command as the unit echoes it ("LS300;" gives
// "Safety limit Temperature upper (Kelvin)"); empty for a mnemonic that has
// none. CD names the thermocouple type of its argument.
std::string DecodeCommand(const std::string& sCommand);
