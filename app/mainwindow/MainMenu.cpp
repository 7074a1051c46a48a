/*
 * Holds the main window's menus, toolbar and command targets as constant tables, and works out
 * what changes with the program's state or the window's size. The tables refer to one another by
 * name: ButtonItem leads from a toolbar button to its menu item, FindCommandRoute from an item to
 * its window, and EnableMenus from a button to its picture. A name changed in one table therefore
 * has to change in the others. Each table is built at its first use and stays as it is, while
 * EnableMenus acts on the frame it is given and LayoutStatusBar only calculates.
 */
#include "MainMenu.h"

#include "graph/GraphPopupMenu.h"

namespace mainwindow {

// The tree is written as a flat list in display order, with the number after the shortcut giving
// the depth. An entry belongs to the nearest earlier one of a smaller depth: mnuNewProject (2)
// sits under mnuNew (1), which sits under mnuFile (0). Moving a row can thus change its parent,
// and a row's children have to move along with it.
const std::vector<MenuDef>& MenuTree() {
  // Names are matched letter for letter elsewhere, so uneven spellings such as "mnuToolS" and
  // "mnuProjectPopupCopy" must stay as they are: EnableMenus and CommandRoutes use the same forms.
  static const std::vector<MenuDef> tree = {
      {"mnuFile", "&File", "", 0},
      {"mnuNew", "&New", "", 1},
      {"mnuNewProject", "Project", "", 2},
      {"mnuProjectSep2", "-", "", 2},
      {"mnuNewSched", "Test Schedule", "", 2},
      {"mnuNewExp", "Experiment", "", 2},
      {"mnuNewGraph", "Graph", "", 2},
      {"mnuNewReport", "Report", "", 2},
      {"mnuOpen", "&Open From Disk...", "", 1},
      {"mnuAdd", "Add &Files to Project...", "", 1},
      {"mnuFileSep11", "-", "", 1},
      {"mnuSaveProject", "&Save Project", "F2", 1},
      {"mnuSaveProjectAs", "Save Project &As...", "", 1},
      {"mnuFileSep9", "-", "", 1},
      {"mnuViewProject", "&View Project", "F3", 1},
      {"mnuProjectSettings", "&Project Settings...", "", 1},
      {"mnuBackup", "Automatic File &Backup...", "", 1},
      {"mnuPrinterSetup", "&Printer Setup...", "", 1},
      {"mnuFileSep10", "-", "", 1},
      {"mnuRecentProjects", "Recent Projects", "", 1},
      {"mnuRecent", kRecentEmptyCaption, "", 2, false, false, 8},
      {"mnuFileSep7", "-", "", 1},
      {"mnuExit", "E&xit", "", 1},

      {"mnuControl", "&Control", "", 0},
      {"mnuStart", "Start Experiment...", "F5", 1},
      {"mnuStopExperiment", "Stop Experiment", "", 1},
      {"mnuRunningExp", "", "", 2, false, true, 16},
      {"mnuStop", "Stop All", "F8", 1},

      {"mnuToolS", "&Tools", "", 0},
      {"mnuHardware", "Add/Remove &Hardware...", "F4", 1},
      {"mnuToolsSep3", "-", "", 1},
      {"mnuOverall", "Show System Status &Grid", "", 1},
      {"mnuSearchGPIB", "&Search For Listeners", "F6", 1},
      {"mnuToolSep8", "-", "", 1},
      {"mnuRepair", "&Data File Repair Wizard", "", 1},
      {"mnuFileConv", "&File Conversion...", "", 1},
      {"mnuDecode", "&Decompress Data File", "", 1},
      {"mnuEfficiency", "Calculate Efficiency", "", 1, true, true},
      {"mnuToolsSep5", "-", "", 1},
      {"mnuAdvanced", "Advanced Features", "", 1},
      {"mnuDebug", "Show Diagnostics Window", "", 2},
      {"mnuDeleteLog", "Clear Log File", "", 2},
      {"mnuOpenLog", "View Log File", "", 2},
      {"mnuAdvSep2", "-", "", 2},
      {"mnuSend", "Manually Send Instrument Command(s)", "", 2},
      {"mnuKillActiveX", "Shutdown Data Collection ActiveX", "", 2},
      {"mnuHex", "Data File Hex Viewer", "", 2},
      {"mnuFraJobQueue", "Show FRA Job Queue", "", 2},
      {"mnuProg", "Upgrade Firmware", "", 2},
      {"mnuAddAll", "Add all files in a directory to the project...", "", 2},
      {"mnuAdvSep1", "-", "", 2},
      {"mnuCal", "Calibration...", "", 2},
      {"mnuAddins", "Add-ins", "", 1, true},
      {"mnuAddin", "", "", 2, false, false, 1},
      {"mnuToolsSep4", "-", "", 1},
      {"mnuOptions", "&Options...", "F7", 1},

      {"mnuWindow", "&Window", "", 0},
      {"mnuCascade", "&Cascade", "", 1},
      {"mnuTileHor", "Tile &Horizontally", "", 1},
      {"mnuTileVer", "Tile &Vertically", "", 1},
      {"mnuArrangeIcons", "&Arrange Icons", "", 1},
      {"mnuMinimizeAll", "&Minimize All", "", 1},
      {"mnuOrganize", "&Organize", "", 1},
      {"mnuOrganizeGraphsBelowGrids", "Graph(s) &Below Grid(s)", "F11", 2},
      {"mnuOrganizeGraphsNextToGrids", "Graph(s) &Next To Grid(s)", "F12", 2},

      {"mnuHelp", "&Help", "", 0},
      {"mnuGettingStarted", "Getting Started!", "", 1},
      {"mnuHelpSep1", "-", "", 1},
      {"mnuContents", "Contents", "", 1},
      {"mnuManual", "Manual", "", 1},
      {"mnuHelpTipOfDay", "Tip Of The Day", "", 1},
      {"mnuFAQ", "Frequently Asked Questions", "", 1},
      {"mnuTechSupport", "Email Technical Support", "", 1},
      {"mnuWeb", "Visit Norvane Duraduvoza's Web Site", "", 1},
      {"mnuNewerVersion", "Check for newer versions of this software", "", 1},
      {"mnuHistory", "View Version History", "", 1},
      {"mnuHelpSep4", "-", "", 1},
      {"mnuAbout", "About Galvora...", "", 1},

      {"mnuProjectPopUp", "ProjectPopUp", "", 0, true},
      {"mnuProjectPopUpNew", "New", "", 1},
      {"mnuProjectPopUpSchedule", "Test Schedule", "", 2},
      {"mnuProjectPopUpExp", "Experiment", "", 2},
      {"mnuProjectPopUpGraph", "Graph", "", 2},
      {"mnuProjectPopUpReport", "Report", "", 2},
      {"mnuProjectPopUpOpen", "Open", "", 1},
      {"mnuProjectPopUpAdd", "Add...", "", 1},
      {"mnuProjectPopUpRemove", "Remove", "", 1},
      {"mnuProjectPopupCopy", "Copy", "", 1},
      {"mnuProjectPopUpRename", "Rename", "", 1},
      {"mnuProjectPopUpDelete", "Delete", "", 1},
      {"mnuProjectPopUpSep2", "-", "", 1},
      {"mnuProjectPopUpSettings", "Settings...", "", 1},
      {"mnuProjectPopUpSep3", "-", "", 1},
      {"mnuProjectPopUpRunExp", "Run Selected Experiment", "", 1},
      {"mnuSnapShot", "Generate Snapshot Data File", "", 1},

      {"mnuGraphPopUp", "GraphPopUp", "", 0, true},
      {"mnuGraphOptions", "Setup...", "", 1},
      {"mnuGraphSep1", "-", "", 1},
      {"mnuGraphZoomUp", "Zoom Up One Level", "", 1},
      {"mnuGraphResetZoom", "Reset Zoom", "", 1},
      {"mnuGraphSep2", "-", "", 1},
      {"mnuGraphScrollTime", "Scroll Time", "", 1},
      {"mnuGraphScrollTimeReset", "Reset", "", 2},
      {"mnuGraphScrollTimeForward", "Forward", "", 2},
      {"mnuGraphScrollTimeForwardBlock", "Next block", "", 3},
      {"mnuGraphScrollTimeForwardSep1", "-", "", 3},
      {"mnuGraphScrollTimeForward1sec", "1 second", "", 3},
      {"mnuGraphScrollTimeForward10sec", "10 seconds", "", 3},
      {"mnuGraphScrollTimeForward30sec", "30 seconds", "", 3},
      {"mnuGraphScrollTimeForward1min", "1 minute", "", 3},
      {"mnuGraphScrollTimeForward10min", "10 minutes", "", 3},
      {"mnuGraphScrollTimeForwards30min", "30 minutes", "", 3},
      {"mnuGraphScrollTimeForward1hour", "1 hour", "", 3},
      {"mnuGraphScrollTimeForward3hour", "3 hours", "", 3},
      {"mnuGraphScrollTimeForward6hour", "6 hours", "", 3},
      {"mnuGraphScrollTimeForward12hour", "12 hours", "", 3},
      {"mnuGraphScrollTimeForward24hour", "24 hours", "", 3},
      {"mnuGraphScrollTimeBackwardS", "Backwards", "", 2},
      {"mnuGraphScrollTimeBackwardsBlock", "Previous block", "", 3},
      {"mnuGraphScrollTimeBackwardsSep1", "-", "", 3},
      {"mnuGraphScrollTimeBackwards1sec", "1 second", "", 3},
      {"mnuGraphScrollTimeBackwards10sec", "10 seconds", "", 3},
      {"mnuGraphScrollTimeBackwards30sec", "30 seconds", "", 3},
      {"mnuGraphScrollTimeBackwards1minute", "1 minute", "", 3},
      {"mnuGraphScrollTimeBackwards10min", "10 minutes", "", 3},
      {"mnuGraphScrollTimeBackwards30min", "30 minutes", "", 3},
      {"mnuGraphScrollTimeBackwards1hour", "1 hour", "", 3},
      {"mnuGraphScrollTimeBackwards3hour", "3 hours", "", 3},
      {"mnuGraphScrollTimeBackwards6hour", "6 hours", "", 3},
      {"mnuGraphScrollTimeBackwards12hour", "12 hours", "", 3},
      {"mnuGraphScrollTimeBackwards24hour", "24 hours", "", 3},
      {"mnuGraphSep5", "-", "", 1},
      {"mnuGraphLoad", "Load", "", 1},
      {"mnuGraphSave", "Save", "", 1},
      {"mnuGraphSep3", "-", "", 1},
      {"mnuGraphExport", "Export", "", 1},
      {"mnuGraphCopyToClipBoard", "Copy To Clip Board", "", 2},
      {"mnuGraphOutputFileBitmap", "Bitmap (.BMP)", "", 2},
      {"mnuGraphOutputFileMetafile", "Scalable Vector Graphics (.SVG)", "", 2},
      {"mnuGraphOutputEnhancedFileMetaFile", "Enhanced Metafile (.EMF)", "", 2, true},
      {"mnuGraphPrint", "Print", "", 1},
      {"mnuGraphSep4", "-", "", 1},
      {"mnuGraphCalc", "Calculation", "", 1},
      {"mnuGraphSet1", "Set point 1", "", 2},
      {"mnuGraphSet2", "Set point 2", "", 2},
      {"mnuGraphSep7", "-", "", 2},
      {"mnuGraphCalcdV", "Calculate dV", "", 2},
      {"mnuGraphCalcdI", "Calculate dI", "", 2},
      {"mnuGraphCalcOhmDrop", "Calculate Ohmic Drop", "", 2},
      {"mnuGraphFilter", "Filter", "", 1},
      {"mnuGraphFilterShowAll", "Plot Every Data Point", "", 2},
      {"mnuGraphSep8", "-", "", 2},
      {"mnuGraphFilter50", "Plot ~50% of Data Points", "", 2},
      {"mnuGraphFilter25", "Plot ~25% of Data Points", "", 2},
      {"mnuGraphFilter10", "Plot ~10% of Data Points", "", 2},
      {"mnuGraphFilter1", "Plot ~1% of Data Points", "", 2},
      {"mnuGraphSep6", "-", "", 1},
      {"mnuGraphClose", "Close", "", 1},
  };
  return tree;
}

// A row with an empty command gets its menu item from its own name in ButtonItem, so such a button
// can't be renamed freely. A row with an empty picture must stay out of PairedButtons, because
// EnableMenus builds picture names for the buttons listed there.
const std::array<ToolButtonDef, 20>& ToolbarButtons() {
  // The size is part of the type, here and in the return type. A row too many doesn't compile, but
  // a row too few does and leaves a blank entry at the end, so the number has to follow the rows.
  static const std::array<ToolButtonDef, 20> buttons = {{
      {"btnNew", 1, 60, 450, "Create a new project", "imgNew", "mnuNewProject_Click"},
      {"btnOpen", 1, 540, 450, "Open a file from disk", "imgOpen", "mnuOpen_Click"},
      {"btnAddFiles", 1, 1020, 450, "Add files from disk to your project", "", "mnuAdd_Click"},
      {"btnSave", 1, 1500, 450, "Save your current project", "imgSave", "mnuSaveProject_Click"},
      {"btnProjectViewer", 2, 2160, 450, "View the current project", "imgProject", "mnuViewProject_Click"},
      {"btnHardware", 2, 2640, 450, "Add/Remove hardware", "", "mnuHardware_Click"},
      {"btnSched", 2, 3120, 450, "Create a new schedule", "imgSched", ""},
      {"btnExp", 2, 3600, 450, "Create a new experiment", "imgExp", ""},
      {"btnGraph", 2, 4080, 450, "Create a new historic graph", "imgGraph", "mnuNewGraph_Click"},
      {"btnReport", 2, 4560, 450, "Create a new report", "imgReport", ""},
      {"btnOptions", 3, 5220, 450, "Options", "imgOptions", "mnuOptions_Click"},
      {"btnSearch", 3, 5640, 450, "Listener search", "", "mnuSearchGPIB_Click"},
      {"btnPrinterSetup", 3, 6120, 450, "Printer setup", "imgPrinter", "mnuPrinterSetup_Click"},
      {"btnFileConv", 3, 6600, 450, "File conversion", "imgConv", "mnuFileConv_Click"},
      {"btnGettingStarted", 4, 7260, 450, "Getting Started Wizard", "", "mnuGettingStarted_Click"},
      {"btnWeb", 4, 7740, 450, "View the Norvane Duraduvoza website", "", "mnuWeb_Click"},
      {"btnHelp", 4, 8220, 450, "Help", "imgHelp", "mnuContents_Click"},
      {"btnOrganize", 5, 8880, 450, "Organize windows", "", "mnuOrganizeGraphsBelowGrids_Click"},
      {"btnStart", 6, 9540, 450, "Start an experiment", "imgGo", "mnuStart_Click"},
      {"btnStop", 7, 10200, 600, "Emergency Stop", "imgStop", "mnuStop_Click"},
  }};
  return buttons;
}

// Gives the name of the menu item a button stands for, so that button and item can share one
// command. The result is meant to be a name in MenuTree; nothing here checks that it is.
std::string ButtonItem(const ToolButtonDef& b) {
  std::string command = b.command;
  // The first three characters, "btn", are dropped and "mnuNew" is put in front, which also turns
  // btnExp into mnuNewExp and btnReport into mnuNewReport.
  if (command.empty()) {
    // btnSched -> mnuNewSched: the buttons without a command create a new document.
    return "mnuNew" + std::string(b.name).substr(3);
  }
  // Six is the length of "_Click". The ending is cut off without being looked at, so a command in
  // the table has to end that way: "mnuOpen_Click" has 13 characters and keeps the first 7,
  // "mnuOpen".
  return command.substr(0, command.size() - 6);  // "mnuStop_Click" -> "mnuStop"
}

// Several items may lead to one window, as mnuNewSched and mnuProjectPopUpSchedule both lead to
// frmSched, but an item should have one row, since the search stops at the first match.
const std::vector<CommandRoute>& CommandRoutes() {
  // The list is put together in a lambda that runs once, because rows are still appended after the
  // fixed ones and the finished list is const.
  static const std::vector<CommandRoute> routes = [] {
    std::vector<CommandRoute> r = {
        {"mnuNewSched", "frmSched", true, false},
        {"mnuNewExp", "frmExp", true, false},
        {"mnuNewGraph", "frmGraphDisplay", true, false},
        {"mnuNewReport", "frmReports", true, false},
        {"mnuProjectSettings", "frmPrSet", true, false},
        {"mnuBackup", "frmBackup", true, true},
        {"mnuHardware", "frmHardware", true, true},
        {"mnuOverall", "frmOverAll", true, false},
        {"mnuSearchGPIB", "frmAuto", true, true},
        {"mnuRepair", "frmRepair", true, true},
        {"mnuFileConv", "frmFileConv", true, true},
        {"mnuDebug", "frmDebug", true, false},
        {"mnuSend", "frmSend", true, false},
        {"mnuHex", "frmRich", true, false},
        {"mnuFraJobQueue", "frmFraQueue", true, false},
        {"mnuProg", "frmProg", true, false},
        {"mnuCal", "frmCalib", true, false},
        {"mnuOptions", "frmOptions", true, false},
        {"mnuGettingStarted", "frmWelcome", true, false},
        {"mnuProjectPopUpSchedule", "frmSched", true, false},
        {"mnuProjectPopUpExp", "frmExp", true, false},
        {"mnuProjectPopUpGraph", "frmGraphDisplay", true, false},
        {"mnuProjectPopUpReport", "frmReports", true, false},
        {"mnuProjectPopUpSettings", "frmPrSet", true, false},
        {"mnuProjectPopUpOpen", "frmProject", false, false},
        {"mnuProjectPopUpRemove", "frmProject", false, false},
        {"mnuProjectPopupCopy", "frmProject", false, false},
        {"mnuProjectPopUpRename", "frmProject", false, false},
        {"mnuProjectPopUpDelete", "frmProject", false, false},
        {"mnuProjectPopUpRunExp", "frmProject", false, false},
    };
    // The graph pop-up's items come from the graph part's own list, so an item added there gets
    // its route without a change here. Only the item's name is used; both flags are false, as on
    // the frmProject rows.
    for (const auto& [item, member] : graph::GraphPopupMembers()) r.push_back({item, "frmGraphDisplay", false, false});
    return r;
  }();
  return routes;
}

// Goes through the rows in order and compares the whole name, letter case included. The pointer
// leads into the static list and stays valid while the program runs; it is null for an item that
// has no row, so the caller must test it before use.
const CommandRoute* FindCommandRoute(const std::string& item) {
  for (const auto& r : CommandRoutes())
    if (item == r.item) return &r;
  return nullptr;
}

// The buttons whose picture and enabled state EnableMenus switches together. Each name needs a row
// with a picture in ToolbarButtons, though the order here is a different one. The size must match
// the list: a missing name would leave a null pointer, which can't be turned into the string
// PictureOf takes.
const std::array<const char*, 14>& PairedButtons() {
  static const std::array<const char*, 14> order = {
      "btnNew", "btnOpen", "btnSave", "btnProjectViewer", "btnOptions", "btnPrinterSetup", "btnSched",
      "btnExp", "btnGraph", "btnReport", "btnFileConv", "btnStart", "btnStop", "btnHelp"};
  return order;
}

// An unknown button gives an empty text rather than an error, so a misspelt name in PairedButtons
// would show up only as a wrong picture name in EnableMenus.
static std::string PictureOf(const std::string& button) {
  for (auto& b : ToolbarButtons())
    if (button == b.name) return b.picture;
  return {};
}

// Switches the frame between ready and busy. Only the listed menus and paired buttons take part:
// the Help menu is in neither state touched, nor are buttons outside PairedButtons, such as
// btnWeb.
void EnableMenus(FrameControls& frame, bool bEnabled, int commsMode) {
  static const char* menus[] = {"mnuFile", "mnuControl", "mnuToolS", "mnuWindow"};
  for (const char* m : menus) frame.SetMenuEnabled(m, bEnabled);
  // The picture for the disabled state has the same name with a "G" at its end: btnNew shows
  // "imgNew" when enabled and "imgNewG" when not.
  for (const char* b : PairedButtons()) frame.SetButtonPicture(b, PictureOf(b) + (bEnabled ? "" : "G"));
  // Skipping btnStop leaves its enabled state as it was instead of switching it on; it is set only
  // when bEnabled is true.
  for (const char* b : PairedButtons()) {
    // The emergency stop stays usable while the program is busy.
    if (!bEnabled && std::string(b) == "btnStop") continue;
    frame.SetButtonEnabled(b, bEnabled);
  }
  // With commsMode 0 the listener search is withheld even though the rest is enabled. Its item and
  // its button are in neither list above, so both are named here.
  if (bEnabled && commsMode == 0) {
    frame.SetMenuEnabled("mnuSearchGPIB", false);
    frame.SetButtonEnabled("btnSearch", false);
  }
  // Comes last, so that whatever runs during this call finds the menus and buttons already in
  // their new state.
  frame.DoEvents();
}

// Splits a bar of width W between the status label, the progress bar and a picture of width imgW
// at the right. For W = 9000 and imgW = 500 the label starts at 250 and is 5750 wide, the progress
// bar starts at 6250 and is 1750 wide, and the picture starts at 8250, which leaves 250 free at
// the right edge.
StatusLayout LayoutStatusBar(float W, float imgW, float currentLabelWidth) {
  StatusLayout l;
  l.lblStatusLeft = 250.0f;
  // Two thirds of the bar less the left margin; it turns negative once W falls below about 375.
  float lw = 2.0f / 3.0f * W - 250.0f;
  float labelWidth = currentLabelWidth;
  // A negative size cannot be set: that step is skipped and the others go on.
  if (lw >= 0) {
    l.lblStatusWidth = lw;
    labelWidth = lw;
  }
  // Uses the width the label really has: the new one, or currentLabelWidth when the step above was
  // skipped. The 500 is the label's left margin of 250 plus a gap of 250, so the bar can't overlap
  // the label.
  l.proProgressLeft = labelWidth + 500.0f;
  // The first of these sizes to turn negative as the window shrinks: with imgW = 500 that happens
  // below W = 3750. The width is then not assigned, while the left position above still is.
  float pw = 1.0f / 3.0f * W - 2.0f * imgW - 250.0f;
  if (pw >= 0) l.proProgressWidth = pw;
  // Right-aligned with a margin of 250. With imgW = 500 the position is negative below W = 750 and
  // is then left unassigned as well.
  float il = W - imgW - 250.0f;
  if (il >= 0) l.imgActiveXLeft = il;
  return l;
}

}  // namespace mainwindow
