/*
 * Builds default calibration tables, carries tables between the PC copy, a unit and the
 * communications control as packed text, and compares tables or edits single constants. The table
 * number, 0 to 32, fixes both the record type and its array slot, and the transfers check that the
 * two agree before sending. A transfer judges success by the unit's reply alone and works on the
 * record its caller hands in, so updating the PC copy is a separate step. Access by location goes
 * through one shared path that checks the location first, then the unit and channel.
 */
#include "caltables/CaliFunc.h"

#include <cmath>
#include <string_view>

#include "caltables/CalibrationState.h"
#include "link/ActiveXHost.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/binio.h"
#include "platform/cp1252.h"
#include "shared/AppServices.h"
#include "shared/DbgTrace.h"
#include "shared/Format.h"
#include "shared/InstrumentCommand.h"

namespace {

// The PC's local date and time to the whole second.
double NowToTheSecond(const platform::Clock& clock) {
  DateTimeParts p = OleDateToParts(OleNow(clock));
  // The text export writes dates only to the second, so a fraction kept here would be lost when an
  // export is read back. The fraction is cut, not rounded: 12:00:00.900 becomes 12:00:00.
  p.Millisecond = 0;
  return OleDateFromParts(p);
}

template <class R>
void StampDefault(R& r, const platform::Clock& clock, const std::string& sPlace) {
  // Only the place code, the first five characters, follows the mark.
  std::string code = cp1252::FromUtf8(sPlace).substr(0, 5);
  // The cut is made in code page 1252, where a character is one byte. "Zürich" gives "Züric"; five
  // bytes of its UTF-8 form would give only "Züri", and could split a character in other names.
  // The mark's seven characters and these five fill the twelve of the ID.
  r.SetID(std::string(kCalIdMark) + cp1252::ToUtf8(code));
  r.SetDate(NowToTheSecond(clock));
}

// For constants kept once per polarity: the stem "V_gain_10V" sets both V_gain_10V_pos and
// V_gain_10V_neg to the same default.
void SetBoth(CalDataMainChannelType& r, const std::string& stem, float v) {
  r.SetSingle(stem + "_pos", v);
  r.SetSingle(stem + "_neg", v);
}

// The single error for a bad table number, unit or channel index, and also for a record type that
// does not belong to its table number.
[[noreturn]] void OutOfRange() { throw platform::AppError(9, "Subscript out of range"); }

}  // namespace

// Each x10 default is ten times its x1 partner, as with -4.9 and -49 or -0.299 and -2.99, and both
// polarities start equal. Fields are found by name at run time, so the compiler does not notice a
// misspelt one.
CalDataUnitType MakeDefaultCalDataUnit(const platform::Clock& clock, const std::string& sPlace) {
  CalDataUnitType r;
  StampDefault(r, clock, sPlace);
  r.SetSingle("V_rej_sig_gain_x1", -4.9f);
  r.SetSingle("V_rej_dac_gain_x1_pos", -55.56f);
  r.SetSingle("V_rej_dac_gain_x1_neg", -55.56f);
  r.SetSingle("V_rej_sig_gain_x10", -49.0f);
  r.SetSingle("V_rej_dac_gain_x10_pos", -555.6f);
  r.SetSingle("V_rej_dac_gain_x10_neg", -555.6f);
  r.SetSingle("I_rej_sig_gain_x1", -5.0f);
  r.SetSingle("I_rej_dac_gain_x1_pos", -0.299f);
  r.SetSingle("I_rej_dac_gain_x1_neg", -0.299f);
  r.SetSingle("I_rej_sig_gain_x10", -50.0f);
  r.SetSingle("I_rej_dac_gain_x10_pos", -2.99f);
  r.SetSingle("I_rej_dac_gain_x10_neg", -2.99f);
  return r;
}

