/*
 * Keeps handlers under names and runs them when a window, document or command is asked for. Show
 * and both Open methods follow one path: find the entry, report through NotAvailable if the
 * handler they need is empty, otherwise run it. Loaded, Close and Run say nothing when they find
 * no handler.
 */
#include "WindowRegistry.h"

#include <functional>
#include <utility>
#include <vector>

#include "DbgTrace.h"
#include "platform/Ui.h"

namespace app {

void WindowRegistry::RegisterForm(const std::string& form, WindowEntry entry) { forms_[form] = std::move(entry); }
void WindowRegistry::UnregisterForm(const std::string& form) { forms_.erase(form); }

void WindowRegistry::RegisterCommand(const std::string& command, std::function<void()> handler) {
  commands_[command] = std::move(handler);
}
void WindowRegistry::UnregisterCommand(const std::string& command) { commands_.erase(command); }

// The pointer leads into the map: it stays valid until that form is unregistered or the registry
// cleared, so don't hold it across a handler call.
const WindowEntry* WindowRegistry::Form(const std::string& form) const {
  auto it = forms_.find(form);
  return it == forms_.end() ? nullptr : &it->second;
}

std::vector<std::string> WindowRegistry::FormNames() const {
  std::vector<std::string> names;
  names.reserve(forms_.size());
  for (const auto& [name, entry] : forms_) names.push_back(name);
  return names;
}

bool WindowRegistry::Show(const std::string& form) const {
  const WindowEntry* e = Form(form);
  // A form registered without a show handler is treated like one that isn't registered.
  if (!e || !e->show) {
    NotAvailable(prompts_, WindowDescription(form));
    return false;
  }
  // The handler may replace the registry's entries: it runs on a copy.
  auto show = e->show;
  show();
  return true;
}

bool WindowRegistry::Open(const std::string& form, const std::string& path) const {
  const WindowEntry* e = Form(form);
  if (!e || !e->open) {
    NotAvailable(prompts_, WindowDescription(form));
    return false;
  }
  // Copied as in Show: the handler may remove its own entry, after which e would dangle.
  auto open = e->open;
  return open(path);
}

bool WindowRegistry::Open(const std::string& form, const std::string& path,
                          const std::vector<std::string>& disabledButtons) const {
  const WindowEntry* e = Form(form);
  if (!e || !e->openWithout) {
    NotAvailable(prompts_, WindowDescription(form));
    return false;
  }
  auto open = e->openWithout;
  return open(path, disabledButtons);
}

bool WindowRegistry::Loaded(const std::string& form) const {
  const WindowEntry* e = Form(form);
  // Unlike the other handlers this one runs in place, so it must not replace or remove its own
  // entry.
  return e && e->loaded && e->loaded();
}

void WindowRegistry::Close(const std::string& form) const {
  const WindowEntry* e = Form(form);
  if (!e || !e->close) return;
  auto close = e->close;
  close();
}

bool WindowRegistry::Run(const std::string& command) const {
  auto it = commands_.find(command);
  // A command registered with an empty handler also returns false here, although HasCommand
  // reports it.
  if (it == commands_.end() || !it->second) return false;
  auto handler = it->second;
  handler();
  return true;
}

// prompts_ is kept, so requests after clearing are still reported on the same Ui.
void WindowRegistry::Clear() {
  forms_.clear();
  commands_.clear();
  calls_.clear();
}

std::string WindowDescription(const std::string& form) {
  // Built on the first call and kept. Keys must match the registered form names exactly, letter
  // case included.
  static const std::map<std::string, std::string> names = {
      {"frmProject", "The project window"},
      {"frmPrSet", "The project settings dialog"},
      {"frmSched", "The schedule editor"},
      {"frmExp", "The experiment editor"},
      {"frmGraphDisplay", "The graph window"},
      {"frmDataInfo", "The data file information dialog"},
      {"frmReports", "The report dialog"},
      {"frmGo", "The start experiment dialog"},
      {"frmOverAll", "The system status grid"},
      {"frmAuto", "The listener search"},
      {"frmSend", "The instrument command window"},
      {"frmRich", "The data file hex viewer"},
      {"frmProg", "The firmware upgrade"},
      {"frmOptions", "The options dialog"},
      {"frmHardware", "The hardware editor"},
      {"frmRepair", "The data file repair wizard"},
      {"frmFileConv", "The file conversion dialog"},
      {"frmFraQueue", "The FRA job queue"},
      {"frmCalib", "The calibration window"},
      {"frmBackup", "The backup settings dialog"},
      {"frmWelcome", "The getting started guide"},
      {"frmTip", "The tip of the day"},
      {"frmDebug", "The diagnostics window"},
  };
  auto it = names.find(form);
  return it == names.end() ? form : it->second;
}

void NotAvailable(platform::Ui& ui, const std::string& what) {
  ui.SetStatusText(" " + what + " is not available in this version");
  DbgBox(what + " is not available in this version");
}

void NotAvailable(const std::function<platform::Ui&()>& prompts, const std::string& what) {
  // The Ui is asked for at each report, not stored, so the message goes to whichever one prompts
  // gives at that moment.
  if (prompts) NotAvailable(prompts(), what);
  else DbgBox(what + " is not available in this version");
}

}  // namespace app
