#pragma once
// GeneralFunctions: the program's shared procedures (file ids and
// versions, folders and paths, text helpers, the diagnostics trace).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// ---- Text, list and pacing helpers ----------------------------------------

// Blanks (character 32) removed from both ends, then cut at the first NUL.
std::string TrimString(const std::string& sInput);
// Same, and the caller's variable receives the blank-trimmed text.
std::string TrimStringInOut(std::string& sInput);
// The text before its first NUL.
std::string RebuildString(const std::string& sIn);

// Compare modes of the text helpers: binary (by character code) or text
// (without regard to letter case).
inline constexpr int kCompareBinary = 0;
inline constexpr int kCompareText = 1;

// True when |dFirst - dSecond| is below 0.1 to the power iDP (a negative
// iDP counts as 0); a difference equal to the bound is not close.
bool IsCloseTo(double dFirst, double dSecond, int16_t iDP);
// True when a library of that file name is loaded in this process (nothing
// is loaded by asking).
bool IsDllLoaded(const std::string& Name);
// Yields to the event loop at most every 50 ms; cheap between yields.
void SometimesDoEvents();
// Elements joined with the separator; an empty list is an error.
std::string Join(const std::vector<std::string>& parts, const std::string& sep);
// Cuts sIn at sDelim. Splitting stops at the first empty part (two
// delimiters in a row); the last element is always the unsplit rest.
std::vector<std::string> Split(const std::string& sIn, const std::string& sDelim, int32_t nLimit = -1,
                               int bCompare = kCompareBinary);
// The text before the first sDelim; sIn loses it and the delimiter. When
// sDelim is not found: an empty text, sIn unchanged.
std::string ReadUntil(std::string& sIn, const std::string& sDelim, int bCompare = kCompareBinary);
void SortStrings(std::vector<std::string>& Strings, int16_t compare = kCompareBinary);
void QuickSort(std::vector<std::string>& Field, int32_t LB, int32_t UB, int16_t compare = kCompareBinary);
// Three-way comparison in a compare mode (negative, 0, positive).
int CompareText(const std::string& a, const std::string& b, int compare);

// ---- Diagnostics trace ---------------------------------------------------

// The one trace call: the line goes to the current platform service set's
// trace sink (platform::SetTraceSink), which is the diagnostics trace (a
// time-stamped line to the diagnostics window and the log file) while the
// diagnostics window is loaded; dropped when no sink is installed or no
// service set is current. lFlag and sTitle are accepted and not used; no
// box is ever shown.
void DbgBox(const std::string& sText, int32_t lFlag = 0, const std::string& sTitle = {});
// True when a trace sink takes DbgBox's lines now: a caller that makes
// many lines, or costly ones, asks first and makes none that go nowhere.
bool TraceTaken();

// ---- Folders and paths ---------------------------------------------------

// Special folders asked for by id: the user's documents folder and the
// user's application-data base folder.
inline constexpr int32_t CSIDL_PERSONAL = 5;
inline constexpr int32_t CSIDL_APPDATA = 26;
inline constexpr int32_t CSIDL_LOCAL_APPDATA = 28;
inline constexpr int32_t CSIDL_PROFILE = 40;

// The user's folder of that id ($XDG_DATA_HOME for application data, the
// XDG documents folder, the home folder), without a trailing separator;
// empty for an id that has no folder here.
std::string GetPathSpecialfolder(int32_t CSIDL);
// $XDG_DATA_HOME/Galvora, created when missing; the program folder when it
// cannot be created.
std::string GetPathAppData();
std::string GetPathLogFile();
// The folder of the program's own files (help, chamber .set files, tips)
// and that of its libraries (engine, support library, chamber drivers):
// the executable's folder in the build tree, the share and private library
// folders of an installation.
std::string GetProgramFolder();
std::string GetProgramLibraryFolder();

bool FileExists(const std::string& sFilename);
bool DirExists(const std::string& sDirName);
// Creates every missing level; true when the folder exists afterwards.
// A Windows absolute path (from an old file) is never created.
bool CreateFolder(const std::string& sDirName);
bool IsFolderWritable(const std::string& sDirName);

// "C:\...", "C:", "\\server\..." : a path from a Windows file, kept as
// text and never taken for a file here.
bool IsWindowsAbsolutePath(const std::string& sPath);
// folder, a "/" unless the folder ends with a separator, then the name; a
// project-relative folder keeps the stored form (shared/PathForms.h).
std::string JoinPath(const std::string& folder, const std::string& name);

// The project folder (the folder of the open project's last save; empty
// while the project has never been saved) comes from the project model,
// through the current platform service set, as the folder the relative
// paths stored in documents are read against. Returns the provider it
// replaces.
std::function<std::string()> SetProjectFolderProvider(std::function<std::string()> provider);
std::string ProjectFolder();

// Path helpers accept "/" and "\" as separators.
// Text before the first "." of the file-name part.
std::string TrimOffExt(const std::string& sFilename);
// Text before the last "." of the file-name part (the whole path when the
// name has none): "run.1.dat" gives "run.1", so every data file of a run
// keeps a name of its own beside it.
std::string RunFileBase(const std::string& sFilename);
// Text after the last separator.
std::string TrimToFile(const std::string& sFullPath);
// Text before the last separator; a text without one is an error.
std::string TrimToDir(const std::string& sFullPath);
// Paths longer than 72 characters shortened to "first folders ... \file".
std::string TrimPath(const std::string& sPath);
// "\Data\x.dat" (project-relative) to a native path in the project folder.
std::string CreateAbsolutePath(const std::string& sRelPath);
// A native path inside the project folder to its project-relative form.
std::string CreateRelativePath(const std::string& sAbsPath);
// The same for a path as a record stores it (code page 1252 bytes), giving
// the stored bytes of its relative form: what converting the path to text,
// CreateRelativePath and converting back give, with no text made.
std::string CreateRelativeStoredPath(std::string_view storedPath);
// The same as a view: of `storedPath` itself when the path keeps its form
// (trimmed only: no project folder, or a path outside it), else of
// `scratch`, which then holds the relative form.
std::string_view RelativeStoredPath(std::string_view storedPath, std::string& scratch);
// The input without \ / : * ? " < > |.
std::string RemoveInvalidFilenameChars(const std::string& sInput);
// The first sDecCharToFind overwritten with the first character of
// sDecCharToUse; the length never changes.
std::string ReplaceDecimalChar(const std::string& sNumber, const std::string& sDecCharToFind,
                               const std::string& sDecCharToUse);
// The one of larger magnitude, with its sign; a on equal magnitudes.
float GetLargerOfTwo(float a, float b);

// ---- Project entry names -------------------------------------------------

// "[parent.exp]member.tsc": the entry has a parent experiment prefix.
bool HasParentExperiment(const std::string& sFullFile);
// The parent path inside the prefix; an entry without "]" (or with "]"
// first) is an error.
std::string GetParentExperiment(const std::string& sFullFile);
// The member's own path, trimmed.
std::string TrimOffParentExperiment(const std::string& sFullFile);
// A tree node text without its trailing " [comment]".
std::string TrimOffComment(const std::string& sFullFile);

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
