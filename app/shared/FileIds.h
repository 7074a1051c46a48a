/*
 * Names each kind of file and record by a text id, with version texts for the files. An id has to
 * fit the 32 characters of its field in a head and a version 16, and a changed id would no longer
 * match files already written.
 */
#pragma once
// The type ids and current versions that head the program's files and the
// records inside them (GnrlFunc).

inline constexpr const char* kIdProject = "Galvora_Project";
inline constexpr const char* kIdSchedule = "Galvora_Schedule";
inline constexpr const char* kIdExperiment = "Galvora_Experiment";
inline constexpr const char* kIdGraph = "Galvora_Graph";
inline constexpr const char* kIdSystem = "Galvora_System";
inline constexpr const char* kIdData = "Galvora_Data";
inline constexpr const char* kIdFra = "Galvora_Fra";
inline constexpr const char* kIdDecodedData = "Galvora_DecodedData";
inline constexpr const char* kIdReport = "Galvora Experiment Report";

// Versions are text: as strings "12" sorts before "3", so ordering them needs numbers.
inline constexpr const char* kVerProject = "3";
inline constexpr const char* kVerSchedule = "12";
inline constexpr const char* kVerExperiment = "11";
inline constexpr const char* kVerGraph = "3";
inline constexpr const char* kVerSystem = "5";
inline constexpr const char* kVerData = "12";
inline constexpr const char* kVerFra = "5";
inline constexpr const char* kVerDecodedData = "1";

// Records are matched on the whole trimmed id, so an id must not begin or end with a blank.
inline constexpr const char* kIdUnitRecord = "GalvoraUnitClass";
inline constexpr const char* kIdFraRecord = "GalvoraFraClass";
inline constexpr const char* kIdBoosterRecord = "GalvoraBoosterClass";
inline constexpr const char* kIdTempCtrlRecord = "GalvoraTempCtrlClass";
inline constexpr const char* kIdStepRecord = "GalvoraStepClass";
