#pragma once
// The least of the transfer window ("Converting files...") that the CSV
// exports need until the application dialogs own it: the program-wide
// cancel flag its Cancel button sets and the converters poll.

// Cleared by the caller of a conversion before its first file; set by the
// transfer window's Cancel button.
extern bool TransferCancelled;
