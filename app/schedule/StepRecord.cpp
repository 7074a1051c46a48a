// The step record: one layout walked by a reading and a writing archive,
// so the field order of each version lives in one place.
#include <bit>
#include <cstring>
#include <type_traits>

#include "schedule/ScheduleImage.h"
#include "schedule/Step.h"
#include "shared/DbgTrace.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"

namespace {

constexpr size_t kFlagBytes = StepClass::kHarmonicFlags * 2;
// The record head: its id (32 bytes) and version (16).
constexpr size_t kRecordHeadBytes = 48;
using FlagBits = std::bitset<StepClass::kHarmonicFlags>;
// The flags go 64 to a word: flag i is bit i % 64 of word i / 64.
constexpr size_t kFlagWords = StepClass::kHarmonicFlags / 64;
static_assert(StepClass::kHarmonicFlags % 64 == 0);

// Whether a set of flags is held as its words, flag i at bit i % 64 of
// word i / 64, with nothing else in it (the standard libraries do so). The
// flags are then read and written a word at a time; otherwise flag by flag.
bool FlagsAreWords() {
  if constexpr (sizeof(FlagBits) != kFlagWords * sizeof(uint64_t) || !std::is_trivially_copyable_v<FlagBits>) {
    return false;
  } else {
    static const bool words = [] {
      FlagBits probe;
      probe.set(0).set(65).set(StepClass::kHarmonicFlags - 1);
      uint64_t w[kFlagWords];
      std::memcpy(w, &probe, sizeof w);
      for (size_t i = 0; i < kFlagWords; ++i) {
        const uint64_t want = i == 0 ? 1 : i == 1 ? 2 : i == kFlagWords - 1 ? uint64_t{1} << 63 : 0;
        if (w[i] != want) return false;
      }
      return true;
    }();
    return words;
  }
}

// Eight stored bytes as a little-endian word.
[[gnu::always_inline]] inline uint64_t LittleEndianWord(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The 64 flags of 128 stored bytes (a flag is set when either of its two
// bytes is not zero) as one word, flag j at bit j. Four flags at a time:
// the top bit of each 16-bit lane becomes "lane not zero", and a multiply
// gathers the four top bits, which land apart, into four adjacent bits.
[[gnu::always_inline]] inline uint64_t FlagWord(const unsigned char* block) {
  constexpr uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFull;
  constexpr uint64_t kTop = 0x8000800080008000ull;
  constexpr uint64_t kGather = (uint64_t{1} << 48) | (uint64_t{1} << 33) | (uint64_t{1} << 18) | (uint64_t{1} << 3);
  // Most blocks are all zeros (few harmonics are stimulated): one pass
  // over their words tells so.
  uint64_t any = 0;
  for (size_t at = 0; at < 128; at += 8) any |= LittleEndianWord(block + at);
  if (any == 0) return 0;
  uint64_t word = 0;
  for (size_t at = 0; at < 128; at += 8) {
    const uint64_t w = LittleEndianWord(block + at);
    const uint64_t nonZero = (((w & kLow15) + kLow15) | w) & kTop;
    word |= (((nonZero >> 15) * kGather) >> 48 & 0xF) << (at / 2);
  }
  return word;
}

// The stored form of eight flags (bit j of the index: flag j), two bytes
// of 0xFF for a set flag and of zero for a clear one.
struct FlagBytes {
  unsigned char bytes[256][16];
  constexpr FlagBytes() : bytes{} {
    for (int v = 0; v < 256; ++v)
      for (int j = 0; j < 8; ++j)
        bytes[v][2 * j] = bytes[v][2 * j + 1] = (v >> j & 1) ? 0xFF : 0;
  }
};
constexpr FlagBytes kFlagBytesOf{};

// The flags of their 8192 stored bytes. Kept out of line (and out of the
// fuzz build's coverage): a tight loop over bytes whose comparisons say
// nothing about the record.
[[gnu::noinline]] void FlagsFromStored(const unsigned char* raw, FlagBits& flags) {
  uint64_t words[kFlagWords];
  for (size_t k = 0; k < kFlagWords; ++k) words[k] = FlagWord(raw + 128 * k);
  if (FlagsAreWords()) {
    std::memcpy(&flags, words, sizeof words);
    return;
  }
  flags.reset();
  for (size_t k = 0; k < kFlagWords; ++k)
    for (uint64_t w = words[k]; w != 0; w &= w - 1) flags.set(64 * k + static_cast<size_t>(std::countr_zero(w)));
}

// The 8192 stored bytes of the flags; the same loop kept out of line.
[[gnu::noinline]] void StoredFromFlags(const FlagBits& flags, unsigned char* raw) {
  std::memset(raw, 0, kFlagBytes);
  if (FlagsAreWords()) {
    uint64_t words[kFlagWords];
    std::memcpy(words, &flags, sizeof words);
    // Most words are clear and stay zeros; a word with flags set is
    // written eight flags at a time from their stored form.
    for (size_t k = 0; k < kFlagWords; ++k) {
      if (words[k] == 0) continue;
      for (size_t b = 0; b < 8; ++b)
        std::memcpy(raw + 128 * k + 16 * b, kFlagBytesOf.bytes[words[k] >> (8 * b) & 0xFF], 16);
    }
  } else {
    // Only the flags that are set are visited.
    for (size_t i = flags._Find_first(); i < StepClass::kHarmonicFlags; i = flags._Find_next(i))
      raw[2 * i] = raw[2 * i + 1] = 0xFF;
  }
}

template <class R>
struct ReadArchive {
  R& r;
  void I16(int16_t& v) { v = r.ReadI16(); }
  void I32(int32_t& v) { v = r.ReadI32(); }
  void F32(float& v) { v = r.ReadF32(); }
  void Flag(bool& b) { b = r.ReadBool(); }
  void Text(std::string& s, size_t width, size_t keep) {
    char raw[100];
    if (width > sizeof raw || keep > width) {
      s = r.ReadText(width);
      if (keep != width) s = FixedWidthText(s, keep);
      return;
    }
    r.Read(raw, width);
    // The text kept is the first `keep` stored bytes: every byte string
    // converts to text and back unchanged, so cutting the stored bytes
    // gives what cutting the converted text to `keep` code page bytes
    // does. Plain ASCII goes into the storage the text already has.
    const std::string_view kept(raw, keep);
    if (cp1252::IsAscii(kept))
      s.assign(kept);
    else
      s = cp1252::ToUtf8(kept);
  }
  void Exits(std::array<ExitStepClass, StepClass::kExitRows>& rows) {
    for (ExitStepClass& row : rows)
      if (!row.Load(r)) throw StepRecordError("An exit condition of the step could not be read");
  }
  void Flags(FlagBits& flags) {
    // Bytes that lie whole in memory are read where they lie.
    if constexpr (requires { r.TakeInPlace(kFlagBytes); }) {
      if (const unsigned char* at = r.TakeInPlace(kFlagBytes)) return FlagsFromStored(at, flags);
    }
    unsigned char raw[kFlagBytes];
    r.Read(raw, kFlagBytes);
    FlagsFromStored(raw, flags);
  }};

template <class W>
struct WriteArchive {
  W& w;
  void I16(int16_t& v) { w.WriteI16(v); }
  void I32(int32_t& v) { w.WriteI32(v); }
  void F32(float& v) { w.WriteF32(v); }
  void Flag(bool& b) { w.WriteBool(b); }
  void Text(std::string& s, size_t width, size_t) { w.WriteText(s, width); }
  void Exits(std::array<ExitStepClass, StepClass::kExitRows>& rows) {
    for (ExitStepClass& row : rows)
      if (!row.Save(w)) throw StepRecordError("An exit condition of the step could not be written");
  }
  void Flags(FlagBits& flags) {
    // Into memory the bytes are written in place.
    if constexpr (requires { w.SpaceInPlace(kFlagBytes); }) {
      if (unsigned char* at = w.SpaceInPlace(kFlagBytes)) return StoredFromFlags(flags, at);
    }
    unsigned char raw[kFlagBytes];
    StoredFromFlags(flags, raw);
    w.Write(raw, kFlagBytes);
  }};

// The record head's texts as a step holds them, made once: a step points
// at the one it holds.
const std::string& UnassignedClassId() {
  static const std::string id = UnassignedText(32);
  return id;
}
const std::string& UnassignedVersion() {
  static const std::string version = UnassignedText(16);
  return version;
}
const std::string& StepClassId() {
  static const std::string id = FixedWidthText(kIdStepRecord, 32);
  return id;
}
// Version "0" to "4" (0 to 4) padded with blanks, as FixedWidthText makes it.
const std::string& VersionText(int v) {
  static const std::array<std::string, 5> texts = [] {
    std::array<std::string, 5> t;
    for (int i = 0; i < 5; ++i) t[static_cast<size_t>(i)] = FixedWidthText(std::string(1, static_cast<char>('0' + i)), 16);
    return t;
  }();
  return texts[static_cast<size_t>(v)];
}

// "0" to "4" as their number; -1 for any other version text.
int VersionNumber(const std::string& v) {
  return v.size() == 1 && v[0] >= '0' && v[0] <= '4' ? v[0] - '0' : -1;
}

}  // namespace

StepClass::StepClass() : name_(UnassignedText(64)), classId_(&UnassignedClassId()), recordVersion_(&UnassignedVersion()) {}

// Field order of the record body; `version` 0 to 4 leaves out what that
// version lacks.
template <class Ar>
void StepClass::TransferBody(Ar& ar, int version) {
  ar.I16(StepType);
  ar.I16(SubType);
  ar.Text(name_, version == 0 ? 100 : 64, 64);
  ar.I16(mode);
  ar.I32(Repetitions);
  ar.F32(StartLevel);
  ar.F32(EndLevel);
  ar.F32(Amplitude);
  ar.F32(Period);
  ar.F32(Dwell);
  ar.Flag(NormalMode);
  ar.I16(NormalRate);
  ar.F32(Change);
  ar.I16(ChangeUnit);
  ar.I16(BackgroundRate);
  ar.I16(MaxMocRate);
  ar.F32(Duration);
  ar.I16(DurationUnit);
  ar.Exits(ExitSteps);
  ar.Flag(UseFra);
  ar.F32(FreqStart);
  ar.F32(FreqEnd);
  ar.I32(NumFreqPoints);
  ar.Flag(LogSweep);
  ar.F32(AcLevel);
  ar.I16(VoltageRange);
  ar.I16(CurrentRange);
  ar.I16(BandWidth);
  ar.I16(VoltageBiasRejectMode);
  ar.F32(VoltageBiasRejectLevel);
  ar.I16(CurrentBiasRejectMode);
  ar.F32(CurrentBiasRejectLevel);
  ar.I16(IntegrationMode);
  ar.F32(IntegrationPeriod);
  ar.Flag(IntegrationSeconds);
  if (version >= 1) ar.F32(PreMeasurementDelay);
  ar.I16(VoltageRelationship);
  ar.I16(FirmwareStepNumber);
  ar.F32(MinVoltage);
  ar.Flag(ControlOutputAStatus);
  ar.Flag(ControlOutputBStatus);
  ar.Flag(ControlOutputCStatus);
  if (version >= 2) {
    ar.Flag(FraControlOutputAStatus);
    ar.Flag(FraControlOutputBStatus);
    ar.Flag(FraControlOutputCStatus);
  }
  ar.I16(ImpedanceChannelSelection);
  if (version >= 1) {
    ar.Flag(SpectralAnalysis);
    ar.F32(BaseFreq);
    ar.I16(NumDecades);
    ar.Flags(Harmonics);
  }
  if (version >= 3) {
    ar.I16(MainInputRange);
    ar.I16(RefInputRange);
    ar.Flag(AllHarmonics);
  }
  if (version >= 4) ar.Flag(MeasureUnstimulated);
}

template <class R>
void StepClass::LoadOrThrow(R& r) {
  try {
    const std::string version = ReadRecordHead(r, kIdStepRecord);
    const int v = VersionNumber(version);
    if (v < 0) {
      DbgBox("Unsupported Step Class Version!");
      throw StepRecordError("Unsupported Step Class Version! (record version \"" + version + "\")");
    }
    // A version-0 record has no head: its id reads as NULs.
    classId_ = v == 0 ? &UnassignedClassId() : &StepClassId();
    recordVersion_ = &VersionText(v);
    if constexpr (std::is_same_v<R, schedule::ImageReader>) {
      // A body that lies whole before the end of the image (the version-4
      // body is the longest) is read with no check per field.
      if (r.Remaining() >= kRecordSizeV4 - kRecordHeadBytes) {
        schedule::BlockReader block(r.Here());
        ReadArchive<schedule::BlockReader> ar{block};
        TransferBody(ar, v);
        r.Skip(block.Pos());
        return;
      }
    }
    ReadArchive<R> ar{r};
    TransferBody(ar, v);
  } catch (const binio::FormatError& e) {
    DbgBox(std::string("StepClass_Load : ") + e.what());
    throw StepRecordError("The step record is incomplete (" + std::string(e.what()) + ")");
  } catch (const binio::IoError& e) {
    DbgBox(std::string("StepClass_Load : ") + e.what());
    throw StepRecordError(e.what());
  }
}

template <class R>
bool StepClass::Load(R& r) {
  try {
    LoadOrThrow(r);
    return true;
  } catch (const StepRecordError&) {
    return false;
  }
}

template <class W>
bool StepClass::Save(W& w) {
  // The trace line is made once, not for every step saved.
  static const std::string savingLine = "StepClass_Save : Saving one step";
  DbgBox(savingLine);
  try {
    classId_ = &StepClassId();
    recordVersion_ = &VersionText(4);
    w.WriteText(*classId_, 32);
    w.WriteText(*recordVersion_, 16);
    WriteArchive<W> ar{w};
    TransferBody(ar, 4);
    return true;
  } catch (const std::exception& e) {
    DbgBox(std::string("StepClass_Save : ") + e.what());
    return false;
  }
}

template void StepClass::LoadOrThrow(binio::BinFile&);
template void StepClass::LoadOrThrow(binio::BinReader&);
template void StepClass::LoadOrThrow(schedule::ImageReader&);
template bool StepClass::Load(binio::BinFile&);
template bool StepClass::Load(binio::BinReader&);
template bool StepClass::Save(binio::BinFile&);
template bool StepClass::Save(binio::BinWriter&);
template bool StepClass::Save(schedule::ImageWriter&);
