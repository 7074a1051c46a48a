// libFuzzer target: a unit channel's reading stream decodes to the same
// events, readings and .dat words whether it arrives as one reply or cut
// into two replies. The input is
//   cut position (2 bytes, little-endian; taken modulo the stream's length
//   plus one), output buffer size of the cut form (one byte: from the
//   decoder's smallest, kIntermediateSize, on; 255 for 64 KB; the whole
//   form always has 64 KB),
//   the auxiliary voltage channels of links 1-4 (255: none), the auxiliary
//   temperature channel (one byte), then the stream's bytes.
// Each form is decoded as the experiment decodes a channel's replies: "00:"
// and the bytes, ProcessData again while the output buffer fills, and the
// decoder's pending unit handed over when the stream ends. A difference
// stops the run.
//
// Built twice: fuzz_decoder_cut cuts at any byte, as a connection may
// split a reply; fuzz_decoder_cut_words (GALVORA_FUZZ_CUT_AT_WORDS) cuts
// only between 16-bit words, the cuts a decoder that does not carry a
// half word from one reply to the next must already take.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/datafiles/CReadingDecoder.h"
#include "support/ReadingSinks.h"

using namespace gctl;
using namespace gctl::datapath;

namespace {

constexpr size_t kLargeOutput = 65536;

#ifdef GALVORA_FUZZ_CUT_AT_WORDS
constexpr bool kCutAtWords = true;
#else
constexpr bool kCutAtWords = false;
#endif

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// Everything the decoder tells its channel, as text. Step records carry
// their offset in the whole output, not in the buffer of the call.
class RecordingSink : public testsupport::LoggingReadingSink {
 public:
  void StatusChange(uint32_t code) override { log.push_back("status " + Hex(code)); }
  void StepNumberChange(const SChannel7350Step& s) override { log.push_back("event " + StepText(s)); }
  void StepChange(const SChannel7350Step& s) override { log.push_back("file " + StepText(s)); }
  void ChannelPause(uint32_t bits) override { log.push_back("pause " + Hex(bits)); }
  void ChannelResume(uint32_t bits) override { log.push_back("resume " + Hex(bits)); }
  void VoltageRangeChange(uint32_t r) override { log.push_back("vrange " + Hex(r)); }
  void CurrentRangeChange(uint32_t r) override { log.push_back("irange " + Hex(r)); }
  void SafetyLimitExceeded(uint32_t r) override { log.push_back("safety " + Hex(r)); }
  double VoltageScalingFactor() override { return 1.0; }
  double CurrentScalingFactor() override { return 1.0; }
  bool PublishReading(const std::array<double, kReadingsPerSet7350>& set) override {
    std::string s = "reading";
    char b[32];
    for (double v : set) {
      std::snprintf(b, sizeof b, " %a", v);
      s += b;
    }
    log.push_back(s);
    return true;
  }
};

struct Shape {
  std::array<uint8_t, 4> links{};
  int16_t auxTemperature = 0;
  size_t capacity = kLargeOutput;
};

struct Decoded {
  std::vector<std::string> log;
  std::string output;
  int32_t result = kOk;
};

// Decodes the replies one after the other, as the experiment does.
Decoded Decode(const Shape& shape, const std::vector<std::string>& bodies) {
  RecordingSink sink;
  CReadingDecoder decoder(sink);
  decoder.SetChannelNumber(0);
  decoder.Start(shape.links, shape.auxTemperature);
  Decoded run;
  std::vector<uint8_t> buf(shape.capacity);
  for (const std::string& body : bodies) {
    const std::string reply = "00:" + body;
    size_t position = 3, before = 0, written = 0;
    do {
      before = position;
      run.result = decoder.ProcessData(reply, position, buf.data(), buf.size(), written);
      run.output.append(reinterpret_cast<const char*>(buf.data()), written);
      sink.base += written;
    } while (run.result == kFalse && position != before);
    if (run.result != kOk) break;  // the experiment stops the channel
  }
  if (run.result == kOk) {
    size_t written = 0;
    run.result = decoder.FlushPending(buf.data(), buf.size(), written);
    run.output.append(reinterpret_cast<const char*>(buf.data()), written);
  }
  run.log = std::move(sink.log);
  return run;
}

[[noreturn]] void Differs(const char* what, size_t cut, size_t length) {
  std::fprintf(stderr, "stream of %zu bytes cut at byte %zu decodes to other %s than whole\n", length, cut, what);
  std::abort();
}

std::string HexBytes(const std::string& bytes, size_t from, size_t count) {
  std::string s;
  char b[4];
  for (size_t i = from; i < bytes.size() && i < from + count; ++i) {
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(bytes[i]));
    s += b;
  }
  return s;
}

// Shows where the two outputs part.
void ShowFirstDifference(const std::string& whole, const std::string& cut) {
  size_t i = 0;
  while (i < whole.size() && i < cut.size() && whole[i] == cut[i]) ++i;
  const size_t from = i < 8 ? 0 : i - 8;
  std::fprintf(stderr, "output of %zu and %zu bytes parts at byte %zu: whole ...%s, cut ...%s\n", whole.size(),
               cut.size(), i, HexBytes(whole, from, 24).c_str(), HexBytes(cut, from, 24).c_str());
}

// Shows the first line where the two logs part.
void ShowFirstDifference(const Decoded& whole, const Decoded& cut) {
  size_t i = 0;
  while (i < whole.log.size() && i < cut.log.size() && whole.log[i] == cut.log[i]) ++i;
  std::fprintf(stderr, "line %zu: whole \"%s\", cut \"%s\"\n", i,
               i < whole.log.size() ? whole.log[i].c_str() : "(none)",
               i < cut.log.size() ? cut.log[i].c_str() : "(none)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 8;
  if (size < kHead) return 0;
  Shape shape;
  for (size_t i = 0; i < 4; ++i) shape.links[i] = data[3 + i];
  shape.auxTemperature = data[7];
  const std::string stream(reinterpret_cast<const char*>(data + kHead), size - kHead);
  size_t cut = static_cast<size_t>(data[0] | data[1] << 8) % (stream.size() + 1);
  if (kCutAtWords) cut -= cut % 2;

  const Decoded whole = Decode(shape, {stream});
  // A stream that fails (an overfull unit) is compared with the whole
  // form's output buffer only: how much was handed over before the
  // failure depends on the buffer.
  if (whole.result == kOk)
    shape.capacity = data[2] == 255 ? kLargeOutput : CReadingDecoder::kIntermediateSize + size_t{data[2]};
  const Decoded cutInTwo = Decode(shape, {stream.substr(0, cut), stream.substr(cut)});
  if (cutInTwo.log != whole.log) {
    ShowFirstDifference(whole, cutInTwo);
    Differs("events or readings", cut, stream.size());
  }
  if (cutInTwo.output != whole.output) {
    ShowFirstDifference(whole.output, cutInTwo.output);
    std::fprintf(stderr, "results: whole %d, cut %d (output buffer %zu bytes)\n", whole.result, cutInTwo.result,
                 shape.capacity);
    Differs(".dat words", cut, stream.size());
  }
  if (cutInTwo.result != whole.result) Differs("results", cut, stream.size());
  return 0;
}
