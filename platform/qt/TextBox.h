#pragma once
// The program's editable multi-line text box. A paste or a drop puts in
// only the plain text the clipboard or the drag really offers: with
// nothing offered (an empty clipboard) nothing happens, and rich text,
// pictures and file lists are not the box's to take. Qt's own text
// control takes the first format offered without looking whether there is
// one, which ended the program on a paste with nothing on the clipboard.
#include <QPlainTextEdit>

class QMimeData;

namespace platform {

class TextBox : public QPlainTextEdit {
 public:
  explicit TextBox(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}
  explicit TextBox(const QString& text, QWidget* parent = nullptr) : QPlainTextEdit(text, parent) {}

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace platform
