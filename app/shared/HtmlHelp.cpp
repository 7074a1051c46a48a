#include "HtmlHelp.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "Format.h"
#include "GnrlFunc.h"
#include "session/Session.h"
#include "platform/Shell.h"
#include "platform/Ui.h"

namespace {
// The help's state, one per session.
struct HelpState {
  std::string HelpFilePath;
  // The help id of the window the user is in.
  std::function<std::optional<int32_t>()> activeHelpId;
};

HelpState& Help() { return app::SessionPart<HelpState>(app::PartSlot::Help); }

std::function<std::optional<int32_t>()>& ActiveHelpId() { return Help().activeHelpId; }

std::string StartPage() {
  const std::string& path = Help().HelpFilePath;
  return path.empty() ? DefaultHelpFilePath() : path;
}

std::string GuideMissingText(const std::string& folder) {
  return "The user guide was not found.\r\n\r\nIt belongs in the folder\r\n" + folder +
         "\r\n\r\nInstall the program again to restore it.";
}

std::string NoBrowserText(const std::string& page) {
  return "No web browser could be started to show the user guide.\r\n\r\nThe guide is in the folder\r\n" +
         TrimToDir(page) + "\r\n\r\nOpen the page " + TrimToFile(page) + " there in a web browser.";
}
}  // namespace

std::string& HelpFilePath() { return Help().HelpFilePath; }

std::string DefaultHelpFilePath() { return GetProgramFolder() + "/help/index.html"; }

std::string HelpFolder() {
  std::string folder = TrimToDir(StartPage());
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

void SetActiveHelpContextProvider(std::function<std::optional<int32_t>()> provider) {
  ActiveHelpId() = std::move(provider);
}

std::map<int32_t, std::string> ReadHelpTopicMap(const std::string& file) {
  std::map<int32_t, std::string> topics;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    long id = -1;
    std::string page, more;
    if (line.empty() || line[0] == '#' || !(fields >> id >> page) || (fields >> more)) continue;
    if (id < 0 || id > 32767) continue;
    topics[static_cast<int32_t>(id)] = page;
  }
  return topics;
}

std::string HelpTopicPath(int32_t contextId) {
  const std::string start = StartPage();
  const std::string folder = HelpFolder();
  if (contextId != 0) {
    const auto topics = ReadHelpTopicMap(folder + "/" + kHelpTopicMap);
    auto mapped = topics.find(contextId);
    std::string topic = folder + "/" +
                        (mapped != topics.end() ? mapped->second : "topic_" + std::to_string(contextId) + ".html");
    if (FileExists(topic)) return topic;
  }
  return FileExists(start) ? start : std::string();
}

void ShowContextHelp() {
  int32_t id = 0;
  if (const auto& f = ActiveHelpId())
    if (auto active = f()) id = RoundToInt16(*active);  // the id is held in 16 bits
  ShowHtmlHelpContext(id);
}

void ShowHtmlHelpContext(int32_t HelpContect) {
  const std::string page = HelpTopicPath(HelpContect);
  if (page.empty()) {
    platform::ui().MsgBox(GuideMissingText(HelpFolder()), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return;
  }
  if (!platform::shell().OpenDocument(page))
    platform::ui().MsgBox(NoBrowserText(page), platform::MsgButtons::OK, platform::MsgIcon::Information);
}

void CloseHtmlHelp() {}
