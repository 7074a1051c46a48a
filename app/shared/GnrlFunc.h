#pragma once
// GeneralFunctions: the program's shared procedures (file ids and
// versions, folders and paths, text helpers, the diagnostics trace).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/binio.h"

// ---- File header and identification -------------------------------------

inline constexpr const char* kIdProject = "Galvora_Project";
inline constexpr const char* kIdSchedule = "Galvora_Schedule";
inline constexpr const char* kIdExperiment = "Galvora_Experiment";
inline constexpr const char* kIdGraph = "Galvora_Graph";
inline constexpr const char* kIdSystem = "Galvora_System";
inline constexpr const char* kIdData = "Galvora_Data";
inline constexpr const char* kIdFra = "Galvora_Fra";
inline constexpr const char* kIdDecodedData = "Galvora_DecodedData";
inline constexpr const char* kIdReport = "Galvora Experiment Report";

inline constexpr const char* kVerProject = "3";
inline constexpr const char* kVerSchedule = "12";
inline constexpr const char* kVerExperiment = "11";
inline constexpr const char* kVerGraph = "3";
inline constexpr const char* kVerSystem = "5";
inline constexpr const char* kVerData = "12";
inline constexpr const char* kVerFra = "5";
inline constexpr const char* kVerDecodedData = "1";

inline constexpr const char* kIdUnitRecord = "GalvoraUnitClass";
inline constexpr const char* kIdFraRecord = "GalvoraFraClass";
inline constexpr const char* kIdBoosterRecord = "GalvoraBoosterClass";
inline constexpr const char* kIdTempCtrlRecord = "GalvoraTempCtrlClass";
inline constexpr const char* kIdStepRecord = "GalvoraStepClass";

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
// Trimmed version text of an existing file (throws when it cannot be read).
std::string GetFileVersion(const std::string& sFilename);
// Moves an open file's position back; before the first byte is an error.
void RewindFile(binio::BinFile& file, int32_t BytesToWindBackBy);

// Reads a record's head: returns the trimmed version, or "0" (with the file
// wound back over the 32 bytes read) when the record does not start with
// `recordId`.
template <class R> std::string ReadRecordHead(R& r, const std::string& recordId);

// ---- Text helpers --------------------------------------------------------

// Blanks (character 32) removed from both ends, then cut at the first NUL.
std::string TrimString(const std::string& sInput);
// Same, and the caller's variable receives the blank-trimmed text.
std::string TrimStringInOut(std::string& sInput);
// The text before its first NUL.
std::string RebuildString(const std::string& sIn);

// ---- Diagnostics trace ---------------------------------------------------

// The one trace call: a time-stamped line to the diagnostics window and the
// log file while the diagnostics window is loaded; dropped otherwise.
void DbgBox(const std::string& sText, int32_t lFlag = 0, const std::string& sTitle = {});
// Where DbgBox lines go (the diagnostics window installs itself here).
void SetDbgBoxSink(std::function<void(const std::string&)> sink);
extern bool DebugWindowLoaded;

// ---- Folders and paths ---------------------------------------------------

bool FileExists(const std::string& sFilename);
bool DirExists(const std::string& sDirName);
bool CreateFolder(const std::string& sDirName);
bool IsFolderWritable(const std::string& sDirName);
std::string GetPathAppData();
std::string GetPathLogFile();
std::string GetPathMyData();
std::string GetProgramFolder();
extern std::string DataFolderPath;

// The project folder (the folder of the open project's last save; empty
// while the project has never been saved) comes from the project model.
void SetProjectFolderProvider(std::function<std::string()> provider);
std::string ProjectFolder();

std::string TrimOffExt(const std::string& sFilename);
std::string TrimToFile(const std::string& sFullPath);
std::string TrimToDir(const std::string& sFullPath);
std::string TrimPath(const std::string& sPath);
std::string CreateAbsolutePath(const std::string& sRelPath);
std::string CreateRelativePath(const std::string& sAbsPath);

// ---- implementation of the template ---------------------------------------

template <class R>
std::string ReadRecordHead(R& r, const std::string& recordId) {
  std::string id = TrimString(r.ReadText(32));
  if (id != recordId) {
    r.Rewind(32);
    return "0";
  }
  return TrimString(r.ReadText(16));
}
