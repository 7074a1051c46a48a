/*
 * Converts between IPv4 address text, host names and 32-bit values. ResolveHostname tries
 * ParseDottedAddress first and turns to the system resolver only for text that is no numeric form;
 * GetIPAddressAsString goes the other way. IsIPAddress and ExtractIPaddressPart look at the dots
 * alone and check no digits. The started flag lives in the caller's SocketsLayer, and the
 * conversions don't consult it.
 */
#include "Winsock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/ErrorReport.h"

namespace Winsock {

bool StartWinsock(SocketsLayer& layer, std::string& sDescription) {
  if (layer.started) return true;
  layer.started = true;
  sDescription = "Berkeley sockets, IPv4";
  return true;
}

void EndWinsock(SocketsLayer& layer) { layer.started = false; }

bool Started(const SocketsLayer& layer) { return layer.started; }

std::optional<int32_t> ParseDottedAddress(const std::string& text) {
  uint32_t value = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    size_t digits = 0;
    unsigned octet = 0;
    // Stopping at three digits keeps octet at 999 or less. A fourth digit is left unread, so the
    // dot check or the end check then rejects the text.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
      octet = octet * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || octet > 255) return std::nullopt;
    value |= octet << (8 * part);
  }
  if (pos != text.size()) return std::nullopt;
  return static_cast<int32_t>(value);
}

int32_t ResolveHostname(const std::string& hostname) {
  if (auto dotted = ParseDottedAddress(hostname)) return *dotted;
  if (hostname.empty() ||
      std::all_of(hostname.begin(), hostname.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
    return -1;
  // Other numeric forms ("0x7f.1", "127.1") are no dotted address either,
  // and are not handed to the resolver, which would take them.
  in_addr numeric{};
  if (inet_aton(hostname.c_str(), &numeric) != 0) return -1;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(hostname.c_str(), nullptr, &hints, &found) != 0 || !found) return -1;
  // Frees the whole result list on each way out, including the return inside the loop.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> hold(found, &freeaddrinfo);
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr) continue;
    sockaddr_in sin{};
    std::memcpy(&sin, a->ai_addr, std::min<size_t>(sizeof sin, a->ai_addrlen));
    int32_t value = 0;
    std::memcpy(&value, &sin.sin_addr, sizeof value);
    return value;
  }
  return -1;
}

std::string GetIPAddressAsString(int32_t inn) {
  in_addr a{};
  std::memcpy(&a, &inn, sizeof inn);
  char buf[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &a, buf, sizeof buf)) return "255.255.255.255";
  return std::string(buf).substr(0, 32);
}

bool IsIPAddress(const std::string& sAddr) { return std::count(sAddr.begin(), sAddr.end(), '.') == 3; }

std::string ExtractIPaddressPart(const std::string& sFullAddress, int16_t iPartToExtract) {
  if (iPartToExtract < 1 || iPartToExtract > 4) return {};
  size_t dots[3];
  int found = 0;
  for (size_t i = 0; i < sFullAddress.size() && found < 3; ++i)
    if (sFullAddress[i] == '.') dots[found++] = i;
  // Part 1 needs one dot, part 2 two, and parts 3 and 4 both need three.
  if (found < std::min<int>(iPartToExtract, 3)) throw platform::AppError(5, "Invalid procedure call or argument");
  const size_t from = iPartToExtract == 1 ? 0 : dots[iPartToExtract - 2] + 1;
  if (iPartToExtract == 4) return sFullAddress.substr(from);
  return sFullAddress.substr(from, dots[iPartToExtract - 1] - from);
}

}  // namespace Winsock
