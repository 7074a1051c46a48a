#pragma once
// The layout of the DC data file (.dat), which the engine writes and the
// program reads, repairs and decodes; a decoded data file (.res) ends with
// the same summary.
//
//   header: identifier (32 bytes), version (16), start time (C time,
//     32-bit), label (32), blanks (32);
//   the channels' data blocks;
//   summary, its tables in unit-major order (unit 0-11 outer, then channel
//     0-7 or auxiliary voltage input 0-15):
//     head:  UnitPresent (16-bit per unit); FinishTime, ResultCount and
//            FinishScheduleRepeat (32-bit per channel);
//     step lists, one for each channel that has steps: count, unit and
//            channel (32-bit each), then that many step records of seven
//            32-bit fields (step number, file position, schedule repeat,
//            start time, start microseconds, rate, step repeat);
//     tail:  AuxTMap (16-bit per channel); AuxVMap (16-bit per auxiliary
//            input); Weight, Volume, Capacity, ElectrodeArea,
//            PowerBoosterCode and Reserved (32-bit float per channel);
//            then the trailer: the summary's 0-based file offset (32-bit)
//            and the tag "TWKZ".
// The tail has a fixed length, so a reader finds its tables counted back
// from the end of the file.
#include <cstdint>

namespace formats {

inline constexpr int64_t kDatHeaderBytes = 32 + 16 + 4 + 32 + 32;

inline constexpr int kSummaryUnits = 12;
inline constexpr int kSummaryChannels = 8;
inline constexpr int kSummaryAuxV = 16;

inline constexpr int64_t kSummaryCells = kSummaryUnits * kSummaryChannels;
inline constexpr int64_t kSummaryHeadBytes = 2 * kSummaryUnits + 3 * 4 * kSummaryCells;
inline constexpr int64_t kSummaryStepListHeadBytes = 3 * 4;
inline constexpr int64_t kSummaryStepBytes = 7 * 4;
inline constexpr int64_t kSummaryTrailerBytes = 4 + 4;
inline constexpr int64_t kSummaryTailBytes =
    2 * kSummaryCells + 2 * kSummaryUnits * kSummaryAuxV + 6 * 4 * kSummaryCells + kSummaryTrailerBytes;
// PowerBoosterCode, counted back from the end of the file: it is followed
// by Reserved and the trailer.
inline constexpr int64_t kSummaryBoosterCodesFromEnd = 2 * 4 * kSummaryCells + kSummaryTrailerBytes;

inline constexpr const char* kSummaryTag = "TWKZ";
inline constexpr int64_t kSummaryTagBytes = 4;

// The sizes every existing data file has: a change would leave the program
// unable to read them.
static_assert(kDatHeaderBytes == 116);
static_assert(kSummaryHeadBytes == 1176);
static_assert(kSummaryTailBytes == 2888);
static_assert(kSummaryBoosterCodesFromEnd == 776);

}  // namespace formats
