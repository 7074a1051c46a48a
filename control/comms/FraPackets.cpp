/*
 * Decodes and builds the FRA's binary packets. Parsing and building walk the same layout of
 * header, current block and voltage block, with the number of values per block derived from the
 * type id. Numbers are copied in host byte order, except that FraTypeId assembles the id byte by
 * byte.
 */
#include "control/comms/FraPackets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gctl {
namespace {

template <class T>
T Get(std::string_view b, size_t at) {
  T v{};
  // A field that would run past the end reads as zero; memcpy also allows offsets that are not
  // aligned.
  if (at + sizeof v <= b.size()) std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

template <class T>
void Put(std::string& b, T v) {
  b.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

uint32_t FraTypeId(std::string_view packet) {
  unsigned char head[4] = {};
  std::memcpy(head, packet.data(), std::min<size_t>(packet.size(), 4));
  return uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
}

std::string FraResponseText(std::string_view packet) {
  if (packet.size() <= 8) return std::string();
  // The text spans at most 24 bytes; without a NUL, find gives npos and all of it is kept.
  std::string_view text = packet.substr(8, std::min<size_t>(packet.size() - 8, kFraResponseSize - 8));
  return std::string(text.substr(0, text.find('\0')));
}

uint32_t FraMeasurementStatus(std::string_view packet) { return packet.size() >= 24 ? Get<uint32_t>(packet, 20) : 0; }

FraParse ParseMeasurementPacket(std::string_view b, SMeasurementPacket& p) {
  p = SMeasurementPacket{};
  p.typeId = FraTypeId(b);
  if (!IsFraMeasurementType(p.typeId) || b.size() < kFraMeasurementHeader) return FraParse::Short;
  const uint32_t n = p.typeId - kFraMeasurementType;
  const size_t count = FraValuesPerInput(n);
  // Past this check every offset read below lies inside b. For n = 3 there are 4 values per input,
  // so 120 bytes are needed and the blocks start at 32 and 76.
  if (b.size() < FraMeasurementSize(n)) return FraParse::Short;
  p.n = static_cast<int32_t>(n);
  p.baseFrequency = Get<double>(b, 8);
  p.status = Get<uint32_t>(b, 20);
  p.timeStamp = Get<uint64_t>(b, 24);
  bool finite = true;
  size_t at = kFraMeasurementHeader;
  for (CFftnChanDetail* block : {&p.current, &p.voltage}) {
    block->n = p.n;
    block->inputChannel = Get<int32_t>(b, at);
    block->range = Get<int32_t>(b, at + 4);
    block->peak = Get<float>(b, at + 8);
    block->values.resize(count);
    at += kFraBlockHead;
    for (size_t i = 0; i < count; ++i, at += 8) {
      const float re = Get<float>(b, at), im = Get<float>(b, at + 4);
      // A NaN or infinity only changes the result; parsing goes on to the end.
      finite &= std::isfinite(re) && std::isfinite(im);
      block->values[i] = {re, im};
    }
  }
  return finite ? FraParse::Ok : FraParse::BadValues;
}

std::string MakeFraResponse(uint32_t code, std::string_view text) {
  std::string b;
  Put<uint32_t>(b, kFraResponseType | (code & 0xFFFF));
  Put<uint32_t>(b, 0);
  // Cutting at 23 leaves room for a closing NUL in the 24-byte field.
  std::string t(text.substr(0, 23));
  t.resize(24, '\0');
  b += t;
  return b;
}

std::string MakeFraMeasurement(const SMeasurementPacket& p) {
  std::string b;
  const uint32_t n = p.typeId >= kFraMeasurementType ? p.typeId - kFraMeasurementType : 0;
  const size_t count = FraValuesPerInput(n);
  Put<uint32_t>(b, p.typeId);
  Put<uint32_t>(b, 0);
  Put<double>(b, p.baseFrequency);
  Put<uint32_t>(b, 0);
  Put<uint32_t>(b, p.status);
  Put<uint64_t>(b, p.timeStamp);
  for (const CFftnChanDetail* block : {&p.current, &p.voltage}) {
    Put<int32_t>(b, block->inputChannel);
    Put<int32_t>(b, block->range);
    Put<float>(b, block->peak);
    for (size_t i = 0; i < count; ++i) {
      // Missing values go out as zeros and surplus ones are left out, so the packet length follows
      // the type id.
      std::complex<float> v = i < block->values.size() ? block->values[i] : std::complex<float>{};
      Put<float>(b, v.real());
      Put<float>(b, v.imag());
    }
  }
  return b;
}

}  // namespace gctl
