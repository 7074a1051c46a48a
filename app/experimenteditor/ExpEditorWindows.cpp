// The experiment editor's windows in the program's window registry.
#include <QGuiApplication>
#include <QMdiSubWindow>

#include "experimenteditor/ExperimentEditorWindowsContext.h"
#include "experimenteditor/frmExp.h"
#include "platform/qt/DocumentWindows.h"
#include "shared/TextHelpers.h"
#include "shared/WindowRegistry.h"

namespace {

void ShowEditor(frmExp* editor) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget()))
    sub->show();
  else
    editor->show();
  if (QGuiApplication::platformName() != "offscreen") editor->raise();
}

}  // namespace

void RegisterExperimentEditorWindows(app::WindowRegistry& registry, const ExperimentEditorWindowsContext& cx) {
  expedit::EditorClosedHook() = cx.editorClosed;
  registry.RegisterForm("frmExp", {.show = [&registry, cx] { ShowEditor(NewExperimentEditor(cx, registry)); },
                                   .open =
                                       [&registry, cx](const std::string& path) {
                                         // An editor that holds this very file (by its
                                         // full path) comes to the front instead.
                                         if (platform::BringDocumentForward<frmExp>(path, [](frmExp& e) {
                                               return TrimString(e.Editor().Experiment().LastSaveLocation());
                                             }))
                                           return true;
                                         frmExp* editor = NewExperimentEditor(cx, registry);
                                         // A file that cannot be read leaves a new,
                                         // empty editor open; its load said why.
                                         const bool loaded = editor->AutoLoadFile(path);
                                         ShowEditor(editor);
                                         return loaded;
                                       },
                                   .loaded = {},
                                   .close = {}, .helpId = 10});
}
