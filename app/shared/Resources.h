#pragma once
// What the program asks of the machine: free disk space, the memory
// status, the locale's decimal character and a blocking pause. The
// program's own decimal character is the session's
// (session/SessionOptions.h).
#include <cstdint>
#include <functional>
#include <string>

namespace platform {
class Clock;
class Ui;
}  // namespace platform

// The memory status, in bytes; -1 where the system gave no answer.
struct MemoryStatusType {
  int32_t Length = 0;
  int32_t MemoryLoad = 0;  // percentage of physical memory in use
  double TotalPhys = -1;
  double AvailPhys = -1;
  double TotalPageFile = -1;  // memory plus swap
  double AvailPageFile = -1;
  double TotalVirtual = -1;   // address space of the process
  double AvailVirtual = -1;
};

// Free and total bytes of the file system that holds sDrive: an absolute
// path, or a drive letter ("d", "D:", "D:\\x"), which stands for the file
// system of the data folder. -1 and -1 on failure, with the status text
// "Disk space check error : " and the reason on the Ui `prompts` gives. The
// working folder is never changed.
// dataFolder gives the data folder, asked only for a drive letter.
void GetFreeDiskSpace(const std::string& sDrive, double& dFreeBytes, double& dTotalBytes,
                      const std::function<std::string()>& dataFolder,
                      const std::function<platform::Ui&()>& prompts);

// The name a user knows the disk of sDrive by (as GetFreeDiskSpace reads
// it): an absolute path stays as it is; a drive letter becomes the mount
// point of the data folder's file system, since Linux has no drive letters.
std::string DiskShownName(const std::string& sDrive, const std::function<std::string()>& dataFolder);
// The mount point of the file system that holds an existing path: the
// highest folder above it on the same device. The path itself when it
// cannot be read.
std::string FileSystemRoot(const std::string& path);

// Fills the record from /proc/meminfo and the process's own status.
void GlobalMemoryStatus(MemoryStatusType& memStatus);
// The same from given texts (the contents of /proc/meminfo and of
// /proc/self/status; address-space size in bytes, 0 for unknown).
void MemoryStatusFromText(const std::string& meminfo, const std::string& selfStatus, double addressSpace,
                          MemoryStatusType& memStatus);
// The memory a program can still have: the available physical memory and
// the free swap space. The record's page-file figure already holds the
// physical part, so it is not added twice.
double FreeMemoryOf(const MemoryStatusType& memStatus);
double GetFreeMemory();          // FreeMemoryOf the record read now
double GetFreePhysicalMemory();  // AvailPhys
double GetPhysicalMemory();      // TotalPhys

// The decimal separator of the user's locale ("." or "," ...), as the
// environment (LC_ALL, LC_NUMERIC, LANG) names it.
std::string GetLocalDecimalChar();

// Blocks for nDelayTime seconds (rounded to whole milliseconds, halves to
// even) on `clock`; the event loop is not served.
void WaitDelay(platform::Clock& clock, float nDelayTime);