// Takes no clock or place because, unlike the other three kinds, a main channel gets no ID or date
// stamp here.
CalDataMainChannelType MakeDefaultCalDataMainChannel() {
  CalDataMainChannelType r;
  SetBoth(r, "V_gain_10V", 14.33f);
  SetBoth(r, "V_gain_1V", 1.433f);
  SetBoth(r, "V_gain_100mV", 0.1433f);
  static const struct {
    const char* range;
    float gain, x1re, x1im, frontRe, frontIm;
  } kCurrent[] = {
      {"5a", 8.306f, 20.0f, 0.0000086f, 100.0f, 0.0000435f},
      {"500ma", 0.7551f, 1.818f, 7.9E-7f, 9.09f, 0.00000395f},
      {"50ma", 0.07483f, 0.1802f, 7.8E-8f, 0.901f, 3.9E-7f},
      {"5ma", 0.007476f, 0.018f, 7.8E-9f, 0.09f, 3.9E-8f},
      {"500ua", 0.0007475f, 0.0018f, 7.8E-10f, 0.009f, 3.9E-9f},
      {"50ua", 0.00007475f, 0.00018f, 7.8E-11f, 0.0009f, 3.9E-10f},
  };
  // Each row fills six fields. The row "5a" sets I_gain_5a_pos and I_gain_5a_neg to 8.306, then
  // the real and imaginary parts of I_const_5a_x1 and I_const_5a_front. The range text is part of
  // the field name, so it must match the record layout's spelling.
  for (const auto& c : kCurrent) {
    const std::string r1 = c.range;
    SetBoth(r, "I_gain_" + r1, c.gain);
    r.SetSingle("I_const_" + r1 + "_x1_re", c.x1re);
    r.SetSingle("I_const_" + r1 + "_x1_im", c.x1im);
    r.SetSingle("I_const_" + r1 + "_front_re", c.frontRe);
    r.SetSingle("I_const_" + r1 + "_front_im", c.frontIm);
  }
  for (const char* q : {"pos_1_0_q1", "pos_1_0_q2", "pos_1_0_q3", "pos_1_0_q4", "neg_1_0_q4", "neg_1_0_q3",
                        "neg_1_0_q2", "neg_1_0_q1"})
    r.SetSingle(std::string("Dac_gain_") + q, 1.0f);
  r.SetSingle("Pstat_x0_001", 0.0102f);
  r.SetSingle("Pstat_x0_01", 0.102f);
  r.SetSingle("Pstat_x0_1", 1.02f);
  r.SetSingle("Pstat_x1_0", 10.2f);
  r.SetSingle("Gstat_50ua", 0.0000973f);
  r.SetSingle("Gstat_500ua", 0.000973f);
  r.SetSingle("Gstat_5ma", 0.00973f);
  r.SetSingle("Gstat_50ma", 0.0974f);
  r.SetSingle("Gstat_500ma", 0.983f);
  r.SetSingle("Gstat_5a", 10.81f);
  r.SetSingle("Standby_gain", 1.0f);
  r.SetSingle("V_sig_gain", 1.0f);
  r.SetSingle("I_sig_gain", 1111.0f);
  r.SetSingle("V_const_x1_re", 0.204f);
  r.SetSingle("V_const_front_re", 1.0f);
  return r;
}

CalDataAuxTChannelType MakeDefaultCalDataAuxTChannel(const platform::Clock& clock, const std::string& sPlace) {
  CalDataAuxTChannelType r;
  StampDefault(r, clock, sPlace);
  r.SetSingle("Temp_Gain", 50.0f);
  return r;
}

CalDataAuxVChannelType MakeDefaultCalDataAuxVChannel(const platform::Clock& clock, const std::string& sPlace) {
  CalDataAuxVChannelType r;
  StampDefault(r, clock, sPlace);
  // These gains, and the three constants after the loop, hold the same values as in a main channel
  // but are written out separately, so a new default there does not reach this table.
  for (const char* end : {"_pos", "_neg"}) {
    r.SetSingle(std::string("V_gain_10V") + end, 14.33f);
    r.SetSingle(std::string("V_gain_1V") + end, 1.433f);
    r.SetSingle(std::string("V_gain_100mV") + end, 0.1433f);
  }
  r.SetSingle("V_sig_gain", 1.0f);
  r.SetSingle("V_const_x1_re", 0.204f);
  r.SetSingle("V_const_front_re", 1.0f);
  return r;
}

