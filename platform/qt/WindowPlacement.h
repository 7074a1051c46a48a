#pragma once
// Where windows open: at their own designed size or the work area,
// whichever is smaller, and inside the work area. The work area of a
// window in the frame's document area is that area's visible part; of a
// window on its own, its screen's available geometry (the desktop without
// panels). A window that opens partly outside it would hide its bottom
// rows, scroll bars and buttons from a user who cannot reach them.
#include <QRect>
#include <QSize>
#include <Qt>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace platform {

// `wanted` made no larger than `area` and moved the least distance that
// puts it inside `area`.
QRect FitInside(const QRect& wanted, const QRect& area);

// The size a window was designed at: the size it gave itself, else the
// size its layout asks for.
QSize DesignedSize(const QWidget& window);

// The work area of a shown or about-to-be-shown window: for a document
// window (its QMdiSubWindow or the widget inside it) the document area's
// viewport in the viewport's coordinates, else the available geometry of
// its screen (the primary screen when it has none yet).
QRect WorkAreaOf(const QWidget& window);

// Fits the window (the document frame around it when it has one) into its
// work area: smaller where it does not fit, moved inside. A minimised or
// maximised window keeps its state.
void FitToWorkArea(QWidget& window);

// Gives a document frame the size and place kept for it (in the document
// area's coordinates), restored from minimised or maximised, made no larger
// than the document area and moved inside it: a place kept on a larger
// screen would leave its title bar and buttons out of reach. While the
// area is not shown yet, the frame is fitted when it shows.
void PlaceKept(QMdiSubWindow& sub, const QRect& kept);

// Puts `window` in the frame's document area at its designed size plus
// the frame around it, bounded by the work area, and returns the document
// frame (deleted on close); nullptr when there is no document area, where
// the window is sized for its screen and left to its own. Nothing is
// shown: the caller shows it, and the document area keeps it inside.
QMdiSubWindow* AddDocumentWindow(QWidget* window, Qt::WindowFlags flags = {});
// The same, then shown (on its own when there is no document area).
QMdiSubWindow* ShowDocumentWindow(QWidget* window, Qt::WindowFlags flags = {});

// Keeps every window the document area shows inside it: each document
// frame is fitted to the work area whenever it is shown, brought forward
// when its title bar is pressed, and, when its frame has no maximise
// button (a dialog's), never left maximised. The frame calls this once for
// its document area.
void KeepWindowsInside(QMdiArea& area);

}  // namespace platform
