#include "link/LinkWindows.h"

#include <QMdiSubWindow>

#include "link/frmAuto.h"
#include "link/frmFraQueue.h"
#include "link/frmOverAll.h"
#include "link/frmSend.h"
#include "link/frmSetIP.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "shared/WindowRegistry.h"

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
                                       }, .helpId = 15});
  registry.RegisterForm("frmSend", {.show = [] { ShowSendWindow(); }, .open = {}, .loaded = {}, .close = {},
                                    .helpId = 32});
  registry.RegisterForm("frmFraQueue", {.show = [] { ShowFraQueueWindow(); }, .open = {}, .loaded = {}, .close = {},
                                        .helpId = 31});
  registry.RegisterForm("frmAuto", {.show = [] { ShowListenerSearch(); }, .open = {}, .loaded = {}, .close = {},
                                    .helpId = 9});
  // The hardware editor opens the address dialog with the instrument's
  // index as text; showing it without one has nothing to change.
  registry.RegisterForm("frmSetIP", {.show = {},
                                     .open = [](const std::string& equipIndex) { return ShowSetIP(equipIndex); },
                                     .loaded = {},
                                     .close = {}, .helpId = 30});
}