// ---- Table numbers ----------------------------------------------------------

CalKind CalKindOfTable(int n) {
  if (n < 0 || n >= kCalTables) OutOfRange();
  // The limits 8 and 16 are repeated in CalTableBytes and StoreCalTableBytes, and SendCalToActiveX
  // relies on the same order, so all four have to change together.
  return n == 0 ? CalKind::Unit : n <= 8 ? CalKind::MainChannel : n <= 16 ? CalKind::AuxTChannel : CalKind::AuxVChannel;
}

std::string CalSelectCommand(int tableNumber) { return "CH" + std::to_string(tableNumber) + ";"; }

// Neither number is checked here: the caller must pass a unit inside the arrays and a table from 0
// to 32. The subtractions turn table numbers into zero-based slots, so table 9 is temperature slot
// 0, table 17 is voltage slot 0 and table 32 is voltage slot 15. The result is a copy and does not
// follow later changes to the state.
std::string CalTableBytes(const CalibrationState& cal, int16_t iUnit, int n) {
  const size_t u = static_cast<size_t>(iUnit);
  if (n == 0) return std::string(CalBytes(cal.CalDataUnit[u]));
  if (n <= 8) return std::string(CalBytes(cal.CalDataMainChannel[u][static_cast<size_t>(n - 1)]));
  if (n <= 16) return std::string(CalBytes(cal.CalDataAuxTChannel[u][static_cast<size_t>(n - 9)]));
  return std::string(CalBytes(cal.CalDataAuxVChannel[u][static_cast<size_t>(n - 17)]));
}

// The inverse of CalTableBytes, with the same preconditions. The record is replaced as a whole, so
// a short text never leaves the tail of the old table behind.
void StoreCalTableBytes(CalibrationState& cal, int16_t iUnit, int n, std::string_view bytes) {
  const size_t u = static_cast<size_t>(iUnit);
  if (n == 0)
    cal.CalDataUnit[u] = CalRecordFromBytes<CalDataUnitType>(bytes);
  else if (n <= 8)
    cal.CalDataMainChannel[u][static_cast<size_t>(n - 1)] = CalRecordFromBytes<CalDataMainChannelType>(bytes);
  else if (n <= 16)
    cal.CalDataAuxTChannel[u][static_cast<size_t>(n - 9)] = CalRecordFromBytes<CalDataAuxTChannelType>(bytes);
  else
    cal.CalDataAuxVChannel[u][static_cast<size_t>(n - 17)] = CalRecordFromBytes<CalDataAuxVChannelType>(bytes);
}

// ---- Transfer with a unit ---------------------------------------------------

namespace {

const char* const kReadFailed =
    "An error occurred trying to read the calibration data from the instrument(s)\r\n\r\n"
    "Check connections and make sure equipment is switched on\r\n\r\n"
    "If this problem persists please contact Norvane Technical Support";
const char* const kWriteFailed =
    "An error occurred trying to write the calibration data to the instrument(s)\r\n\r\n"
    "Check connections and make sure equipment is switched on\r\n\r\n"
    "If this problem persists please contact Norvane Technical Support";

// A plain comparison, because reply bytes above 127 can be negative as a char, which std::isdigit
// does not accept.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A reply with code 1 to 3 carries the command the unit objected to: the
// selection when it begins "CH".
bool SelectionRefused(std::string_view reply) {
  // Five characters are the least that can hold two digits, the colon and "CH", so the length test
  // has to come before the indexing.
  if (reply.size() < 5 || !IsDigit(reply[0]) || !IsDigit(reply[1]) || reply[2] != ':') return false;
  const int code = (reply[0] - '0') * 10 + (reply[1] - '0');
  // "02:CH5;" counts as a refused selection. "02:YR;" does not, since the unit objected to the
  // transfer, and neither does "04:CH5;", whose code is outside 1 to 3.
  return code >= 1 && code <= 3 && reply.substr(3, 2) == "CH";
}

void FailureBox(platform::Ui& ui, const char* text) {
  ui.Beep();
  ui.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
}

template <class R>
void CheckTableKind(int tableNumber) {
  // The table number decides which table the unit works on while R decides how the bytes are laid
  // out, so a mismatch would decode one kind of table as another. Called before anything is sent;
  // it also rejects numbers outside 0 to 32.
  if (CalKindOfTable(tableNumber) != R::kKind) OutOfRange();
}

}  // namespace

