#pragma once
// Schedule transmission of a starting run: every configured main channel's
// preamble and schedule string, then each unit's auxiliary inputs, sent to
// the system unit the run's unit map gives for each experiment unit slot.
#include <cstdint>

class frmExpRunning;

// Builds every unit's sends first (a schedule the unit cannot take is
// refused with its message and nothing sent), then sends them in wire
// order through the instrument command path, showing each builder's
// messages before the string they belong to. In Ethernet mode each
// impedance step is handed to the engine before its schedule string is
// sent. False at the first refusal or failed send; nothing more is sent.
bool TransmitSchedules(frmExpRunning& run);

// Hands the impedance step at the run's cursors (experiment unit slot,
// its main channel and the channel schedule's step) to the engine for
// every analyser of the hardware list assigned to system unit iUnit and
// main channel iChan. False when the engine refused it (its message shown).
bool SetupEthernetFra(frmExpRunning& run, int16_t iUnit, int16_t iChan);
