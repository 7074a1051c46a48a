#pragma once
// The GPIB service: the NI-488.2 calls the program and the engine use, in
// place of the Windows GPIB driver. Plain C++ on std and dlopen only, so
// the engine may link it.
//
// Every call goes to the bus the current service set (ServiceSet.h) has
// installed: the system's (SystemBus), or the simulated bus of sim/, or a
// test's own. With no bus installed a call throws MissingPlatformService.
// The system's bus is the driver library, loaded at run time on first use:
// linux-gpib's libgpib.so.0 found by the loader's search, or, in the
// try-out without hardware only, the simulated bus's library at the
// absolute path that galvora-try names in GALVORA_TRYOUT_GPIB; without a
// library every call fails as "no board" (ERR with ENEB; ibfind and ibdev
// give -1).
//
// As with the driver, each call leaves its outcome in the calling thread's
// status words: ThreadIbsta() (ERR 0x8000 set means the call failed),
// ThreadIberr() (the error code when it did) and ThreadIbcntl() (bytes
// transferred). Another thread's calls never change them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ProgramEnd.h"

namespace platform::gpib {

// Status word bits.
inline constexpr int ERR = 0x8000;
inline constexpr int TIMO = 0x4000;
inline constexpr int END = 0x2000;
inline constexpr int SRQI = 0x1000;
inline constexpr int RQS = 0x0800;
inline constexpr int CMPL = 0x0100;
inline constexpr int LOK = 0x0080;
inline constexpr int REM = 0x0040;
inline constexpr int CIC = 0x0020;
inline constexpr int ATN = 0x0010;
inline constexpr int TACS = 0x0008;
inline constexpr int LACS = 0x0004;

// Error codes (meaningful while ERR is set).
inline constexpr int EDVR = 0;   // driver error (also: no driver)
inline constexpr int ECIC = 1;   // board is not controller in charge
inline constexpr int ENOL = 2;   // no listener on a write
inline constexpr int EADR = 3;
inline constexpr int EARG = 4;   // bad argument
inline constexpr int ESAC = 5;   // board is not system controller
inline constexpr int EABO = 6;   // I/O aborted (with TIMO: the time-out struck)
inline constexpr int ENEB = 7;   // non-existent board
inline constexpr int EOIP = 10;
inline constexpr int ECAP = 11;
inline constexpr int EFSO = 12;
inline constexpr int EBUS = 14;  // bus error: a byte was not accepted
inline constexpr int ESTB = 15;
inline constexpr int ESRQ = 16;
inline constexpr int ETAB = 20;

// Time-out codes of ibdev and ibtmo (T1s is the one the program uses).
inline constexpr int TNONE = 0;
inline constexpr int T1s = 11;
inline constexpr int T3s = 12;
inline constexpr int T10s = 13;

// Secondary address "none" and the end of an address list (SetRWLS).
inline constexpr int NO_SAD = 0;
using Addr4882_t = uint16_t;
inline constexpr Addr4882_t NOADDR = 0xFFFF;

// The board names ibfind knows: "GPIB0" to "GPIB3".
std::string BoardName(int board);

// The outcome of one call as a bus reports it: the thread's status words
// are set from it.
struct CallResult {
  int sta = 0;      // status word
  int err = 0;      // error code when sta has ERR
  long count = 0;   // bytes transferred
};

// What a bus implements: one member per driver call, each answering the
// status words it leaves. Descriptors are the bus's own; a call on a
// descriptor the bus did not hand out fails with EDVR. Members may be
// called from several threads at once.
class GpibBus {
 public:
  virtual ~GpibBus() = default;
  // Board descriptor for a name ("GPIB0"...), -1 when there is no such board.
  virtual int Find(const std::string& name, CallResult& r) = 0;
  // Device descriptor for (board, primary, secondary address), -1 on failure.
  virtual int Dev(int board, int pad, int sad, int tmo, int eot, int eos, CallResult& r) = 0;
  virtual CallResult Write(int ud, const void* bytes, long count) = 0;
  virtual CallResult Read(int ud, void* buffer, long count) = 0;
  virtual CallResult SerialPoll(int ud, char* statusByte) = 0;
  virtual CallResult Clear(int ud) = 0;
  virtual CallResult InterfaceClear(int ud) = 0;
  virtual CallResult RemoteEnable(int ud, int value) = 0;
  virtual CallResult Listeners(int ud, int pad, int sad, short* listening) = 0;
  virtual CallResult PrimaryAddress(int ud, int pad) = 0;
  virtual CallResult EndOnWrite(int ud, int value) = 0;
  virtual CallResult Online(int ud, int value) = 0;
  virtual CallResult Timeout(int ud, int code) = 0;
  // Remote with lockout for the listed devices of board number `board`.
  virtual CallResult RemoteWithLockout(int board, const std::vector<Addr4882_t>& addresses) = 0;
  // True when calls reach a board driver; false when every call fails as
  // "no board" for want of one (the GPIB service without a driver).
  virtual bool Present() const { return true; }
};

// The system's GPIB service: a bus whose calls go to the driver library,
// loaded on the first call (or on DriverPresent); when it could not be
// loaded every call fails as "no board".
std::shared_ptr<GpibBus> SystemBus();
// Installs `bus` in the current service set (nullptr removes it); answers
// the bus it replaces. Calls already running finish on the bus they
// started on.
std::shared_ptr<GpibBus> InstallBus(std::shared_ptr<GpibBus> bus);
// True when calls reach a board driver: the installed bus is present (a
// simulated or test bus, or the system's with its library loaded). False
// means "no GPIB driver".
bool DriverPresent();

// The variable through which galvora-try hands the program the simulated
// bus's library; a normal start has no such variable and never loads it.
inline constexpr const char* kTryOutLibraryVariable = "GALVORA_TRYOUT_GPIB";
// The system's driver library by the name the loader searches for.
inline constexpr const char* kSystemLibrary = "libgpib.so.0";
// The library the driver is loaded from: kSystemLibrary, or in the
// try-out the absolute path the variable gives (a relative one is not
// taken: the loader would search for it).
std::string DriverLibrary();
// Why the driver library could not be loaded, naming the library looked
// for and the loader's reason; empty when it was loaded.
std::string DriverProblem();

// The GPIB service as a bus: each of its calls goes where the driver calls
// below go at that moment (the current service set's bus). The program's
// engine is handed it in its engine context.
std::shared_ptr<GpibBus> ServiceBus();

// Installs a bus in the current service set for a scope and puts back the
// one it replaced.
class ScopedGpibBus {
 public:
  explicit ScopedGpibBus(std::shared_ptr<GpibBus> bus) : previous_(InstallBus(std::move(bus))) {}
  ~ScopedGpibBus() {
    const platform::InDestructor inDestructor;
    InstallBus(std::move(previous_));
  }
  ScopedGpibBus(const ScopedGpibBus&) = delete;
  ScopedGpibBus& operator=(const ScopedGpibBus&) = delete;

 private:
  std::shared_ptr<GpibBus> previous_;
};

// The driver calls, with the NI-488.2 arguments and results.
int ibfind(const char* name);
int ibdev(int board, int pad, int sad, int tmo, int eot, int eos);
int ibwrt(int ud, const void* bytes, long count);
int ibrd(int ud, void* buffer, long count);
int ibrsp(int ud, char* statusByte);
int ibclr(int ud);
int ibsic(int ud);
int ibsre(int ud, int value);
int ibln(int ud, int pad, int sad, short* listening);
int ibpad(int ud, int pad);
int ibeot(int ud, int value);
int ibonl(int ud, int value);
int ibtmo(int ud, int code);
// `addresses` ends at NOADDR (or at the end of the vector).
void SetRWLS(int board, const std::vector<Addr4882_t>& addresses);

// The calling thread's status words, as its last call left them.
int ThreadIbsta();
int ThreadIberr();
long ThreadIbcntl();

}  // namespace platform::gpib
