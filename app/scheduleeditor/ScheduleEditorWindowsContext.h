#pragma once
// What the schedule editor's registration is handed by the program
// (contexts/ProgramScheduleeditorWindows.h) and by the tests: what each new
// editor works with (the project, options, booster list and prompt port,
// taken when the editor opens) and the view options its step list is drawn
// with.
#include <functional>

#include "scheduleeditor/ScheduleEditor.h"

struct ViewOptionsType;
namespace app {
class WindowRegistry;
}

struct ScheduleEditorWindowsContext {
  std::function<sched::ScheduleEditorContext()> editor;
  const ViewOptionsType& view;
};

// "frmSched": show opens a new empty editor; open(path) brings forward the
// editor already showing that file (by its caption) or opens a new one on it.
void RegisterScheduleEditorWindows(app::WindowRegistry& registry, const ScheduleEditorWindowsContext& cx);
