// libFuzzer target over the hardware-list reader (hardware.cfg). The input
// is the whole file; it is put in the target's private data folder, where
// the reader looks for it. A list read whole is saved and must read back.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "hardware/System.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::InputScope scope;
  const std::string path = SystemClass::HardwareFilePath();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;
  } else {
    return 0;
  }
  SystemClass list;
  const bool loaded = list.Load();
  // Saving also moves a list that could not be read aside first.
  const bool saved = list.Save();
  if (loaded && saved) {
    SystemClass back;
    fuzzsupport::RequireReadBack(back.Load(), "hardware list");
  }
  return 0;
}
