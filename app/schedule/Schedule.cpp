#include "schedule/Schedule.h"

#include <cstdio>

#include "platform/AtomicSave.h"
#include "platform/ErrorReport.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/TextHelpers.h"
#include "shared/PathForms.h"
#include "schedule/ScheduleImage.h"
#include "schedule/StepKind.h"

namespace {

// The status text names the project's last schedule file, which holds 256
// characters.
std::string StatusName(const std::string& path) { return TrimString(FixedWidthText(path, 256)); }

const char* const kCrLf2 = "\r\n\r\n";

// File buffer of a schedule load or save: a few step records per system call.
constexpr size_t kFileBufferBytes = 64 * 1024;

void ReportLoadError(platform::Ui& ui, const std::string& description) {
  ui.MsgBox(std::string("An error occurred whilst loading the specified schedule") + kCrLf2 + description,
                        platform::MsgButtons::OK, platform::MsgIcon::Critical);
}

void ReportSaveError(platform::Ui& ui, const std::string& description) {
  ui.MsgBox(std::string("An error occurred whilst saving the specified schedule") + kCrLf2 + description,
                        platform::MsgButtons::OK, platform::MsgIcon::Critical);
}

std::string TooManySteps(int count) {
  return "The schedule holds " + std::to_string(count) + " steps; a schedule has at most " +
         std::to_string(ScheduleClass::kMaxSteps) + " steps";
}


// What a load reads before this schedule takes any of it.
struct ScheduleImage {
  std::string fileId, version, extraBytes, comment;
  double lastModDate = 0;
  int16_t boosterModelCode = 0;
  int16_t stepCount = 0;
  std::array<std::unique_ptr<StepClass>, ScheduleClass::kMaxSteps> steps;
};

// Reads the header and every step; throws on the first thing that cannot
// be read.
template <class R>
void ReadImage(R& r, ScheduleImage& in) {
  try {
    in.fileId = r.ReadText(32);
    in.version = r.ReadText(16);
    in.lastModDate = r.ReadDate();
    // The stored save location is replaced by the path read: its bytes
    // are passed over unconverted.
    char saveLocation[256];
    r.Read(saveLocation, sizeof saveLocation);
    in.boosterModelCode = r.ReadI16();
    in.extraBytes = r.ReadText(30);
    in.comment = r.ReadText(400);
    in.stepCount = r.ReadI16();
  } catch (const binio::FormatError&) {
    throw StepRecordError("The file ends inside the schedule header");
  }
  if (in.boosterModelCode < 0 || in.boosterModelCode > 10) in.boosterModelCode = 0;
  if (in.stepCount > ScheduleClass::kMaxSteps) throw StepRecordError(TooManySteps(in.stepCount));
  const int count = in.stepCount;
  // Every slot starts from a new default step, so a record of an older
  // version never keeps fields of the step that held the slot before.
  for (int i = 0; i < count; ++i) {
    auto step = std::make_unique<StepClass>();
    try {
      step->LoadOrThrow(r);
    } catch (const StepRecordError& e) {
      throw StepRecordError("Step " + std::to_string(i + 1) + " of " + std::to_string(count) +
                            " could not be read: " + e.what());
    }
    in.steps[static_cast<size_t>(i)] = std::move(step);
  }
}

}  // namespace

ScheduleClass::ScheduleClass()
    : fileId_(UnassignedText(32)),
      version_(UnassignedText(16)),
      lastSaveLocation_(UnassignedText(256)),
      extraBytes_(UnassignedText(30)),
      comment_(UnassignedText(400)) {}

ScheduleClass::~ScheduleClass() = default;

ScheduleClass::ScheduleClass(const ScheduleClass& o)
    : LastModDate(o.LastModDate),
      BoosterModelCode(o.BoosterModelCode),
      StepCount(o.StepCount),
      StepIndex(o.StepIndex),
      fileId_(o.fileId_),
      version_(o.version_),
      lastSaveLocation_(o.lastSaveLocation_),
      extraBytes_(o.extraBytes_),
      comment_(o.comment_) {
  for (size_t i = 0; i < steps_.size(); ++i)
    if (o.steps_[i]) steps_[i] = std::make_unique<StepClass>(*o.steps_[i]);
}

