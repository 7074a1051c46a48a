#include "SharedOptions.h"

#include <utility>

namespace {
std::function<SharedOptionValues()>& Reader() {
  static std::function<SharedOptionValues()> r;
  return r;
}
char gDecimalChar = '.';
}  // namespace

void SetSharedOptionsReader(std::function<SharedOptionValues()> reader) { Reader() = std::move(reader); }

SharedOptionValues SharedOptions() {
  const auto& r = Reader();
  return r ? r() : SharedOptionValues{};
}

int16_t TemperatureUnitOption() { return SharedOptions().TemperatureUnit; }
int16_t GraphTimeScaleOption() { return SharedOptions().GraphTimeScale; }
int16_t CsvTimeOption() { return SharedOptions().CsvTime; }

char UserDecimalChar() { return gDecimalChar; }
void SetUserDecimalChar(char c) { gDecimalChar = c ? c : '.'; }
