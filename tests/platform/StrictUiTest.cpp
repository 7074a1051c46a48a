// Every test runs with a strict user interface: a prompt the test did not
// script fails it, naming the prompt's text, and is answered Cancel.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "support/ScriptedUi.h"

using platform::MsgButtons;
using platform::MsgResult;

TEST(StrictUi, AMessageBoxNobodyScriptedFailsTheTestNamingItsText) {
  // Starts as OK, so that the Cancel checked below can only come from the call, although YesNo
  // offers no Cancel button. EXPECT_NONFATAL_FAILURE takes up the expected failure, so this test
  // itself passes.
  MsgResult answer = MsgResult::OK;
  EXPECT_NONFATAL_FAILURE(answer = platform::ui().MsgBox("The user guide was not found.", MsgButtons::YesNo),
                          "unexpected prompt: \"The user guide was not found.\"");
  EXPECT_EQ(answer, MsgResult::Cancel);
}

TEST(StrictUi, AnInputBoxOrFileDialogNobodyScriptedFailsTheTest) {
  std::optional<std::string> typed = "x";
  EXPECT_NONFATAL_FAILURE(typed = platform::ui().InputBox("Name of the new cell"),
                          "unexpected prompt: \"Name of the new cell\"");
  EXPECT_FALSE(typed);
  platform::FileDialogOptions open;
  open.title = "Open Schedule";
  // A file dialog has no prompt, so its title names it in the failure.
  EXPECT_NONFATAL_FAILURE(platform::ui().OpenFileDialog(open), "unexpected prompt: \"Open Schedule\"");
}

// These calls ask nothing, so they pass without a script, and the progress handle reports that it
// was not cancelled.
TEST(StrictUi, StatusProgressAndYieldsPassUnremarked) {
  platform::ui().SetStatusText("Loading");
  platform::ui().SetProgress(40);
  platform::ui().DoEvents();
  EXPECT_FALSE(platform::ui().ShowCancellableProgress("Waiting")->Cancelled());
}

TEST(StrictUi, ATestsOwnScriptAnswersAndTheStrictUiReturnsAfterIt) {
  platform::Ui* strict = &platform::ui();
  {
    testsupport::ScriptedUi ui;
    // Declared after ui, so it is destroyed first and the strict interface is back in place before
    // the scripted one goes.
    testsupport::ScopedUi use(&ui);
    ui.ExpectMsg("Save changes?", MsgResult::No);
    EXPECT_EQ(platform::ui().MsgBox("Save changes?", MsgButtons::YesNoCancel), MsgResult::No);
  }
  EXPECT_EQ(&platform::ui(), strict);
}
