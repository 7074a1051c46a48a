/*
 * Converts between stored millimetre settings and Qt's page layout, keeping orientation apart from
 * the paper's size in both directions.
 */
#include "PrinterPage.h"

#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>

namespace platform {

QPageLayout PageLayoutOf(const PrinterSettings& s, const QPageLayout& printers) {
  QPageLayout layout = printers;
  // Unless both dimensions are positive, the stored margins are ignored too.
  if (s.PaperWidthMm > 0 && s.PaperHeightMm > 0) {
    const QPageSize paper(QSizeF(s.PaperWidthMm, s.PaperHeightMm), QPageSize::Millimeter);
    layout = QPageLayout(paper, QPageLayout::Portrait,
                         QMarginsF(s.MarginLeftMm, s.MarginTopMm, s.MarginRightMm, s.MarginBottomMm),
                         QPageLayout::Millimeter);
  }
  // Any value but 2 gives portrait, even over a printer's own landscape.
  layout.setOrientation(s.Orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  return layout;
}

void TakePageLayout(PrinterSettings& s, const QPageLayout& layout) {
  // The page size does not turn with the orientation: A4 landscape still gives 210 by 297, with
  // Orientation 2.
  const QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);
  s.PaperWidthMm = paper.width();
  s.PaperHeightMm = paper.height();
  const QMarginsF m = layout.margins(QPageLayout::Millimeter);
  s.MarginLeftMm = m.left();
  s.MarginTopMm = m.top();
  s.MarginRightMm = m.right();
  s.MarginBottomMm = m.bottom();
  s.Orientation = layout.orientation() == QPageLayout::Landscape ? 2 : 1;
}

}  // namespace platform
