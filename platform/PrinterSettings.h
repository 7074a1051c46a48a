#pragma once
// The program's current printer settings: what File, Printer Setup chose
// and every print uses. A paper size of 0 leaves the printer's own paper
// and margins.
#include <cstdint>

namespace platform {

struct PrinterSettings {
  int16_t Copies = 1;
  int16_t Orientation = 1;  // 1 portrait, 2 landscape
  double PaperWidthMm = 0;  // portrait width and height of the paper
  double PaperHeightMm = 0;
  double MarginLeftMm = 0, MarginTopMm = 0, MarginRightMm = 0, MarginBottomMm = 0;
};

}  // namespace platform
