#pragma once
// Finding the open document window (an editor) that holds a given file.
// The file is compared by its full path, never by the window's caption:
// captions shorten long paths, and two long paths can shorten alike.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/qt/Frame.h"
#include "platform/qt/WindowLife.h"

namespace platform {

// The one form a path takes for comparison: absolute, "." and ".." and
// links resolved as far as the file system allows.
inline std::string ComparablePath(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
  if (ec) p = std::filesystem::absolute(std::filesystem::path(path), ec).lexically_normal();
  return p.string();
}

// Every open window of type W: the frame's document windows, then visible
// windows of their own; a window closed while a handler waits is not open.
template <class W>
std::vector<W*> OpenDocumentWindows() {
  std::vector<W*> out;
  if (QMdiArea* area = FrameMdiArea()) {
    for (QMdiSubWindow* s : OpenSubWindows(*area))
      if (auto* w = dynamic_cast<W*>(s->widget())) out.push_back(w);
  }
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* w = dynamic_cast<W*>(top); w && w->isVisible() && !WindowClosed(w)) out.push_back(w);
  return out;
}

// The first open window of type W whose file (`fileOf`, "" for a window
// without one) is `path`; nullptr when none holds it.
template <class W>
W* FindDocumentWindow(const std::string& path, const std::function<std::string(W&)>& fileOf) {
  const std::string wanted = ComparablePath(path);
  if (wanted.empty()) return nullptr;
  for (W* w : OpenDocumentWindows<W>())
    if (ComparablePath(fileOf(*w)) == wanted) return w;
  return nullptr;
}

// Restores the window (or its document frame) when minimised and makes it
// the active one.
inline void BringWindowForward(QWidget* w) {
  auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  QWidget* outer = sub ? static_cast<QWidget*>(sub) : w;
  if (outer->isMinimized()) outer->showNormal();
  outer->show();
  if (sub) {
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
  }
  // Offscreen windows have no stacking order to change.
  if (QGuiApplication::platformName() != "offscreen") {
    outer->raise();
    outer->activateWindow();
  }
}

// Brings the window of type W that holds `path` forward; false when none
// holds it.
template <class W>
bool BringDocumentForward(const std::string& path, const std::function<std::string(W&)>& fileOf) {
  W* w = FindDocumentWindow<W>(path, fileOf);
  if (!w) return false;
  BringWindowForward(w);
  return true;
}

}  // namespace platform
