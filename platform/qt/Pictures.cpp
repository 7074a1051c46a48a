#include "Pictures.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QPixmap>
#include <QSvgRenderer>
#include <map>

namespace platform {
namespace {

const std::map<std::string, std::string>& ThemeNames() {
  static const std::map<std::string, std::string> names = {
      {"imgNew", "document-new"},
      {"imgOpen", "document-open"},
      {"imgAddFiles", "list-add"},
      {"imgSave", "document-save"},
      {"imgProject", "folder"},
      {"imgHardware", "computer"},
      {"imgSched", "x-office-calendar"},
      {"imgExp", "applications-science"},
      {"imgReport", "x-office-document"},
      {"imgOptions", "preferences-system"},
      {"imgSearch", "system-search"},
      {"imgPrinter", "document-page-setup"},
      {"imgGettingStarted", "help-faq"},
      {"imgWeb", "web-browser"},
      {"imgHelp", "help-contents"},
      {"imgOrganize", "preferences-system-windows"},
      {"imgGo", "media-playback-start"},
      {"imgStop", "process-stop"},
      // The engine's activity lamp and its error picture.
      {"imgIcon0", "network-transmit-receive"},
      {"imgIcon1", "network-transmit"},
      {"imgIcon2", "network-receive"},
      {"imgIcon3", "network-idle"},
      {"imgIconError", "network-error"},
  };
  return names;
}

// Pictures no standard icon fits: a measured curve on axes (graphs) and a
// document turning into another (file conversion).
const std::map<std::string, const char*>& OwnPictures() {
  static const std::map<std::string, const char*> svgs = {
      {"imgGraph", R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <rect x="2.5" y="2.5" width="19" height="19" rx="2" fill="#ffffff" stroke="#77767b"/>
  <path d="M5 5v14h14" fill="none" stroke="#3d3846" stroke-width="1.5"/>
  <path d="M6 16c2-7 4-9 6-6s3 4 6-5" fill="none" stroke="#e01b24" stroke-width="1.8" stroke-linecap="round"/>
  <path d="M6 17c3-2 5-3 7-3s3 1 5 0" fill="none" stroke="#1c71d8" stroke-width="1.5" stroke-linecap="round"/>
</svg>)"},
      {"imgConv", R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <path d="M2.5 2.5h7l3 3v9h-10z" fill="#ffffff" stroke="#77767b"/>
  <path d="M11.5 9.5h7l3 3v9h-10z" fill="#ffffff" stroke="#77767b"/>
  <path d="M13.5 15h6M13.5 17h6M13.5 19h4" stroke="#26a269" stroke-width="1"/>
  <path d="M4.5 7h5M4.5 9h5M4.5 11h3" stroke="#1c71d8" stroke-width="1"/>
  <path d="M6 16.5c0 2.5 1.5 4 4 4" fill="none" stroke="#e66100" stroke-width="1.5"/>
  <path d="M9 18.5l2 2-2 2" fill="none" stroke="#e66100" stroke-width="1.5"/>
</svg>)"},
      // Temperature (a chamber's set point, a temperature channel): a
      // thermometer, which no standard icon shows.
      {"imgTemperature", R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <path d="M9.5 4a2.5 2.5 0 0 1 5 0v9.2a5 5 0 1 1-5 0z" fill="#ffffff" stroke="#3d3846" stroke-width="1.2"/>
  <path d="M11 9h2v5.1a3 3 0 1 1-2 0z" fill="#e01b24"/>
  <circle cx="12" cy="17.2" r="2.6" fill="#e01b24"/>
  <path d="M15.5 6h2.5M15.5 8.5h1.8M15.5 11h2.5" stroke="#77767b" stroke-width="1"/>
</svg>)"},
      // The graph set-up dialog's plot types: a cell's voltage against time,
      // impedance magnitude and phase against frequency, and an impedance
      // arc with its diffusion tail in the complex plane.
      {"imgPlotNormal", R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <rect x="1.5" y="1.5" width="45" height="45" rx="3" fill="#ffffff" stroke="#77767b"/>
  <path d="M7 6v35h35" fill="none" stroke="#3d3846" stroke-width="2"/>
  <path d="M8 12c6 1 9 2 13 4s8 4 11 9 4 9 7 12" fill="none" stroke="#1c71d8" stroke-width="2.5" stroke-linecap="round"/>
  <path d="M8 31h10v-6h12v6h10" fill="none" stroke="#e01b24" stroke-width="1.5" stroke-linejoin="round"/>
</svg>)"},
      {"imgPlotBode", R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <rect x="1.5" y="1.5" width="45" height="45" rx="3" fill="#ffffff" stroke="#77767b"/>
  <path d="M16 6v35M25 6v35M34 6v35" stroke="#deddda" stroke-width="1"/>
  <path d="M7 6v35h35" fill="none" stroke="#3d3846" stroke-width="2"/>
  <path d="M8 11h10c5 0 7 3 10 8s6 9 13 10" fill="none" stroke="#1c71d8" stroke-width="2.5" stroke-linecap="round"/>
  <path d="M8 34c6 0 9-1 12-5s5-7 8-7 6 5 13 10" fill="none" stroke="#26a269" stroke-width="2" stroke-linecap="round"/>
</svg>)"},
      {"imgPlotComplex", R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <rect x="1.5" y="1.5" width="45" height="45" rx="3" fill="#ffffff" stroke="#77767b"/>
  <path d="M7 6v35h35" fill="none" stroke="#3d3846" stroke-width="2"/>
  <path d="M10 39a9 9 0 0 1 18 0" fill="none" stroke="#1c71d8" stroke-width="2.5" stroke-linecap="round"/>
  <path d="M28 39l12-12" fill="none" stroke="#1c71d8" stroke-width="2.5" stroke-linecap="round"/>
  <circle cx="19" cy="30" r="1.8" fill="#e01b24"/><circle cx="13" cy="33" r="1.8" fill="#e01b24"/>
  <circle cx="25" cy="33" r="1.8" fill="#e01b24"/><circle cx="34" cy="33" r="1.8" fill="#e01b24"/>
</svg>)"},
  };
  return svgs;
}

QIcon SvgIcon(const char* svg) {
  QSvgRenderer renderer{QByteArray(svg)};
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    renderer.render(&p);
    icon.addPixmap(pm);
  }
  return icon;
}

QIcon Lookup(const std::string& name) {
  if (auto theme = ThemeNames().find(name); theme != ThemeNames().end())
    return QIcon::fromTheme(QString::fromStdString(theme->second));
  // Our own pictures are drawn once.
  static std::map<std::string, QIcon> drawn;
  if (auto it = drawn.find(name); it != drawn.end()) return it->second;
  auto own = OwnPictures().find(name);
  if (own == OwnPictures().end()) return {};
  return drawn[name] = SvgIcon(own->second);
}

// Theme icons that themes often lack (Adwaita draws weather only as
// symbolic outlines): one of our own pictures stands in.
QIcon OwnStandIn(const std::string& themeName) {
  static const std::map<std::string, std::string> standIns = {
      {"weather-few-clouds", "imgTemperature"},
      {"weather-clear", "imgTemperature"},
  };
  auto it = standIns.find(themeName);
  return it == standIns.end() ? QIcon() : Lookup(it->second);
}

QIcon StyleStandIn(const std::string& themeName) {
  static const std::map<std::string, QStyle::StandardPixmap> standIns = {
      {"dialog-ok", QStyle::SP_DialogOkButton},
      {"dialog-cancel", QStyle::SP_DialogCancelButton},
      {"window-close", QStyle::SP_DialogCloseButton},
      {"document-open", QStyle::SP_DialogOpenButton},
      {"document-save", QStyle::SP_DialogSaveButton},
      {"folder-open", QStyle::SP_DirOpenIcon},
      {"dialog-information", QStyle::SP_MessageBoxInformation},
      {"process-stop", QStyle::SP_BrowserStop},
      {"media-playback-start", QStyle::SP_MediaPlay},
      {"media-playback-stop", QStyle::SP_MediaStop},
      {"preferences-desktop-color", QStyle::SP_FileDialogDetailedView},
      {"preferences-desktop-font", QStyle::SP_FileDialogDetailedView},
  };
  auto it = standIns.find(themeName);
  if (it == standIns.end() || !QApplication::style()) return OwnStandIn(themeName);
  return QApplication::style()->standardIcon(it->second);
}

bool Known(const std::string& name) { return ThemeNames().count(name) || OwnPictures().count(name); }

}  // namespace

