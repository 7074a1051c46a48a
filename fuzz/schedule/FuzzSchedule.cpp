// libFuzzer target over the schedule reader (.tsc). The input is the whole
// file, read from memory. A schedule read whole is written again and must
// read back.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "schedule/Schedule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::InputScope scope;
  fuzzsupport::MemFile file(data, size);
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
