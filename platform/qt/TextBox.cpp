#include "TextBox.h"

#include <QMimeData>

namespace platform {

bool TextBox::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void TextBox::insertFromMimeData(const QMimeData* source) {
  if (!canInsertFromMimeData(source)) return;
  const QString text = source->text();
  if (text.isEmpty()) return;
  // In place of the selection, at the cursor, as a paste puts it.
  insertPlainText(text);
}

}  // namespace platform
