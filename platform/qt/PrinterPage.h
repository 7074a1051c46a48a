#pragma once
// The printer settings as a page layout and back: the one place where the
// set-up dialog's choices and a printer's page meet.
#include <QPageLayout>

#include "platform/PrinterSettings.h"

namespace platform {

// The page the settings choose: their paper, margins and orientation, or
// `printers` own paper and margins where the settings name no paper.
QPageLayout PageLayoutOf(const PrinterSettings& settings, const QPageLayout& printers);
// Takes the paper, margins and orientation of `layout` into the settings.
void TakePageLayout(PrinterSettings& settings, const QPageLayout& layout);

}  // namespace platform
