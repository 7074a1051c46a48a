#pragma once
// The result viewers' windows as the program opens them: each window file
// registers its own forms (frmTable, frmTableFra, frmFileConv, frmDataInfo,
// frmRich) through its Register... function, called from here.
namespace app {
class WindowRegistry;
}
#include "viewers/TablePaging.h"

namespace viewers {
struct ResultFilter;

// The program's table settings: the user's options and decimal character.
TableTextSettings ProgramTableText();

// The filter the next DC results table opened through the registry starts
// with (TakePresetTableFilter), kept by the program session.
ResultFilter& PresetTableFilter();
}  // namespace viewers

void RegisterViewerWindows(app::WindowRegistry& registry);
