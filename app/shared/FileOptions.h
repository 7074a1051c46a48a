#pragma once
// Where data files go, how they are named, read and exported.
// One area of the user's preferences (shared/Options.h); a source that
// needs only this area includes only this header.
#include <cstdint>
#include <string>

// Empty, 0 and false until LoadOptions.
struct FileOptionsType {
  std::string DataFolder;
  std::string SepChar = " ";     // one character: the CSV field separator
  int16_t CsvTime = 0;           // time stamp format of CSV files and tables
  bool CsvUnstim = false;
  bool SeqFileNaming = false;
  bool UseOldMOC = false;
  bool DataErrors = false;
  bool CorruptWarning = false;
  bool Cache = false;
  bool ResMem = false;
  bool AverageFilter = false;
};
