/*
 * Plays a script of items into a queue of 16-bit words and answers each reading request from the
 * front of that queue. The builder calls only append items; `Answer` runs `Produce`, which plays
 * what is due by the caller's clock, so the script moves on only when a request comes. Running
 * totals of words produced and sent tell when a reading has gone out whole. `m_` guards the script
 * and the queue, and `Produce` and `AppendReading` count on `Answer` holding it.
 */
#include "sim/ReadingStream.h"

#include <cmath>
#include <cstring>

namespace gsim {
namespace {

// Splits the float's raw bits, high half first: 1.0f is 3F800000 and goes out as 3F80 0000.
void PushStamp(std::vector<uint16_t>& w, float stamp) {
  uint32_t bits;
  std::memcpy(&bits, &stamp, sizeof bits);
  w.push_back(static_cast<uint16_t>(bits >> 16));
  w.push_back(static_cast<uint16_t>(bits & 0xFFFF));
}

}  // namespace

// The remainder is 0 to 60000, so the word lies between -30000 and 30000. Reading 1, word 1, step
// 37: 37 + 9001 = 9038, less 30000 is -20962, sent as AE1E.
uint16_t ReadingStream::DataWord(uint64_t reading, uint32_t word, uint32_t step) {
  // Spread over the signed range, never the marker 0x8000.
  int32_t v = static_cast<int32_t>((reading * step + word * 9001) % 60001) - 30000;
  return static_cast<uint16_t>(static_cast<int16_t>(v));
}

ReadingStream& ReadingStream::NumberFrom(uint64_t first) {
  std::lock_guard<std::mutex> g(m_);
  numberFrom_ = first;
  return *this;
}

ReadingStream& ReadingStream::StepWordsBy(uint32_t step) {
  std::lock_guard<std::mutex> g(m_);
  wordStep_ = step;
  return *this;
}

ReadingStream& ReadingStream::Header(uint8_t code, uint8_t value) {
  std::lock_guard<std::mutex> g(m_);
  Item it;
  it.words = {0x8000, static_cast<uint16_t>(code << 8 | value)};
  items_.push_back(std::move(it));
  return *this;
}

ReadingStream& ReadingStream::Exponents(int8_t voltage, int8_t current) {
  return Header(0x10, static_cast<uint8_t>(voltage)).Header(0x11, static_cast<uint8_t>(current));
}

// Each 16-bit repeat goes out as two headers, high byte first: a `stepRepeat` of 300 (012C) gives
// 2101 and 222C. `Header` takes `m_` itself, so this method must not hold it.
ReadingStream& ReadingStream::Step(uint8_t step, uint16_t stepRepeat, uint16_t scheduleRepeat) {
  Header(0x24, static_cast<uint8_t>(scheduleRepeat >> 8)).Header(0x25, static_cast<uint8_t>(scheduleRepeat));
  Header(0x21, static_cast<uint8_t>(stepRepeat >> 8)).Header(0x22, static_cast<uint8_t>(stepRepeat));
  return Header(0x23, step);
}

ReadingStream& ReadingStream::Readings(uint32_t count, ReadingShape shape) {
  std::lock_guard<std::mutex> g(m_);
  Item it;
  it.kind = Item::Kind::Readings;
  it.count = count;
  it.shape = shape;
  items_.push_back(std::move(it));
  return *this;
}

ReadingStream& ReadingStream::Control(uint8_t value, float stamp) {
  std::lock_guard<std::mutex> g(m_);
  Item it;
  it.words = {0x8000, static_cast<uint16_t>(0x2000 | value)};
  PushStamp(it.words, stamp);
  items_.push_back(std::move(it));
  return *this;
}

ReadingStream& ReadingStream::Final(uint8_t value) {
  std::lock_guard<std::mutex> g(m_);
  Item it;
  it.kind = Item::Kind::Final;
  it.words = {0x8000, static_cast<uint16_t>(0x2000 | value)};
  items_.push_back(std::move(it));
  return *this;
}

ReadingStream& ReadingStream::Hold() {
  std::lock_guard<std::mutex> g(m_);
  Item it;
  it.kind = Item::Kind::Hold;
  items_.push_back(std::move(it));
  return *this;
}

// Words given here don't wait for the sample rate, but with `reading` set they raise `produced_`
// and so use up allowance of later Readings items.
ReadingStream& ReadingStream::Raw(std::vector<uint16_t> words, bool reading) {
  std::lock_guard<std::mutex> g(m_);
  Item it;
  it.words = std::move(words);
  it.reading = reading;
  items_.push_back(std::move(it));
  return *this;
}

// Releases are counted, so one given before the script reaches its hold is kept and lets that hold
// pass.
void ReadingStream::ReleaseHold() {
  std::lock_guard<std::mutex> g(m_);
  ++releases_;
  ++releasesAsked_;
}

uint32_t ReadingStream::ReleasesAsked() const {
  std::lock_guard<std::mutex> g(m_);
  return releasesAsked_;
}

bool ReadingStream::Holding() const {
  std::lock_guard<std::mutex> g(m_);
  return item_ < items_.size() && items_[item_].kind == Item::Kind::Hold && releases_ == 0;
}

// Goes straight into the queue, past the script. `wordsProduced_` must grow with it, or the
// reading ends recorded later would point too early.
void ReadingStream::InjectHeader(uint8_t code, uint8_t value) {
  std::lock_guard<std::mutex> g(m_);
  waiting_.push_back(0x8000);
  waiting_.push_back(static_cast<uint16_t>(code << 8 | value));
  wordsProduced_ += 2;
}

void ReadingStream::AppendReading(const ReadingShape& shape) {
  const uint64_t n = produced_;
  auto push = [&](uint16_t w) {
    waiting_.push_back(w);
    ++wordsProduced_;
  };
  if (shape.overRange) push(0x8000), push(0x1C00);
  if (shape.stamped) {
    push(0x8000), push(0x2007);
    std::vector<uint16_t> s;
    PushStamp(s, rate_ > 0 ? static_cast<float>(n / rate_) : static_cast<float>(n) * 0.1f);
    push(s[0]), push(s[1]);
  }
  if (shape.voltageExponent >= 0) {
    push(0x8000), push(static_cast<uint16_t>(0x1000 | (shape.voltageExponent & 0xFF)));
    push(0x8000), push(static_cast<uint16_t>(0x1100 | (shape.currentExponent & 0xFF)));
  }
  for (uint32_t k = 0; k < shape.words; ++k) push(DataWord(numberFrom_ + n, k, wordStep_));
  // The end is noted before the delimiter, so a reading counts as sent once its last data word has
  // gone, even if the delimiter waits for the next reply.
  readingEnds_.push_back(wordsProduced_);
  if (shape.delimited) push(0x8000), push(0x3000);
  ++produced_;
}

void ReadingStream::Produce(int64_t nowMs) {
  if (startMs_ < 0) startMs_ = nowMs;
  uint64_t allowed = UINT64_MAX;
  // The 1 added makes the first reading due at once: at 10 per second, 250 ms after the start, 2 +
  // 1 = 3 readings are allowed.
  if (rate_ > 0) allowed = static_cast<uint64_t>(std::floor((nowMs - startMs_) * rate_ / 1000.0)) + 1;
  // Nothing runs far ahead of the reader: at most about two requests' worth.
  const size_t kMaxWaiting = 200000;
  while (item_ < items_.size() && waiting_.size() < kMaxWaiting) {
    Item& it = items_[item_];
    if (it.kind == Item::Kind::Hold) {
      if (releases_ == 0) return;
      --releases_;
      ++item_;
      // The readings after the hold follow at the rate from now on.
      if (rate_ > 0) startMs_ = nowMs - static_cast<int64_t>(produced_ * 1000.0 / rate_);
      // With 20 readings produced at 10 per second, a release at 5000 ms moves the start to 3000,
      // which allows 21: one reading now, and no burst for the time held.
      allowed = rate_ > 0 ? static_cast<uint64_t>(std::floor((nowMs - startMs_) * rate_ / 1000.0)) + 1 : UINT64_MAX;
      continue;
    }
    if (it.kind == Item::Kind::Readings) {
      if (done_ >= it.count) {
        ++item_;
        done_ = 0;
        continue;
      }
      // Leaving here keeps the items behind this one waiting too, so no later header overtakes a
      // reading not yet due.
      if (produced_ >= allowed) return;
      AppendReading(it.shape);
      ++done_;
      continue;
    }
    for (uint16_t w : it.words) waiting_.push_back(w);
    wordsProduced_ += it.words.size();
    if (it.reading) {
      readingEnds_.push_back(wordsProduced_);
      ++produced_;
    }
    if (it.kind == Item::Kind::Final) {
      finalProduced_ = true;
      item_ = items_.size();  // nothing follows the end of the run
      return;
    }
    ++item_;
    // A stream fed as the unit runs drops what it has played long ago.
    if (item_ >= 4096 && item_ * 2 >= items_.size()) {
      // `it` refers into `items_` and is invalid after this, so nothing below may use it.
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(item_));
      item_ = 0;
    }
  }
}

