#pragma once
// Modbus RTU master for Kestrova controllers: reads holding registers
// (function 3) and writes multiple registers (function 16), one 16-bit
// register or one 32-bit value (two registers, high word first) at a time.
// A reply counts only when it comes from the slave asked, answers the
// function asked (or is its exception) and carries exactly the registers
// asked for; anything else is a failed attempt, retried up to three times.
#include <cstddef>
#include <cstdint>

namespace kestrova {

// Modbus CRC-16: reflected polynomial 0xA001, initial 0xFFFF; sent low byte first.
uint16_t Crc16(const uint8_t* data, size_t length);

enum ModbusCode : int {
  kModbusOk = 0,
  kModbusBadCrc = -1,
  kModbusMalformed = -2,  // also: nothing received
  kModbusException = -3,  // also: a request refused before sending
  kModbusPortNotOpen = -4,
  kModbusShortWrite = -5,
  kModbusBusy = -6,
};

inline constexpr int kMaxRegisters = 100;
inline constexpr int kMaxFrame = 320;

// What a reply must match.
struct ModbusRequest {
  uint8_t slave = 1;
  uint8_t function = 3;
  uint16_t first = 0;
  uint16_t count = 1;  // registers
};

// The link below the register operations: the port manager in the driver,
// a scripted double in tests.
class ModbusTransport {
 public:
  virtual ~ModbusTransport() = default;
  virtual bool PortOpen() = 0;
  // 0 reply bytes collected, -2 nothing came, other negative: not sent.
  virtual int Transact(const uint8_t* request, int length) = 0;
  virtual void CopyReply(uint8_t* buffer, int& capacity) = 0;
};

class ModbusLink {
 public:
  explicit ModbusLink(ModbusTransport& transport) : transport_(transport) {}

  // Stores the address when it is 1 to 247.
  void SetSlaveAddress(int address) {
    if (address >= 1 && address <= 247) slave_ = static_cast<uint8_t>(address);
  }
  int SlaveAddress() const { return slave_; }

  // Frame length, or 0 when it does not fit or asks for more than 100 registers.
  static size_t BuildReadRequest(uint8_t slave, uint16_t first, uint16_t count, uint8_t* buffer, size_t capacity);
  static size_t BuildWriteRequest(uint8_t slave, uint16_t first, const uint16_t* values, uint16_t count,
                                  uint8_t* buffer, size_t capacity);
  // One complete reply with a good CRC (stops the collection early).
  static bool IsWholeReply(const uint8_t* bytes, int length);
  // Checks a reply against its request. For function 3 the values are taken
  // as items of widthBits (16 or 32) in order. 0 good, -1 CRC wrong, -2
  // malformed or not the reply asked for, -3 exception reply.
  static int ParseReply(const uint8_t* bytes, int length, const ModbusRequest& request, int widthBits,
                        uint32_t* values);

  // Register operations: `items` values of widthBits each, from `first`.
  int ReadRegisters(uint16_t first, int widthBits, uint32_t* values, int items);
  int WriteRegisters(uint16_t first, int widthBits, const uint32_t* values, int items);
  int ReadRegister16(uint16_t reg, uint32_t& value);
  int ReadRegister32(uint16_t reg, uint32_t& value);
  int WriteRegister16(uint16_t reg, uint16_t value);
  int WriteRegister32(uint16_t reg, uint32_t value);

 private:
  int Exchange(const uint8_t* request, size_t length, const ModbusRequest& expect, int widthBits, uint32_t* values);

  ModbusTransport& transport_;
  uint8_t slave_ = 1;
};

// Float and its 32-bit register image.
uint32_t FloatBits(float f);
float BitsFloat(uint32_t bits);

}  // namespace kestrova
