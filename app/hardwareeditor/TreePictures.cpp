/*
 * Supplies the themed icons, the side buttons and the drag-and-drop tree used by the hardware
 * windows. ShowRows turns rows into tree items and stores each row's key in its item, so
 * selection, lookup and drops all work with keys. Items are destroyed at the next ShowRows, so
 * callers should hold on to keys, not item pointers. Which nodes can be dragged or dropped on is
 * fixed as item flags at build time, and dragMoveEvent reads those flags later.
 */
#include "TreePictures.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QTreeWidget>
#include <map>
#include <vector>

#include "platform/CurrentUi.h"
#include "platform/qt/Pictures.h"

namespace hwedit {

QIcon ThemeIcon(const char* name) {
  const QString n = QString::fromLatin1(name);
  return QIcon::fromTheme(n, QIcon::fromTheme(n + "-symbolic"));
}

QPushButton* SideButton(const char* caption, const char* icon) {
  auto* b = new QPushButton(ThemeIcon(icon), caption);
  b->setIconSize(QSize(32, 32));
  b->setMinimumWidth(1620 / 15);  // 1620 twips
  b->setMinimumHeight(48);
  return b;
}

void FitSideButtons(const std::vector<QPushButton*>& buttons, int innerHeight, int pictureFromTwips) {
  // innerHeight is in pixels, at 15 twips each. With a limit of 6000, a height of 400 gives 6000
  // and keeps the pictures, while 399 gives 5985 and drops them.
  const bool pictures = innerHeight * 15 >= pictureFromTwips;
  for (QPushButton* b : buttons) {
    // A zero icon size hides the picture but leaves the icon set, so it comes back when the window
    // grows again.
    b->setIconSize(pictures ? QSize(32, 32) : QSize(0, 0));
    b->setMaximumHeight(1000 / 15);
  }
}

QIcon TreePicture(const std::string& picture) {
  static const std::map<std::string, const char*> names = {
      {"pc", "computer"},          {"btu", "drive-multidisk"},      {"main", "media-record"},
      {"mainoff", "media-playback-stop"}, {"optionv", "power-profile-performance"}, {"optiont", "weather-clear"},
      {"fra", "audio-card"},       {"tmp", "weather-few-clouds"},  {"boo", "battery"},
      {"bin", "user-trash"}};
  auto it = names.find(picture);
  return it == names.end() ? QIcon() : ThemeIcon(it->second);
}

DropTree::DropTree(int treeImageSize) {
  setHeaderHidden(true);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setAutoScroll(true);
  platform::ApplyTreeSize(*this, treeImageSize);
}

void DropTree::ShowRows(const std::vector<TreeRow>& rows, const std::function<bool(const TreeRow&)>& canDrag,
                        const std::function<bool(const TreeRow&)>& acceptsDrop) {
  platform::BusyCursor busy;
  // Painting stays off while the tree is emptied and refilled; without the matching call at the
  // end the tree would stop redrawing.
  setUpdatesEnabled(false);
  clear();
  std::map<std::string, QTreeWidgetItem*> items;
  for (const TreeRow& row : rows) {
    auto parent = items.find(row.parent);
    // A row whose parent key has not been seen yet becomes a top-level node, which is why parents
    // must come first.
    QTreeWidgetItem* item =
        parent == items.end() ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parent->second);
    item->setText(0, QString::fromStdString(row.text));
    item->setData(0, Qt::UserRole, QString::fromStdString(row.key));
    item->setIcon(0, TreePicture(row.picture));
    // The flags are built from nothing because a new QTreeWidgetItem allows dragging and dropping
    // by default.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (canDrag(row)) flags |= Qt::ItemIsDragEnabled;
    if (acceptsDrop(row)) flags |= Qt::ItemIsDropEnabled;
    item->setFlags(flags);
    items[row.key] = item;
  }
  expandAll();
  setCurrentItem(nullptr);
  setUpdatesEnabled(true);
}

// The first match in tree order wins; without a match the current selection stays as it was.
bool DropTree::SelectKey(const std::string& key) {
  for (QTreeWidgetItemIterator it(this); *it; ++it)
    if (KeyOf(*it) == key) {
      setCurrentItem(*it);
      scrollToItem(*it);
      return true;
    }
  return false;
}

std::string DropTree::KeyOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, Qt::UserRole).toString().toStdString() : std::string();
}

void DropTree::dragMoveEvent(QDragMoveEvent* e) {
  // The base class runs first for its auto-scroll and drop indicator, then its verdict is replaced
  // by the node's own flag.
  QTreeWidget::dragMoveEvent(e);
  QTreeWidgetItem* target = itemAt(e->position().toPoint());
  if (target && (target->flags() & Qt::ItemIsDropEnabled)) e->acceptProposedAction();
  else e->ignore();
}

void DropTree::dropEvent(QDropEvent* e) {
  QTreeWidgetItem* source = currentItem();
  QTreeWidgetItem* target = itemAt(e->position().toPoint());
  // Qt removes the dragged node from the source after a completed move, so the drop is reported as
  // ignored. KeyOf copies both keys before `dropped` runs, so the callback may rebuild the tree
  // and destroy both items.
  e->setDropAction(Qt::IgnoreAction);
  e->accept();
  if (source && dropped) dropped(KeyOf(source), KeyOf(target));
}

}  // namespace hwedit
