// Ctrl+V in each of the program's editable multi-line boxes pastes only
// what the clipboard really offers: with nothing on the clipboard (an
// empty set of formats) nothing happens and the window goes on; rich text
// without plain text is not taken; plain text goes in at the cursor.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "projectwindow/frmPrSet.h"
#include "scheduleeditor/frmSpectral.h"
#include "session/SessionWindows.h"
#include "support/QtTestApp.h"
#include "support/WindowContexts.h"

namespace {

struct EditableBox {
  const char* window;
  std::function<std::unique_ptr<QDialog>()> open;
  const char* box;
};

const std::vector<EditableBox>& EditableBoxes() {
  static const std::vector<EditableBox> boxes = {
      {"project settings", [] {
         app::NewProjectPending() = false;
         return std::make_unique<frmPrSet>(ProgramProjectwindowWindowsContext());
       }, "txtComment"},
      {"harmonics to stimulate", [] { return std::make_unique<frmSpectral>("1", false); }, "txtHarmonics"},
  };
  return boxes;
}

// Ctrl+V as the keyboard gives it to the box with the focus.
void PressCtrlV(QWidget& box) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
  QCoreApplication::sendEvent(&box, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
  QCoreApplication::sendEvent(&box, &release);
  QCoreApplication::processEvents();
}

TEST(EditableTextBoxes, PasteOnlyWhatTheClipboardOffers) {
  testsupport::QtTestApp();
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (const EditableBox& b : EditableBoxes()) {
    SCOPED_TRACE(b.window);
    std::unique_ptr<QDialog> window = b.open();
    window->show();
    auto* box = window->findChild<QPlainTextEdit*>(b.box);
    ASSERT_NE(box, nullptr);
    box->setFocus();
    box->setPlainText("1");
    box->moveCursor(QTextCursor::End);

    // Nothing on the clipboard: no format at all.
    clipboard->setMimeData(new QMimeData);
    PressCtrlV(*box);
    EXPECT_EQ(box->toPlainText(), "1");

    // Rich text alone is not the box's to take.
    auto* rich = new QMimeData;
    rich->setHtml("<b>2</b>");
    clipboard->setMimeData(rich);
    PressCtrlV(*box);
    EXPECT_EQ(box->toPlainText(), "1");

    // Plain text goes in at the cursor.
    clipboard->setText(",3");
    PressCtrlV(*box);
    EXPECT_EQ(box->toPlainText(), "1,3");
    clipboard->clear();
  }
}

}  // namespace
