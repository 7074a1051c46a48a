#pragma once
// The calibration functions: default tables, a table's transfer to and
// from a unit through the instrument command path, the hand-over of a
// unit's tables to the instrument engine, the comparison of a written
// table with what the unit returned, and single constants by location.
#include <cstdint>
#include <string>

#include "caltables/CalRecords.h"
#include "shared/AppServices.h"
#include "shared/InstrumentCommand.h"

struct CalibrationState;
namespace platform {
class Ui;
class Clock;
}  // namespace platform

// ---- Default tables ---------------------------------------------------------
// ID "7350CAL" and the first five characters of sPlace (blank-padded to 12),
// Date `clock`'s time to the whole second, the fixed default constants.
CalDataUnitType MakeDefaultCalDataUnit(const platform::Clock& clock, const std::string& sPlace = {});
CalDataMainChannelType MakeDefaultCalDataMainChannel();
CalDataAuxTChannelType MakeDefaultCalDataAuxTChannel(const platform::Clock& clock, const std::string& sPlace = {});
CalDataAuxVChannelType MakeDefaultCalDataAuxVChannel(const platform::Clock& clock, const std::string& sPlace = {});

// ---- Table numbers ----------------------------------------------------------
// 0 the unit table, 1-8 main channels, 9-16 auxiliary temperature channels,
// 17-32 auxiliary voltage channels.
inline constexpr int kCalTables = 33;
CalKind CalKindOfTable(int tableNumber);  // throws platform::AppError 9 outside 0-32
// "CH<n>;": the unit's table selection.
std::string CalSelectCommand(int tableNumber);
// The packed bytes of table n (0-32) of unit iUnit's PC copy in `cal`.
std::string CalTableBytes(const CalibrationState& cal, int16_t iUnit, int tableNumber);
// Table n (0-32) of unit iUnit's PC copy in `cal` from packed bytes: the
// first bytes of the table's size, a shorter text leaving the rest zero.
void StoreCalTableBytes(CalibrationState& cal, int16_t iUnit, int tableNumber, std::string_view bytes);

// ---- Transfer with a unit ---------------------------------------------------
// A table's selection and its transfer go to the unit as one command
// string ("CH<n>;YR;" and "CH<n>;YW" followed by the packed table), so no
// other command to the unit can move the selection between them.
enum class CalTransfer {
  Ok,
  SelectRefused,  // the unit refused the selection; nothing was read or written
  Failed,         // the read or write failed (its box has been shown)
};

// Reads table n of unit iUnit into rec. The reply must be "00:" and at
// least the table's packed size; any other reply leaves rec as it was and,
// unless the selection was refused, beeps and shows the read error box
// through `ui`. A
// reply shorter than the table also writes a trace line.
template <class R>
CalTransfer ReadCalTable(platform::Ui& ui, CommandHost& commands, int tableNumber, R& rec, int16_t iUnit);
// Writes rec as table n of unit iUnit; Ok when the reply begins "00:".
// A failure other than a refused selection beeps and shows the write box.
template <class R>
CalTransfer WriteCalTable(platform::Ui& ui, CommandHost& commands, int tableNumber, const R& rec, int16_t iUnit);

// ---- The instrument engine's copy -------------------------------------------
// The engine call that takes one table of a unit (StoreCalTable). The
// class's own behaviour reaches the engine the program hosts; callers hand
// in the one to use (the program's callers the session's service, tests
// a double). Throws platform::AppError with the engine's text when the
// engine refuses the table.
class CalTableEngine {
 public:
  virtual ~CalTableEngine() = default;
  virtual void StoreCalTable(int16_t instrumentId, int16_t tableNumber, const std::string& calTableString);
  // Whose engine the class's own call reaches (nullptr: none loaded).
  CommandHost* commands = nullptr;
};
// Optional by design: with none installed, the class's own call is the
// program's.
APP_OPTIONAL_SERVICE(CalTableEngine);

// Hands all 33 tables of unit iUnit's PC copy in `cal` to the engine in
// table order. The first failure ends it with the trace line "Error
// sending cal to ActiveX = " and the reason; nothing is shown and nothing
// returned.
void SendCalToActiveX(const CalibrationState& cal, CalTableEngine& engine, int16_t iUnit);

// ---- Comparison -------------------------------------------------------------
// True when the tables differ in at least one compared field; one trace
// line "Cal tables are different @ <field>" per differing field, in record
// order. Constants compare as numbers (+0 equals -0, a NaN differs from
// any number); ID byte for byte.
template <class R>
bool CompareCalTables(const R& transmittedTable, const R& receivedTable);
inline bool CompareCalTablesUnit(const CalDataUnitType& t, const CalDataUnitType& r) { return CompareCalTables(t, r); }
inline bool CompareCalTablesMainChannel(const CalDataMainChannelType& t, const CalDataMainChannelType& r) {
  return CompareCalTables(t, r);
}
inline bool CompareCalTablesAuxTChannel(const CalDataAuxTChannelType& t, const CalDataAuxTChannelType& r) {
  return CompareCalTables(t, r);
}
inline bool CompareCalTablesAuxVChannel(const CalDataAuxVChannelType& t, const CalDataAuxVChannelType& r) {
  return CompareCalTables(t, r);
}

// ---- Single constants by location -------------------------------------------
// A location is the packed offset of a constant in its table. Get and Put
// return false for a bad location, after the box "<procedure> : Bad cal
// location!" (through `ui`); the unit table also takes 0 (ID) and 12 (Date) and does
// nothing with them (a Get gives 0). A unit or channel index outside the
// arrays throws platform::AppError 9 before anything is touched. The
// tables are the PC copy in `cal`.
bool GetCalItemFromTableUnit(platform::Ui& ui, const CalibrationState& cal, int16_t iUnit, int16_t iLocation, float& value);
bool GetCalItemFromTableMainChannel(platform::Ui& ui, const CalibrationState& cal, int16_t iUnit, int16_t iMainChannel, int16_t iLocation,
                                    float& value);
bool GetCalItemFromTableAuxTChannel(platform::Ui& ui, const CalibrationState& cal, int16_t iUnit, int16_t iAuxTChannel, int16_t iLocation,
                                    float& value);
bool GetCalItemFromTableAuxVChannel(platform::Ui& ui, const CalibrationState& cal, int16_t iUnit, int16_t iAuxVChannel, int16_t iLocation,
                                    float& value);
bool PutCalItemIntoTableUnit(platform::Ui& ui, CalibrationState& cal, int16_t iUnit, int16_t iLocation, float nValue);
bool PutCalItemIntoTableMainChannel(platform::Ui& ui, CalibrationState& cal, int16_t iUnit, int16_t iMainChannel, int16_t iLocation,
                                    float nValue);
bool PutCalItemIntoTableAuxTChannel(platform::Ui& ui, CalibrationState& cal, int16_t iUnit, int16_t iAuxTChannel, int16_t iLocation,
                                    float nValue);
bool PutCalItemIntoTableAuxVChannel(platform::Ui& ui, CalibrationState& cal, int16_t iUnit, int16_t iAuxVChannel, int16_t iLocation,
                                    float nValue);
