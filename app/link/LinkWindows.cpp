/*
 * Puts the instrument link's windows into the registry under their form names, each with its help
 * id and the callbacks that show, open, query or close it. Each callback that needs the link
 * context holds its own copy, so the LinkWindowsContext passed in may go away after registration.
 * The copies still refer to the same run owner, view options, engine slot and command host, which
 * must live as long as the callbacks can be called.
 */
#include <QMdiSubWindow>

#include "link/LinkWindowsContext.h"
#include "link/frmActiveX.h"
#include "link/frmAuto.h"
#include "link/frmFraQueue.h"
#include "link/frmOverAll.h"
#include "link/frmSend.h"
#include "link/frmSetIP.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "shared/WindowRegistry.h"

void RegisterLinkWindows(app::WindowRegistry& registry, const LinkWindowsContext& context) {
  const LinkContext& link = context.link;
  registry.RegisterForm("frmOverAll", {.show = [link] { frmOverAll::ShowGrid(link); },
                                       .open = {},
                                       .loaded = [] { return frmOverAll::Instance() != nullptr; },
                                       .close = [] {
                                         if (frmOverAll* w = frmOverAll::Instance()) {
                                           // Inside an MDI area the grid sits in a QMdiSubWindow
                                           // frame, so the frame is what gets closed; a grid
                                           // without such a parent is closed directly.
                                           if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
                                             sub->close();
                                           else
                                             w->close();
                                         }
                                       }, .helpId = 15});
  // link.system() is called at each showing, not at registration, so a hardware list replaced in
  // between is the one the window gets.
  registry.RegisterForm("frmSend", {.show = [link] { ShowSendWindow(link.system(), link.commands); }, .open = {},
                                    .loaded = {}, .close = {}, .helpId = 32});
  registry.RegisterForm("frmFraQueue", {.show = [link] { ShowFraQueueWindow(link); }, .open = {}, .loaded = {}, .close = {},
                                        .helpId = 31});
  registry.RegisterForm("frmAuto", {.show = [link] { ShowListenerSearch(link); }, .open = {}, .loaded = {},
                                    .close = {}, .helpId = 9});
  // The hardware editor opens the address dialog with the instrument's
  // index as text; showing it without one has nothing to change.
  registry.RegisterForm("frmSetIP", {.show = {},
                                     .open = [link](const std::string& equipIndex) { return ShowSetIP(link, equipIndex); },
                                     .loaded = {},
                                     .close = {}, .helpId = 30});
  RegisterEngineHost(registry, link);
}
