#pragma once
// The scripted reading stream of one simulated unit channel: what the
// channel answers to its reading request "GR<channel>,<words>;".
//
// The stream is 16-bit words sent high byte first: data words (signed
// readings, never 0x8000), the marker 0x8000 followed by a header word
// (code in the high byte, value in the low byte), and a 32-bit float time
// stamp (two words, high half first) after the experiment-control headers
// 2 (paused), 3 (resumed), 7 (time-stamped reading), 8 and 9.
//
// A script is a list of items played in order. Readings are produced at
// the chosen sample rate from the first request on; the headers before a
// reading come with it, the headers after the last reading at once. Each
// request takes at most the asked number of words of what has been
// produced and not yet sent (a reply may end anywhere, even inside a
// reading); with nothing waiting the reply is a bare "00:". Once the
// final header (completion or emergency stop) has gone out, the channel is
// disabled, and every further request gets "12:" ("The channel has been
// disabled").
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace gsim {

// How the readings of one Readings item look.
struct ReadingShape {
  uint32_t words = 2;           // words per reading: voltage, current, links, temperature
  bool stamped = false;         // each reading opened by 8000 2007 and its time stamp
  int voltageExponent = -1;     // 0-4: 8000 10vv opens each reading (with the current exponent)
  int currentExponent = 1;
  bool overRange = false;       // 8000 1C00 before each reading
  bool delimited = false;       // 8000 3000 after each reading
};

class ReadingStream {
 public:
  // readingsPerSecond <= 0: everything is produced at once.
  explicit ReadingStream(double readingsPerSecond = 0) : rate_(readingsPerSecond) {}

  // Script items.
  ReadingStream& Header(uint8_t code, uint8_t value);
  ReadingStream& Rate(uint8_t code) { return Header(0x15, code); }
  ReadingStream& Ranges(uint8_t voltage, uint8_t current) { return Header(0x1A, voltage).Header(0x1B, current); }
  ReadingStream& Exponents(int8_t voltage, int8_t current);
  // Schedule repeat, step repeat, then the step number (which the engine
  // takes as the step change).
  ReadingStream& Step(uint8_t step, uint16_t stepRepeat = 1, uint16_t scheduleRepeat = 1);
  ReadingStream& Readings(uint32_t count, ReadingShape shape = {});
  ReadingStream& Pause(float stamp) { return Control(2, stamp); }
  ReadingStream& Resume(float stamp) { return Control(3, stamp); }
  ReadingStream& SafetyLimit(uint8_t reason) { return Header(0x1C, reason); }
  ReadingStream& InstrumentStatus(uint8_t value) { return Header(0x00, value); }
  ReadingStream& Control(uint8_t value, float stamp);
  ReadingStream& EmergencyStop() { return Final(1); }
  ReadingStream& Complete() { return Final(4); }
  // Holds the script here (an impedance step that the unit keeps until the
  // host skips it) until ReleaseHold.
  ReadingStream& Hold();
  // Words as they stand; `reading` counts them as one reading. A unit that
  // works its readings out as it runs appends them this way.
  ReadingStream& Raw(std::vector<uint16_t> words, bool reading);

  // Numbers the readings from `first` on (0 by default): their data words
  // are DataWord(first + n, word), so streams numbered far apart never
  // send the same readings.
  ReadingStream& NumberFrom(uint64_t first);
  // Steps the data words by `step` from one reading to the next (37 by
  // default; a step sharing no factor with DataWord's period): streams of
  // different steps never send the same run of readings, however long.
  ReadingStream& StepWordsBy(uint32_t step);
  // Lets the script go on past the hold it waits at (or the next one).
  void ReleaseHold();
  bool Holding() const;
  // How many times ReleaseHold has been called.
  uint32_t ReleasesAsked() const;
  // Puts a header into the stream at once, after what has been produced
  // (the unit's answer to a range command).
  void InjectHeader(uint8_t code, uint8_t value);

  // Answers one reading request: "00:" and at most maxWords words, or
  // "12:" once the channel is disabled.
  std::string Answer(uint32_t maxWords, int64_t nowMs);

  // Every word sent so far, in order (kept unless turned off for long runs).
  std::vector<uint16_t> SentWords() const;
  void KeepSentWords(bool keep);
  uint64_t ReadingsSent() const;     // complete readings whose last word has gone out
  uint64_t ReadingsProduced() const;
  uint64_t RequestsAnswered() const;
  bool Finished() const;             // the final header has gone out

  // The data word `word` (0-based) of reading `reading` (0-based over the
  // whole stream): a reader can check the values it got.
  static uint16_t DataWord(uint64_t reading, uint32_t word, uint32_t step = kWordStep);
  static constexpr uint32_t kWordStep = 37;

 private:
  struct Item {
    enum class Kind { Words, Readings, Final, Hold } kind = Kind::Words;
    std::vector<uint16_t> words;  // Words and Final
    bool reading = false;         // Words that make one reading
    uint32_t count = 0;           // Readings
    ReadingShape shape;
  };
  ReadingStream& Final(uint8_t value);
  void Produce(int64_t nowMs);
  void AppendReading(const ReadingShape& shape);

  mutable std::mutex m_;
  double rate_;
  std::vector<Item> items_;
  size_t item_ = 0;          // next item to play
  uint32_t done_ = 0;        // readings played of the current Readings item
  int64_t startMs_ = -1;
  uint64_t produced_ = 0;    // readings produced
  uint64_t numberFrom_ = 0;  // number of the first reading's data words
  uint32_t wordStep_ = kWordStep;
  std::deque<uint16_t> waiting_;
  std::deque<uint64_t> readingEnds_;  // total-word positions where readings end
  uint64_t wordsProduced_ = 0;
  uint64_t wordsSent_ = 0;
  uint64_t readingsSent_ = 0;
  uint64_t requests_ = 0;
  bool finalProduced_ = false;
  uint32_t releases_ = 0;  // holds to pass
  uint32_t releasesAsked_ = 0;
  bool keepSent_ = true;
  std::vector<uint16_t> sent_;
};

}  // namespace gsim
