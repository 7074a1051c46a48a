// libFuzzer target over the FRA option's packet decoding. The input is one
// packet as the analyser sends it. Its type, response text and status are
// read as the engine reads them; a measurement packet parsed whole is
// built again from what was parsed and must give the packet's bytes back
// (the two reserved words apart, which are built as zero).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "control/comms/FraPackets.h"

using namespace gctl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view packet(reinterpret_cast<const char*>(data), size);
  const uint32_t type = FraTypeId(packet);
  if (IsFraResponseType(type)) {
    const std::string text = FraResponseText(packet);
    if (text.size() > kFraResponseSize - 8 || text.find('\0') != std::string::npos) {
      std::fprintf(stderr, "response text of %zu bytes taken from a packet\n", text.size());
      std::abort();
    }
  }
  FraMeasurementStatus(packet);
  SMeasurementPacket parsed;
  if (ParseMeasurementPacket(packet, parsed) == FraParse::Short) return 0;
  const std::string built = MakeFraMeasurement(parsed);
  std::string expected(packet.substr(0, FraMeasurementSize(static_cast<uint32_t>(parsed.n))));
  std::memset(expected.data() + 4, 0, 4);
  std::memset(expected.data() + 16, 0, 4);
  if (built != expected) {
    std::fprintf(stderr, "measurement packet of %zu bytes built again as %zu other bytes\n", expected.size(),
                 built.size());
    std::abort();
  }
  return 0;
}
