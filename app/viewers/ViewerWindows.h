#pragma once
// The result viewers' windows as the program opens them: each window file
// registers its own forms (frmTable, frmTableFra, frmFileConv, frmDataInfo,
// frmRich) through its Register... function, called from here.
namespace app {
class WindowRegistry;
}

void RegisterViewerWindows(app::WindowRegistry& registry);
