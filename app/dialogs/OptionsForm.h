#pragma once
// The options dialog as data: its 59 controls with the option each one
// shows, their lists and Restore values, and the rules the dialog follows
// when it opens, restores the factory values, enables its dependants and
// stores the controls into the options at OK. The window (frmOptions)
// draws these controls and calls these rules; tests call them directly.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shared/Options.h"

namespace dialogs {

enum class ControlKind {
  Check,      // check box over a Boolean option
  List,       // drop-down list over a list position
  SepChar,    // editable separator list (separator rule)
  Drive,      // mounted file system to watch (drive rule)
  Number,     // free-space limit text (number rule)
  Folder,     // read-only data folder text
  GraphFile,  // read-only default graph file text
  Colour,     // colour panel over a 0x00BBGGRR option
};

using OptionMember = std::variant<bool OptionsType::*, int16_t OptionsType::*, int32_t OptionsType::*,
                                  float OptionsType::*, std::string OptionsType::*>;

struct OptionControl {
  const char* name = "";       // control name, e.g. "chkCollapse"
  int tab = 0;                 // 0 General .. 5 Advanced
  ControlKind kind = ControlKind::Check;
  const char* caption = "";    // box caption or the label beside the control
  std::vector<const char*> entries{};  // lists only
  OptionMember member{};
  int restore = 0;             // check 0/1, list position (text controls: unused)
};

inline constexpr int kOptionsTabs = 6;
inline constexpr std::array<const char*, kOptionsTabs> kOptionsTabCaptions = {
    "General", "View", "Messages", "Disk Space", "Graphics", "Advanced"};

// The 59 controls, tab by tab, top to bottom.
const std::vector<OptionControl>& OptionControls();
const OptionControl* FindOptionControl(const std::string& name);

// The working copy of the controls: a check state (0 off, 1 on), a list
// position (-1 none) or a colour in `value`; texts in `text`.
struct ControlState {
  int value = 0;
  std::string text{};
};
using OptionForm = std::map<std::string, ControlState>;

// ---- Graph colour schemes ------------------------------------------------

inline constexpr int kCustomScheme = 6;
inline constexpr std::array<const char*, 7> kSchemeNames = {
    "Dark on light", "Light on dark", "Blueprint", "Soft tone", "Night vision", "Oscilloscope", "Custom"};
// Background, text and axes, cursor, grid.
using SchemeColours = std::array<int32_t, 4>;
inline constexpr std::array<const char*, 4> kColourPanels = {"btnBackground", "btnTextAxes", "btnCursor", "btnGrid"};
inline constexpr std::array<const char*, 4> kColourPanelCaptions = {"Background", "Text and axes", "Cursor", "Grid"};
// The colours of a fixed scheme 0-5; "Custom" (6) takes the stored
// options; no value for an index outside 0-6.
std::optional<SchemeColours> ColoursOfScheme(int index, const OptionsType& stored);
// White on a black panel, black on any other.
int32_t CaptionColourFor(int32_t panelColour);
// Puts a scheme's colours into the form's four panels; false ("Bad
// scheme") when the index is outside 0-6, the panels then unchanged.
bool ApplyScheme(OptionForm& form, int index, const OptionsType& stored);

// ---- Rules -----------------------------------------------------------------

// The separator as the list shows it ("<space>", "<tab>", else itself) and
// back (an empty text gives ",", a longer one its first character).
std::string SepCharText(const std::string& sepChar);
std::string SepCharFromText(const std::string& text);
// Restore: "," unless the decimal character is ",".
std::string RestoreSepChar(char decimalChar);

// The free-space limit as its shortest decimal text, and back (nothing for
// a text that is not a number).
std::string FreeSpaceText(float limit, char decimalChar);
std::optional<float> ParseFreeSpace(const std::string& text, char decimalChar);

// The file system to watch: a stored mount point ("/home") names itself;
// a stored drive letter (from an older store) stands for the file system
// of the data folder. mounts are the mount points offered; the result is
// the one that holds `path` best (longest prefix), or "" when none does.
std::string MountPointOf(const std::string& path, const std::vector<std::string>& mounts);
std::string DriveShown(const std::string& stored, const std::vector<std::string>& mounts,
                       const std::string& dataFolder);

// Everything the form needs from outside the options.
struct OptionsContext {
  char decimalChar = '.';
  std::vector<std::string> mounts{};  // mounted file systems
  std::string dataFolder{};           // the data folder in use
};

// Opening: every control from its option. A list position outside its
// list opens as the Restore entry; a scheme outside 0-6 as "Custom".
OptionForm LoadOptionForm(const OptionsType& options, const OptionsContext& ctx);
// "Restore Defaults": the Restore column; the data folder stays; the
// default graph file is default.gra in the data folder in use.
void RestoreOptionForm(OptionForm& form, const OptionsContext& ctx);
// A message for an entry OK cannot store (the field named), or nothing.
struct FormFault {
  std::string control;
  std::string message;
};
std::optional<FormFault> CheckOptionForm(const OptionForm& form, const OptionsContext& ctx);
// OK: every control into its option (disabled ones too). Call
// CheckOptionForm first; an entry it refuses is left unchanged here.
void StoreOptionForm(const OptionForm& form, OptionsType& options, const OptionsContext& ctx);

// Enabling rules: whether a dependant is enabled given its master's state.
bool ControlEnabled(const OptionForm& form, const std::string& control);
// The side effect of a master box changing: "Show a new graph" turned off
// clears the two extra-graph boxes.
void MasterChanged(OptionForm& form, const std::string& master);
// The dependants of each master (labels included) for the window.
const std::map<std::string, std::vector<std::string>>& OptionDependants();

// Ctrl+Tab: the tab after `tab`, the first after the last.
int NextOptionsTab(int tab);

inline constexpr const char* kCalDownloadWarning =
    "Warning! Selecting this option will use default calibration values. This may lead to inaccurate results!";
inline constexpr const char* kAverageFilterWarning =
    "Warning!\r\n\r\nSelecting this option will use sampling instead of averaging. Charge calculations may be "
    "inaccurate when using this mode.\r\n\r\nPlease consult the user manual for more information.";
inline constexpr const char* kFreeSpaceNotNumber =
    "The free space limit must be a number of megabytes.";

}  // namespace dialogs
