/*
 * Offers the GPIB driver's C-style calls on top of an exchangeable GpibBus. Each ib function
 * fetches the current service set's bus, makes the call and stores the outcome with Leave, where
 * the ThreadIb functions of the same thread read it. The real bus, LibGpibBus, finds the driver's
 * functions by name in a library loaded on first need. ForwardingBus stands between: it looks up
 * its target anew at each call, so a bus can be handed out before the driver is loaded or while
 * the installed bus changes.
 */
#include "platform/Gpib.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <functional>

#include "platform/ServiceSet.h"
#include "ProgramEnd.h"

namespace platform::gpib {
namespace {

// One per thread, so a call on one thread can't overwrite the status another is about to read.
// Only Leave writes it; calls made directly on a GpibBus report through their CallResult instead.
thread_local CallResult tlsStatus{};

// linux-gpib's library, reached by symbol name. A call the library lacks
// fails with ECAP; without the core calls the library counts as absent.
class LibGpibBus : public GpibBus {
 public:
  // The library, or nullptr with the reason in `problem`.
  static std::shared_ptr<LibGpibBus> Load(const std::string& library, std::string& problem) {
    // RTLD_NOW resolves the library's own undefined functions here, so an incomplete installation
    // shows up as a load problem and not in the middle of a later call.
    void* h = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = ::dlerror();
      problem = "GPIB driver library " + library + " could not be loaded: " + (why ? why : "not found");
      return nullptr;
    }
    auto bus = std::shared_ptr<LibGpibBus>(new LibGpibBus(h));
    // Status calls these pointers without checking them, so a bus lacking one must not leave this
    // function. Either counter will do; the other calls are optional and fail singly through
    // Missing.
    if (!bus->ibdev_ || !bus->ibwrt_ || !bus->ibrd_ || !bus->ibfind_ || !bus->sta_ || !bus->err_ ||
        (!bus->cntl_ && !bus->cnt_)) {
      problem = "GPIB driver library " + library + " lacks the driver's calls";
      return nullptr;  // the destructor closes the library
    }
    return bus;
  }
  ~LibGpibBus() override {
    const platform::InDestructor inDestructor;
    ::dlclose(handle_);
  }

  // Tries the name as given, then in lower case if that differs: "GPIB0" is followed by "gpib0",
  // while a failing "gpib0" isn't repeated. The status is read after the last try, so it belongs
  // to the descriptor returned.
  int Find(const std::string& name, CallResult& r) override {
    int ud = ibfind_(name.c_str());
    if (ud < 0) {
      // linux-gpib's configuration names its boards in lower case.
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower != name) ud = ibfind_(lower.c_str());
    }
    r = Status();
    return ud;
  }
  int Dev(int board, int pad, int sad, int tmo, int eot, int eos, CallResult& r) override {
    int ud = ibdev_(board, pad, sad, tmo, eot, eos);
    r = Status();
    return ud;
  }
  CallResult Write(int ud, const void* bytes, long count) override { return After(ibwrt_(ud, bytes, count)); }
  CallResult Read(int ud, void* buffer, long count) override { return After(ibrd_(ud, buffer, count)); }
  CallResult SerialPoll(int ud, char* spr) override { return ibrsp_ ? After(ibrsp_(ud, spr)) : Missing(); }
  CallResult Clear(int ud) override { return Call1(ibclr_, ud); }
  CallResult InterfaceClear(int ud) override { return Call1(ibsic_, ud); }
  CallResult RemoteEnable(int ud, int v) override { return Call2(ibsre_, ud, v); }
  CallResult Listeners(int ud, int pad, int sad, short* listening) override {
    return ibln_ ? After(ibln_(ud, pad, sad, listening)) : Missing();
  }
  CallResult PrimaryAddress(int ud, int pad) override { return Call2(ibpad_, ud, pad); }
  CallResult EndOnWrite(int ud, int v) override { return Call2(ibeot_, ud, v); }
  CallResult Online(int ud, int v) override { return Call2(ibonl_, ud, v); }
  CallResult Timeout(int ud, int code) override { return Call2(ibtmo_, ud, code); }
  CallResult RemoteWithLockout(int board, const std::vector<Addr4882_t>& addresses) override {
    if (!setRwls_) return Missing();
    std::vector<Addr4882_t> list(addresses);
    // The driver reads the list up to NOADDR, so it must end with one, even when no address was
    // given. The empty test has to precede back().
    if (list.empty() || list.back() != NOADDR) list.push_back(NOADDR);
    setRwls_(board, list.data());
    return Status();
  }

