// libFuzzer target over the schedule reader (.tsc). The input is the file
// in its packed form (PackedInput.h), read from memory through the reader's
// own file road. A schedule read whole is written again and must read back.
#include <cstdint>
#include <exception>
#include <vector>

#include "FuzzSupport.h"
#include "PackedInput.h"
#include "platform/CurrentUi.h"
#include "schedule/Schedule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Storage used again by every input: the unpacked schedule and the bytes
  // it is written as (up to 100 steps of 8.6 KB each).
  static std::vector<uint8_t> document;
  static std::vector<uint8_t> bytes;
  fuzzsupport::InputScope scope;
  const size_t length = fuzzsupport::UnpackInto(data, size, document);
  ScheduleClass schedule;
  if (!schedule.Load(platform::ui(), fuzzsupport::InputSource("input.tsc", document.data(), length))) return 0;
  try {
    bytes = schedule.ToBytes(std::move(bytes));
  } catch (const std::exception&) {
    fuzzsupport::RequireReadBack(false, "schedule");
  }
  ScheduleClass back;
  fuzzsupport::RequireReadBack(back.Load(platform::ui(), fuzzsupport::InputSource("read-back.tsc", bytes.data(), bytes.size())),
                               "schedule");
  return 0;
}