template <class R>
CalTransfer ReadCalTable(platform::Ui& ui, CommandHost& commands, int tableNumber, R& rec, int16_t iUnit) {
  CheckTableKind<R>(tableNumber);
  std::string response;
  std::string error;
  SendInstrumentCommand(commands, CalSelectCommand(tableNumber) + "YR;", response, iUnit, &error);
  // Only the reply decides; it is counted in code page bytes, not UTF-8.
  const std::string reply = CalPackedBytes(response);
  // An empty or very short reply simply compares unequal here and ends in the failure box.
  if (reply.compare(0, 3, "00:") == 0) {
    const size_t got = reply.size() - 3;
    // Surplus bytes after the table are tolerated; only a shortage counts as a failure.
    if (got >= static_cast<size_t>(R::kSize)) {
      rec = CalRecordFromBytes<R>(std::string_view(reply).substr(3));
      return CalTransfer::Ok;
    }
    // After the trace line control drops out of the if chain to the failure box, so a short reply
    // is reported like any other failed read.
    DbgBox("Cal read reply too short : " + std::to_string(got) + " of " + std::to_string(R::kSize) +
           " bytes for table " + std::to_string(tableNumber) + ", table left as it was");
  } else if (SelectionRefused(reply)) {
    // No box is shown here, which leaves it to the caller to decide how to treat a table the unit
    // will not select.
    return CalTransfer::SelectRefused;
  }
  FailureBox(ui, kReadFailed);
  return CalTransfer::Failed;
}

template <class R>
CalTransfer WriteCalTable(platform::Ui& ui, CommandHost& commands, int tableNumber, const R& rec, int16_t iUnit) {
  CheckTableKind<R>(tableNumber);
  std::string response;
  std::string error;
  SendInstrumentCommand(commands, CalSelectCommand(tableNumber) + "YW" + CalPackedString(rec), response, iUnit, &error);
  // These three characters are the same in UTF-8 and code page 1252, so the response needs no
  // conversion first. Ok means only that the unit answered "00:"; confirming what it stored takes
  // a ReadCalTable and a CompareCalTables by the caller.
  if (response.compare(0, 3, "00:") == 0) return CalTransfer::Ok;
  if (SelectionRefused(CalPackedBytes(response))) return CalTransfer::SelectRefused;
  FailureBox(ui, kWriteFailed);
  return CalTransfer::Failed;
}

// The template bodies live in this source file, so other files can link only to the types listed
// here. A new record type needs a line for reading, one for writing and one in the
// CompareCalTables list.
template CalTransfer ReadCalTable(platform::Ui&, CommandHost&, int, CalDataUnitType&, int16_t);
template CalTransfer ReadCalTable(platform::Ui&, CommandHost&, int, CalDataMainChannelType&, int16_t);
template CalTransfer ReadCalTable(platform::Ui&, CommandHost&, int, CalDataAuxTChannelType&, int16_t);
template CalTransfer ReadCalTable(platform::Ui&, CommandHost&, int, CalDataAuxVChannelType&, int16_t);
template CalTransfer WriteCalTable(platform::Ui&, CommandHost&, int, const CalDataUnitType&, int16_t);
template CalTransfer WriteCalTable(platform::Ui&, CommandHost&, int, const CalDataMainChannelType&, int16_t);
template CalTransfer WriteCalTable(platform::Ui&, CommandHost&, int, const CalDataAuxTChannelType&, int16_t);
template CalTransfer WriteCalTable(platform::Ui&, CommandHost&, int, const CalDataAuxVChannelType&, int16_t);

