#pragma once
// The head of the experiment and project files (file id, version, date of
// last change, last save location, reserved bytes), held as the documents
// hold their texts: a field never set keeps its NULs.
#include <string>

#include "hardware/HardwareRecord.h"

class DocumentHeader {
 public:
  std::string FileId() const { return FileId_.Get(); }
  void SetFileId(const std::string& v) { FileId_.Set(v); }
  std::string version() const { return version_.Get(); }
  void SetVersion(const std::string& v) { version_.Set(v); }
  double LastModDate() const { return LastModDate_; }
  void SetLastModDate(double v) { LastModDate_ = v; }
  std::string LastSaveLocation() const { return LastSaveLocation_.Get(); }
  void SetLastSaveLocation(const std::string& v) { LastSaveLocation_.Set(v); }
  std::string ExtraBytes() const { return ExtraBytes_.Get(); }
  void SetExtraBytes(const std::string& v) { ExtraBytes_.Set(v); }

 protected:
  // Reads the head; the save location becomes the path the document was
  // actually read from (the stored one may be older, or from elsewhere).
  template <class R>
  void ReadHeader(R& r, const std::string& readFrom) {
    FileId_.Read(r);
    version_.Read(r);
    LastModDate_ = r.ReadDate();
    LastSaveLocation_.Read(r);
    LastSaveLocation_.Set(readFrom);
    ExtraBytes_.Read(r);
  }
  template <class W>
  void WriteHeader(W& w) const {
    FileId_.Write(w);
    version_.Write(w);
    w.WriteDate(LastModDate_);
    LastSaveLocation_.Write(w);
    ExtraBytes_.Write(w);
  }

  hardware::FixedText<32> FileId_;
  hardware::FixedText<16> version_;
  double LastModDate_ = 0;
  hardware::FixedText<256> LastSaveLocation_;
  hardware::FixedText<32> ExtraBytes_;
};
