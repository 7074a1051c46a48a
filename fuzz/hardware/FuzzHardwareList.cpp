// libFuzzer target over the hardware-list reader (hardware.cfg). The input
// is the file in its packed form (PackedInput.h), read from memory through
// the reader's own checks: no file is written or renamed. A list read
// whole is built again as its file's bytes and must read back.
#include <cstdint>
#include <exception>
#include <vector>

#include "FuzzSupport.h"
#include "PackedInput.h"
#include "hardware/System.h"
#include "platform/ServiceSet.h"
#include "platform/ServicesOf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Storage used again by every input: the unpacked list and the bytes it
  // is saved as (a list of 220 KB is otherwise a fresh mapping each time).
  static std::vector<uint8_t> document;
  static std::vector<uint8_t> image;
  fuzzsupport::InputScope scope;
  const size_t length = fuzzsupport::UnpackInto(data, size, document);
  // The list's messages go to the Ui of the set the input scope has made
  // current.
  const auto prompt = []() -> platform::Ui& { return platform::UiOf(platform::CurrentServices()); };
  SystemClass list;
  list.SetPrompt(prompt);
  if (!list.Load(fuzzsupport::InputSource(SystemClass::kFileName, document.data(), length))) return 0;
  try {
    image = list.ToBytes(std::move(image));
  } catch (const std::exception&) {
    return 0;  // a record the writer refuses: Save tells the user and writes nothing
  }
  SystemClass back;
  back.SetPrompt(prompt);
  fuzzsupport::RequireReadBack(back.Load(fuzzsupport::InputSource(SystemClass::kFileName, image.data(), image.size())),
                               "hardware list");
  return 0;
}
