// libFuzzer target over the hardware-list reader (hardware.cfg). The input
// is the file in its packed form (PackedInput.h); unpacked, it is put in
// the target's private data folder, where the reader looks for it. A list read whole is saved and must read back.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PackedInput.h"
#include "hardware/System.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> document;
  fuzzsupport::InputScope scope;
  const size_t length = fuzzsupport::UnpackInto(data, size, document);
  const std::string path = SystemClass::HardwareFilePath();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    const bool written = std::fwrite(document.data(), 1, length, f) == length;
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
