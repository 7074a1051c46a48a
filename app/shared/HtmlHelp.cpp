#include "HtmlHelp.h"

#include <utility>

#include "Format.h"
#include "GnrlFunc.h"
#include "platform/Shell.h"

std::string HelpFilePath;

namespace {
std::function<std::optional<int32_t>()>& ActiveHelpId() {
  static std::function<std::optional<int32_t>()> f;
  return f;
}
}  // namespace

std::string DefaultHelpFilePath() { return GetProgramFolder() + "/help/index.html"; }

void SetActiveHelpContextProvider(std::function<std::optional<int32_t>()> provider) {
  ActiveHelpId() = std::move(provider);
}

std::string HelpTopicPath(int32_t contextId) {
  std::string start = HelpFilePath.empty() ? DefaultHelpFilePath() : HelpFilePath;
  std::string folder = TrimToDir(start);
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  if (contextId != 0) {
    std::string topic = folder + "/topic_" + std::to_string(contextId) + ".html";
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
  try {
    std::string page = HelpTopicPath(HelpContect);
    if (!page.empty()) platform::shell().OpenDocument(page);
  } catch (const std::exception&) {
    // Help that cannot be shown is passed over without a message.
  }
}

void CloseHtmlHelp() {}