 private:
  using Fn1 = int (*)(int);
  using Fn2 = int (*)(int, int);
  // handle_ is set before the lookups that use it. A symbol the library lacks leaves its pointer
  // null, which Load or the single calls check.
  explicit LibGpibBus(void* h) : handle_(h) {
    Sym(ibfind_, "ibfind");
    Sym(ibdev_, "ibdev");
    Sym(ibwrt_, "ibwrt");
    Sym(ibrd_, "ibrd");
    Sym(ibrsp_, "ibrsp");
    Sym(ibclr_, "ibclr");
    Sym(ibsic_, "ibsic");
    Sym(ibsre_, "ibsre");
    Sym(ibln_, "ibln");
    Sym(ibpad_, "ibpad");
    Sym(ibeot_, "ibeot");
    Sym(ibonl_, "ibonl");
    Sym(ibtmo_, "ibtmo");
    Sym(setRwls_, "SetRWLS");
    Sym(sta_, "ThreadIbsta");
    Sym(err_, "ThreadIberr");
    Sym(cntl_, "ThreadIbcntl");
    Sym(cnt_, "ThreadIbcnt");
  }
  template <class F>
  void Sym(F& f, const char* name) {
    f = reinterpret_cast<F>(::dlsym(handle_, name));
  }
  // Must run on the thread that made the driver call and before its next one, as the driver keeps
  // these values per thread. The long counter is preferred; the int one is used only where it is
  // lacking.
  CallResult Status() const {
    CallResult r;
    r.sta = sta_();
    r.err = err_();
    r.count = cntl_ ? cntl_() : static_cast<long>(cnt_());
    return r;
  }
  // The driver call is written as this function's argument, so it has finished before Status reads
  // its outcome. The returned int is dropped in favour of that full status.
  CallResult After(int) const { return Status(); }
  CallResult Call1(Fn1 f, int ud) const { return f ? After(f(ud)) : Missing(); }
  CallResult Call2(Fn2 f, int ud, int v) const { return f ? After(f(ud, v)) : Missing(); }
  static CallResult Missing() { return CallResult{ERR, ECAP, 0}; }

  void* handle_;
  int (*ibfind_)(const char*) = nullptr;
  int (*ibdev_)(int, int, int, int, int, int) = nullptr;
  int (*ibwrt_)(int, const void*, long) = nullptr;
  int (*ibrd_)(int, void*, long) = nullptr;
  int (*ibrsp_)(int, char*) = nullptr;
  Fn1 ibclr_ = nullptr;
  Fn1 ibsic_ = nullptr;
  Fn2 ibsre_ = nullptr;
  int (*ibln_)(int, int, int, short*) = nullptr;
  Fn2 ibpad_ = nullptr;
  Fn2 ibeot_ = nullptr;
  Fn2 ibonl_ = nullptr;
  Fn2 ibtmo_ = nullptr;
  void (*setRwls_)(int, const Addr4882_t*) = nullptr;
  int (*sta_)() = nullptr;
  int (*err_)() = nullptr;
  long (*cntl_)() = nullptr;
  int (*cnt_)() = nullptr;
};

std::string ChosenLibrary() {
  const char* tryOut = std::getenv(kTryOutLibraryVariable);
  // Only an absolute path replaces the system library; a bare name or a relative path is ignored,
  // so the choice never depends on the working directory.
  if (tryOut && tryOut[0] == '/') return tryOut;
  return kSystemLibrary;
}

