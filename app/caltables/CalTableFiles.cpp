/*
 * Turns one unit's tables into the bytes of four kinds of file and back. ForEachRecord alone fixes
 * which records a file holds and in what order, and both the writing and the reading side walk
 * through it, so their orders agree. Saving builds all bytes before it opens the output; loading
 * fills a buffer before any table is changed. CalFileSize has to agree with that walk.
 */
#include "caltables/CalTableFiles.h"

#include <string_view>

#include "caltables/CalibrationState.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/Folders.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"

namespace {

// Calls fn(record) for each record of the file, in file order; `State`
// is CalibrationState, const or not.
template <class State, class Fn>
void ForEachRecord(State& cal, CalFile f, int u, Fn&& fn) {
  // A negative slot becomes a huge index here, which at() then refuses with std::out_of_range.
  const size_t s = static_cast<size_t>(u);
  switch (f) {
    case CalFile::Ftb:
      fn(cal.CalDataUnit.at(s));
      for (auto& r : cal.CalDataMainChannel.at(s)) fn(r);
      break;
    case CalFile::Etm:
      for (auto& r : cal.CalDataAuxTChannel.at(s)) fn(r);
      break;
    case CalFile::Ev1:
      for (int k = 0; k < 4; ++k) fn(cal.CalDataAuxVChannel.at(s)[static_cast<size_t>(k)]);
      break;
    case CalFile::Ev2:
      for (int k = 4; k < 8; ++k) fn(cal.CalDataAuxVChannel.at(s)[static_cast<size_t>(k)]);
      break;
  }
}

}  // namespace

std::string CalFileExtension(CalFile f) {
  switch (f) {
    case CalFile::Ftb: return ".ftb";
    case CalFile::Etm: return ".etm";
    case CalFile::Ev1: return ".ev1";
    case CalFile::Ev2: return ".ev2";
  }
  return {};
}

std::string CalFileBase(const std::string& chosen, CalFile f) { return TrimOffOwnExt(chosen, CalFileExtension(f)); }

size_t CalFileSize(CalFile f) {
  switch (f) {
    case CalFile::Ftb: return CalDataUnitType::kSize + kCalMainChannels * CalDataMainChannelType::kSize;
    case CalFile::Etm: return kCalAuxTChannels * CalDataAuxTChannelType::kSize;
    case CalFile::Ev1:
    case CalFile::Ev2: return 4 * CalDataAuxVChannelType::kSize;
  }
  return 0;
}

std::string CalFileBytes(const CalibrationState& cal, CalFile f, int u) {
  std::string out;
  ForEachRecord(cal, f, u, [&](const auto& r) { out += CalBytes(r); });
  return out;
}

bool StoreCalFileBytes(CalibrationState& cal, CalFile f, int u, const std::string& bytes) {
  if (bytes.size() < CalFileSize(f)) return false;
  size_t at = 0;
  ForEachRecord(cal, f, u, [&](auto& r) {
    // CalRecordFromBytes takes only its own size from the rest of the text; for .ftb the records
    // begin at 0, 84, 476 and so on, up to the end at 3220.
    r = CalRecordFromBytes<std::decay_t<decltype(r)>>(std::string_view(bytes).substr(at));
    at += r.bytes.size();
  });
  return true;
}

void SaveCalFile(const CalibrationState& cal, CalFile f, int u, const std::string& path,
                 binio::AtomicSave::AtLink atLink) {
  const std::string bytes = CalFileBytes(cal, f, u);
  binio::AtomicSave save(path, atLink);
  save.File().WriteBytes(bytes.data(), bytes.size());
  save.Commit();
}

void LoadCalFile(CalibrationState& cal, CalFile f, int u, const std::string& path) {
  // The buffer is as long as the records, so anything the file holds beyond them is not read, and
  // the store below finds its full size.
  std::string bytes(CalFileSize(f), '\0');
  binio::BinFile file(path, binio::BinFile::Mode::Read);
  const size_t got = file.ReadSome(bytes.data(), bytes.size());
  if (got < bytes.size())
    throw binio::IoError("cannot load " + path + ": the file holds " + std::to_string(got) + " of the " +
                             std::to_string(bytes.size()) + " bytes of its tables",
                         0);
  StoreCalFileBytes(cal, f, u, bytes);
}

std::string CalFileStem(const std::string& uniqueId) {
  std::string s = TrimString(uniqueId);
  for (char& c : s) {
    // Unsigned, so that UTF-8 bytes above 0x7F do not count as control characters where char is
    // signed.
    const auto b = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) c = '_';
  }
  // Repeats until no pair is left: ../x has become .._x by now and ends as ___x, while a single
  // dot stays.
  for (size_t p; (p = s.find("..")) != std::string::npos;) s.replace(p, 2, "__");
  return s.empty() ? std::string("_") : s;
}

std::string UnitCalFilePath(const std::string& uniqueId, CalFile f) {
  return GetPathAppData() + "/" + CalFileStem(uniqueId) + "_cal" + CalFileExtension(f);
}
