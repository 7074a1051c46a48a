// libgpib.so.0 of the simulated bus: the driver's C calls over a
// SimulatedGpibBus, so that a program which loads the system's GPIB driver
// at run time finds simulated instruments instead. Put its folder first on
// the library path and describe the bus in GALVORA_GPIB_SIM:
//
//   GALVORA_GPIB_SIM="0:5=unit|0:9=text:ACME,FRA,1|2:3=unit"
//
// each entry "board:address=unit" (a simulated unit answering as over TCP),
// "board:address=unit:capacity" (the same on lithium-ion cells of that many
// ampere-seconds, as galvora-sim runs them),
// "board:address=text:identity" (a text device answering "*IDN?") or
// "board:address=fra:model" (a stand-alone analyser, model 0-4, whose front
// end is the unit of the last "unit" entry before it, if any; with
// "fra:model:YY" it answers YY for the year of its calibration).
// Entries that do not parse are left out, with a line on standard error.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimulatedGpibBus.h"
#include "sim/SimulatedGpibFra.h"
#include "sim/SimulatedUnit.h"

namespace {

namespace gp = platform::gpib;

thread_local gp::CallResult tlsStatus{};

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return parts;
    start = p + 1;
  }
}

bool ParseNumber(const std::string& s, int lo, int hi, int& out) {
  if (s.empty() || s.size() > 2) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  out = std::atoi(s.c_str());
  return out >= lo && out <= hi;
}

// Ampere-seconds, 1 to 1E+09.
bool ParseCapacity(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && out >= 1 && out <= 1e9;
}

void Configure(gsim::SimulatedGpibBus& b) {
  const char* spec = std::getenv("GALVORA_GPIB_SIM");
  std::shared_ptr<gsim::SimulatedUnit> lastUnit;
  for (const std::string& entry : Split(spec ? spec : "", '|')) {
    if (entry.empty()) continue;
    size_t eq = entry.find('='), colon = entry.find(':');
    int board = -1, pad = -1;
    bool ok = eq != std::string::npos && colon != std::string::npos && colon < eq &&
              ParseNumber(entry.substr(0, colon), 0, 3, board) &&
              ParseNumber(entry.substr(colon + 1, eq - colon - 1), 0, 30, pad);
    std::string kind = ok ? entry.substr(eq + 1) : std::string();
    int model = -1, year = 0;
    double capacity = 0;
    if (ok && kind == "unit") {
      lastUnit = std::make_shared<gsim::SimulatedUnit>();
      b.AddUnit(board, pad, lastUnit);
    } else if (ok && kind.rfind("unit:", 0) == 0 && ParseCapacity(kind.substr(5), capacity)) {
      lastUnit = std::make_shared<gsim::SimulatedUnit>();
      // Each channel's reading noise has a seed of its own.
      for (int c = 1; c <= 8; ++c)
        lastUnit->Schedules().SetCell(c, gsim::SimCell::Shaped(capacity, static_cast<uint64_t>(pad * 8 + c)));
      b.AddUnit(board, pad, lastUnit);
    } else if (ok && kind.rfind("fra:", 0) == 0 && ParseNumber(kind.substr(4, 1), 0, 4, model) &&
               (kind.size() == 5 || (kind.size() == 8 && kind[5] == ':' && ParseNumber(kind.substr(6), 0, 99, year)))) {
      gsim::SimulatedGpibFra::Config config;
      config.model = model;
      if (kind.size() == 8) config.year = kind.substr(6);
      auto fra = std::make_shared<gsim::SimulatedGpibFra>(config);
      if (lastUnit) gsim::AttachFrontEnd(*lastUnit, fra);
      b.AddGpibFra(board, pad, fra);
    } else if (ok && kind.rfind("text:", 0) == 0) {
      b.AddTextDevice(board, pad, kind.substr(5));
    } else {
      std::fprintf(stderr, "simulated GPIB bus: entry \"%s\" left out\n", entry.c_str());
    }
  }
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