// ---- The instrument engine's copy -------------------------------------------

void CalTableEngine::StoreCalTable(int16_t instrumentId, int16_t tableNumber, const std::string& calTableString) {
  // A missing host, an engine that is not an ActiveXHost and a host without a loaded control all
  // end as a null ctrl, and so in the one error 91 below.
  auto* host = commands ? dynamic_cast<ActiveXHost*>(commandEngine(*commands)) : nullptr;
  gctl::IGalvoraCtrl* ctrl = host ? host->ControlDLL() : nullptr;
  if (!ctrl) throw platform::AppError(91, "The communications ActiveX is not loaded");
  const gctl::HRESULT hr = ctrl->StoreCalTable(instrumentId, tableNumber, calTableString);
  if (gctl::SUCCEEDED(hr)) return;
  std::string text = ctrl->GetErrorDescription();
  if (text.empty()) text = "StoreCalTable failed";
  throw platform::AppError(static_cast<int>(hr), text);
}

void SendCalToActiveX(const CalibrationState& cal, CalTableEngine& engine, int16_t iUnit) {
  try {
    // Checked inside the try, so a bad unit ends as a trace line like an engine failure and does
    // not reach the caller as an exception.
    if (iUnit < 0 || iUnit >= kCalUnits) OutOfRange();
    const size_t u = static_cast<size_t>(iUnit);
    int16_t n = 0;
    // The counter advances with each stored record, so the table number comes purely from the
    // order of the calls below: unit 0, main channels 1-8, temperature 9-16, voltage 17-32.
    // Reordering the loops would file tables under wrong numbers.
    auto store = [&](const auto& rec) { engine.StoreCalTable(iUnit, n++, CalPackedString(rec)); };
    store(cal.CalDataUnit[u]);
    for (const auto& r : cal.CalDataMainChannel[u]) store(r);
    for (const auto& r : cal.CalDataAuxTChannel[u]) store(r);
    for (const auto& r : cal.CalDataAuxVChannel[u]) store(r);
  } catch (const std::exception& e) {
    // Tables handed over before the failure are not taken back: if table 9 fails, 0 to 8 have
    // already gone to the engine and 10 to 32 are not sent.
    DbgBox(std::string("Error sending cal to ActiveX = ") + e.what());
  }
}

// ---- Comparison -------------------------------------------------------------

