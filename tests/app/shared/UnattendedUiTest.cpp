// The Ui of work nobody answers: each box is traced and declined, each
// dialog traced and cancelled, nothing reaches the Ui it stands in for but
// the status, progress, cursor and yields; made the current Ui for a
// while, it takes an error report too.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/ServiceSet.h"
#include "shared/UnattendedUi.h"
#include "support/DiagnosticsTrace.h"
#include "support/ScriptedUi.h"

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

struct BoxCase {
  MsgButtons buttons;
  MsgResult answer;
};

const BoxCase kBoxes[] = {
    {MsgButtons::OK, MsgResult::OK},           {MsgButtons::OKCancel, MsgResult::Cancel},
    {MsgButtons::YesNo, MsgResult::No},        {MsgButtons::YesNoCancel, MsgResult::Cancel},
    {MsgButtons::RetryCancel, MsgResult::Cancel}, {MsgButtons::AbortRetryIgnore, MsgResult::Abort},
};

TEST(UnattendedUi, TracesEveryBoxAndDialogAndDeclinesIt) {
  testsupport::ScriptedUi shown;  // strict: a box reaching it fails the test
  testsupport::ScopedUi scoped(&shown);
  testsupport::DiagnosticsTrace trace;
  UnattendedUi nobody(shown);
  for (const BoxCase& c : kBoxes)
    EXPECT_EQ(nobody.MsgBox("File repaired successfully", c.buttons, MsgIcon::Information, ""), c.answer);
  EXPECT_EQ(trace.Count("Nobody to answer, not shown: message \"File repaired successfully\""),
            static_cast<int>(std::size(kBoxes)));

  EXPECT_EQ(nobody.InputBox("Name?", "", "x"), std::nullopt);
  platform::FileDialogOptions open;
  open.title = "Choose a file";
  EXPECT_TRUE(nobody.OpenFileDialog(open).empty());
  EXPECT_EQ(nobody.SaveFileDialog(open), "");
  EXPECT_EQ(nobody.FolderDialog("Choose a folder", "/"), "");
  EXPECT_EQ(nobody.ColourDialog(0), std::nullopt);
  EXPECT_EQ(nobody.FontDialog({}), std::nullopt);
  EXPECT_TRUE(trace.Has("Nobody to answer, not shown: input box \"Name?\""));
  EXPECT_TRUE(trace.Has("Nobody to answer, not shown: save dialog \"Choose a file\""));
  EXPECT_TRUE(shown.shown.empty());
  EXPECT_TRUE(shown.fileDialogs.empty());

  // How far the work has got still shows.
  nobody.SetStatusText("Closing...");
  EXPECT_EQ(shown.statusTexts, std::vector<std::string>{"Closing..."});
}

TEST(UnattendedUi, MadeTheCurrentUiItTakesAnErrorReportToo) {
  testsupport::ScriptedUi shown;
  testsupport::ScopedUi scoped(&shown);
  testsupport::DiagnosticsTrace trace;
  {
    UnattendedUi nobody(shown);
    platform::CurrentUiScope current(nobody);
    EXPECT_EQ(&platform::ui(), &nobody);
    EXPECT_FALSE(platform::Guard("frmMain", "EndUnattended", [] { throw std::runtime_error("disk gone"); }));
    EXPECT_EQ(platform::ui().MsgBox("Quit?", MsgButtons::YesNo, MsgIcon::Question, ""), MsgResult::No);
  }
  EXPECT_EQ(&platform::ui(), &shown);
  EXPECT_TRUE(shown.shown.empty());
  bool reported = false;
  for (const std::string& line : trace.lines) reported = reported || line.find("disk gone") != std::string::npos;
  EXPECT_TRUE(reported);
}

}  // namespace
