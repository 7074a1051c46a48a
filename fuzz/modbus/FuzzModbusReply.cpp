// libFuzzer target over the Kestrova driver's Modbus reply decoding. The
// input is a request and the replies the controller sends to it:
//   slave, function (3 read, 16 write; other values as they are),
//   first register (2 bytes, high first), registers asked for, value width
//   (odd: 32 bits, even: 16), then up to three replies, each a length byte
//   and its bytes (the last takes what is left).
// Each reply is checked alone against the request; then the link asks the
// request with the replies answering its attempts in turn.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kestrova/ModbusLink.h"

namespace {

using namespace kestrova;

// Answers each request with the next scripted reply; nothing once they run out.
class ScriptedTransport : public ModbusTransport {
 public:
  explicit ScriptedTransport(const std::vector<std::vector<uint8_t>>& replies) : replies_(replies) {}
  bool PortOpen() override { return true; }
  int Transact(const uint8_t* request, int length) override {
    if (!request || length < 8 || length > kMaxFrame) Finding("request of a bad length sent");
    if (next_ >= replies_.size()) return kModbusMalformed;
    current_ = &replies_[next_++];
    return current_->empty() ? kModbusMalformed : kModbusOk;
  }
  void CopyReply(uint8_t* buffer, int& capacity) override {
    const int n = std::min(capacity, static_cast<int>(current_->size()));
    std::memcpy(buffer, current_->data(), static_cast<size_t>(n));
    capacity = n;
  }

 private:
  [[noreturn]] static void Finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
  }
  const std::vector<std::vector<uint8_t>>& replies_;
  const std::vector<uint8_t>* current_ = nullptr;
  size_t next_ = 0;
};

std::vector<std::vector<uint8_t>> Replies(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> replies;
  while (size > 0) {
    if (replies.size() == 2) {
      replies.emplace_back(data, data + size);
      break;
    }
    const size_t n = std::min<size_t>(data[0], size - 1);
    replies.emplace_back(data + 1, data + 1 + n);
    data += 1 + n;
    size -= 1 + n;
  }
  return replies;
}

// A reply the decoder takes is whole: the link stops collecting at it.
void CheckOneReply(const std::vector<uint8_t>& reply, const ModbusRequest& request, int width) {
  std::array<uint32_t, kMaxRegisters> values{};
  const int n = static_cast<int>(reply.size());
  const int rc = ModbusLink::ParseReply(reply.data(), n, request, width, values.data());
  if (rc == kModbusOk && !ModbusLink::IsWholeReply(reply.data(), n)) {
    std::fprintf(stderr, "reply of %d bytes taken but not seen as whole\n", n);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  ModbusRequest request;
  request.slave = data[0];
  request.function = data[1];
  request.first = static_cast<uint16_t>(data[2] << 8 | data[3]);
  request.count = data[4];
  const int width = data[5] % 2 ? 32 : 16;
  const auto replies = Replies(data + 6, size - 6);
  for (const auto& reply : replies) CheckOneReply(reply, request, width);

  ScriptedTransport transport(replies);
  ModbusLink link(transport);
  link.SetSlaveAddress(request.slave);
  std::array<uint32_t, kMaxRegisters> values{};
  const int items = std::max(1, request.count / (width == 32 ? 2 : 1));
  if (request.function == 16)
    link.WriteRegisters(request.first, width, values.data(), std::min(items, kMaxRegisters / 2));
  else
    link.ReadRegisters(request.first, width, values.data(), std::min(items, kMaxRegisters / 2));
  return 0;
}