void UseIconTheme() {
  // Platforms without a desktop theme (offscreen, a bare X server) search
  // Qt's resources only: add the freedesktop folders.
  QStringList paths = QIcon::themeSearchPaths();
  QStringList wanted;
  const QString home = qEnvironmentVariable("HOME");
  const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME", home.isEmpty() ? QString() : home + "/.local/share");
  if (!home.isEmpty()) wanted << home + "/.icons";
  if (!dataHome.isEmpty()) wanted << dataHome + "/icons";
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = "/usr/local/share:/usr/share";
  for (const QString& d : dataDirs.split(':', Qt::SkipEmptyParts)) wanted << d + "/icons";
  for (const QString& w : wanted)
    if (!paths.contains(w)) paths << w;
  QIcon::setThemeSearchPaths(paths);

  const QString current = QIcon::themeName();
  if (current.isEmpty() || current == "hicolor") QIcon::setThemeName("Adwaita");
  QIcon::setFallbackThemeName("Adwaita");
}

void ApplyTreeSize(QAbstractItemView& view, int treeImageSize) {
  static const int pixels[] = {16, 24, 32};
  static const int points[] = {6, 8, 10};
  if (treeImageSize < 0 || treeImageSize > 2) return;
  view.setIconSize(QSize(pixels[treeImageSize], pixels[treeImageSize]));
  QFont f = view.font();
  f.setPointSize(points[treeImageSize]);
  view.setFont(f);
}

std::string PictureThemeName(const std::string& name) {
  auto it = ThemeNames().find(name);
  return it == ThemeNames().end() ? std::string() : it->second;
}

QIcon ProgramPicture(const std::string& name) {
  if (Known(name)) return Lookup(name);
  // "imgNewG": the greyed form of a known picture, drawn in every size the
  // picture has as Qt draws a disabled icon.
  if (name.size() > 1 && name.back() == 'G' && Known(name.substr(0, name.size() - 1))) {
    QIcon normal = Lookup(name.substr(0, name.size() - 1));
    QIcon grey;
    QList<QSize> sizes = normal.availableSizes();
    if (sizes.isEmpty()) sizes = {QSize(16, 16), QSize(24, 24), QSize(32, 32)};
    for (const QSize& s : sizes) grey.addPixmap(normal.pixmap(s, QIcon::Disabled));
    return grey;
  }
  // Windows built for this desktop name their buttons' icons by the
  // freedesktop names ("dialog-ok", "document-open") directly; where the
  // theme lacks one (Adwaita has no "dialog-ok") the style's own picture
  // for that button stands in, or one of the program's own pictures
  // ("weather-few-clouds": the thermometer).
  if (name.rfind("img", 0) != 0) return QIcon::fromTheme(QString::fromStdString(name), StyleStandIn(name));
  return {};
}

}  // namespace platform
