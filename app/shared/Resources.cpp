/*
 * Asks the operating system about disks, memory and the user's number locale, and blocks for a
 * pause on a given clock. Disk questions take a path as it is when it begins with "/", and
 * otherwise fall back on the caller's data folder. Memory figures flow from the /proc texts
 * through one parser into a record, which the short getters fill afresh on each call and read one
 * figure from. A size of -1 means unknown throughout, so callers must test for it before doing
 * sums.
 */
#include "Resources.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <langinfo.h>
#include <locale.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "DbgTrace.h"
#include "platform/Clock.h"
#include "platform/ProgramEnd.h"
#include "platform/Ui.h"

std::string FileSystemRoot(const std::string& path) {
  struct stat st {};
  if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0) return path;
  std::string root = path;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // Climbs while the parent is on the same device. With a disk mounted at /mnt/data,
  // "/mnt/data/a/b" climbs to "/mnt/data" and stops, because /mnt has another device number.
  while (root != "/") {
    const size_t slash = root.rfind('/');
    const std::string parent = slash == 0 ? "/" : root.substr(0, slash);
    struct stat up {};
    if (::stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
    root = parent;
  }
  return root;
}

std::string DiskShownName(const std::string& sDrive, const std::function<std::string()>& dataFolder) {
  if (!sDrive.empty() && sDrive[0] == '/') return sDrive;
  return FileSystemRoot(dataFolder());
}

void GetFreeDiskSpace(const std::string& sDrive, double& dFreeBytes, double& dTotalBytes,
                      const std::function<std::string()>& dataFolder,
                      const std::function<platform::Ui&()>& prompts) {
  dFreeBytes = -1;
  dTotalBytes = -1;
  std::string error;
  std::string path;
  if (!sDrive.empty() && sDrive[0] == '/') {
    path = sDrive;
  } else if (!sDrive.empty() && std::isalpha(static_cast<unsigned char>(sDrive[0])) &&
             (sDrive.size() == 1 || sDrive[1] == ':')) {
    // A drive letter names the disk of the data: the data folder's file
    // system.
    path = dataFolder();
  } else {
    error = "no such drive";
  }
  if (!path.empty()) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) == 0) {
      // The block counts are in units of f_frsize; f_bsize stands in only when that is zero.
      double unit = static_cast<double>(st.f_frsize ? st.f_frsize : st.f_bsize);
      // f_bavail leaves out the blocks reserved for the superuser, so this is what an ordinary
      // user can still fill.
      dFreeBytes = static_cast<double>(st.f_bavail) * unit;
      dTotalBytes = static_cast<double>(st.f_blocks) * unit;
    } else {
      error = std::strerror(errno);
    }
  }
  if (dFreeBytes == -1) {
    try {
      prompts().SetStatusText("Disk space check error : " + error);
    } catch (const std::exception& e) {
      // No status line to show it on (the windows are going): the trace has it.
      DbgBox("Disk space check error : " + error + " (" + e.what() + ")");
    }
  }
}

namespace {
// "Key:   12345 kB" lines; bytes, or -1 when the key is missing.
double FieldBytes(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The key must start the line and be followed by its colon, so "Cached" does not match
    // "SwapCached:".
    if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
    std::istringstream v(line.substr(key.size() + 1));
    double n = -1;
    std::string unit;
    if (!(v >> n)) return -1;
    v >> unit;
    if (unit == "kB") n *= 1024;
    return n;
  }
  return -1;
}

