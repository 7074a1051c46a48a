#pragma once
// Reader of impedance data files (.fra) of versions 3, 4 and 5: delivers
// the records that match a unit and channel filter, one per call.
#include <cstdint>
#include <string>

#include "datafiles/DataFileCodes.h"
#include "platform/binio.h"
#include "datafiles/ResultClass.h"

namespace platform {
class Ui;
}

class FraReaderClass {
 public:
  // A reader whose messages go to the prompt port given.
  explicit FraReaderClass(platform::Ui& ui) : ui_(ui) {}

  std::string Filename;
  const std::string& ExperimentName() const { return experimentName_; }
  // The version field with surrounding blanks removed (a NUL fill stays).
  const std::string& version() const { return version_; }
  int16_t Channel = -1;  // 0-based as stored, -1 = all
  int32_t Start = 0;     // 1-based number of the matching record wanted
  double ExperimentStartDate = 0;
  int16_t Unit = -1;  // 0-based as stored, -1 = all

  // Opens the file Filename names.
  bool OpenFile();
  // Opens a source: the file at its path, as OpenFile does, or bytes in
  // memory read the same way, with the same checks and messages. Filename
  // becomes the source's name. Bytes in memory must outlive the reading.
  bool OpenSource(const binio::ByteSource& source);
  int16_t CloseFile();
  bool GetResult(ResultClass& oResult);

  bool IsOpen() const { return in_.IsOpen(); }

 private:
  int64_t FirstRecord() const { return trimmedVersion_ == "3" ? 120 : 696; }
  platform::Ui& ui_;
  datafiles::ChunkReader in_;
  std::string experimentName_;
  std::string version_;
  std::string trimmedVersion_;
  int32_t recordsPassed_ = 0;
  datafiles::EventPacer pacer_;
};
