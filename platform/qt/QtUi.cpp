#include "QtUi.h"

#include <algorithm>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <QTreeView>

#include "Pictures.h"
#include "WindowLife.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/ProgramEnd.h"
#include "platform/ServiceSet.h"
#include "platform/Ui.h"

namespace platform {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A modeless progress window over the main window: the text, a busy bar and
// Cancel. Cancel, Esc and the close box all count as Cancel.
class QtCancellableProgress : public CancellableProgress {
 public:
  QtCancellableProgress(QWidget* parent, const QString& text) : dialog_(new QProgressDialog(parent)) {
    dialog_->setObjectName("frmCancellableProgress");
    dialog_->setWindowTitle(Q(AppTitle()));
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    auto* cancel = new QPushButton(ProgramPicture("process-stop"), "Cancel", dialog_);
    cancel->setObjectName("btnCancel");
    dialog_->setCancelButton(cancel);
    dialog_->setLabelText(text);
    dialog_->setRange(0, 0);
    dialog_->setMinimumWidth(380);
    dialog_->setMinimumDuration(0);
    dialog_->show();
  }
  ~QtCancellableProgress() override {
    const platform::InDestructor inDestructor;
    // The window may have gone with its parent already.
    if (dialog_) delete dialog_.data();
  }
  QtCancellableProgress(const QtCancellableProgress&) = delete;
  QtCancellableProgress& operator=(const QtCancellableProgress&) = delete;
  bool Cancelled() const override { return !dialog_ || dialog_->wasCanceled(); }

