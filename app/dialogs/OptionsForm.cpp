/*
 * Holds the options dialog's rules apart from its window, driven by one table that ties each
 * control to a tab, a kind and an options member. Loading, restoring and storing walk that table
 * and switch on the kind, moving data between OptionsType and a form keyed by control name:
 * numbers for checks, lists and colours, text for the other kinds. Restoring changes the form
 * alone, and the options change when the form is stored. The check belongs before storing, because
 * storing passes over a bad number without a word. Colour schemes, drive choice and the enabling
 * of dependent controls are worked out here too.
 */
#include "dialogs/OptionsForm.h"

#include <cmath>

#include "shared/Format.h"
#include "shared/Options.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"

namespace dialogs {

namespace {

using K = ControlKind;
using O = OptionsType;

// Shared by the grid and the graph width lists. The options keep the position, not the text, so
// reordering the entries would change what stored settings mean.
const std::vector<const char*> kWidths = {"25% of screen", "33% of screen", "50% of screen", "66% of screen",
                                          "75% of screen"};

// The member pointer lets the load and store loops reach the right option without naming it; the
// restore value is 0 or 1.
OptionControl Check(const char* name, int tab, const char* caption, bool O::*m, int restore) {
  return {name, tab, K::Check, caption, {}, m, restore};
}
// The restore value is a position in the entries, counted from 0, and also stands in for a stored
// position outside the list.
OptionControl List(const char* name, int tab, const char* caption, std::vector<const char*> entries,
                   int16_t O::*m, int restore) {
  return {name, tab, K::List, caption, std::move(entries), m, restore};
}

}  // namespace

// Built once, on the first call. The kind of a row must agree with the type of its member: bool
// for Check, int16_t for List, int32_t for Colour, a string for Folder and GraphFile. The loops
// fetch the pointer with std::get by kind, which throws on a mismatch. Only Check and List rows
// have their restore value read in this code; the other kinds get theirs from RestoreOptionForm,
// so the 0 in their rows has no effect there.
const std::vector<OptionControl>& OptionControls() {
  static const std::vector<OptionControl> controls = {
      // General
      List("cboTempUnit", 0, "Prefered temperature units :", {"'C", "'F", "K"}, &O::TemperatureUnit, 0),
      {"cboSepChar", 0, K::SepChar, "CSV separator character :",
       {",", ";", "<space>", "<tab>", ":", ".", "-", "_", "/", "\\", "'", "#", "~", "!", "$", "%", "^", "&", "*",
        "+", "="},
       &O::SepChar, 0},
      List("cboCsvTime", 0, "CSV/table time stamp format :", {"hhhh:mm:ss.nnnn", "ssss.nnnn", "days:hh:mm:ss.nnnn"},
           &O::CsvTime, 0),
      List("cboCalDownload", 0, "Download calibration :",
           {"Never (use defaults)", "Once per session", "Before each experiment"}, &O::CalDownload, 1),
      {"txtDataFolder", 0, K::Folder, "Folder for data files :", {}, &O::DataFolder, 0},
      List("cboPerformance", 0, "Real-time graph update rate / Processor usage...",
           {"Very Fast (Low channel count / slow sample rate / fast PC)", "Fast ", "Medium",
            "Slow (High channel count / fast sample rate / Slow PC)"},
           &O::PerformanceIndex, 2),
      // View
      Check("chkCollapse", 1, "Collapse experiment branches in project tree?", &O::Collapse, 0),
      Check("chkEditIcon", 1, "Show edit icons underneath experiment branches?", &O::EditIcon, 1),
      Check("chkShowPowResGrid", 1, "Show power and resistance in experiment grid?", &O::ShowPowResGrid, 0),
      Check("chkAutoArrange", 1, "Automatically arrange windows when starting an experiment?", &O::AutoArrange, 1),
      List("cboImageSize", 1, "Tree image size :", {"Small", "Medium", "Large"}, &O::TreeImageSize, 2),
      List("cboGridWidth", 1, "Grids :", kWidths, &O::GridWidth, 2),
      List("cboGraphWidth", 1, "Graphs :", kWidths, &O::GraphWidth, 2),
      // Messages
      Check("chkWarnUnsavedProject", 2, "Warn of unsaved project on exit?", &O::WarnUnsavedProject, 1),
      Check("chkWarnUnsavedFile", 2, "Warn of unsaved project component files?", &O::WarnUnsavedFile, 1),
      Check("chkWarnDataFileOverwrite", 2, "Warn of data file over-write?", &O::WarnDataFileOverwrite, 1),
      Check("chkWarnEquipmentInUse", 2, "Warn about equipment already being used?", &O::WarnEquipmentInUse, 1),
      Check("chkCheckEquipCal", 2, "Warn when equipment calibration expired?", &O::CheckEquipCal, 1),
      Check("chkConfirmExit", 2, "Confirm exiting the software?", &O::ConfirmExit, 1),
      Check("chkConfirmNewProject", 2, "Confirm creation of a new project?", &O::ConfirmNewProject, 1),
      Check("chkConfirmFileRemoval", 2, "Confirm removal of a project member file?", &O::ConfirmFileRemoval, 1),
      Check("chkConfirmStepRemoval", 2, "Confirm removal of a schedule step?", &O::ConfirmStepRemoval, 1),
      Check("chkConfirmHardwareRemoval", 2, "Confirm removal of an item of hardware?", &O::ConfirmHardwareRemoval, 1),
      Check("chkConfirmChannelCopy", 2, "Confirm copying a channel's settings?", &O::ConfirmChannelCopy, 1),
      Check("chkRemoteFiles", 2, "When adding remote files to your project, suggest using a copy?",
            &O::RemoteFilePrompt, 1),
      // Disk Space
      Check("chkMonitorDiskSpace", 3, "Monitor free hard-disk space?", &O::MonitorDiskSpace, 1),
      {"drvMonitor", 3, K::Drive, "Drive to monitor...", {}, &O::DriveToMonitor, 0},
      Check("chkShowRegularFreeSpaceMessage", 3, "Show regular free space message?", &O::ShowRegularFreeSpaceMessage,
            1),
      {"txtFreeSpaceLimit", 3, K::Number, "Warn user when free space falls below...", {}, &O::FreeSpaceLimit, 0},
      Check("chkBeepBelowLimit", 3, "Beep when free space falls below this limit?", &O::BeepBelowLimit, 1),
      // Graphics
      Check("chkShowNewGraph", 4, "Show a new graph when experiment starts?", &O::ShowNewGraph, 1),
      Check("chkShowSecondGraph", 4, "DC Current", &O::ShowSecondGraph, 0),
      Check("chkShowThirdGraph", 4, "Impedance", &O::ShowThirdGraph, 1),
      Check("chkPromptForGraphSetup", 4, "Ask if you want to change the graph setup?", &O::PromptForGraphSetup, 1),
      Check("chkCloseGraph", 4, "Close the graph window(s) at end of experiment?", &O::CloseGraph, 1),
      List("cboTimeScale", 4, "Time axis label format :",
           {"Normal time \"hh:mm:ss\"", "Day number plus time", "Hours only", "Seconds only"}, &O::GraphTimeScale, 0),
      List("cboCursorDecimalPlaces", 4, "Cursor readout decimal places :", {"3", "6", "9"},
           &O::GraphCursorDecimalPlaces, 0),
      Check("chkEngCursor", 4, "\"mA/uV\" format?", &O::EngCursor, 1),
      List("cboMaxRtPoints", 4, "Max points per realtime trace :", {"10", "50", "100", "500", "1000", "5000", "10000"},
           &O::MaxRtPoints, 2),
      List("cboScheme", 4, "Graph colour scheme :",
           {kSchemeNames[0], kSchemeNames[1], kSchemeNames[2], kSchemeNames[3], kSchemeNames[4], kSchemeNames[5],
            kSchemeNames[6]},
           &O::GraphColourScheme, 0),
      {"btnBackground", 4, K::Colour, "Background", {}, &O::GraphBackColour, 0},
      {"btnTextAxes", 4, K::Colour, "Text and axes", {}, &O::GraphTextColour, 0},
      {"btnCursor", 4, K::Colour, "Cursor", {}, &O::GraphCursorColour, 0},
      {"btnGrid", 4, K::Colour, "Grid", {}, &O::GraphGridColour, 0},
      {"txtDefaultGraphFile", 4, K::GraphFile, "Use this file for default trace settings etc...", {},
       &O::DefaultGraphFile, 0},
      // Advanced
      Check("chkAllowIP", 5, "Allow Ethernet instrument IP address changes?", &O::AllowIP, 0),
      Check("chkPreserveTempSweepGraphs", 5, "Preserve graphs during temperature control sweep?",
            &O::PreserveTempSweepGraphs, 0),
      Check("chkSeqFileNaming", 5, "Use automatic sequential data file naming?", &O::SeqFileNaming, 0),
      Check("chkUseOldMOC", 5, "Use old Measure-On-Change timestamp format?", &O::UseOldMOC, 0),
      Check("chkShowCommsErrors", 5, "Show comms errors as a pop-up message box?", &O::ShowCommsErrors, 1),
      Check("chkDataErrors", 5, "Display ActiveX data error messages?", &O::DataErrors, 0),
      Check("chkCorruptWarning", 5, "Display corruption warnings when loading a data file?", &O::CorruptWarning, 1),
      Check("chkLinearExponent", 5, "Use non-exponent number format for linear graph scales?", &O::LinearExponent, 0),
      Check("chkComplex", 5, "Default extra impedance graph to Complex Plane format?", &O::Complex, 0),
      Check("chkCache", 5, "Cache loaded data in memory?", &O::Cache, 1),
      Check("chkResMem", 5, "Load .RES files directly into memory if free RAM permits?", &O::ResMem, 0),
      Check("chkForceLandscapePrint", 5, "Always use landscape format when printing?", &O::ForceLandscapePrint, 1),
      Check("chkAverageFilter", 5, "Use \"sample mode\"?", &O::AverageFilter, 0),
      Check("chkCsvUnstim", 5, "Include unstimulated results in impedance data CSV export?", &O::CsvUnstim, 1),
  };
  return controls;
}

// A plain search by name, null when no row matches. The pointer stays good for the whole run, as
// the table is static and constant.
const OptionControl* FindOptionControl(const std::string& name) {
  for (const auto& c : OptionControls())
    if (name == c.name) return &c;
  return nullptr;
}

// ---- Colour schemes ------------------------------------------------------

std::optional<SchemeColours> ColoursOfScheme(int index, const OptionsType& stored) {
  // Each row gives background, text and axes, cursor and grid, in the order the custom scheme uses
  // below. ApplyScheme hands them to kColourPanels by position, so the orders must stay in step.
  static constexpr std::array<SchemeColours, 6> fixed = {{
      {0xFFFFFF, 0x000000, 0x008000, 0xFFFF00},
      {0x000000, 0xFFFFFF, 0x0080FF, 0x800000},
      {0x800000, 0xFFFFFF, 0xFFFFFF, 0x808080},
      {0xC0FFFF, 0x800000, 0x008000, 0x80FFFF},
      {0x000000, 0x00FF00, 0x0080FF, 0x008000},
      {0x400000, 0xFFFF80, 0xFF0000, 0xFFFF80},
  }};
  if (index >= 0 && index < 6) return fixed[static_cast<size_t>(index)];
  // The custom scheme has no colours of its own: it gives back the four held in the options passed
  // in, not those now on the form's panels.
  if (index == kCustomScheme)
    return SchemeColours{stored.GraphBackColour, stored.GraphTextColour, stored.GraphCursorColour,
                         stored.GraphGridColour};
  return std::nullopt;
}

// Only the value 0 counts as black and gets a white caption; any other colour, even a dark one
// such as 0x400000, gets a black one.
int32_t CaptionColourFor(int32_t panelColour) { return panelColour == 0 ? 0xFFFFFF : 0x000000; }

// Sets the panels only, so the caller keeps the scheme list itself in step. An unknown index
// leaves the form untouched and returns false.
bool ApplyScheme(OptionForm& form, int index, const OptionsType& stored) {
  auto colours = ColoursOfScheme(index, stored);
  if (!colours) return false;
  for (size_t i = 0; i < kColourPanels.size(); ++i) form[kColourPanels[i]].value = (*colours)[i];
  return true;
}

// ---- Rules -------------------------------------------------------------------

std::string SepCharText(const std::string& sepChar) {
  // A space or a tab could not be seen in the list, so both are shown by name; SepCharFromText
  // turns the names back.
  if (sepChar == " ") return "<space>";
  if (sepChar == "\t") return "<tab>";
  return sepChar;
}

// Reduces whatever the box holds to one separator. Empty text becomes a comma, so the result is
// never empty.
std::string SepCharFromText(const std::string& text) {
  std::string t = text;
  if (t == "<space>") t = ' ';
  else if (t == "<tab>") t = '\t';
  else if (t.empty()) t = ',';
  // The first character, whole when it is a multi-byte one.
  size_t n = 1;
  while (n < t.size() && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) ++n;
  // Bytes of the form 10xxxxxx continue a UTF-8 character: "é" (C3 A9) gives n = 2 and keeps both
  // bytes, while ";x" gives n = 1 and just ";".
  return t.substr(0, n);
}

// Where the comma is the decimal character, a comma separator would split a value such as 1,5 into
// two fields, so the semicolon is used.
std::string RestoreSepChar(char decimalChar) { return decimalChar == ',' ? ";" : ","; }

std::string FreeSpaceText(float limit, char decimalChar) { return SingleText(limit, decimalChar); }

// Refuses text that is no number, infinities, NaN and sizes a float cannot hold; the bound lies
// just under the largest float, so the cast below cannot overflow. Zero and negative numbers pass.
std::optional<float> ParseFreeSpace(const std::string& text, char decimalChar) {
  auto v = ParseNumber(text, decimalChar);
  if (!v || !std::isfinite(*v) || std::fabs(*v) > 3.4028234e38) return std::nullopt;
  return static_cast<float>(*v);
}

// Finds the longest mount point that holds the path, matching whole folder names. With mounts "/"
// and "/home", "/home/data" gives "/home", but "/homework" gives "/", because the character after
// the prefix is "w" and not a slash. The result is empty when no mount holds the path.
std::string MountPointOf(const std::string& path, const std::vector<std::string>& mounts) {
  std::string best;
  for (const auto& m : mounts) {
    // The root needs its own test: the general one wants a slash right after the prefix, which
    // "/home" does not have after "/".
    bool holds = m == "/" ? (!path.empty() && path[0] == '/')
                          : (path == m || (path.size() > m.size() && path.compare(0, m.size(), m) == 0 &&
                                           path[m.size()] == '/'));
    if (holds && m.size() > best.size()) best = m;
  }
  return best;
}

// Keeps a stored mount point that is still in the list and otherwise falls back on the data
// folder's. With no mounts at all the result is empty, which StoreOptionForm takes as no choice.
std::string DriveShown(const std::string& stored, const std::vector<std::string>& mounts,
                       const std::string& dataFolder) {
  std::string s = TrimString(stored);
  if (!s.empty() && s[0] == '/') {
    for (const auto& m : mounts)
      if (m == s) return m;
  }
  // An old drive letter, or a mount point no longer there: the data
  // folder's file system.
  std::string m = MountPointOf(dataFolder, mounts);
  // The data folder may lie on none of the listed mounts, for instance when it is empty; the first
  // one is then shown.
  if (m.empty() && !mounts.empty()) m = mounts.front();
  return m;
}

namespace {

// Guards against a stored position the list does not have. For cboCalDownload, with three entries,
// a stored 7 gives its restore value 1. The scheme list falls back on the custom scheme instead,
// so that the user's stored colours are kept and not replaced by a fixed set.
int ListPosition(int16_t stored, const OptionControl& c) {
  if (stored >= 0 && stored < static_cast<int>(c.entries.size())) return stored;
  return c.name == std::string("cboScheme") ? kCustomScheme : c.restore;
}

}  // namespace

// Fills a form with an entry for every row of the table, so later code can count on finding each
// control.
OptionForm LoadOptionForm(const OptionsType& o, const OptionsContext& ctx) {
  OptionForm form;
  for (const auto& c : OptionControls()) {
    ControlState& s = form[c.name];
    switch (c.kind) {
      case K::Check: s.value = o.*std::get<bool O::*>(c.member) ? 1 : 0; break;
      case K::List: s.value = ListPosition(o.*std::get<int16_t O::*>(c.member), c); break;
      case K::SepChar: s.text = SepCharText(o.SepChar); break;
      case K::Drive: s.text = DriveShown(o.DriveToMonitor, ctx.mounts, ctx.dataFolder); break;
      case K::Number: s.text = FreeSpaceText(o.FreeSpaceLimit, ctx.decimalChar); break;
      case K::Folder:
      case K::GraphFile: s.text = TrimString(o.*std::get<std::string O::*>(c.member)); break;
      case K::Colour: s.value = o.*std::get<int32_t O::*>(c.member); break;
    }
  }
  // Must follow the loop, which sets the scheme's position. For a fixed scheme this replaces the
  // colours just loaded with the scheme's own; for the custom one it puts the same stored colours
  // back.
  ApplyScheme(form, form["cboScheme"].value, o);
  return form;
}

// Puts the default settings on the form. Nothing reaches the options until StoreOptionForm runs,
// so the user can still cancel.
void RestoreOptionForm(OptionForm& form, const OptionsContext& ctx) {
  // Only fills the parameter of ApplyScheme: scheme 0 is a fixed one, so these colours are not
  // read.
  OptionsType dark;
  for (const auto& c : OptionControls()) {
    ControlState& s = form[c.name];
    switch (c.kind) {
      case K::Check:
      case K::List: s.value = c.restore; break;
      case K::SepChar: s.text = RestoreSepChar(ctx.decimalChar); break;
      // "C" does not begin with a slash, so DriveShown skips the stored choice and goes straight
      // to the data folder's mount point.
      case K::Drive: s.text = DriveShown("C", ctx.mounts, ctx.dataFolder); break;
      case K::Number: s.text = FreeSpaceText(1.0f, ctx.decimalChar); break;
      case K::Folder: break;  // the data folder stays
      case K::GraphFile: s.text = JoinPath(ctx.dataFolder, "default.gra"); break;
      case K::Colour: break;  // the scheme below
    }
  }
  // The 0 matches the restore value of the cboScheme row. Change both together, or the panels
  // would show other colours than the scheme the list names.
  ApplyScheme(form, 0, dark);
}

// The free-space limit is the one entry that can be refused; it is checked even while disk
// monitoring is off and the box is disabled. A form without that control passes.
std::optional<FormFault> CheckOptionForm(const OptionForm& form, const OptionsContext& ctx) {
  auto it = form.find("txtFreeSpaceLimit");
  if (it != form.end() && !ParseFreeSpace(it->second.text, ctx.decimalChar))
    return FormFault{"txtFreeSpaceLimit", kFreeSpaceNotNumber};
  return std::nullopt;
}

// Writes the form back, row by row. A control missing from the form leaves its option as it was,
// so a partial form is allowed. Call it once CheckOptionForm has found no fault.
void StoreOptionForm(const OptionForm& form, OptionsType& o, const OptionsContext& ctx) {
  auto state = [&](const char* name) -> const ControlState* {
    auto it = form.find(name);
    return it == form.end() ? nullptr : &it->second;
  };
  for (const auto& c : OptionControls()) {
    const ControlState* s = state(c.name);
    if (!s) continue;
    switch (c.kind) {
      case K::Check: o.*std::get<bool O::*>(c.member) = s->value != 0; break;
      case K::List:
        // A list always holds an entry: the window never leaves one empty.
        if (s->value >= 0 && s->value < static_cast<int>(c.entries.size()))
          o.*std::get<int16_t O::*>(c.member) = static_cast<int16_t>(s->value);
        break;
      case K::SepChar: o.SepChar = SepCharFromText(s->text); break;
      case K::Drive:
        // Empty text means there was no mount point to show, so the stored drive is kept.
        // Otherwise the mount point shown replaces what was stored, including an old drive letter.
        if (!s->text.empty()) o.DriveToMonitor = s->text;
        break;
      case K::Number:
        if (auto v = ParseFreeSpace(s->text, ctx.decimalChar)) o.FreeSpaceLimit = *v;
        break;
      case K::Folder:
      case K::GraphFile: o.*std::get<std::string O::*>(c.member) = s->text; break;
      // Keeps the three colour bytes and clears the top one: 0xFF800000 is stored as 0x800000.
      case K::Colour: o.*std::get<int32_t O::*>(c.member) = s->value & 0xFFFFFF; break;
    }
  }
}

// Maps a check box to the controls it enables or disables. The names include labels, which have no
// row in the option table, so FindOptionControl returns null for them.
const std::map<std::string, std::vector<std::string>>& OptionDependants() {
  static const std::map<std::string, std::vector<std::string>> deps = {
      {"chkMonitorDiskSpace",
       {"lblDrive", "drvMonitor", "chkShowRegularFreeSpaceMessage", "lblWarn", "txtFreeSpaceLimit", "lblMB",
        "chkBeepBelowLimit"}},
      {"chkShowNewGraph", {"chkShowSecondGraph", "chkShowThirdGraph", "chkPromptForGraphSetup"}},
      {"chkEngCursor", {"lblCursorDecimalPlaces", "cboCursorDecimalPlaces"}},
  };
  return deps;
}

// Each control stands under one master at most, so the first match decides; a control under none
// stays enabled. A master missing from the form counts as unticked.
bool ControlEnabled(const OptionForm& form, const std::string& control) {
  for (const auto& [master, deps] : OptionDependants()) {
    for (const auto& d : deps) {
      if (d != control) continue;
      auto it = form.find(master);
      bool on = it != form.end() && it->second.value != 0;
      // The decimal places matter only without the engineering format.
      return master == "chkEngCursor" ? !on : on;
    }
  }
  return true;
}

// Unticking the new graph also clears the two extra graphs, and ticking it again does not bring
// them back. The graph setup question keeps its tick and is merely disabled. The other masters
// change no values.
void MasterChanged(OptionForm& form, const std::string& master) {
  if (master == "chkShowNewGraph" && form["chkShowNewGraph"].value == 0) {
    form["chkShowSecondGraph"].value = 0;
    form["chkShowThirdGraph"].value = 0;
  }
}

// The remainder brings the last tab, kOptionsTabs - 1, round to tab 0.
int NextOptionsTab(int tab) { return (tab + 1) % kOptionsTabs; }

}  // namespace dialogs