// A file that cannot be opened gives an empty text, in which FieldBytes finds no key and answers
// -1.
std::string ReadAll(const char* path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

void MemoryStatusFromText(const std::string& meminfo, const std::string& selfStatus, double addressSpace,
                          MemoryStatusType& m) {
  // Cleared first, so the early return below leaves every size unknown; MemoryLoad is not reset
  // and keeps the caller's value.
  m.TotalPhys = m.AvailPhys = m.TotalPageFile = m.AvailPageFile = m.TotalVirtual = m.AvailVirtual = -1;
  double total = FieldBytes(meminfo, "MemTotal");
  double avail = FieldBytes(meminfo, "MemAvailable");
  if (avail < 0) {
    // Older kernels: free plus page cache.
    double free = FieldBytes(meminfo, "MemFree");
    double cached = FieldBytes(meminfo, "Cached");
    // A missing "Cached" counts as 0, but without "MemFree" avail stays -1 and the record stays
    // unknown.
    if (free >= 0) avail = free + (cached > 0 ? cached : 0);
  }
  double swapTotal = FieldBytes(meminfo, "SwapTotal");
  double swapFree = FieldBytes(meminfo, "SwapFree");
  if (total < 0 || avail < 0) return;
  m.TotalPhys = total;
  m.AvailPhys = avail;
  // With total 8000 and avail 2000 this gives 75; a total of 0 would divide by zero.
  m.MemoryLoad = total > 0 ? static_cast<int32_t>(std::lround(100.0 * (total - avail) / total)) : 0;
  m.TotalPageFile = total + (swapTotal > 0 ? swapTotal : 0);
  m.AvailPageFile = avail + (swapFree > 0 ? swapFree : 0);
  if (addressSpace > 0) {
    m.TotalVirtual = addressSpace;
    double used = FieldBytes(selfStatus, "VmSize");
    if (used >= 0) m.AvailVirtual = addressSpace - used;
  }
}

void GlobalMemoryStatus(MemoryStatusType& memStatus) {
  // The user address space: the process's limit, else 128 TiB (47 bits).
  double space = 140737488355328.0;
  rlimit rl{};
  // An unlimited RLIMIT_AS keeps the default above.
  if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) space = static_cast<double>(rl.rlim_cur);
  MemoryStatusFromText(ReadAll("/proc/meminfo"), ReadAll("/proc/self/status"), space, memStatus);
}

double FreeMemoryOf(const MemoryStatusType& m) { return m.AvailPageFile >= 0 ? m.AvailPageFile : m.AvailPhys; }

double GetFreeMemory() {
  MemoryStatusType m;
  GlobalMemoryStatus(m);
  return FreeMemoryOf(m);
}

double GetFreePhysicalMemory() {
  MemoryStatusType m;
  GlobalMemoryStatus(m);
  return m.AvailPhys;
}

double GetPhysicalMemory() {
  MemoryStatusType m;
  GlobalMemoryStatus(m);
  return m.TotalPhys;
}

std::string GetLocalDecimalChar() {
  // The user's locale as the environment names it, whatever the process's
  // own number locale is (the program formats numbers for files and
  // instruments in the C locale).
  std::string radix;
  if (locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
    const char* r = ::nl_langinfo_l(RADIXCHAR, loc);
    // Copied before freelocale, since the text belongs to the locale object.
    if (r) radix = r;
    ::freelocale(loc);
  }
  if (radix.empty()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", 1.234);
    // "1.234" is printed with the process's own locale, so the character after the "1" is its
    // separator.
    radix = std::string(1, buf[1]);
  }
  // One character, which may take more than one byte.
  size_t n = 1;
  while (n < radix.size() && (static_cast<unsigned char>(radix[n]) & 0xC0) == 0x80) ++n;
  // UTF-8 continuation bytes have the form 10xxxxxx, so the bytes D9 AB are kept together as one
  // character.
  return radix.substr(0, n);
}

void WaitDelay(platform::Clock& clock, float nDelayTime) {
  // A command caught here when the program is ending gives up.
  platform::GiveUpIfProgramEnding();
  // Written as a negation so that NaN returns here too, as zero and negative times do.
  if (!(nDelayTime > 0)) return;
  double ms = std::nearbyint(static_cast<double>(nDelayTime) * 1000.0);
  // 0.0004 s rounds to 0 ms and does not sleep.
  if (ms > 0) clock.SleepMs(static_cast<int64_t>(ms));
}
