#pragma once
// Pictures of the hardware trees' nodes by their picture keys ("pc",
// "btu", "main", "optionv", "optiont", "fra", "tmp", "boo", "bin"), from
// the desktop's icon theme, and the tree's picture and font size from the
// option TreeImageSize.
#include <QIcon>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "HardwareTree.h"

namespace hwedit {

QIcon TreePicture(const std::string& picture);
// A button of the windows' right-hand column: caption and theme picture.
QPushButton* SideButton(const char* caption, const char* icon);
// The column of side buttons after a resize: with an inner height below
// pictureFromTwips they show their captions alone, and none grows taller
// than 1000 twips.
void FitSideButtons(const std::vector<QPushButton*>& buttons, int innerHeight, int pictureFromTwips);
// A theme icon by name, or its symbolic form where the theme has only that.
QIcon ThemeIcon(const char* name);

// A tree with Qt's drag and drop, drop highlight and auto-scroll: nodes
// carry their key as user data; a drop is handed to `dropped` (dragged key,
// target key or "" for empty space) and Qt never moves a node itself, so
// the window applies its rules and rebuilds the tree.
class DropTree : public QTreeWidget {
 public:
  // Headerless, with drag and drop, sized by the option TreeImageSize.
  explicit DropTree(int treeImageSize);
  std::function<void(const std::string&, const std::string&)> dropped;
  static std::string KeyOf(const QTreeWidgetItem* item);
  // Rebuilds the tree from rows (parents before children), every node
  // expanded, none selected; canDrag and acceptsDrop mark the nodes.
  void ShowRows(const std::vector<TreeRow>& rows, const std::function<bool(const TreeRow&)>& canDrag,
                const std::function<bool(const TreeRow&)>& acceptsDrop);
  // Selects the node with the key and scrolls it into view.
  bool SelectKey(const std::string& key);
  std::string SelectedKey() const { return KeyOf(currentItem()); }

 protected:
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};

}  // namespace hwedit
