#include "scheduleeditor/ScheduleEditorWindows.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/qt/Frame.h"
#include "scheduleeditor/frmSched.h"
#include "shared/WindowRegistry.h"

namespace {

std::vector<frmSched*> OpenEditors() {
  std::vector<frmSched*> out;
  if (QMdiArea* area = platform::FrameMdiArea()) {
    for (QMdiSubWindow* s : area->subWindowList())
      if (auto* e = dynamic_cast<frmSched*>(s->widget())) out.push_back(e);
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* e = dynamic_cast<frmSched*>(w); e && e->isVisible()) out.push_back(e);
  return out;
}

void ShowEditor(frmSched* editor) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget())) {
    sub->show();
    if (QMdiArea* area = platform::FrameMdiArea()) area->setActiveSubWindow(sub);
  } else {
    editor->show();
  }
  // Offscreen windows have no stacking order to change.
  if (QGuiApplication::platformName() != "offscreen") editor->raise();
}

bool BringForward(const std::string& path) {
  const QString caption = QString::fromStdString(sched::EditorCaption(path));
  for (frmSched* e : OpenEditors()) {
    if (e->windowTitle() != caption) continue;
    QWidget* w = e->parentWidget() ? e->parentWidget() : e;
    if (w->isMinimized()) w->showNormal();
    ShowEditor(e);
    return true;
  }
  return false;
}

}  // namespace

frmSched* NewScheduleEditor() {
  auto* editor = new frmSched;
  if (QMdiArea* area = platform::FrameMdiArea()) {
    QMdiSubWindow* sub = area->addSubWindow(editor);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(editor->windowTitle());
    sub->setWindowIcon(QIcon::fromTheme("x-office-calendar"));
  } else {
    // Without a main window the editor is a window of its own.
    editor->setAttribute(Qt::WA_DeleteOnClose);
  }
  return editor;
}

void RegisterScheduleEditorWindows(app::WindowRegistry& registry) {
  registry.RegisterForm("frmSched", {
                                        .show = [] { ShowEditor(NewScheduleEditor()); },
                                        .open =
                                            [](const std::string& path) {
                                              if (BringForward(path)) return true;
                                              frmSched* editor = NewScheduleEditor();
                                              // A file that cannot be read still leaves the
                                              // new window open, empty (its load said why).
                                              const bool loaded = editor->AutoLoadFile(path);
                                              ShowEditor(editor);
                                              return loaded;
                                            },
                                        .loaded = [] { return !OpenEditors().empty(); },
                                        .close =
                                            [] {
                                              for (frmSched* e : OpenEditors()) {
                                                if (auto* sub = qobject_cast<QMdiSubWindow*>(e->parentWidget()))
                                                  sub->close();
                                                else
                                                  e->close();
                                              }
                                            },
                                    });
}
