#pragma once
// The FRA option's binary packets and the impedance record built from
// them. Every packet begins with a 32-bit little-endian type id:
//   0x0001xxxx response packet (32 bytes: type, 4 bytes, 24 bytes of text
//              ended by a NUL), the low 16 bits being the response code;
//   1000-1012  measurement packet of FFT size exponent n = type - 1000:
//              type, 4 bytes, base frequency (f64), 4 bytes, status bits
//              (u32), time stamp (Windows file time, u64), then the current
//              block and one voltage block, each input channel (i32), range
//              (i32), peak (f32) and N complex values (two f32 each); N is 2
//              for n = 0 and 2^(n-1) otherwise; 56 + 16N bytes in all.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gctl {

inline constexpr uint32_t kFraResponseType = 0x00010000u;
inline constexpr uint32_t kFraMeasurementType = 1000;
inline constexpr uint32_t kFraMaxExponent = 12;
inline constexpr size_t kFraResponseSize = 32;
inline constexpr size_t kFraMeasurementHeader = 32;
inline constexpr size_t kFraBlockHead = 12;

// Status bits of a measurement packet.
enum FRA_PACKET_STATUS : uint32_t {
  FRA_PACKET_LAST = 1,
  FRA_PACKET_STOPPED = 2,
  FRA_PACKET_TIMEOUT = 4,
  FRA_PACKET_OVERRANGE_REF = 8,
  FRA_PACKET_OVERRANGE_MEAS = 16,
  FRA_PACKET_AUTOINT_UNFINISHED = 32,
};

// Status flags of an impedance record.
enum IMPEDANCE_RECORD_FLAGS : int32_t {
  IMPEDANCE_RECORD_VOLTAGE_OVERRANGE = 1,
  IMPEDANCE_RECORD_CURRENT_OVERRANGE = 2,
  IMPEDANCE_RECORD_AUTOINT_UNFINISHED = 4,
  IMPEDANCE_RECORD_FFT = 8,
  IMPEDANCE_RECORD_WANTED_HARMONIC = 16,
};

// One impedance point of one input, 80 bytes as the .fra file holds it
// (natural alignment gives exactly the file's offsets on a little-endian
// host).
struct ImpedanceRecord {
  double dateTime = 0;  // OLE date, local time
  uint16_t pointNumber = 0;
  uint16_t unit = 255;
  uint16_t channel = 255;
  int16_t step = 0;
  int32_t stepRepeat = 0;
  int32_t scheduleRepeat = 0;
  int16_t voltageRange7350 = 0;
  int16_t currentRange7350 = 0;
  float amplitude = 0;
  double frequency = 0;
  double voltageReal = 0;
  double voltageImaginary = 0;
  double currentReal = 0;
  double currentImaginary = 0;
  int16_t voltageRange3315 = 0;
  int16_t currentRange3315 = 0;
  int32_t status = 0;
};
static_assert(sizeof(ImpedanceRecord) == 80, "an impedance record is 80 bytes");

// One input block of a measurement packet.
struct CFftnChanDetail {
  int32_t inputChannel = 255;
  int32_t range = 0;
  float peak = 0;
  std::vector<std::complex<float>> values;
  int32_t n = -1;
};

struct SMeasurementPacket {
  uint32_t typeId = 0;
  double baseFrequency = 0;
  uint32_t status = 0;
  uint64_t timeStamp = 0;  // Windows file time, UTC
  CFftnChanDetail current;
  CFftnChanDetail voltage;
  int32_t n = -1;
};

// Values per input for FFT exponent n (0-12).
constexpr size_t FraValuesPerInput(uint32_t n) { return n == 0 ? 2 : size_t{1} << (n - 1); }
constexpr size_t FraMeasurementSize(uint32_t n) { return 56 + 16 * FraValuesPerInput(n); }
inline bool IsFraMeasurementType(uint32_t type) {
  return type >= kFraMeasurementType && type <= kFraMeasurementType + kFraMaxExponent;
}
inline bool IsFraResponseType(uint32_t type) { return (type >> 16) == 1; }

// The type id; a packet under 4 bytes counts as zero-padded.
uint32_t FraTypeId(std::string_view packet);
// The text of a response packet; a packet under 32 bytes counts as
// zero-padded, so nothing beyond its end is read.
std::string FraResponseText(std::string_view packet);
// The status word of a measurement packet; 0 when the packet is too short
// to hold it.
uint32_t FraMeasurementStatus(std::string_view packet);

enum class FraParse { Ok, Short, BadValues };
// Parses a measurement packet. Short: the packet is shorter than its header
// or than 56 + 16N bytes (nothing is parsed then). BadValues: parsed, but a
// value is not a finite number (it is kept as it is).
FraParse ParseMeasurementPacket(std::string_view packet, SMeasurementPacket& out);

// Windows file time (100 ns since 1601, UTC) from C time and back.
inline constexpr uint64_t kFileTimeUnixOffsetSeconds = 11644473600ull;
inline constexpr uint64_t FileTimeFromUnix(int64_t seconds, uint32_t hundredsOfNs = 0) {
  return (static_cast<uint64_t>(seconds) + kFileTimeUnixOffsetSeconds) * 10000000ull + hundredsOfNs;
}

// Builds the FRA's packets (tests and the simulated FRA option).
std::string MakeFraResponse(uint32_t code, std::string_view text);
std::string MakeFraMeasurement(const SMeasurementPacket& p);

}  // namespace gctl
