/*
 * Plays scripted answers back to code that opens prompts. The Expect methods append entries to one
 * queue and return the object, so calls chain. Each prompt method hands its kind and a descriptive
 * text to Next, then picks from the returned entry the field that kind uses. Failures are reported
 * without throwing or aborting here, so the calling code carries on with whatever reply Next
 * gives.
 */
#include "ScriptedUi.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"

namespace testsupport {

using platform::MsgResult;

ScriptedUi& ScriptedUi::ExpectMsg(std::string contains, MsgResult answer) {
  script_.push_back({Kind::Msg, std::move(contains), answer, {}, {}});
  return *this;
}
ScriptedUi& ScriptedUi::ExpectInput(std::string contains, std::optional<std::string> answer) {
  script_.push_back({Kind::Input, std::move(contains), MsgResult::OK, std::move(answer), {}});
  return *this;
}
ScriptedUi& ScriptedUi::ExpectOpen(std::vector<std::string> answer) {
  script_.push_back({Kind::Open, {}, MsgResult::OK, {}, std::move(answer)});
  return *this;
}
ScriptedUi& ScriptedUi::ExpectSave(std::string answer) {
  script_.push_back({Kind::Save, {}, MsgResult::OK, std::move(answer), {}});
  return *this;
}
ScriptedUi& ScriptedUi::ExpectFolder(std::string answer) {
  script_.push_back({Kind::Folder, {}, MsgResult::OK, std::move(answer), {}});
  return *this;
}

ScriptedUi& ScriptedUi::ExpectColour(std::optional<int32_t> answer) {
  script_.push_back({Kind::Colour, {}, MsgResult::OK, {}, {}, answer});
  return *this;
}

ScriptedUi& ScriptedUi::ExpectFont(std::optional<platform::FontChoice> answer) {
  script_.push_back({Kind::Font, {}, MsgResult::OK, {}, {}, std::nullopt, std::move(answer)});
  return *this;
}

// Clearing the queue keeps the destructor, which calls this too, from reporting the same entries
// again after an explicit call.
void ScriptedUi::VerifyAllShown() {
  for (auto& e : script_) ADD_FAILURE() << "expected prompt not shown: \"" << e.contains << "\"";
  script_.clear();
}

ScriptedUi::Expect ScriptedUi::Next(Kind k, const std::string& what) {
  // A prompt of the wrong kind leaves the front entry queued. With Msg then Open scripted, an
  // early Open fails and gets the cancelling reply; a following Msg still matches, and the Open
  // entry is left for VerifyAllShown to report.
  if (script_.empty() || script_.front().kind != k) {
    ADD_FAILURE() << "unexpected prompt: \"" << what << "\"";
    return {k, {}, MsgResult::Cancel, std::nullopt, {}};
  }
  // Copied out first, because pop_front destroys the entry.
  Expect e = script_.front();
  script_.pop_front();
  // Wrong text still uses up the entry and returns its answer, so later prompts stay in step.
  if (what.find(e.contains) == std::string::npos)
    ADD_FAILURE() << "prompt \"" << what << "\" does not contain \"" << e.contains << "\"";
  return e;
}

MsgResult ScriptedUi::MsgBox(const std::string& prompt, platform::MsgButtons buttons, platform::MsgIcon icon,
                             const std::string& title) {
  // Recorded before Next runs, so unexpected boxes appear in the list as well.
  shown.push_back({prompt, buttons, icon, title.empty() ? platform::AppTitle() : title});
  return Next(Kind::Msg, prompt).answer;
}
std::optional<std::string> ScriptedUi::InputBox(const std::string& prompt, const std::string&,
                                                const std::string&) {
  return Next(Kind::Input, prompt).text;
}
std::vector<std::string> ScriptedUi::OpenFileDialog(const platform::FileDialogOptions& o) {
  fileDialogs.push_back(o);
  return Next(Kind::Open, o.title).files;
}
std::string ScriptedUi::SaveFileDialog(const platform::FileDialogOptions& o) {
  fileDialogs.push_back(o);
  return Next(Kind::Save, o.title).text.value_or("");
}
std::optional<int32_t> ScriptedUi::ColourDialog(int32_t initial) {
  // Entries of this kind carry no text to match, so the description serves only the failure
  // message, for example "colour 255".
  return Next(Kind::Colour, "colour " + std::to_string(initial)).colour;
}
std::optional<platform::FontChoice> ScriptedUi::FontDialog(const platform::FontChoice& initial) {
  return Next(Kind::Font, "font " + initial.name).font;
}
namespace {
// Holds a reference, so the ScriptedUi must outlive the window. Copying is deleted because a copy
// would lower the open count without having raised it.
class RecordedProgress : public platform::CancellableProgress {
 public:
  explicit RecordedProgress(ScriptedUi& ui) : ui_(ui) { ++ui_.openProgressWindows; }
  ~RecordedProgress() override { --ui_.openProgressWindows; }
  RecordedProgress(const RecordedProgress&) = delete;
  RecordedProgress& operator=(const RecordedProgress&) = delete;
  // Read afresh at each call, so a test can cancel while the work is under way.
  bool Cancelled() const override { return ui_.cancelProgress; }

 private:
  ScriptedUi& ui_;
};
}  // namespace

std::unique_ptr<platform::CancellableProgress> ScriptedUi::ShowCancellableProgress(const std::string& text) {
  progressWindows.push_back(text);
  return std::make_unique<RecordedProgress>(*this);
}

std::string ScriptedUi::FolderDialog(const std::string& title, const std::string&) {
  return Next(Kind::Folder, title).text.value_or("");
}

}  // namespace testsupport
