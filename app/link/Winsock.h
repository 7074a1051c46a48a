#pragma once
// The program's IPv4 address functions. An address value is a signed
// 32-bit integer holding the address in network byte order as it lies in
// memory (first octet in the lowest byte: 169.254.255.1 is 0x01FFFEA9); -1
// (255.255.255.255) also means no address. No connection is opened here:
// the instruments are reached through the engine.
#include <cstdint>
#include <optional>
#include <string>

namespace Winsock {

// Whether the sockets layer has been started (one per program session,
// kept by its owner and handed in).
struct SocketsLayer {
  bool started = false;
};

// The socket library needs no start on this system: only the started
// flag is kept. True; sDescription receives the library's description.
bool StartWinsock(SocketsLayer& layer, std::string& sDescription);
void EndWinsock(SocketsLayer& layer);
bool Started(const SocketsLayer& layer);

// A dotted address of exactly four decimal parts 0-255 ("010" is 10, never
// octal), or nothing.
std::optional<int32_t> ParseDottedAddress(const std::string& text);
// A dotted address, or else a host name looked up for IPv4 addresses
// only (the first one found); -1 when the text names no address. Text made
// of digits and dots only is never looked up as a name.
int32_t ResolveHostname(const std::string& hostname);
// The value's dotted text ("0.0.0.0" for 0, "255.255.255.255" for -1).
std::string GetIPAddressAsString(int32_t inn);
// True exactly when the text holds three "." characters.
bool IsIPAddress(const std::string& sAddr);
// Part 1-4 of a dotted text: the text before the first ".", between the
// first and second, between the second and third, after the third
// (further dots included); any other part number gives "". A text with too
// few dots for the part throws platform::AppError 5.
std::string ExtractIPaddressPart(const std::string& sFullAddress, int16_t iPartToExtract);

}  // namespace Winsock
