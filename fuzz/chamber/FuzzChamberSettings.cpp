// libFuzzer target over the chamber drivers' settings-file reader (.set).
// The first byte picks the driver whose keys the file is read with (even:
// Kestrova, with its PID table block; odd: Polvenn); the rest is the file,
// read from memory. Kestrova settings read whole are turned into the PID
// file's text and their bands looked up, as the driver does after an
// auto-tune and at each set point; the PID file itself is never written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrova/KestrovaSettings.h"
#include "polvenn/PolvennSettings.h"
#include "MemFile.h"

namespace {

// The band found for `kelvin` is one of the table's, and there is one
// exactly when the table has bands.
void CheckBandLookup(tc::PidTable& table, float kelvin) {
  const tc::PidBand* band = tc::FindPidBand(table, kelvin);
  const bool inTable = band && band >= table.data() && band < table.data() + table.size();
  if (inTable == !table.empty()) return;
  std::fprintf(stderr, "PID band for %g K %s a table of %zu bands\n", static_cast<double>(kelvin),
               band ? "lies outside" : "missing from", table.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const fuzzsupport::MemFile file(data + 1, size - 1);
  std::string message;
  if (data[0] % 2 != 0) {
    tc::PolvennSettings polvenn;
    tc::LoadSettings(file.Path(), polvenn, message);
    return 0;
  }
  tc::KestrovaSettings kestrova;
  if (!tc::LoadSettings(file.Path(), kestrova, message)) return 0;
  const std::string text = tc::PidFileText(kestrova);
  const std::string path = tc::PidFilePath(kestrova);
  for (float kelvin : {-1.0f, 0.0f, 293.15f, 400.0f, 1500.0f, 1e30f}) {
    CheckBandLookup(kestrova.ControlTable, kelvin);
    CheckBandLookup(kestrova.SampleTable, kelvin);
  }
  return 0;
}
