// libFuzzer target over the schedule reader (.tsc). The input is the file
// in its packed form (PackedInput.h), read from memory. A schedule read whole is written again and must
// read back.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "PackedInput.h"
#include "schedule/Schedule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::InputScope scope;
  const std::vector<uint8_t> document = fuzzsupport::Unpack(data, size);
  fuzzsupport::MemFile file(document.data(), document.size());
  ScheduleClass schedule;
  if (!schedule.Load(file.Path())) return 0;
  std::vector<uint8_t> bytes;
  try {
    bytes = schedule.ToBytes();
  } catch (const std::exception&) {
    fuzzsupport::RequireReadBack(false, "schedule");
  }
  fuzzsupport::MemFile again(bytes.data(), bytes.size());
  ScheduleClass back;
  fuzzsupport::RequireReadBack(back.Load(again.Path()), "schedule");
  return 0;
}
