#pragma once
// Pictures of windows for a person to look at. A window test takes them
// only when GALVORA_SCREENSHOTS names a folder, and writes them there: never
// into a shared folder, where tests run side by side would overwrite each
// other's, and a picture that cannot be saved never fails the test.
#include <cstdlib>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace testsupport {

inline void SaveScreenshot(const QImage& picture, const QString& name) {
  const char* folder = std::getenv("GALVORA_SCREENSHOTS");
  if (folder == nullptr || *folder == '\0' || picture.isNull()) return;
  picture.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png"));
}

inline void SaveScreenshot(const QPixmap& picture, const QString& name) { SaveScreenshot(picture.toImage(), name); }

}  // namespace testsupport
