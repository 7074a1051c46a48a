/*
 * Moves the user's preferences between the settings store and OptionsType, driven by one table.
 * Each row of kOptions ties a setting's name to a member pointer and a default text, and the
 * member's type picks the conversion. LoadOptions walks the rows in order and passes each stored
 * text to Assign; SaveOptions turns the members back into text with ToSetting. The row order
 * matters, because later defaults depend on members loaded earlier. The text conversions throw
 * AppError, which LoadOptions catches row by row.
 */
#include "Options.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

#include "shared/DataFolder.h"
#include "shared/Format.h"
#include "Folders.h"
#include "PathText.h"
#include "TextHelpers.h"
#include "shared/Resources.h"
#include "platform/ErrorReport.h"
#include "platform/Settings.h"

using platform::AppError;

// ---- Text forms of stored values -------------------------------------------

namespace {

// Cuts only spaces and tabs at both ends. A text of nothing else becomes empty, which ParseReal
// refuses.
std::string StripBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool EqualsNoCase(const std::string& a, const char* b) { return platform::EqualsNoCase(a, b); }

// A decimal number in "." or "," form, independent of the locale.
bool ParseReal(const std::string& text, double& out) {
  std::string t = StripBlanks(text);
  if (t.empty()) return false;
  // A comma becomes the decimal point only when it is the single one and there is no point: "2,5"
  // reads as 2.5, while "1,234.5" and "1,2,3" keep their commas and fail below.
  if (t.find('.') == std::string::npos) {
    size_t comma = t.find(',');
    if (comma != std::string::npos && t.find(',', comma + 1) == std::string::npos) t[comma] = '.';
  }
  const char* b = t.data();
  const char* e = b + t.size();
  // std::from_chars takes a leading minus but no plus, so the plus is skipped by hand.
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  // The whole text must be used up, so "12abc" is refused. The isfinite test is needed because
  // from_chars also accepts "inf" and "nan".
  return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// Whole number of a decimal text, a fraction rounded half to even.
template <class T>
T ParseWhole(const std::string& text) {
  double d;
  if (!ParseReal(text, d)) throw AppError(13, "Type mismatch");
  // Rounding comes before the range check, so the limits apply to the whole number: for int16_t,
  // 32767.4 becomes 32767 and fits, 32767.5 becomes 32768 and overflows. Halves go to the even
  // neighbour: 2.5 gives 2, 3.5 gives 4.
  d = std::nearbyint(d);  // the default rounding mode rounds halves to even
  if (d < static_cast<double>(std::numeric_limits<T>::min()) ||
      d > static_cast<double>(std::numeric_limits<T>::max()))
    throw AppError(6, "Overflow");
  // Defined only because the range was checked first; casting an out-of-range double to an integer
  // is undefined behaviour.
  return static_cast<T>(d);
}

}  // namespace

bool SettingToBool(const std::string& text) {
  // The two words are tried before the number, so "true", "-1" and "0,5" all give true and "0"
  // gives false; an empty text throws.
  std::string t = StripBlanks(text);
  if (EqualsNoCase(t, "True")) return true;
  if (EqualsNoCase(t, "False")) return false;
  double d;
  if (!ParseReal(t, d)) throw AppError(13, "Type mismatch");
  return d != 0;
}

int16_t SettingToInt16(const std::string& text) { return ParseWhole<int16_t>(text); }
int32_t SettingToInt32(const std::string& text) { return ParseWhole<int32_t>(text); }

float SettingToSingle(const std::string& text) {
  double d;
  if (!ParseReal(text, d)) throw AppError(13, "Type mismatch");
  // Checked in double before narrowing: 1e39 is a valid double but has no finite float.
  if (std::fabs(d) > std::numeric_limits<float>::max()) throw AppError(6, "Overflow");
  return static_cast<float>(d);
}

std::string BoolToSetting(bool value) { return value ? "True" : "False"; }

// The program's general form (at most 7 significant digits, "1E-06") with
// "." whatever the locale, so a change of locale never misreads it.
std::string SingleToSetting(float value) { return SingleText(value, '.'); }

// ---- The option table -------------------------------------------------------

namespace {

// Drive: a mount point ("/home") is kept whole; an older store's drive
// letter is cut to one character like OneChar.
enum class Text { Plain, Trimmed, OneChar, Drive };
using Member = std::variant<bool OptionsType::*, int16_t OptionsType::*, int32_t OptionsType::*,
                            float OptionsType::*, std::string OptionsType::*>;

// One row of the option table. The field text matters for string members only; Assign ignores it
// for the other types.
struct OptionDef {
  const char* name;      // as LoadOptions reads it
  const char* saveName;  // as SaveOptions writes it (same setting: names match without case)
  // The alternative held here gives the option's type, and Assign and ToSetting choose their
  // conversion from it.
  Member member;
  const char* def;       // default text; nullptr where it is worked out at load time
  Text text = Text::Plain;
};

// The shorthand serves options whose member, load name and save name are spelled alike; rows with
// differing spellings are written out in full.
#define OPT(n, d) OptionDef{#n, #n, &OptionsType::n, d}
#define OPTT(n, d, t) OptionDef{#n, #n, &OptionsType::n, d, t}

// Keep the order when adding rows: DataFolder comes before DefaultGraphFile, whose default is
// built from it, SepChar comes before CsvTime, where the separator is settled, and SaveOptions
// splits the table by index. kOptionCount must match as well: a row too many does not compile, a
// row too few leaves an empty one with a null name.
const OptionDef kOptions[kOptionCount] = {
    OPTT(DataFolder, nullptr, Text::Trimmed),
    OPT(CheckEquipCal, "True"),
    OptionDef{"Collapse", "collapse", &OptionsType::Collapse, "False"},
    OptionDef{"EditIcon", "editicon", &OptionsType::EditIcon, "True"},
    OPT(WarnUnsavedProject, "True"),
    OptionDef{"warnUnsavedFile", "WarnUnsavedFile", &OptionsType::WarnUnsavedFile, "True"},
    OPT(WarnDataFileOverwrite, "True"),
    OPT(WarnEquipmentInUse, "True"),
    OPT(ConfirmExit, "True"),
    OPT(ConfirmNewProject, "True"),
    OPT(ConfirmFileRemoval, "True"),
    OPT(ConfirmStepRemoval, "True"),
    OPT(ConfirmHardwareRemoval, "True"),
    OPT(ConfirmChannelCopy, "True"),
    OPT(RemoteFilePrompt, "True"),
    OPT(TemperatureUnit, "0"),
    OPT(TreeImageSize, "2"),
    OPTT(SepChar, "x", Text::OneChar),
    OPT(CsvTime, "0"),
    OPT(MonitorDiskSpace, "True"),
    OPTT(DriveToMonitor, "C", Text::Drive),
    OPT(ShowRegularFreeSpaceMessage, "True"),
    OPT(FreeSpaceLimit, "1"),
    OPT(BeepBelowLimit, "True"),
    OPT(ShowNewGraph, "True"),
    OPT(ShowSecondGraph, "False"),
    OPT(ShowThirdGraph, "True"),
    OPT(PromptForGraphSetup, "True"),
    OPTT(DefaultGraphFile, nullptr, Text::Trimmed),
    OPT(PreserveTempSweepGraphs, "False"),
    OPT(PerformanceIndex, "2"),
    OPT(GraphCursorDecimalPlaces, "0"),
    OPT(GraphColourScheme, "0"),
    OPT(GraphBackColour, "16777215"),  // 0xFFFFFF white
    OPT(GraphGridColour, "16777088"),  // 0xFFFF80
    OPT(GraphTextColour, "0"),
    OPT(GraphCursorColour, "65280"),   // 0x00FF00 green
    OPT(GraphTimeScale, "0"),
    OPT(ExpStepInfo, "True"),
    OPT(ExpEstTimeLeft, "True"),
    OPT(ExpVoltage, "True"),
    OPT(ExpCurrent, "True"),
    OPT(ExpPower, "False"),
    OPT(ExpRes, "False"),
    OPT(ExpFreq, "False"),
    OPT(ExpImped, "True"),
    OPT(ExpPhase, "False"),
    OPT(ShowPowResGrid, "False"),
    OPT(SeqFileNaming, "False"),
    OPT(UseOldMOC, "False"),
    OPT(DataErrors, "False"),
    OPT(LinearExponent, "False"),
    OPT(EngCursor, "True"),
    OPT(ResMem, "False"),
    OPT(CalDownload, "1"),
    OPT(ShowCommsErrors, "True"),
    OPT(MaxRtPoints, "2"),
    OPT(ForceLandscapePrint, "True"),
    OPT(CorruptWarning, "True"),
    OPT(Cache, "True"),
    OPT(GridWidth, "2"),
    OPT(GraphWidth, "2"),
    OPT(CloseGraph, "True"),
    OPT(AverageFilter, "False"),
    OPT(AutoArrange, "True"),
    OPT(Complex, "False"),
    OPT(AllowIP, "False"),
    OPT(CsvUnstim, "True"),
    OPT(OtherTempControlDll, ""),
    OPT(OtherTempControlSet, ""),
};

#undef OPT
#undef OPTT

// The first character of a UTF-8 text; a blank for an empty text.
std::string FirstChar(const std::string& s) {
  if (s.empty()) return " ";
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so a two-byte "é" is kept whole rather
  // than cut in the middle.
  size_t n = 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return s.substr(0, n);
}

// Converts a stored text into the option variable.
void Assign(OptionsType& options, const OptionDef& d, const std::string& value) {
  // The visitor is compiled once for each member type, and the text kinds are told apart at run
  // time for strings only. With Text::Drive, "/home" stays whole while "C:\" is cut to "C".
  std::visit(
      [&](auto m) {
        using T = std::remove_cvref_t<decltype(options.*m)>;
        // A failed conversion throws before the assignment happens, which is why the option keeps
        // its former value.
        if constexpr (std::is_same_v<T, bool>) options.*m = SettingToBool(value);
        else if constexpr (std::is_same_v<T, int16_t>) options.*m = SettingToInt16(value);
        else if constexpr (std::is_same_v<T, int32_t>) options.*m = SettingToInt32(value);
        else if constexpr (std::is_same_v<T, float>) options.*m = SettingToSingle(value);
        else if (d.text == Text::Trimmed) options.*m = TrimString(value);
        else if (d.text == Text::OneChar) options.*m = FirstChar(value);
        else if (d.text == Text::Drive) options.*m = !value.empty() && value[0] == '/' ? TrimString(value) : FirstChar(value);
        else options.*m = value;
      },
      d.member);
}

// The reverse of Assign: strings go out unchanged and both integer types through std::to_string,
// so what is written here can be read back by the matching conversion.
std::string ToSetting(const OptionsType& options, const OptionDef& d) {
  return std::visit(
      [&](auto m) -> std::string {
        using T = std::remove_cvref_t<decltype(options.*m)>;
        if constexpr (std::is_same_v<T, bool>) return BoolToSetting(options.*m);
        else if constexpr (std::is_same_v<T, float>) return SingleToSetting(options.*m);
        else if constexpr (std::is_same_v<T, std::string>) return options.*m;
        else return std::to_string(options.*m);
      },
      d.member);
}

// The documents folder's "My Data": the base of the data folder unless the
// user chooses another.
std::string DefaultDataFolder() {
  std::string docs = GetPathSpecialfolder(CSIDL_PERSONAL);
  // Without a documents folder the default is empty, so no path is built on an empty base.
  return docs.empty() ? std::string() : JoinPath(docs, "My Data");
}

}  // namespace

const char* OptionName(int index) {
  // An index outside 0 to 69 gives an empty text instead of reading past the table.
  return index >= 0 && index < kOptionCount ? kOptions[index].name : "";
}

void LoadOptions(platform::Settings& s, OptionsType& options, const std::string& decimalChar,
                 DataFolder& dataFolder) {
  for (const OptionDef& d : kOptions) {
    std::string def;
    // Two rows have no fixed default. DataFolder is recognised by its member pointer, so the last
    // branch is meant for DefaultGraphFile alone; another row with nullptr would silently get the
    // "default.gra" path as its default.
    if (d.def) def = d.def;
    else if (d.member == Member(&OptionsType::DataFolder)) def = DefaultDataFolder();
    else def = JoinPath(dataFolder.Path(options.DataFolder), "default.gra");  // fixes the data folder for this run
    // The try block covers a single row, so one bad text costs only that setting.
    try {
      Assign(options, d, s.Get(kSectionOptions, d.name, def));
    } catch (const AppError& e) {
      // The variable keeps its value; the next setting is read.
      platform::errorReport().Report({"GeneralFunctions", "LoadOptions", e.Number(),
                                      e.what() + std::string(" (setting ") + d.name + ")"});
    }
    // SepChar was read one row earlier, and "x" still in it means no separator was chosen. With
    // "," as decimal character it becomes ";", so decimals and list items stay distinct. This
    // stands outside the try block and so runs even when CsvTime failed to convert.
    if (d.member == Member(&OptionsType::CsvTime) && options.SepChar == "x")
      options.SepChar = decimalChar == "," ? ";" : ",";
  }
}

void SaveOptions(platform::Settings& s, const OptionsType& options) {
  platform::SettingsUpdate batch(s);
  // Rows 2 to 64, then the data folder, then rows 65 to 70.
  auto write = [&](const OptionDef& d) { s.Set(kSectionOptions, d.saveName, ToSetting(options, d)); };
  // Indices count from 0: this writes CheckEquipCal to AverageFilter, then DataFolder follows, and
  // the last loop starts at AutoArrange. Inserting a row before index 64 moves that split.
  for (int i = 1; i < 64; ++i) write(kOptions[i]);
  write(kOptions[0]);
  for (int i = 64; i < kOptionCount; ++i) write(kOptions[i]);
}

int ReadingIntervalFromPerformanceIndex(int performanceIndex) {
  switch (performanceIndex) {
    case 0: return 200;
    case 1: return 500;
    case 2: return 1000;
    default: return 5000;
  }
}

bool GetShowTipOfDay(platform::Settings& settings) {
  try {
    return SettingToBool(settings.Get(kSectionOptions, "ShowTipOfDay", "True"));
  } catch (const AppError&) {
    // An unreadable text counts as the default and, unlike in LoadOptions, is not reported.
    return true;
  }
}

// SettingToBool reads these back through its numeric branch, where "-1" is true because it is not
// 0.
void SaveShowTipOfDay(platform::Settings& settings, bool show) { settings.Set(kSectionOptions, "ShowTipOfDay", show ? "-1" : "0"); }