// The test for "12:" comes before `Produce` and the sending, so the reply that carries the final
// header is still a "00:" one.
std::string ReadingStream::Answer(uint32_t maxWords, int64_t nowMs) {
  std::lock_guard<std::mutex> g(m_);
  ++requests_;
  // A channel whose end has gone out is disabled: the unit says so.
  if (finalProduced_ && waiting_.empty()) return "12:";
  Produce(nowMs);
  std::string reply = "00:";
  size_t n = waiting_.size() < maxWords ? waiting_.size() : maxWords;
  reply.reserve(3 + 2 * n);
  for (size_t i = 0; i < n; ++i) {
    uint16_t w = waiting_.front();
    waiting_.pop_front();
    reply.push_back(static_cast<char>(w >> 8));
    reply.push_back(static_cast<char>(w & 0xFF));
    if (keepSent_) sent_.push_back(w);
  }
  wordsSent_ += n;
  // With two-word readings the ends are 2, 4 and so on; after 3 words sent only the first counts,
  // and the second waits for its other word.
  while (!readingEnds_.empty() && readingEnds_.front() <= wordsSent_) {
    readingEnds_.pop_front();
    ++readingsSent_;
  }
  return reply;
}

std::vector<uint16_t> ReadingStream::SentWords() const {
  std::lock_guard<std::mutex> g(m_);
  return sent_;
}

// Turning this off also forgets the words kept so far; turned on again, `SentWords` starts from
// that point.
void ReadingStream::KeepSentWords(bool keep) {
  std::lock_guard<std::mutex> g(m_);
  keepSent_ = keep;
  if (!keep) sent_.clear();
}

uint64_t ReadingStream::ReadingsSent() const {
  std::lock_guard<std::mutex> g(m_);
  return readingsSent_;
}

// Includes readings still queued, so it can run ahead of `ReadingsSent`.
uint64_t ReadingStream::ReadingsProduced() const {
  std::lock_guard<std::mutex> g(m_);
  return produced_;
}

uint64_t ReadingStream::RequestsAnswered() const {
  std::lock_guard<std::mutex> g(m_);
  return requests_;
}

bool ReadingStream::Finished() const {
  std::lock_guard<std::mutex> g(m_);
  return finalProduced_ && waiting_.empty();
}

}  // namespace gsim
