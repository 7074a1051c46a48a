/*
 * Keeps the diagnostics trace and drives the progress meter. While tracing is on, a sink installed
 * in the service set sends each trace line to PrintText, which stamps it, adds it to a bounded
 * list, tells the listener and appends it to the log file if one is open. The list, the file and
 * the failure flag are guarded by one recursive mutex, which PrintText and WriteToLogFile release
 * before they call the listener or show a box.
 */
#include "Diagnostics.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <string>

#include "shared/Resources.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/ServiceSet.h"
#include "platform/binio.h"
#include "platform/ServicesOf.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/ProgramEnd.h"

std::string FormatTraceLine(std::chrono::system_clock::time_point when, const std::string& text, char dateSep,
                            char timeSep) {
  using namespace std::chrono;
  auto sinceEpoch = when.time_since_epoch();
  // Rounded down, not towards zero, so that the milliseconds are never negative: 0.25 s before the
  // epoch gives second -1 and 750 ms.
  auto secs = floor<seconds>(sinceEpoch);
  auto ms = duration_cast<milliseconds>(sinceEpoch - secs).count();
  std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d %02d%c%02d%c%02d.%03d - ", tm.tm_year + 1900, dateSep,
                tm.tm_mon + 1, dateSep, tm.tm_mday, tm.tm_hour, timeSep, tm.tm_min, timeSep, tm.tm_sec,
                static_cast<int>(ms));
  return buf + text;
}

// The first separator of the locale's date or time pattern ("%d.%m.%Y").
static char PatternSeparator(nl_item item, char fallback) {
  const char* f = ::nl_langinfo(item);
  if (!f) return fallback;
  for (const char* p = f; *p; ++p) {
    // Skips the percent sign with the letter after it. A pattern such as "%T" has no separator of
    // its own and gives the fallback.
    if (*p == '%') {
      if (p[1]) ++p;
      continue;
    }
    if (*p != ' ' && !std::isalnum(static_cast<unsigned char>(*p))) return *p;
  }
  return fallback;
}

char LocaleDateSeparator() { return PatternSeparator(D_FMT, '/'); }
char LocaleTimeSeparator() { return PatternSeparator(T_FMT, ':'); }

// ---- DebugTrace ----------------------------------------------------------

DebugTrace::~DebugTrace() {
  const platform::InDestructor inDestructor;
  if (file_ || tracing_) Close();
}

void DebugTrace::Open(const std::string& logPath) {
  std::lock_guard<std::recursive_mutex> lk(mu_);
  // Only an open file makes this a no-op, so a trace begun with OpenListOnly can still be given
  // its log file.
  if (file_) return;
  try {
    file_ = binio::OpenForAppend(logPath);
  } catch (const binio::IoError& e) {
    throw platform::AppError(75, "Path/File access error: " + logPath + " (" + e.what() + ")");
  }
  StartTracing();
}

void DebugTrace::OpenListOnly() {
  std::lock_guard<std::recursive_mutex> lk(mu_);
  StartTracing();
}

void DebugTrace::StartTracing() {
  writeFailed_ = false;
  tracing_ = true;
  // Every trace line of the program, DbgBox's and the services' error
  // reports alike, comes here while the window is loaded.
  services_.SetTraceSink([this](const std::string& s) { PrintText(s); });
  windowLoaded_ = true;
}

void DebugTrace::Close() {
  std::lock_guard<std::recursive_mutex> lk(mu_);
  windowLoaded_ = false;
  tracing_ = false;
  // The sink holds a bare `this`, so it must be removed before the object goes; the destructor
  // relies on this call for that.
  services_.SetTraceSink(nullptr);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void DebugTrace::PrintText(const std::string& sText) {
  std::string line;
  bool removed = false;
  {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    line = FormatTraceLine(platform::ClockOf(services_).WallNow(), sText, LocaleDateSeparator(), LocaleTimeSeparator());
    lines_.push_back(line);
    // One line is added per call, so dropping one is enough to keep the limit; `removed` lets the
    // listener drop its oldest line too.
    if (lines_.size() > kMaxLines) {
      lines_.pop_front();
      removed = true;
    }
  }
  if (onLine_) onLine_(line, removed);
  WriteToLogFile(line);
}

void DebugTrace::WriteToLogFile(const std::string& sText) {
  bool showBox = false;
  {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    if (!file_) return;
    // The log is read with the desktop's own text tools, so it is UTF-8.
    std::string bytes = sText + "\r\n";
    // Flushed line by line, since fwrite may only fill the buffer and the error then shows in
    // fflush.
    bool failed = std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0;
    if (failed) std::clearerr(file_);
    // Only the first failure since StartTracing shows a box; later lines are still tried.
    showBox = failed && !writeFailed_;
    if (failed) writeFailed_ = true;
  }
  if (showBox)
    platform::UiOf(services_).MsgBox("On error occurred whilst writing to the log file", platform::MsgButtons::OK,
                                     platform::MsgIcon::Critical);
}

// ---- Progress meter ------------------------------------------------------

void SetProgressMeter(platform::Ui& ui, float& nPercent) {
  // NaN passes both range comparisons and has no defined conversion to int, so it is turned into 0
  // here. The caller's variable is corrected as well.
  if (nPercent < 0 || std::isnan(nPercent)) nPercent = 0;
  if (nPercent > 100) nPercent = 100;
  ui.SetProgress(static_cast<int>(nPercent));
}

void RunProgressMeter(platform::Ui& u, platform::Clock& clock, float nDelay, const std::string& sCaption) {
  u.SetStatusText(sCaption);
  // Ten steps, 1, 11 and so on to 91, each waiting a tenth of nDelay, so the waits add up to
  // nDelay.
  for (int v = 1; v <= 91; v += 10) {
    u.SetProgress(v);
    WaitDelay(clock, nDelay / 10);
  }
  u.SetProgress(0);
  u.SetStatusText("");
}
