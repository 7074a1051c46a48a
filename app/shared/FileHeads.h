#pragma once
// The heads of the program's binary files and headed records, and reading
// a file's type id and version (GnrlFunc; the ids are in FileIds.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/binio.h"

// The 48-byte head of every binary file and headed record.
struct FileIdHeader {
  static constexpr size_t kSize = 48;
  std::string FileId;   // 32 characters in the file
  std::string version;  // 16 characters in the file

  template <class W> void Write(W& w) const {
    w.WriteText(FileId, 32);
    w.WriteText(version, 16);
  }
  // Reads the raw fields (not trimmed).
  template <class R> void Read(R& r) {
    FileId = r.ReadText(32);
    version = r.ReadText(16);
  }
};

// The 344-byte head of the document files (.gvp, .tsc, .exp, .gra).
struct FileHeader {
  static constexpr size_t kSize = 344;
  std::string FileId;
  std::string version;
  double LastModDate = 0;
  std::string LastSaveLocation;  // 256 characters in the file
  std::string ExtraBytes;        // 32 characters in the file, written blank

  template <class W> void Write(W& w) const {
    w.WriteText(FileId, 32);
    w.WriteText(version, 16);
    w.WriteDate(LastModDate);
    w.WriteText(LastSaveLocation, 256);
    w.WriteText(ExtraBytes, 32);
  }
  template <class R> void Read(R& r) {
    FileId = r.ReadText(32);
    version = r.ReadText(16);
    LastModDate = r.ReadDate();
    LastSaveLocation = r.ReadText(256);
    ExtraBytes = r.ReadText(32);
  }
};

// Trimmed type id of a file; empty when there is no such file or it cannot
// be read. "Galvora_Graph" anywhere in the id field identifies a graph.
std::string GetFileID(const std::string& sFilename);
// The same for a file or for bytes in memory.
std::string SourceFileID(const binio::ByteSource& source);
// Trimmed version text of an existing file (throws when it cannot be read).
std::string GetFileVersion(const std::string& sFilename);
// Moves an open file's position back; before the first byte is an error.
void RewindFile(binio::BinFile& file, int32_t BytesToWindBackBy);
void RewindFile(binio::BinReader& file, int32_t BytesToWindBackBy);

// Reads a record's head: returns the trimmed version, or "0" (with the file
// wound back over the 32 bytes read) when the record does not start with
// `recordId`.
template <class R> std::string ReadRecordHead(R& r, std::string_view recordId);
// The same into `version`, whose storage is used again (a reader of many
// records keeps one).
template <class R> void ReadRecordHeadInto(R& r, std::string_view recordId, std::string& version);

// ---- implementation of the template ---------------------------------------

// TrimString of stored code page bytes, as bytes: blanks and NUL are the
// same in both encodings, so trimming before the text is converted gives
// what trimming after it does, with nothing copied.
inline std::string_view TrimmedBytes(std::string_view bytes) {
  const size_t b = cp1252::LeadingRun(bytes, ' ');
  if (b == bytes.size()) return {};
  const size_t end = std::min(bytes.size() - cp1252::TrailingRun(bytes, ' '), bytes.find('\0', b));
  return bytes.substr(b, end - b);
}

// Whether stored text bytes trim to `text` (which has no blank or NUL at
// either end): blanks, the text, and then the end, blanks to the end or a
// NUL (the cut). Nothing is trimmed or copied; a field that holds some
// other text fails at its first differing byte.
inline bool StoredTextIs(std::string_view bytes, std::string_view text) {
  const size_t b = cp1252::LeadingRun(bytes, ' ');
  if (bytes.size() - b < text.size() || bytes.compare(b, text.size(), text) != 0) return false;
  const std::string_view rest = bytes.substr(b + text.size());
  return rest.empty() || rest[0] == '\0' || cp1252::LeadingRun(rest, ' ') == rest.size();
}

template <class R>
void ReadRecordHeadInto(R& r, std::string_view recordId, std::string& version) {
  // The ids are plain ASCII, which reads the same in either encoding.
  char id[32];
  r.Read(id, sizeof id);
  if (!StoredTextIs(std::string_view(id, sizeof id), recordId)) {
    r.Rewind(32);
    version.assign(1, '0');
    return;
  }
  char stored[16];
  r.Read(stored, sizeof stored);
  const std::string_view trimmed = TrimmedBytes(std::string_view(stored, sizeof stored));
  if (cp1252::IsAscii(trimmed))
    version.assign(trimmed);
  else
    version = cp1252::ToUtf8(trimmed);
}

template <class R>
std::string ReadRecordHead(R& r, std::string_view recordId) {
  std::string version;
  ReadRecordHeadInto(r, recordId, version);
  return version;
}
