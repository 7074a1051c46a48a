#include "QtStartup.h"

#include "platform/RuntimeFolder.h"
#include "Pictures.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QtGlobal>
#include <QString>

namespace platform {
namespace {

// A folder of ours alone: a real folder (no link), owned by this user,
// readable by nobody else. Our own folder left too open is closed again.
bool IsPrivateFolder(const std::string& dir) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) != 0700)
    ::chmod(dir.c_str(), 0700);
  return PrivateFolderProblem(dir).empty();
}

QtMessageHandler g_previous = nullptr;

void FilterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
    return;
  if (g_previous) g_previous(type, context, message);
}

}  // namespace

void PrepareQtRuntimeDir() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set && *set) return;
  // The fallback runtime folder the station link and the simulated station
  // use as well, so the program looks for the station where it listens.
  std::string dir = FallbackRuntimeFolder();
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) dir.clear();
  if (!dir.empty() && !IsPrivateFolder(dir)) {
    // Someone else's folder of that name: take a fresh one.
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/galvora-runtime-XXXXXX";
    dir = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  if (!dir.empty()) ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

void InstallQtMessageFilter() { g_previous = qInstallMessageHandler(FilterMessage); }

void KeepNumbersInCLocale() { std::setlocale(LC_NUMERIC, "C"); }

void DressProgramApplication(const char* version) {
  QApplication::setApplicationName("Galvora");
  QApplication::setApplicationVersion(version);
  KeepNumbersInCLocale();
  UseIconTheme();
  QApplication::setWindowIcon(ProgramPicture("imgExp"));
}

}  // namespace platform
