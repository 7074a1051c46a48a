#include "hardware/SessionSystem.h"
#include "link/LinkWindows.h"

#include <QMdiSubWindow>

#include "link/frmActiveX.h"
#include "link/frmAuto.h"
#include "link/frmFraQueue.h"
#include "link/frmOverAll.h"
#include "link/frmSend.h"
#include "link/frmSetIP.h"
#include "link/ProgramLinkContext.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "session/SessionRuns.h"
#include "shared/WindowRegistry.h"

void RegisterLinkWindows(app::WindowRegistry& registry) {
  registry.RegisterForm("frmOverAll", {.show = [] { frmOverAll::ShowGrid(ProgramLinkContext()); },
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
  registry.RegisterForm("frmSend", {.show = [] { ShowSendWindow(TheSystem()); }, .open = {}, .loaded = {}, .close = {},
                                    .helpId = 32});
  registry.RegisterForm("frmFraQueue", {.show = [] { ShowFraQueueWindow(ProgramLinkContext()); }, .open = {}, .loaded = {}, .close = {},
                                        .helpId = 31});
  registry.RegisterForm("frmAuto", {.show = [] { ShowListenerSearch(Runs()); }, .open = {}, .loaded = {}, .close = {},
                                    .helpId = 9});
  // The hardware editor opens the address dialog with the instrument's
  // index as text; showing it without one has nothing to change.
  registry.RegisterForm("frmSetIP", {.show = {},
                                     .open = [](const std::string& equipIndex) { return ShowSetIP(ProgramLinkContext(), equipIndex); },
                                     .loaded = {},
                                     .close = {}, .helpId = 30});
  RegisterEngineHost(registry);
}
