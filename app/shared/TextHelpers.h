#pragma once
// GnrlFunc's text and list helpers: trimming, joining, splitting, sorting
// and comparing in a compare mode.
#include <cstdint>
#include <string>
#include <vector>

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

// The first sDecCharToFind overwritten with the first character of
// sDecCharToUse; the length never changes.
std::string ReplaceDecimalChar(const std::string& sNumber, const std::string& sDecCharToFind,
                               const std::string& sDecCharToUse);