ScheduleClass& ScheduleClass::operator=(const ScheduleClass& o) {
  if (this != &o) {
    ScheduleClass tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

StepClass& ScheduleClass::Slot(int i) {
  if (i < 0 || i >= kMaxSteps) ThrowSubscriptOutOfRange();
  auto& p = steps_[static_cast<size_t>(i)];
  if (!p) p = std::make_unique<StepClass>();
  return *p;
}

void ScheduleClass::Step(std::unique_ptr<StepClass> obj) {
  if (StepIndex < 0 || StepIndex >= kMaxSteps) ThrowSubscriptOutOfRange();
  steps_[static_cast<size_t>(StepIndex)] = std::move(obj);
}

// ---- Step list ------------------------------------------------------------------

void ScheduleClass::Copy(ScheduleClass& src) {
  fileId_ = src.fileId_;
  version_ = src.version_;
  LastModDate = src.LastModDate;
  BoosterModelCode = src.BoosterModelCode;
  extraBytes_ = src.extraBytes_;
  comment_ = src.comment_;
  StepCount = src.StepCount;
  for (int i = 0; i < StepCount; ++i) {
    src.StepIndex = static_cast<int16_t>(i);
    Slot(i).Copy(src.Step());
  }
  StepIndex = src.StepIndex;
}

void ScheduleClass::SwapSteps(int istep1, int iStep2) {
  Slot(istep1);
  Slot(iStep2);
  std::swap(steps_[static_cast<size_t>(istep1)], steps_[static_cast<size_t>(iStep2)]);
}

void ScheduleClass::InsertStep(int iStep) {
  if (iStep < 0 || iStep >= kMaxSteps) ThrowSubscriptOutOfRange();
  for (int j = StepCount - 1; j >= iStep; --j) SwapSteps(j, j + 1);
  steps_[static_cast<size_t>(iStep)] = std::make_unique<StepClass>();
  ++StepCount;
}

void ScheduleClass::CopyStep(int iSourceStepNum, int iTargetStepNum) {
  StepClass& target = Slot(iTargetStepNum);
  StepClass& source = Slot(iSourceStepNum);
  target.Copy(source);
}

void ScheduleClass::TidyUpStepArray() {
  int w = 0;
  bool gap = false;
  for (int r = 0; r < StepCount; ++r) {
    if (TrimString(Slot(r).Name()).empty()) {
      gap = true;
    } else {
      if (gap) SwapSteps(r, w);
      ++w;
    }
  }
  StepCount = static_cast<int16_t>(w);
}

void NumberFirmwareSteps(ScheduleClass& schedule) {
  int16_t n = 0;
  for (int i = 0; i < schedule.StepCount && i < ScheduleClass::kMaxSteps; ++i) {
    StepClass& s = schedule.StepAt(i);
    if (IsUnitStep(s.StepType)) s.FirmwareStepNumber = ++n;
  }
}

// ---- File -----------------------------------------------------------------------

template <class W>
void ScheduleClass::WriteFile(W& w) {
  if (StepCount > kMaxSteps) throw StepRecordError(TooManySteps(StepCount));
  w.WriteText(fileId_, 32);
  w.WriteText(version_, 16);
  w.WriteDate(LastModDate);
  w.WriteText(lastSaveLocation_, 256);
  w.WriteI16(BoosterModelCode);
  w.WriteText(extraBytes_, 30);
  w.WriteText(comment_, 400);
  w.WriteI16(StepCount);
  for (int i = 0; i < StepCount; ++i)
    if (!Slot(i).Save(w))
      throw StepRecordError("Step " + std::to_string(i + 1) + " of " + std::to_string(StepCount) +
                            " could not be written");
}

std::vector<uint8_t> ScheduleClass::ToBytes(std::vector<uint8_t> buffer) {
  // Built in one piece: the length is the header and a record per step.
  const size_t steps = StepCount > 0 && StepCount <= kMaxSteps ? static_cast<size_t>(StepCount) : 0;
  schedule::ImageWriter w(std::move(buffer), kFirstStepOffset + steps * StepClass::kRecordSizeV4);
  WriteFile(w);
  return w.Take();
}

bool ScheduleClass::Load(platform::Ui& ui, const std::string& sFilename, const FileNoted& noted) {
  return Load(ui, binio::ByteSource::File(AbsoluteFilePath(sFilename)), noted);
}

bool ScheduleClass::Load(platform::Ui& ui, const binio::ByteSource& source, const FileNoted& noted) {
  const std::string& sFilename = source.Name();
  platform::BusyCursor busy;
  if (noted) noted(sFilename);
  ui.SetStatusText(" Loading schedule '" + StatusName(sFilename) + "'...");

  if (!source.InMemory() && !FileExists(sFilename)) {
    ui.MsgBox(MissingScheduleText(sFilename), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return false;
  }
  if (SourceFileID(source) != kIdSchedule) {
    ui.MsgBox("'" + sFilename + "' is not a valid schedule file", platform::MsgButtons::OK,
                          platform::MsgIcon::Exclamation);
    return false;
  }

  // Everything is read first: a file that cannot be read whole leaves this
  // schedule as it was. Bytes in memory are read where they lie.
  ScheduleImage in;
  try {
    if (source.InMemory()) {
      schedule::ImageReader r(source);
      ReadImage(r, in);
    } else {
      binio::BinFile r;
      r.OpenForRead(source);
      std::setvbuf(r.Handle(), nullptr, _IOFBF, kFileBufferBytes);
      ReadImage(r, in);
    }
  } catch (const std::exception& e) {
    ReportLoadError(ui, e.what());
    return false;
  }

  fileId_ = std::move(in.fileId);
  version_ = std::move(in.version);
  LastModDate = in.lastModDate;
  lastSaveLocation_ = FixedWidthText(sFilename, 256);
  BoosterModelCode = in.boosterModelCode;
  extraBytes_ = std::move(in.extraBytes);
  comment_ = std::move(in.comment);
  StepCount = in.stepCount;
  for (int i = 0; i < in.stepCount; ++i) steps_[static_cast<size_t>(i)] = std::move(in.steps[static_cast<size_t>(i)]);
  ui.SetStatusText("");
  return true;
}

bool ScheduleClass::Save(platform::Ui& ui, const std::string& sFilename, const FileNoted& noted) {
  platform::BusyCursor busy;
  if (noted) noted(sFilename);
  ui.SetStatusText(" Saving schedule '" + StatusName(sFilename) + "'...");
  try {
    if (StepCount > kMaxSteps) throw StepRecordError(TooManySteps(StepCount));
    // The records go straight into the temporary file (no copy of the
    // whole schedule in memory); a save that fails part way leaves the
    // old file whole, as the temporary file is then dropped. A read-only
    // file is refused and a link stays a link (binio::AtomicSave).
    binio::AtomicSave save(sFilename);
    std::setvbuf(save.File().Handle(), nullptr, _IOFBF, kFileBufferBytes);
    WriteFile(save.File());
    save.Commit();
  } catch (const std::exception& e) {
    ReportSaveError(ui, e.what());
    return false;
  }
  ui.SetStatusText("");
  return true;
}
