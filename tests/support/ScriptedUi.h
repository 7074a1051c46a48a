#pragma once
// Ui double: every message box, input box and dialog must be expected by
// the test, in order, with the answer to give. An unexpected prompt fails
// the test. Status texts and progress values are recorded, and so are the
// progress windows with Cancel, which the test cancels by setting
// cancelProgress.
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/ProgramEnd.h"
#include "platform/Ui.h"
#include "support/ScopedService.h"

namespace testsupport {

class ScriptedUi : public platform::Ui {
 public:
  struct Prompt {
    std::string text;
    platform::MsgButtons buttons;
    platform::MsgIcon icon;
    std::string title;
  };

  // Expect a message box whose prompt contains `contains`; answer `answer`.
  ScriptedUi& ExpectMsg(std::string contains, platform::MsgResult answer = platform::MsgResult::OK);
  ScriptedUi& ExpectInput(std::string contains, std::optional<std::string> answer);
  ScriptedUi& ExpectOpen(std::vector<std::string> answer);
  ScriptedUi& ExpectSave(std::string answer);
  ScriptedUi& ExpectFolder(std::string answer);
  // Expect the colour chooser; answer a colour, or nothing to cancel.
  ScriptedUi& ExpectColour(std::optional<int32_t> answer);
  // Expect the font picker; answer a font, or nothing to cancel.
  ScriptedUi& ExpectFont(std::optional<platform::FontChoice> answer);

  // Fails the current test for every expectation not yet met.
  void VerifyAllShown();
  ~ScriptedUi() override { VerifyAllShown(); }

  platform::MsgResult MsgBox(const std::string& prompt, platform::MsgButtons buttons, platform::MsgIcon icon,
                             const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  std::vector<std::string> OpenFileDialog(const platform::FileDialogOptions& opt) override;
  std::string SaveFileDialog(const platform::FileDialogOptions& opt) override;
  std::string FolderDialog(const std::string& title, const std::string& startDir) override;
  std::optional<int32_t> ColourDialog(int32_t initial) override;
  std::optional<platform::FontChoice> FontDialog(const platform::FontChoice& initial) override;
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  void SetProgress(int percent) override { progress.push_back(percent); }
  std::unique_ptr<platform::CancellableProgress> ShowCancellableProgress(const std::string& text) override;
  void SetBusyCursor(bool busy) override { busy ? ++busyDepth : --busyDepth; }
  void Beep() override { ++beeps; }
  // A command caught in a yield when the program is ending gives up, as
  // with the real Ui.
  void DoEvents() override {
    platform::GiveUpIfProgramEnding();
    ++doEventsCalls;
  }

  std::vector<Prompt> shown;            // every message box shown
  std::vector<platform::FileDialogOptions> fileDialogs;  // every open and save dialog shown
  std::vector<std::string> statusTexts;
  std::vector<int> progress;
  std::vector<std::string> progressWindows;  // the text of every progress window with Cancel shown
  int openProgressWindows = 0;               // those shown and not yet closed
  bool cancelProgress = false;               // Cancel pressed in every one of them
  int busyDepth = 0;
  int beeps = 0;
  int doEventsCalls = 0;

 private:
  enum class Kind { Msg, Input, Open, Save, Folder, Colour, Font };
  struct Expect {
    Kind kind;
    std::string contains;
    platform::MsgResult answer = platform::MsgResult::OK;
    std::optional<std::string> text;
    std::vector<std::string> files;
    std::optional<int32_t> colour = std::nullopt;
    std::optional<platform::FontChoice> font = std::nullopt;
  };
  Expect Next(Kind k, const std::string& what);
  std::deque<Expect> script_;
};

using ScopedUi = ScopedInstall<platform::Ui, &platform::Services::ui>;

}  // namespace testsupport
