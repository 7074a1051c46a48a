// The step record: one layout walked by a reading and a writing archive,
// so the field order of each version lives in one place.
#include <cstring>

#include "schedule/ScheduleImage.h"
#include "schedule/Step.h"
#include "shared/GnrlFunc.h"

namespace {

constexpr size_t kFlagBytes = StepClass::kHarmonicFlags * 2;
// Flags looked at together when a record's flags are read.
constexpr size_t kFlagBlock = 64;
static_assert(StepClass::kHarmonicFlags % kFlagBlock == 0);

// True when the two bytes of every flag of a block are zero; looked at a
// word at a time.
bool AllZero(const unsigned char* block) {
  uint64_t any = 0;
  for (size_t at = 0; at < kFlagBlock * 2; at += sizeof any) {
    uint64_t word;
    std::memcpy(&word, block + at, sizeof word);
    any |= word;
  }
  return any == 0;
}

template <class R>
struct ReadArchive {
  R& r;
  void I16(int16_t& v) { v = r.ReadI16(); }
  void I32(int32_t& v) { v = r.ReadI32(); }
  void F32(float& v) { v = r.ReadF32(); }
  void Flag(bool& b) { b = r.ReadBool(); }
  void Text(std::string& s, size_t width, size_t keep) {
    s = r.ReadText(width);
    if (keep != width) s = FixedWidthText(s, keep);
  }
  void Exits(std::array<ExitStepClass, StepClass::kExitRows>& rows) {
    for (ExitStepClass& row : rows)
      if (!row.Load(r)) throw StepRecordError("An exit condition of the step could not be read");
  }
  void Flags(std::bitset<StepClass::kHarmonicFlags>& flags) {
    unsigned char raw[kFlagBytes];
    r.Read(raw, kFlagBytes);
    flags.reset();
    // Most of the 4096 flags are clear: a block whose bytes are all zero
    // is passed over whole.
    for (size_t block = 0; block < StepClass::kHarmonicFlags; block += kFlagBlock) {
      if (AllZero(raw + 2 * block)) continue;
      for (size_t i = block; i < block + kFlagBlock; ++i)
        if (raw[2 * i] != 0 || raw[2 * i + 1] != 0) flags.set(i);
    }
  }
};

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
  void Flags(std::bitset<StepClass::kHarmonicFlags>& flags) {
    unsigned char raw[kFlagBytes];
    std::memset(raw, 0, kFlagBytes);
    // Only the flags that are set are visited.
    for (size_t i = flags._Find_first(); i < StepClass::kHarmonicFlags; i = flags._Find_next(i))
      raw[2 * i] = raw[2 * i + 1] = 0xFF;
    w.Write(raw, kFlagBytes);
  }
};

// The record head's texts as a step holds them, made once: a step read or
// saved copies them into its own.
const std::string& StepClassId() {
  static const std::string id = FixedWidthText(kIdStepRecord, 32);
  return id;
}
const std::string& SavedVersion() {
  static const std::string version = FixedWidthText("4", 16);
  return version;
}

int VersionNumber(const std::string& v) {
  for (int n = 0; n <= 4; ++n)
    if (v == std::to_string(n)) return n;
  return -1;
}

}  // namespace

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
    if (v == 0)
      classId_.assign(32, '\0');
    else
      classId_ = StepClassId();
    recordVersion_ = FixedWidthText(version, 16);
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
  DbgBox("StepClass_Save : Saving one step");
  try {
    classId_ = StepClassId();
    recordVersion_ = SavedVersion();
    w.WriteText(classId_, 32);
    w.WriteText(recordVersion_, 16);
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
