// libgpib.so.0 of the simulated bus: the driver's C calls over a
// SimulatedGpibBus, so that a program which loads the system's GPIB driver
// at run time finds simulated instruments instead. Put its folder first on
// the library path and describe the bus in GALVORA_GPIB_SIM:
//
//   GALVORA_GPIB_SIM="0:5=unit|0:9=text:ACME,FRA,1|2:3=unit"
//
// as sim/GpibBusDescription.h gives it. Entries that do not parse are left
// out, with a line on standard error. The units run in real time unless
// GALVORA_GPIB_SIM_TIME_SCALE gives how many unit seconds pass in a real
// second (tests use it to run a long schedule quickly).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/GpibBusDescription.h"
#include "sim/SimulatedGpibBus.h"

namespace {

namespace gp = platform::gpib;

thread_local gp::CallResult tlsStatus{};

// GALVORA_GPIB_SIM_TIME_SCALE's unit seconds to a real second, 1 when it
// is not set; a value out of (0, 100000] is said and not used.
double TimeScale() {
  const char* text = std::getenv("GALVORA_GPIB_SIM_TIME_SCALE");
  if (!text || !*text) return 1;
  char* end = nullptr;
  const double scale = std::strtod(text, &end);
  if (*end == '\0' && scale > 0 && scale <= 100000) return scale;
  std::fprintf(stderr, "simulated GPIB bus: time scale \"%s\" left out: the units run in real time\n", text);
  return 1;
}

void Configure(gsim::SimulatedGpibBus& b) {
  const char* spec = std::getenv("GALVORA_GPIB_SIM");
  for (const std::string& entry : gsim::PlaceDescribedDevices(b, spec ? spec : "", TimeScale()))
    std::fprintf(stderr, "simulated GPIB bus: entry \"%s\" left out\n", entry.c_str());
}

gsim::SimulatedGpibBus& Bus() {
  static gsim::SimulatedGpibBus bus;
  static std::once_flag configured;
  std::call_once(configured, [] { Configure(bus); });
  return bus;
}

int Leave(const gp::CallResult& r) {
  tlsStatus = r;
  return r.sta;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int ibfind(const char* name) {
  gp::CallResult r;
  int ud = Bus().Find(name ? name : "", r);
  Leave(r);
  return ud;
}
__attribute__((visibility("default"))) int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
  gp::CallResult r;
  int ud = Bus().Dev(board, pad, sad, tmo, eot, eos, r);
  Leave(r);
  return ud;
}
__attribute__((visibility("default"))) int ibwrt(int ud, const void* b, long n) { return Leave(Bus().Write(ud, b, n)); }
__attribute__((visibility("default"))) int ibrd(int ud, void* b, long n) { return Leave(Bus().Read(ud, b, n)); }
__attribute__((visibility("default"))) int ibrsp(int ud, char* spr) { return Leave(Bus().SerialPoll(ud, spr)); }
__attribute__((visibility("default"))) int ibclr(int ud) { return Leave(Bus().Clear(ud)); }
__attribute__((visibility("default"))) int ibsic(int ud) { return Leave(Bus().InterfaceClear(ud)); }
__attribute__((visibility("default"))) int ibsre(int ud, int v) { return Leave(Bus().RemoteEnable(ud, v)); }
__attribute__((visibility("default"))) int ibln(int ud, int pad, int sad, short* found) {
  return Leave(Bus().Listeners(ud, pad, sad, found));
}
__attribute__((visibility("default"))) int ibpad(int ud, int pad) { return Leave(Bus().PrimaryAddress(ud, pad)); }
__attribute__((visibility("default"))) int ibeot(int ud, int v) { return Leave(Bus().EndOnWrite(ud, v)); }
__attribute__((visibility("default"))) int ibonl(int ud, int v) { return Leave(Bus().Online(ud, v)); }
__attribute__((visibility("default"))) int ibtmo(int ud, int v) { return Leave(Bus().Timeout(ud, v)); }
__attribute__((visibility("default"))) void SetRWLS(int board, const gp::Addr4882_t* list) {
  std::vector<gp::Addr4882_t> addresses;
  for (; list && *list != gp::NOADDR; ++list) addresses.push_back(*list);
  Leave(Bus().RemoteWithLockout(board, addresses));
}
__attribute__((visibility("default"))) int ThreadIbsta() { return tlsStatus.sta; }
__attribute__((visibility("default"))) int ThreadIberr() { return tlsStatus.err; }
__attribute__((visibility("default"))) long ThreadIbcntl() { return tlsStatus.count; }
__attribute__((visibility("default"))) int ThreadIbcnt() { return static_cast<int>(tlsStatus.count); }

}  // extern "C"