// The driver library, loaded once on first need, and why it was not.
struct SystemDriver {
  // Members are initialised in the order they are declared: Load reads `library` and writes
  // `problem`, so both must stay above `bus`.
  std::string library = ChosenLibrary();
  std::string problem;
  std::shared_ptr<GpibBus> bus = LibGpibBus::Load(library, problem);
};
// Never unloaded while the process lives: an engine thread may reach the
// driver up to the process's last moment, whatever ends it.
const SystemDriver& System() {
  // The static is a reference to a heap object, so no destructor runs at exit. Its initialisation
  // happens once, and threads arriving meanwhile wait for it; a failed load is therefore kept and
  // not tried again.
  static const SystemDriver& driver = *new SystemDriver;
  return driver;
}

constexpr CallResult kNoBoard{ERR, ENEB, 0};

// The current service set's bus; MissingPlatformService when it has none.
std::shared_ptr<GpibBus> CurrentBus() {
  // The caller's own shared_ptr keeps the bus alive until its call returns, even if InstallBus
  // replaces it meanwhile.
  std::shared_ptr<GpibBus> bus = CurrentServices().gpibBus.load();
  if (!bus) throw MissingPlatformService("platform::gpib::GpibBus");
  return bus;
}

int Leave(const CallResult& r) {
  tlsStatus = r;
  return r.sta;
}

// Forwards each call to the bus its target names when the call is made;
// while the target names none, the call fails as "no board".
class ForwardingBus : public GpibBus {
 public:
  using Target = std::function<std::shared_ptr<GpibBus>()>;
  explicit ForwardingBus(Target target) : target_(std::move(target)) {}

  int Find(const std::string& name, CallResult& r) override {
    if (auto bus = target_()) return bus->Find(name, r);
    r = kNoBoard;
    return -1;
  }
  int Dev(int board, int pad, int sad, int tmo, int eot, int eos, CallResult& r) override {
    if (auto bus = target_()) return bus->Dev(board, pad, sad, tmo, eot, eos, r);
    r = kNoBoard;
    return -1;
  }
  CallResult Write(int ud, const void* bytes, long count) override {
    return On([&](GpibBus& b) { return b.Write(ud, bytes, count); });
  }
  CallResult Read(int ud, void* buffer, long count) override {
    return On([&](GpibBus& b) { return b.Read(ud, buffer, count); });
  }
  CallResult SerialPoll(int ud, char* statusByte) override {
    return On([&](GpibBus& b) { return b.SerialPoll(ud, statusByte); });
  }
  CallResult Clear(int ud) override {
    return On([&](GpibBus& b) { return b.Clear(ud); });
  }
  CallResult InterfaceClear(int ud) override {
    return On([&](GpibBus& b) { return b.InterfaceClear(ud); });
  }
  CallResult RemoteEnable(int ud, int value) override {
    return On([&](GpibBus& b) { return b.RemoteEnable(ud, value); });
  }
  CallResult Listeners(int ud, int pad, int sad, short* listening) override {
    // Cleared first, so that without a board the caller reads "not listening" and not whatever the
    // variable held.
    if (listening) *listening = 0;
    return On([&](GpibBus& b) { return b.Listeners(ud, pad, sad, listening); });
  }
  CallResult PrimaryAddress(int ud, int pad) override {
    return On([&](GpibBus& b) { return b.PrimaryAddress(ud, pad); });
  }
  CallResult EndOnWrite(int ud, int value) override {
    return On([&](GpibBus& b) { return b.EndOnWrite(ud, value); });
  }
  CallResult Online(int ud, int value) override {
    return On([&](GpibBus& b) { return b.Online(ud, value); });
  }
  CallResult Timeout(int ud, int code) override {
    return On([&](GpibBus& b) { return b.Timeout(ud, code); });
  }
  CallResult RemoteWithLockout(int board, const std::vector<Addr4882_t>& addresses) override {
    return On([&](GpibBus& b) { return b.RemoteWithLockout(board, addresses); });
  }
  bool Present() const override {
    auto bus = target_();
    return bus && bus->Present();
  }

 private:
  template <class F>
  CallResult On(F call) {
    // Held for the length of the call, so the target can't be destroyed under it.
    auto bus = target_();
    return bus ? call(*bus) : kNoBoard;
  }

  Target target_;
};

}  // namespace

