/*
 * Builds Modbus RTU requests, sends them through the transport and checks the replies. The
 * single-register calls go to ReadRegisters or WriteRegisters, which check the arguments and build
 * the frame; Exchange then sends it, up to three times, and ParseReply compares the answer with
 * the request. Requests carry the link's current slave address, so the right one must be selected
 * beforehand. A 32-bit value takes two registers, high word first.
 */
#include "ModbusLink.h"

#include <cstring>
#include <vector>

namespace kestrova {

// Works bit by bit from the low end: the register shifts right and is combined with 0xA001
// whenever a 1 drops out.
uint16_t Crc16(const uint8_t* data, size_t length) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// Copies the bit pattern without converting the number: 1.0f gives 0x3F800000. BitsFloat is the
// reverse.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

namespace {

// The checksum goes low byte first, unlike the other two-byte fields: 0x1234 is stored as 34 12.
// The frame needs room for n + 2 bytes.
void PutCrc(uint8_t* frame, size_t n) {
  uint16_t crc = Crc16(frame, n);
  frame[n] = static_cast<uint8_t>(crc & 0xFF);
  frame[n + 1] = static_cast<uint8_t>(crc >> 8);
}

// Needs n of at least 2; both callers refuse anything shorter than 5 first.
bool CrcGood(const uint8_t* bytes, int n) {
  uint16_t crc = Crc16(bytes, static_cast<size_t>(n - 2));
  return bytes[n - 2] == (crc & 0xFF) && bytes[n - 1] == (crc >> 8);
}

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

size_t ModbusLink::BuildReadRequest(uint8_t slave, uint16_t first, uint16_t count, uint8_t* buf, size_t capacity) {
  if (!buf || capacity < 8 || count > kMaxRegisters) return 0;
  buf[0] = slave;
  buf[1] = 0x03;
  buf[2] = static_cast<uint8_t>(first >> 8);
  buf[3] = static_cast<uint8_t>(first);
  buf[4] = static_cast<uint8_t>(count >> 8);
  buf[5] = static_cast<uint8_t>(count);
  PutCrc(buf, 6);
  return 8;
}

size_t ModbusLink::BuildWriteRequest(uint8_t slave, uint16_t first, const uint16_t* values, uint16_t count,
                                     uint8_t* buf, size_t capacity) {
  // Seven bytes of header, two per register and two of checksum: one 32-bit value makes 13 bytes.
  size_t n = 9 + 2u * count;
  if (!buf || !values || count == 0 || count > kMaxRegisters || n > capacity || n > kMaxFrame) return 0;
  buf[0] = slave;
  buf[1] = 0x10;
  buf[2] = static_cast<uint8_t>(first >> 8);
  buf[3] = static_cast<uint8_t>(first);
  buf[4] = static_cast<uint8_t>(count >> 8);
  buf[5] = static_cast<uint8_t>(count);
  buf[6] = static_cast<uint8_t>(2 * count);
  for (uint16_t i = 0; i < count; ++i) {
    buf[7 + 2 * i] = static_cast<uint8_t>(values[i] >> 8);
    buf[8 + 2 * i] = static_cast<uint8_t>(values[i]);
  }
  PutCrc(buf, n - 2);
  return n;
}

// Tells the port manager when the bytes received form a complete reply. The length follows from
// the function: 5 for an exception, 8 for a write, and the byte count plus 5 for a read, so a
// 32-bit read with byte count 4 is complete at 9.
bool ModbusLink::IsWholeReply(const uint8_t* bytes, int n) {
  if (!bytes || n < 5 || n > kMaxFrame || !CrcGood(bytes, n)) return false;
  uint8_t f = bytes[1];
  if (f & 0x80) return n == 5;
  if (f == 3) return n == bytes[2] + 5;
  if (f == 16) return n == 8;
  return false;
}

// Checks the checksum before any field is interpreted, then the slave, function and size against
// the request. Values are stored only after all checks have passed, so a refused reply leaves them
// untouched.
int ModbusLink::ParseReply(const uint8_t* bytes, int n, const ModbusRequest& req, int widthBits, uint32_t* values) {
  if (!bytes || n < 5 || n > kMaxFrame || req.count < 1 || req.count > kMaxRegisters) return kModbusMalformed;
  if (!CrcGood(bytes, n)) return kModbusBadCrc;
  uint8_t address = bytes[0], f = bytes[1];
  if (address < 1 || address > 247 || address != req.slave) return kModbusMalformed;
  // An exception reply carries the requested function with the top bit set, such as 0x83 for a
  // read.
  if (f & 0x80) {
    if ((f & 0x7F) != req.function) return kModbusMalformed;
    return n == 5 ? kModbusException : kModbusMalformed;
  }
  if (f != req.function) return kModbusMalformed;
  if (f == 3) {
    int byteCount = bytes[2];
    // A short byte count would make values of the CRC bytes: exactly the
    // registers asked for, or the reply is refused.
    if (byteCount % 2 != 0 || byteCount >= 128 || !values || n != byteCount + 5 || byteCount != 2 * req.count)
      return kModbusMalformed;
    const int step = widthBits == 32 ? 2 : 1;
    if (req.count % step != 0) return kModbusMalformed;
    const uint8_t* p = bytes + 3;
    for (int i = 0; i < req.count / step; ++i) {
      // The words 0x4248 and 0x0000 become 0x42480000, which BitsFloat turns into 50.0.
      values[i] = step == 2 ? (static_cast<uint32_t>(Word(p)) << 16 | Word(p + 2)) : Word(p);
      p += 2 * step;
    }
    return kModbusOk;
  }
  if (f == 16) {
    // A write is confirmed by an echo of its first register and count; anything else may belong to
    // another request.
    if (n != 8 || Word(bytes + 2) != req.first || Word(bytes + 4) != req.count) return kModbusMalformed;
    return kModbusOk;
  }
  return kModbusMalformed;
}

// Makes up to three attempts and returns the result of the last one if none succeeds. Replies that
// ParseReply refuses are retried, exceptions included.
int ModbusLink::Exchange(const uint8_t* request, size_t length, const ModbusRequest& expect, int widthBits,
                         uint32_t* values) {
  int result = kModbusMalformed;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int rc = transport_.Transact(request, static_cast<int>(length));
    // Other transport errors end the exchange at once instead of being retried.
    if (rc != 0 && rc != kModbusMalformed) return rc;
    uint8_t reply[kMaxFrame];
    int got = kMaxFrame;
    if (rc == 0) transport_.CopyReply(reply, got);
    else got = 0;
    result = got > 0 ? ParseReply(reply, got, expect, widthBits, values) : kModbusMalformed;
    if (result == kModbusOk) return kModbusOk;
  }
  return result;
}

int ModbusLink::ReadRegisters(uint16_t first, int widthBits, uint32_t* values, int items) {
  if (!transport_.PortOpen()) return kModbusPortNotOpen;
  const int registers = items * (widthBits == 32 ? 2 : 1);
  // Register 0 stands for "none" in the maps, so it is refused before anything is sent.
  if (!values || items < 1 || registers > kMaxRegisters || first == 0) return kModbusException;
  uint8_t frame[8];
  size_t n = BuildReadRequest(slave_, first, static_cast<uint16_t>(registers), frame, sizeof frame);
  return Exchange(frame, n, {slave_, 3, first, static_cast<uint16_t>(registers)}, widthBits, values);
}

int ModbusLink::WriteRegisters(uint16_t first, int widthBits, const uint32_t* values, int items) {
  if (!transport_.PortOpen()) return kModbusPortNotOpen;
  const int step = widthBits == 32 ? 2 : 1;
  const int registers = items * step;
  if (!values || items < 1 || registers > kMaxRegisters || first == 0) return kModbusException;
  std::vector<uint16_t> words;
  for (int i = 0; i < items; ++i) {
    // The high word must go first, matching the way ParseReply joins the two.
    if (step == 2) words.push_back(static_cast<uint16_t>(values[i] >> 16));
    words.push_back(static_cast<uint16_t>(values[i]));
  }
  uint8_t frame[kMaxFrame];
  size_t n = BuildWriteRequest(slave_, first, words.data(), static_cast<uint16_t>(registers), frame, sizeof frame);
  if (n == 0) return kModbusException;
  return Exchange(frame, n, {slave_, 16, first, static_cast<uint16_t>(registers)}, widthBits, nullptr);
}

int ModbusLink::ReadRegister16(uint16_t reg, uint32_t& value) {
  // A failed 16-bit read therefore leaves 0, whereas ReadRegister32 leaves the caller's value as
  // it was.
  value = 0;
  return ReadRegisters(reg, 16, &value, 1);
}

int ModbusLink::ReadRegister32(uint16_t reg, uint32_t& value) { return ReadRegisters(reg, 32, &value, 1); }

int ModbusLink::WriteRegister16(uint16_t reg, uint16_t value) {
  uint32_t v = value;
  return WriteRegisters(reg, 16, &v, 1);
}

int ModbusLink::WriteRegister32(uint16_t reg, uint32_t value) { return WriteRegisters(reg, 32, &value, 1); }

}  // namespace kestrova
