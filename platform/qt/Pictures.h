#pragma once
// The program's pictures (toolbar buttons, the engine's activity lamp,
// tree items) by their resource names ("imgNew", "imgStop"). They come
// from the desktop's freedesktop icon theme; the few the themes have no
// fitting icon for are drawn from our own SVG. A name followed by "G"
// ("imgNewG") is the greyed picture, made by Qt's disabled mode.
#include <QAbstractItemView>
#include <QIcon>
#include <string>

namespace platform {

// Uses the desktop's icon theme, or Adwaita where the platform names none
// (a bare X server, the offscreen platform); Adwaita also supplies the
// icons the desktop's theme lacks. Call once after the QApplication is made.
void UseIconTheme();

// A resource name ("imgOpen") of a picture the program does not know
// gives a null icon; any other name is a freedesktop theme icon name.
QIcon ProgramPicture(const std::string& name);

// The tree size option's picture and font size for a tree or list view:
// 0: 16 pixels and 6 points, 1: 24 and 8, 2: 32 and 10; any other value
// keeps the view's own sizes.
void ApplyTreeSize(QAbstractItemView& view, int treeImageSize);

// The theme icon name a picture comes from ("document-new" for "imgNew"),
// "" for our own pictures and unknown names.
std::string PictureThemeName(const std::string& name);

}  // namespace platform