namespace {

// A NaN is unequal even to itself, so without the second test a table holding one would differ
// from its own exact copy.
bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

template <class R>
bool CompareCalTables(const R& t, const R& r) {
  bool differ = false;
  for (const CalField& f : R::Layout().fields) {
    // The layout marks which fields count; a difference in an unmarked one is neither traced nor
    // reflected in the result.
    if (!f.compared) continue;
    bool same = true;
    switch (f.type) {
      case CalFieldType::Text:
        // Raw bytes are compared over the full field width, so padding counts too: the same text
        // padded with blanks and with zeros differs.
        same = std::memcmp(t.bytes.data() + f.offset, r.bytes.data() + f.offset, static_cast<size_t>(f.width)) == 0;
        break;
      case CalFieldType::Date:
        same = SameNumber(t.Date(), r.Date());
        break;
      case CalFieldType::Single:
        same = SameNumber(t.Single(f.offset), r.Single(f.offset));
        break;
    }
    if (!same) {
      // The loop carries on after a difference so that the trace names every differing field, not
      // just the first.
      differ = true;
      DbgBox("Cal tables are different @ " + std::string(f.name));
    }
  }
  return differ;
}

template bool CompareCalTables(const CalDataUnitType&, const CalDataUnitType&);
template bool CompareCalTables(const CalDataMainChannelType&, const CalDataMainChannelType&);
template bool CompareCalTables(const CalDataAuxTChannelType&, const CalDataAuxTChannelType&);
template bool CompareCalTables(const CalDataAuxVChannelType&, const CalDataAuxVChannelType&);

// ---- Single constants by location -------------------------------------------

namespace {

// Three outcomes are needed because a location can be valid without holding a constant: Ignored
// succeeds silently, while Bad brings up the message box.
enum class Location { Constant, Ignored, Bad };

Location Classify(const CalLayout& layout, int location) {
  const CalField* f = layout.AtOffset(location);
  if (f && f->type == CalFieldType::Single) return Location::Constant;
  // The unit table takes its ID and Date locations and does nothing there.
  if (f && layout.kind == CalKind::Unit) return Location::Ignored;
  // Reached when no field matches the location, and also for an ID or Date location in any table
  // other than the unit's.
  return Location::Bad;
}

void CheckIndex(int index, int count) {
  // Has to run before the index is cast to size_t, where -1 would turn into a huge positive
  // number.
  if (index < 0 || index >= count) OutOfRange();
}

// The record a kind, unit and channel reach, after the location and the
// indexes have been checked; nullptr for a location that does nothing.
// `at(unit, channel)` gives the record, const for a Get.
template <class R, class At>
auto Reach(platform::Ui& ui, const char* procedure, const At& at, int16_t iUnit, int channel, int channels, int16_t iLocation, bool& good)
    -> decltype(&at(size_t{}, size_t{})) {
  // The location is judged before the indexes, so a bad location shows its box even if the unit is
  // wrong as well.
  const Location where = Classify(R::Layout(), iLocation);
  good = where != Location::Bad;
  if (!good) {
    ui.MsgBox(std::string(procedure) + " : Bad cal location!", platform::MsgButtons::OK, platform::MsgIcon::None);
    return nullptr;
  }
  // Null with good still true: the caller reports success without touching a record. The indexes
  // are not checked on this path, so location 0 of the unit table succeeds whatever the unit
  // number.
  if (where == Location::Ignored) return nullptr;
  CheckIndex(iUnit, kCalUnits);
  CheckIndex(channel, channels);
  return &at(static_cast<size_t>(iUnit), static_cast<size_t>(channel));
}

template <class R, class At>
bool GetItem(platform::Ui& ui, const char* procedure, const At& at, int16_t iUnit, int channel, int channels, int16_t iLocation,
             float& value) {
  bool good = false;
  // Set before Reach, so the caller gets 0 for a bad or ignored location, and also when an index
  // check throws.
  value = 0;
  if (const R* rec = Reach<R>(ui, procedure, at, iUnit, channel, channels, iLocation, good)) value = rec->Single(iLocation);
  return good;
}

template <class R, class At>
bool PutItem(platform::Ui& ui, const char* procedure, const At& at, int16_t iUnit, int channel, int channels, int16_t iLocation,
             float value) {
  bool good = false;
  // The pointer is to a non-const record, so this compiles only with an accessor made from a
  // non-const state.
  if (R* rec = Reach<R>(ui, procedure, at, iUnit, channel, channels, iLocation, good)) rec->SetSingle(iLocation, value);
  return good;
}

// The record of a unit and channel in each kind's tables of `cal`
// (CalibrationState, const or not).
template <class State>
auto UnitAt(State& cal) {
  // The channel is accepted and ignored so that the unit table fits the same two-argument call as
  // the channel tables. Returning by reference matters: with a copy, a Put would change a
  // temporary. The lambda refers to cal, so it must not outlive it.
  return [&cal](size_t u, size_t) -> auto& { return cal.CalDataUnit[u]; };
}
template <class State>
auto MainAt(State& cal) {
  return [&cal](size_t u, size_t c) -> auto& { return cal.CalDataMainChannel[u][c]; };
}
template <class State>
auto AuxTAt(State& cal) {
  return [&cal](size_t u, size_t c) -> auto& { return cal.CalDataAuxTChannel[u][c]; };
}
template <class State>
auto AuxVAt(State& cal) {
  return [&cal](size_t u, size_t c) -> auto& { return cal.CalDataAuxVChannel[u][c]; };
}

}  // namespace

bool GetCalItemFromTableUnit(platform::Ui& ui, const CalibrationState& cal, int16_t iUnit, int16_t iLocation, float& value) {
  // Channel 0 of 1 always passes the channel check, leaving only the unit to be tested.
  return GetItem<CalDataUnitType>(ui, "GetCalItemFromTableUnit", UnitAt(cal), iUnit, 0, 1, iLocation, value);
}
bool GetCalItemFromTableMainChannel(platform::Ui& ui, const CalibrationState& cal, int16_t iUnit, int16_t iMainChannel, int16_t iLocation,
                                    float& value) {
  // The channel here is a zero-based array index, not a table number: channel 0 is table 1 and
  // channel 7 is table 8.
  return GetItem<CalDataMainChannelType>(ui, "GetCalItemFromTableMainChannel", MainAt(cal), iUnit, iMainChannel,
                                         kCalMainChannels, iLocation, value);
}
bool GetCalItemFromTableAuxTChannel(platform::Ui& ui, const CalibrationState& cal, int16_t iUnit, int16_t iAuxTChannel, int16_t iLocation,
                                    float& value) {
  return GetItem<CalDataAuxTChannelType>(ui, "GetCalItemFromTableAuxTChannel", AuxTAt(cal), iUnit, iAuxTChannel,
                                         kCalAuxTChannels, iLocation, value);
}
bool GetCalItemFromTableAuxVChannel(platform::Ui& ui, const CalibrationState& cal, int16_t iUnit, int16_t iAuxVChannel, int16_t iLocation,
                                    float& value) {
  // Channel 0 is table 17 and channel 15 is table 32.
  return GetItem<CalDataAuxVChannelType>(ui, "GetCalItemFromTableAuxVChannel", AuxVAt(cal), iUnit, iAuxVChannel,
                                         kCalAuxVChannels, iLocation, value);
}
// The Put functions change only the PC copy. The unit sees the new value after a WriteCalTable,
// and the engine after a SendCalToActiveX.
bool PutCalItemIntoTableUnit(platform::Ui& ui, CalibrationState& cal, int16_t iUnit, int16_t iLocation, float nValue) {
  return PutItem<CalDataUnitType>(ui, "PutCalItemIntoTableUnit", UnitAt(cal), iUnit, 0, 1, iLocation, nValue);
}
bool PutCalItemIntoTableMainChannel(platform::Ui& ui, CalibrationState& cal, int16_t iUnit, int16_t iMainChannel, int16_t iLocation,
                                    float nValue) {
  return PutItem<CalDataMainChannelType>(ui, "PutCalItemIntoTableMainChannel", MainAt(cal), iUnit, iMainChannel,
                                         kCalMainChannels, iLocation, nValue);
}
bool PutCalItemIntoTableAuxTChannel(platform::Ui& ui, CalibrationState& cal, int16_t iUnit, int16_t iAuxTChannel, int16_t iLocation,
                                    float nValue) {
  return PutItem<CalDataAuxTChannelType>(ui, "PutCalItemIntoTableAuxTChannel", AuxTAt(cal), iUnit, iAuxTChannel,
                                         kCalAuxTChannels, iLocation, nValue);
}
bool PutCalItemIntoTableAuxVChannel(platform::Ui& ui, CalibrationState& cal, int16_t iUnit, int16_t iAuxVChannel, int16_t iLocation,
                                    float nValue) {
  // The value is stored as given, with no range check; only the location and the indexes can stop
  // a Put.
  return PutItem<CalDataAuxVChannelType>(ui, "PutCalItemIntoTableAuxVChannel", AuxVAt(cal), iUnit, iAuxVChannel,
                                         kCalAuxVChannels, iLocation, nValue);
}
