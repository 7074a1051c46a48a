/*
 * Changes an instrument's network address in the engine and in the hardware list, and works out
 * default subnet masks. SetIpAddress checks the index, the three address rows and whether the
 * instrument is in use before its first engine call, so a refusal leaves everything as it was.
 * From there on an exception ends in one error message, and the result is Closed whether the
 * change worked or not.
 */
#include "SetIP.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "hardware/System.h"
#include "link/LinkEngine.h"
#include "link/Winsock.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/TextHelpers.h"

namespace setip {

namespace {

const char* const kTwoLines = "\r\n\r\n";

// The number a text holds, when the whole text (blanks around it apart)
// is one.
std::optional<double> NumberIn(const std::string& text) {
  const std::string t = TrimString(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  // strtod sets errno on overflow but does not clear it, so a value left from an earlier call
  // would make a good number fail.
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  // For "12a" strtod stops at the "a", short of the end, and the text is rejected; "1e999" is
  // rejected through errno.
  if (errno != 0 || end != t.c_str() + t.size()) return std::nullopt;
  return v;
}

void Message(platform::Ui& ui, const std::string& text, platform::MsgIcon icon) {
  ui.MsgBox(text, platform::MsgButtons::OK, icon);
}

}  // namespace

std::optional<Row> DefaultSubnetMask(const std::string& firstOctet) {
  const auto v = NumberIn(firstOctet);
  // The range is tested before lround, whose result is unspecified for a number that does not fit
  // a long.
  if (!v || *v < -32768.5 || *v > 32767.5) return std::nullopt;
  const long n = std::lround(*v);
  if (n < 128) return Row{"255", "0", "0", "0"};
  if (n < 192) return Row{"255", "255", "0", "0"};
  return Row{"255", "255", "255", "0"};
}

int32_t RowAddress(const Row& row) {
  return Winsock::ResolveHostname(row[0] + "." + row[1] + "." + row[2] + "." + row[3]);
}

Outcome SetIpAddress(const LinkContext& link, int16_t equipIndex, const Row& oldRow, const Row& newRow,
                     const Row& maskRow) {
  // Units take the numbers from 0 and analysers those from 100; a number in the gap between them
  // belongs to no slot and must not reach UnitAt or FraAt.
  if (equipIndex < 0 || (equipIndex >= SystemClass::kUnitSlots && equipIndex < 100) ||
      equipIndex >= 100 + SystemClass::kFraSlots) {
    Message(link.ui(), "SetIP : Bad Equipment Index!", platform::MsgIcon::Critical);
    return Outcome::Closed;
  }
  const bool fra = equipIndex >= 100;
  SystemClass& system = link.system();
  // The cast gives both arms the common base type, so item refers to the list's own record and a
  // change to it is kept.
  hardware::InstrumentRecord& item = fra ? static_cast<hardware::InstrumentRecord&>(system.FraAt(equipIndex - 100))
                                         : system.UnitAt(equipIndex);
  const bool inUse = fra ? system.FraAt(equipIndex - 100).InUse() : system.UnitAt(equipIndex).InUse();
  auto created = [&] {
    return fra ? system.FraAt(equipIndex - 100).CreatedInActiveX() : system.UnitAt(equipIndex).CreatedInActiveX();
  };
  auto setCreated = [&](bool v) {
    if (fra)
      system.FraAt(equipIndex - 100).SetCreatedInActiveX(v);
    else
      system.UnitAt(equipIndex).SetCreatedInActiveX(v);
  };

  // Refused before the engine is called: an address of -1 would tell the
  // engine "no change" while the list stored it as the address.
  const int32_t oldAddress = RowAddress(oldRow);
  const int32_t newAddress = RowAddress(newRow);
  const int32_t mask = RowAddress(maskRow);
  auto refuse = [&link](const std::string& text) {
    Message(link.ui(), text, platform::MsgIcon::Exclamation);
    return Outcome::Refused;
  };
  if (oldAddress == -1) return refuse("The old IP address is not a valid address.");
  if (newAddress == -1)
    return refuse("The new IP address is not a valid address." + std::string(kTwoLines) +
                  "Please enter four numbers from 0 to 255 (255.255.255.255 is not allowed).");
  if (mask == -1)
    return refuse("The subnet mask is not a valid mask." + std::string(kTwoLines) +
                  "Please enter four numbers from 0 to 255 (255.255.255.255 is not allowed).");
  if (inUse)
    return refuse("The instrument is being used by a running experiment." + std::string(kTwoLines) +
                  "Stop the experiment before changing its IP address.");

  try {
    LinkEngine& engine = link.engine.Engine();
    // The cast in the creation call keeps ports above 32767 positive: a port number held as -15536
    // is passed as 50000.
    if (!created()) {
      // At the port the hardware list keeps for it (a 16-bit port number;
      // 0: the type's default),
      // as the command path creates it: a unit on another port is reached.
      engine.CreateInstrument(equipIndex, 4, oldAddress, fra ? 3 : 2, static_cast<uint16_t>(item.PortNumber()));
      // Set straight after the creation, so that if a later call throws, the flag still agrees
      // with the engine and the next attempt does not create the instrument again.
      setCreated(true);
    }
    engine.SetInstrumentAddress(equipIndex, newAddress, mask, -1, fra ? -1 : 0);
    // Stored after the engine has taken the address; if that call throws, the list keeps the old
    // one.
    item.SetIpAddress(newAddress);
    Message(link.ui(), std::string("IP address changed ok") + kTwoLines + (fra ? "Please restart your FRA" : "Please restart your 7350"),
            platform::MsgIcon::Information);
    engine.DeleteInstrument(equipIndex);
    setCreated(false);
  } catch (const std::exception& e) {
    Message(link.ui(), std::string("An error occurred whilst trying to change the IP address") + kTwoLines + e.what(),
            platform::MsgIcon::Critical);
  }
  return Outcome::Closed;
}

}  // namespace setip
