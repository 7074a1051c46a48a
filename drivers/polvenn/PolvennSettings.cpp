/*
 * Loads the driver's settings file over the values already in the struct, so a key the file leaves
 * out keeps its default; lines that do not start with % are passed over, and a key that is not
 * found fails the line.
 */
#include "PolvennSettings.h"

#include "CPP_ALL/TcSettings.h"

namespace tc {

using namespace setfile;

bool LoadSettings(const std::string& path, PolvennSettings& s, std::string& message) {
  return ReadPieces(path, message, [&](const char* line, std::string& msg) {
    if (line[0] != '%') return true;
    // The case numbers below are positions in this list, so adding or moving a key means
    // renumbering the cases with it.
    static const char* const keys[] = {"%BaudRate",      "%TStableTarget", "%TStablePeriod",
                                       "%TStableSD",     "%TStableTolerance", "%HStableTarget",
                                       "%HStablePeriod", "%HStableSD",     "%HStableTolerance"};
    const char* v = nullptr;
    int key = FindKey(line, keys, v, msg);
    if (key < 0) return false;
    switch (key) {
      case 0: s.BaudRate = static_cast<int16_t>(ReadInteger(v)); break;
      case 1: s.TStableTarget = Flag(v); break;
      case 2: s.TStablePeriod = static_cast<int32_t>(ReadInteger(v)); break;
      case 3: s.TStableSD = ToFloat(ReadReal(v)); break;
      case 4: s.TStableTolerance = ToFloat(ReadReal(v)); break;
      case 5: s.HStableTarget = Flag(v); break;
      case 6: s.HStablePeriod = static_cast<int32_t>(ReadInteger(v)); break;
      case 7: s.HStableSD = ToFloat(ReadReal(v)); break;
      case 8: s.HStableTolerance = ToFloat(ReadReal(v)); break;
    }
    return true;
  });
}

}  // namespace tc