// Follows later InstallBus calls, and throws from CurrentBus when the set has no bus. Don't
// install this bus in the set it serves: it would find itself as its target and recurse without
// end.
std::shared_ptr<GpibBus> ServiceBus() { return std::make_shared<ForwardingBus>(&CurrentBus); }

std::string BoardName(int board) { return "GPIB" + std::to_string(board); }

// The driver library is loaded on the first call, not when the bus is made.
std::shared_ptr<GpibBus> SystemBus() {
  // A driver that failed to load gives a null target here, so calls end in kNoBoard and don't
  // throw.
  return std::make_shared<ForwardingBus>([] { return System().bus; });
}

// Returns the bus installed before, so a caller can put it back afterwards.
std::shared_ptr<GpibBus> InstallBus(std::shared_ptr<GpibBus> bus) {
  return CurrentServices().gpibBus.exchange(std::move(bus));
}

bool DriverPresent() { return CurrentBus()->Present(); }

// Asking for the name or the problem also loads the library if nothing has yet, as System makes
// all three together.
std::string DriverLibrary() { return System().library; }
std::string DriverProblem() { return System().problem; }

int ibfind(const char* name) {
  auto bus = CurrentBus();
  // Find takes a std::string, which must not be made from null. The service check above comes
  // first, so a set without a bus throws even for a null name.
  if (!name) {
    Leave(kNoBoard);
    return -1;
  }
  CallResult r;
  int ud = bus->Find(name, r);
  Leave(r);
  return ud;
}

int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
  auto bus = CurrentBus();
  CallResult r;
  int ud = bus->Dev(board, pad, sad, tmo, eot, eos, r);
  Leave(r);
  return ud;
}

// Returns the status word, not a length; the byte count is read afterwards with ThreadIbcntl on
// the same thread. The same goes for ibrd.
int ibwrt(int ud, const void* bytes, long count) {
  auto bus = CurrentBus();
  return Leave(bus->Write(ud, bytes, count));
}

int ibrd(int ud, void* buffer, long count) {
  auto bus = CurrentBus();
  return Leave(bus->Read(ud, buffer, count));
}

int ibrsp(int ud, char* statusByte) {
  auto bus = CurrentBus();
  return Leave(bus->SerialPoll(ud, statusByte));
}

int ibclr(int ud) {
  auto bus = CurrentBus();
  return Leave(bus->Clear(ud));
}

int ibsic(int ud) {
  auto bus = CurrentBus();
  return Leave(bus->InterfaceClear(ud));
}

int ibsre(int ud, int value) {
  auto bus = CurrentBus();
  return Leave(bus->RemoteEnable(ud, value));
}

int ibln(int ud, int pad, int sad, short* listening) {
  // Done before CurrentBus, which may throw, so the result is cleared in that case too.
  if (listening) *listening = 0;
  auto bus = CurrentBus();
  return Leave(bus->Listeners(ud, pad, sad, listening));
}

int ibpad(int ud, int pad) {
  auto bus = CurrentBus();
  return Leave(bus->PrimaryAddress(ud, pad));
}

int ibeot(int ud, int value) {
  auto bus = CurrentBus();
  return Leave(bus->EndOnWrite(ud, value));
}

int ibonl(int ud, int value) {
  auto bus = CurrentBus();
  return Leave(bus->Online(ud, value));
}

int ibtmo(int ud, int code) {
  auto bus = CurrentBus();
  return Leave(bus->Timeout(ud, code));
}

void SetRWLS(int board, const std::vector<Addr4882_t>& addresses) {
  auto bus = CurrentBus();
  std::vector<Addr4882_t> list;
  for (Addr4882_t a : addresses) {
    // Accepts lists with or without the driver's end mark: {5, NOADDR, 7} is passed on as {5}.
    // LibGpibBus adds the mark again for the driver.
    if (a == NOADDR) break;
    list.push_back(a);
  }
  Leave(bus->RemoteWithLockout(board, list));
}

// Zero until the thread's first call. A call that throws for want of a bus never reaches Leave, so
// the earlier status stays.
int ThreadIbsta() { return tlsStatus.sta; }
int ThreadIberr() { return tlsStatus.err; }
long ThreadIbcntl() { return tlsStatus.count; }

}  // namespace platform::gpib
