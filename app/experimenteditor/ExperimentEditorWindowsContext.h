#pragma once
// What the experiment editor's registration is handed by the program
// (contexts/ProgramExperimenteditorWindows.h) and by the tests: what each
// new editor works with (the hardware list, project, options and prompt
// port, taken when the editor opens), the user's decimal character and
// temperature unit as they are when a dialog reads or shows a number, the
// view options its hardware tree is drawn with, and what follows when an
// editor has closed (the getting-started guide ticks its experiment step,
// through the command its welcome window registers).
#include <functional>

#include "experimenteditor/ExpEditor.h"
#include "experimenteditor/ExpSafety.h"

struct ViewOptionsType;
namespace app {
class WindowRegistry;
}

struct ExperimentEditorWindowsContext {
  std::function<expedit::ExpEditorContext()> editor;
  std::function<expedit::UserUnits()> units;
  const ViewOptionsType& view;
  std::function<void()> editorClosed;
};

// "frmExp": show opens a new empty editor; open(path) brings forward the
// editor already holding that file or opens a new one on it. A closed
// editor runs `cx.editorClosed`.
void RegisterExperimentEditorWindows(app::WindowRegistry& registry, const ExperimentEditorWindowsContext& cx);
