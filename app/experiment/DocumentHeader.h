#pragma once
// The head of the experiment and project files (file id, version, date of
// last change, last save location, reserved bytes), held as the documents
// hold their texts: a field never set keeps its NULs.
#include <string>
#include <string_view>

#include "hardware/HardwareRecord.h"

// The last save location: written in the file's fixed field (code page
// 1252, 256 bytes), held in memory whole. A path the field cannot hold (a
// folder named in letters outside the code page, or longer than the field)
// still names the document's own folder while it is open, and its members
// are found there; the file keeps what the field can hold.
class SaveLocationText {
 public:
  std::string Get() const { return whole_ ? text_ : field_.Get(); }
  void Set(std::string_view v) {
    field_.Set(v);
    const std::string held = field_.Get();
    whole_ = held.compare(0, v.size(), v) != 0 || held.find_first_not_of(' ', v.size()) != std::string::npos;
    text_ = whole_ ? std::string(v) : std::string();
  }
  bool IsBlank() const { return !whole_ && field_.IsBlank(); }
  template <class R>
  void Read(R& r) {
    field_.Read(r);
    whole_ = false;
    text_.clear();
  }
  template <class W>
  void Write(W& w) const {
    field_.Write(w);
  }

 private:
  hardware::FixedText<256> field_;
  bool whole_ = false;  // the field cannot hold the path: text_ holds it
  std::string text_;
};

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
  SaveLocationText LastSaveLocation_;
  hardware::FixedText<32> ExtraBytes_;
};
