/*
 * Fills a source list and a target list from the same choices and translates the selected rows
 * back into channel references. The caller runs the dialog, then asks for Source and Targets and
 * does the copying.
 */
#include "experimenteditor/frmCopy.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>

frmCopy::frmCopy(const std::vector<Choice>& choices, int current, QWidget* parent)
    : QDialog(parent), choices_(choices) {
  setProperty("HelpContextID", 13);
  setObjectName("frmCopy");
  setWindowTitle("Copy channel settings...");
  cboFrom = new QComboBox;
  lstTo = new QListWidget;
  lstTo->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (const auto& c : choices_) {
    cboFrom->addItem(QString::fromStdString(c.second));
    lstTo->addItem(QString::fromStdString(c.second));
  }
  // An index outside the list, such as -1, leaves the combo box at its own initial choice.
  if (current >= 0 && current < cboFrom->count()) cboFrom->setCurrentIndex(current);
  // NoUpdate gives the keyboard a starting row without selecting it, so no target is preselected.
  if (lstTo->count() > 0) lstTo->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout(this);
  form->addRow("From :", cboFrom);
  form->addRow("To :", lstTo);
  form->addRow(buttons);
  resize(460, 360);
}

// An empty list has current index -1 and yields a default ChannelRef.
expedit::ExpEditor::ChannelRef frmCopy::Source() const {
  const int i = cboFrom->currentIndex();
  return i >= 0 ? choices_[static_cast<size_t>(i)].first : expedit::ExpEditor::ChannelRef{};
}

std::vector<expedit::ExpEditor::ChannelRef> frmCopy::Targets() const {
  std::vector<expedit::ExpEditor::ChannelRef> out;
  for (int i = 0; i < lstTo->count(); ++i)
    if (lstTo->item(i)->isSelected()) out.push_back(choices_[static_cast<size_t>(i)].first);
  return out;
}
