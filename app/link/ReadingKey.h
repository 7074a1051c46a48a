#pragma once
// The parts of an engine reading key (type << 24 | instrument id << 16 |
// channel << 8 | reading index), as the host's handlers decode them.
#include <cstdint>

// The key without its reading index: the channel a reading set belongs to.
constexpr int32_t GetChannelID(int32_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key) & 0xFFFFFF00u); }
// Bits 31-24: the instrument type (2 a unit's DC reading, 3 an impedance
// reading), taken as a signed byte: a key whose top bit is set gives -128 to -1.
constexpr int32_t GetUnitType(int32_t key) { return static_cast<int8_t>(static_cast<uint32_t>(key) >> 24); }
// Bits 23-16: the instrument id.
constexpr int32_t GetUnit(int32_t key) { return (key >> 16) & 0xFF; }
// Bits 15-8: the channel.
constexpr int32_t GetChannel(int32_t key) { return (key >> 8) & 0xFF; }
// Bits 7-0: the reading index.
constexpr int32_t GetReadingType(int32_t key) { return key & 0xFF; }
