#include "experimenteditor/ExpChannel.h"

#include <cmath>

#include "platform/Ui.h"
#include "shared/Format.h"
#include "shared/Resources.h"

namespace expedit {
namespace {

char Decimal() { return DecimalChar.empty() ? '.' : DecimalChar[0]; }

bool Warn(const std::string& message) {
  platform::ui().MsgBox(message, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
  return false;
}

// A cell value that must be above zero; empty becomes "1" silently.
bool CheckCellValue(std::string& text, const std::string& message) {
  if (text.empty()) {
    text = "1";
    return true;
  }
  const auto v = ParseNumber(text, Decimal());
  if (!v || static_cast<float>(*v) <= 0) return Warn(message);
  return true;
}

}  // namespace

bool ValidChannelEntries(ChannelForm& f) {
  if (f.repetitions.empty()) return Warn("You must enter the number of times to repeat this schedule.");
  const auto reps = ParseNumber(f.repetitions, Decimal());
  if (!reps) return Warn("The number of repetitions must be a whole positive non-zero value.");
  if (*reps < 0) return Warn("The number of repetitions must not be a negative value.");
  const double whole = std::floor(static_cast<double>(static_cast<float>(*reps)));
  f.repetitions = std::to_string(static_cast<long long>(whole));
  if (whole > 65536) {
    platform::ui().MsgBox("The maximum number of schedule repetitions allowed is 65536", platform::MsgButtons::OK,
                          platform::MsgIcon::Exclamation);
    f.repetitions = "65536";
  }
  return CheckCellValue(f.weight, "The battery weight must be a positive non-zero value.") &&
         CheckCellValue(f.volume, "The battery volume must be a positive non-zero value.") &&
         CheckCellValue(f.capacity, "The battery capacity must be a positive non-zero value.");
}

}  // namespace expedit
