/*
 * Declares a dialog that only picks channels; the caller reads the picks once it has closed.
 */
#pragma once
// Copy channel settings: one source channel, any number of targets.
#include <vector>

#include <QDialog>

#include "experimenteditor/ExpEditor.h"

class QComboBox;
class QListWidget;

class frmCopy : public QDialog {
  Q_OBJECT
 public:
  using Choice = std::pair<expedit::ExpEditor::ChannelRef, std::string>;
  frmCopy(const std::vector<Choice>& choices, int current, QWidget* parent = nullptr);

  expedit::ExpEditor::ChannelRef Source() const;
  std::vector<expedit::ExpEditor::ChannelRef> Targets() const;

  QComboBox* cboFrom = nullptr;
  QListWidget* lstTo = nullptr;

 private:
  // Row i of both lists stands for choices_[i], so the order must stay fixed.
  std::vector<Choice> choices_;
};
