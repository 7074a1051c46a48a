#pragma once
// Number, byte and time conversions of GeneralFunctions: words and bytes of
// raw data files, numbers in tree-node keys, engineering prefixes, elapsed
// times as "hh:mm:ss", the CSV time column, impedance frequency lists and
// file sizes. None keeps state.
#include <cstdint>
#include <string>
#include <vector>

#include "SharedOptions.h"

// ---- Words and bytes --------------------------------------------------------

int16_t GetLoWord(int32_t dwValue);     // bits 0-15 as a signed 16-bit number
uint8_t GetHiByte(int32_t dwValue);     // bits 8-15
uint8_t GetLoByte(int32_t dwValue);     // bits 0-7
int16_t ConvertByteToInt(uint8_t bValue);  // the byte as a signed 8-bit number
// The 32-bit float whose bit pattern is byte1 (most significant) .. byte4.
float ConvertReverseIEEE754StringtoIEEE754Float(uint8_t byte1, uint8_t byte2, uint8_t byte3, uint8_t byte4);

// ---- Numbers ------------------------------------------------------------------

// Every decimal digit of the text in order, as one number ("U1C3" gives
// 13, no digits give 0). Overflow error beyond 32 bits or 32766 characters.
int32_t ExtractVal(const std::string& str);
// What an address octet box holds once the user leaves it: one full stop
// typed at its end is dropped; anything but a number from 0 to 255 becomes
// "0"; a number is kept as typed.
std::string OctetLeave(std::string text);
bool IsWholeNumber(float nNumber);
// The value with an engineering prefix (f p n u m k M G T) in the pattern
// "0.000#": 0.0015 gives "1.500m"; from 1e15 upwards the empty text.
std::string GenerateEngineeringNumberString(float nValue, char decimalChar);
// First position (from 1) where the texts differ within iLength, 0 when
// none does, -1 when the 16-bit position counter overflows.
int16_t CompareStrings(const std::string& str1, const std::string& str2, int16_t iLength);

// ---- Times --------------------------------------------------------------------

// "hh:mm:ss" (hours not limited, negative counts rounded down). lTime is
// left holding the seconds past the last whole hour.
std::string ConvertSecondsToTimeString(int32_t& lTime);
// Seconds of "s", "m:s" or "h:m:s"; -1 for a malformed text. sTime is cut
// back part by part as it is read.
int32_t ConvertTimeStringToSeconds(std::string& sTime, char decimalChar);

// The time column of a DC result in a CSV export: dateTime and
// experimentStart are OLE dates, fractionOfSecond the part of the second
// the date leaves out. csvTime 0 "hhhh:mm:ss.nnnn", 1 "ssss.nnnn",
// other "days:hh:mm:ss.nnnn".
std::string GetCsvTimeString(double dateTime, float fractionOfSecond, double experimentStart,
                             int16_t csvTime, char decimalChar);
// The same for a DC result (the data-file reader's ResultClass or any
// record with DateTime and FractionOfSecond).
template <class ResultT>
  requires requires(const ResultT& r) { r.DateTime; r.FractionOfSecond; }
std::string GetCsvTimeString(const ResultT& Result, double ExperimentStartDate, int16_t csvTime, char decimalChar) {
  return GetCsvTimeString(static_cast<double>(Result.DateTime), static_cast<float>(Result.FractionOfSecond),
                          ExperimentStartDate, csvTime, decimalChar);
}

// ---- Lists and sizes ------------------------------------------------------------

// Frequencies of an impedance sweep. Log: lPoints per decade from nStart
// to nEnd exactly; linear: lPoints values in all. A log list needs
// positive ends and points (error 5 otherwise); a linear list of one point
// is nStart alone; more than 32767 values is an overflow error.
void CreateLogLinList(bool Log, float nStart, float nEnd, int32_t lPoints, std::vector<float>& List);

// "1.0 MB", "1.0 kB" or "1024 bytes".
std::string ConvertFileSizeToKiloMegs(int32_t lSize, char decimalChar);
