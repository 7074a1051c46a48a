// libFuzzer target over the item records the hardware list and the
// experiment are made of, one record at a time from memory: a unit with its
// channel records, an analyser, a chamber controller, a power booster. The
// whole documents hold 300 such slots, so their targets read some tens of
// inputs a second; this one reaches the record readers thousands of times
// faster. The first byte picks the kind; the rest is the record in the
// packed form (PackedInput.h). A record read whole is written, read back
// and written again: the two writes must be the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "PackedInput.h"
#include "hardware/Fra.h"
#include "hardware/PowerBoo.h"
#include "hardware/TempCont.h"
#include "hardware/Unit.h"
#include "platform/binio.h"

namespace {

template <class Item>
bool Read(const uint8_t* bytes, size_t size, Item& item) {
  binio::BinReader r(bytes, size);
  try {
    return item.Load(r);
  } catch (const binio::FormatError&) {
    return false;  // a record cut short: refused, as the document readers refuse it
  }
}

template <class Item>
std::vector<uint8_t> Write(Item& item) {
  binio::BinWriter w;
  if (!item.Save(w)) {
    std::fprintf(stderr, "a record read whole could not be written\n");
    std::abort();
  }
  return w.Take();
}

template <class Item>
void RoundTrip(const uint8_t* bytes, size_t size) {
  Item item;
  if (!Read(bytes, size, item)) return;
  const std::vector<uint8_t> first = Write(item);
  Item back;
  fuzzsupport::RequireReadBack(Read(first.data(), first.size(), back), "item record");
  if (Write(back) != first) {
    std::fprintf(stderr, "item record written, read back and written again to other bytes\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static std::vector<uint8_t> record;
  fuzzsupport::InputScope scope;
  const size_t length = fuzzsupport::UnpackInto(data + 1, size - 1, record);
  switch (data[0] % 4) {
    case 0: RoundTrip<UnitClass>(record.data(), length); break;
    case 1: RoundTrip<FraClass>(record.data(), length); break;
    case 2: RoundTrip<TemperatureControllerClass>(record.data(), length); break;
    default: RoundTrip<PowerBoosterClass>(record.data(), length); break;
  }
  return 0;
}