 private:
  QPointer<QProgressDialog> dialog_;
};

// A short prompt makes a narrow box, and the window manager then cuts its
// title in the middle ("Serial Prog...g Complete"): the box is made wide
// enough for the whole title beside the title bar's buttons.
void FitTitle(QMessageBox& box) {
  constexpr int kTitleBarButtons = 160;
  const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
  const int wanted = fm.horizontalAdvance(box.windowTitle()) * 6 / 5 + kTitleBarButtons;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace

std::unique_ptr<CancellableProgress> QtUi::ShowCancellableProgress(const std::string& text) {
  return std::make_unique<QtCancellableProgress>(parent_, Q(text));
}

QString QtFileFilter(const std::string& f) {
  QStringList parts = Q(f).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(';', ' ');
    out << parts[i].section('(', 0, 0).trimmed() + " (" + pattern + ")";
  }
  return out.join(";;");
}

MsgResult QtUi::MsgBox(const std::string& prompt, MsgButtons buttons, MsgIcon icon, const std::string& title) {
  // The program ended from outside has nobody to answer: a box shown
  // during its end would hold the end for ever.
  if (ProgramEndUnattended()) {
    TraceToCurrentSet("Nobody to answer, not shown: message \"" + prompt + "\"");
    return DeclinedAnswer(buttons);
  }
  QMessageBox box(parent_);
  box.setWindowTitle(Q(title.empty() ? AppTitle() : title));
  // Prompts carry file names, instrument replies and error texts: they are
  // shown as written, never taken for markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(prompt));
  switch (icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: break;
  }
  using B = QMessageBox;
  switch (buttons) {
    case MsgButtons::OK: box.setStandardButtons(B::Ok); break;
    case MsgButtons::OKCancel: box.setStandardButtons(B::Ok | B::Cancel); break;
    case MsgButtons::AbortRetryIgnore: box.setStandardButtons(B::Abort | B::Retry | B::Ignore); break;
    case MsgButtons::YesNoCancel: box.setStandardButtons(B::Yes | B::No | B::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(B::Yes | B::No); break;
    case MsgButtons::RetryCancel: box.setStandardButtons(B::Retry | B::Cancel); break;
  }
  FitTitle(box);
  switch (box.exec()) {
    case B::Ok: return MsgResult::OK;
    case B::Cancel: return MsgResult::Cancel;
    case B::Abort: return MsgResult::Abort;
    case B::Retry: return MsgResult::Retry;
    case B::Ignore: return MsgResult::Ignore;
    case B::Yes: return MsgResult::Yes;
    case B::No: return MsgResult::No;
    // Closed without an answer: once the program is ending, the box the
    // end cut short counts as declined, whatever its buttons.
    default: return ProgramIsEnding() ? DeclinedAnswer(buttons) : MsgResult::Cancel;
  }
}

std::optional<std::string> QtUi::InputBox(const std::string& prompt, const std::string& title,
                                          const std::string& defaultText) {
  QInputDialog dlg(parent_);
  dlg.setWindowTitle(Q(title.empty() ? AppTitle() : title));
  dlg.setInputMode(QInputDialog::TextInput);
  dlg.setLabelText(Q(prompt));
  for (QLabel* label : dlg.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  dlg.setTextValue(Q(defaultText));
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.textValue().toStdString();
}

QString FileDialogStart(const FileDialogOptions& o) {
  const QString folder = Q(o.initialDir);
  const QString name = Q(o.fileName);
  if (name.isEmpty()) return folder;
  if (name.startsWith('/') || folder.isEmpty()) return name;
  const QString last = name.mid(name.lastIndexOf(QRegularExpression("[/\\\\]")) + 1);
  return folder.endsWith('/') ? folder + last : folder + "/" + last;
}

namespace {

// Qt's own file dialog opens at its small default size, where the detail
// view cuts the size, type and date of each file to "...": it opens at a
// share of the screen, the name column takes what the others leave, and the
// others are as wide as what they show. A dialog of the desktop's own is
// not changed by this.
void FitFileDialog(QFileDialog& d) {
  const QScreen* screen = d.screen() ? d.screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  d.resize(std::max(d.sizeHint().width(), std::min(area.width() * 4 / 5, 960)),
           std::max(d.sizeHint().height(), std::min(area.height() * 4 / 5, 600)));
  if (auto* view = d.findChild<QTreeView*>("treeView")) {
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < header->count(); ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
}

}  // namespace

std::vector<std::string> QtUi::OpenFileDialog(const FileDialogOptions& o) {
  QFileDialog d(parent_, Q(o.title), FileDialogStart(o), QtFileFilter(o.filter));
  d.setAcceptMode(QFileDialog::AcceptOpen);
  d.setFileMode(o.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  FitFileDialog(d);
  std::vector<std::string> out;
  if (d.exec() != QDialog::Accepted) return out;
  for (const QString& f : d.selectedFiles())
    if (!f.isEmpty()) out.push_back(f.toStdString());
  return out;
}

std::string QtUi::SaveFileDialog(const FileDialogOptions& o) {
  const QString start = FileDialogStart(o);
  QFileDialog d(parent_, Q(o.title), start, QtFileFilter(o.filter));
  d.setAcceptMode(QFileDialog::AcceptSave);
  if (!o.overwritePrompt) d.setOption(QFileDialog::DontConfirmOverwrite);
  // A name typed without an extension gets the chosen filter's, so the
  // file is listed by the open dialogs of its kind (and the overwrite
  // question asks about the name that is saved).
  const QStringList filters = d.nameFilters();
  auto useFilter = [&d, &o, filters](const QString& chosen) {
    const int index = static_cast<int>(filters.indexOf(chosen)) + 1;
    d.setDefaultSuffix(Q(FilterExtension(o.filter, index)));
  };
  if (o.filterIndex >= 1 && o.filterIndex <= filters.size()) d.selectNameFilter(filters[o.filterIndex - 1]);
  useFilter(d.selectedNameFilter());
  QObject::connect(&d, &QFileDialog::filterSelected, &d, useFilter);
  FitFileDialog(d);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  return d.selectedFiles().first().toStdString();
}

std::string QtUi::FolderDialog(const std::string& title, const std::string& startDir) {
  QFileDialog d(parent_, Q(title), Q(startDir));
  d.setFileMode(QFileDialog::Directory);
  d.setOption(QFileDialog::ShowDirsOnly);
  FitFileDialog(d);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  return d.selectedFiles().first().toStdString();
}

std::optional<int32_t> QtUi::ColourDialog(int32_t initial) {
  // Colours are 0x00BBGGRR: red in the low byte.
  QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
  QColor c = QColorDialog::getColor(start, parent_);
  if (!c.isValid()) return std::nullopt;
  return static_cast<int32_t>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

std::optional<FontChoice> QtUi::FontDialog(const FontChoice& initial) {
  QFont start(QString::fromStdString(initial.name));
  start.setBold(initial.bold);
  if (initial.size > 0) start.setPointSizeF(initial.size);
  bool ok = false;
  QFont f = QFontDialog::getFont(&ok, start, parent_);
  if (!ok) return std::nullopt;
  return FontChoice{f.family().toStdString(), f.bold(), f.pointSizeF()};
}

void QtUi::SetStatusText(const std::string& text) {
  if (status_) status_(text);
}
void QtUi::SetProgress(int percent) {
  if (progress_) progress_(percent);
}
void QtUi::SetBusyCursor(bool busy) {
  if (busy) {
    if (busyDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busyDepth_ > 0) {
    if (--busyDepth_ == 0) QApplication::restoreOverrideCursor();
  }
}
void QtUi::Beep() { QApplication::beep(); }
void QtUi::DoEvents() {
  // A command caught here when the program is ending gives up, before the
  // yield and once the events it handed on have ended the program.
  GiveUpIfProgramEnding();
  // With the event loop lost there is nothing to hand on.
  if (EventLoopLost()) return;
  {
    // What the user closes meanwhile is deleted after the yield.
    NestedWait waiting;
    // While the program ends, no click or key reaches a window.
    QApplication::processEvents(ProgramIsEnding() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
  }
  GiveUpIfProgramEnding();
}

}  // namespace platform
