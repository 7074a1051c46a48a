/*
 * Answers each dialog request at once, without showing anything or waiting. The request is first
 * written to the trace through NotShown, then the caller gets a declined or cancelled result. For
 * dialogs that return a value, an empty optional, list or string is that result, so callers must
 * test for it before using the value.
 */
#include "shared/UnattendedUi.h"

#include "shared/DbgTrace.h"

using platform::MsgButtons;
using platform::MsgResult;

namespace {

void NotShown(const std::string& what, const std::string& text) {
  DbgBox("Nobody to answer, not shown: " + what + " \"" + text + "\"");
}

}  // namespace

MsgResult UnattendedUi::MsgBox(const std::string& prompt, MsgButtons buttons, platform::MsgIcon,
                               const std::string&) {
  NotShown("message", prompt);
  // The answer depends on the button set, so the caller gets a result that belongs to the question
  // it asked.
  return platform::DeclinedAnswer(buttons);
}

std::optional<std::string> UnattendedUi::InputBox(const std::string& prompt, const std::string&,
                                                  const std::string&) {
  NotShown("input box", prompt);
  return std::nullopt;
}

std::vector<std::string> UnattendedUi::OpenFileDialog(const platform::FileDialogOptions& opt) {
  NotShown("open dialog", opt.title);
  return {};
}

std::string UnattendedUi::SaveFileDialog(const platform::FileDialogOptions& opt) {
  NotShown("save dialog", opt.title);
  return {};
}

std::string UnattendedUi::FolderDialog(const std::string& title, const std::string&) {
  NotShown("folder dialog", title);
  return {};
}

std::optional<int32_t> UnattendedUi::ColourDialog(int32_t) {
  NotShown("colour dialog", "");
  return std::nullopt;
}

std::optional<platform::FontChoice> UnattendedUi::FontDialog(const platform::FontChoice&) {
  NotShown("font dialog", "");
  return std::nullopt;
}
