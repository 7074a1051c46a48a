#include "link/LinkWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "link/frmAuto.h"
#include "link/frmFraQueue.h"
#include "link/frmOverAll.h"
#include "link/frmSend.h"
#include "link/frmSetIP.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "shared/WindowRegistry.h"

void ShowInFrame(QWidget* window, bool dialogFrame) {
  Qt::WindowFlags flags = Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  flags |= dialogFrame ? Qt::Dialog : (Qt::Window | Qt::WindowMaximizeButtonHint);
  platform::ShowDocumentWindow(window, flags);
}

void RegisterLinkWindows(app::WindowRegistry& registry) {
  registry.RegisterForm("frmOverAll", {.show = [] { frmOverAll::ShowGrid(); },
                                       .open = {},
                                       .loaded = [] { return frmOverAll::Instance() != nullptr; },
                                       .close = [] {
                                         if (frmOverAll* w = frmOverAll::Instance()) {
                                           if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
                                             sub->close();
                                           else
                                             w->close();
                                         }
                                       }});
  registry.RegisterForm("frmSend", {.show = [] { ShowSendWindow(); }, .open = {}, .loaded = {}, .close = {}});
  registry.RegisterForm("frmFraQueue", {.show = [] { ShowFraQueueWindow(); }, .open = {}, .loaded = {}, .close = {}});
  registry.RegisterForm("frmAuto", {.show = [] { ShowListenerSearch(); }, .open = {}, .loaded = {}, .close = {}});
  // The hardware editor opens the address dialog with the instrument's
  // index as text; showing it without one has nothing to change.
  registry.RegisterForm("frmSetIP", {.show = {},
                                     .open = [](const std::string& equipIndex) { return ShowSetIP(equipIndex); },
                                     .loaded = {},
                                     .close = {}});
}
