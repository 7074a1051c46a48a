#pragma once
// ScheduleClass: one test schedule - its saved header (file id, version
// text, last-modified date, last save location, power-booster code,
// reserved bytes, comment) and an ordered list of at most 100 steps - with
// the step-list operations of the schedule editor and the .tsc file.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/binio.h"
#include "schedule/Step.h"

namespace platform {
class Ui;
}

class ScheduleClass {
 public:
  static constexpr int kMaxSteps = 100;
  // Offsets in the .tsc file.
  static constexpr size_t kBoosterModelCodeOffset = 312;
  static constexpr size_t kCommentOffset = 344;
  static constexpr size_t kStepCountOffset = 744;
  static constexpr size_t kFirstStepOffset = 746;

  ScheduleClass();
  ScheduleClass(const ScheduleClass& o);
  ScheduleClass& operator=(const ScheduleClass& o);
  ScheduleClass(ScheduleClass&&) noexcept = default;
  ScheduleClass& operator=(ScheduleClass&&) noexcept = default;
  ~ScheduleClass();

  // -- Header. Texts have a fixed width: assigned cut or blank padded,
  // read at full width; NULs until first assigned.
  const std::string& FileId() const { return fileId_; }  // 32
  void FileId(std::string_view s) { fileId_ = FixedWidthText(s, 32); }
  const std::string& version() const { return version_; }  // 16
  void version(std::string_view s) { version_ = FixedWidthText(s, 16); }
  const std::string& LastSaveLocation() const { return lastSaveLocation_; }  // 256
  void LastSaveLocation(std::string_view s) { lastSaveLocation_ = FixedWidthText(s, 256); }
  const std::string& ExtraBytes() const { return extraBytes_; }  // 30
  void ExtraBytes(std::string_view s) { extraBytes_ = FixedWidthText(s, 30); }
  const std::string& Comment() const { return comment_; }  // 400
  void Comment(std::string_view s) { comment_ = FixedWidthText(s, 400); }

  double LastModDate = 0;        // days since 30 December 1899
  int16_t BoosterModelCode = 0;  // 0 none; n = booster model code n - 1
  int16_t StepCount = 0;         // 0 to 100
  int16_t StepIndex = 0;         // cursor for Step(); not saved

  // The step at StepIndex, created (default values) when its slot is
  // empty. An index outside 0-99 throws (subscript out of range).
  StepClass& Step() { return Slot(StepIndex); }
  // The step in slot i, created when empty; same index rule.
  StepClass& StepAt(int i) { return Slot(i); }
  // Puts a step into the slot at StepIndex (the schedule owns it from then on).
  void Step(std::unique_ptr<StepClass> obj);

  // -- File (.tsc). Both show their progress on the status line of the Ui
  // they are handed and report their failures there (message box) and
  // return False; a failed Load leaves the schedule as it was, a
  // failed Save leaves the file as it was. `noted` is told the file's name
  // first, before anything is checked: the program's project keeps it as
  // its last schedule file.
  using FileNoted = std::function<void(const std::string&)>;
  bool Load(platform::Ui& ui, const std::string& sFilename, const FileNoted& noted = {});
  // The same for a file or for a schedule's bytes in memory.
  bool Load(platform::Ui& ui, const binio::ByteSource& source, const FileNoted& noted = {});
  bool Save(platform::Ui& ui, const std::string& sFilename, const FileNoted& noted = {});

  // -- Step list
  // This schedule becomes a copy of the source's header (not its
  // LastSaveLocation) and first StepCount steps; slots behind keep their
  // steps. Both cursors end on the last step copied.
  void Copy(ScheduleClass& ClassToCopy);
  // Opens a new default step at iStep; the steps from iStep move up one.
  // With 100 steps it fails before anything moves.
  void InsertStep(int iStep);
  // The target step becomes a copy of the source step; StepCount unchanged.
  void CopyStep(int iSourceStepNum, int iTargetStepNum);
  // Drops every step whose trimmed Name is empty, keeping the others' order.
  void TidyUpStepArray();
  void SwapSteps(int istep1, int iStep2);

  // The bytes Save writes (header, StepCount, one version-"4" record per
  // step). Throws StepRecordError or an index error when it cannot be built.
  // Built in the storage of `buffer` (emptied first), so a caller that
  // builds many hands the last one back.
  std::vector<uint8_t> ToBytes(std::vector<uint8_t> buffer = {});

 private:
  StepClass& Slot(int i);
  // Writes the header, StepCount and the step records (BinFile or BinWriter).
  template <class W> void WriteFile(W& w);
  std::string fileId_, version_, lastSaveLocation_, extraBytes_, comment_;
  std::array<std::unique_ptr<StepClass>, kMaxSteps> steps_;
};

// Numbers the schedule's normal, rest and impedance steps 1, 2, 3...
void NumberFirmwareSteps(ScheduleClass& schedule);

// What the user is told of a schedule file that is not there.
inline std::string MissingScheduleText(const std::string& path) {
  return "The schedule file '" + path + "' is missing";
}
