#pragma once
// The rules of the instrument address dialog (frmSetIP) without its window:
// the octet boxes' leave rule, the default subnet mask for a first octet,
// and Set IP Address itself over the engine (LinkEngine) and the hardware
// list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "link/LinkContext.h"
#include "shared/Conversions.h"

namespace setip {

using Row = std::array<std::string, 4>;

// Key codes that move on to the next octet box: the full stop of the main
// keyboard and the keypad's decimal point.
inline constexpr int kKeyFullStop = 190;
inline constexpr int kKeyDecimal = 110;
inline bool IsDotKey(int keyCode) { return keyCode == kKeyFullStop || keyCode == kKeyDecimal; }

// What a box holds once it is left (the rule every octet box keeps).
using ::OctetLeave;

// The default mask for the new address's first octet: below 128
// 255.0.0.0, below 192 255.255.0.0, else 255.255.255.0. Nothing when the
// text is empty or no number.
std::optional<Row> DefaultSubnetMask(const std::string& firstOctet);

// The row's four texts joined with "." and converted (-1 when they name no
// address).
int32_t RowAddress(const Row& row);

enum class Outcome {
  Refused,  // nothing done; the dialog stays open for a correction
  Closed,   // done, failed with its message, or a bad index: the dialog closes
};

// Set IP Address for the instrument `equipIndex` (unit 0-11, analyser
// 100-195). A row that names no valid address (255.255.255.255 included)
// and an instrument that a running experiment holds are refused with a
// message before any engine call. Otherwise: the instrument is created in
// the engine at its old address when it is not yet, given the new address
// and mask, its stored address changed, the user told to restart it, and
// it is deleted from the engine so the next command creates it afresh.
// The instrument is the context's hardware list's, the engine its engine.
Outcome SetIpAddress(const LinkContext& link, int16_t equipIndex, const Row& oldRow, const Row& newRow,
                     const Row& maskRow);

}  // namespace setip
