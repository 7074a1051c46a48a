#pragma once
// The main window's frame as data: the menu tree with its shortcuts, the
// toolbar buttons, and the decisions of the frame (EnableMenus, the status
// bar layout) as functions the window and the tests both call.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mainwindow {

struct MenuDef {
  const char* name;      // control name, e.g. "mnuNewSched"
  const char* caption;   // "-" for a separator
  const char* shortcut;  // "F2" or ""
  int depth;             // 0 = top-level menu
  bool hidden = false;
  bool disabled = false;
  int count = 0;         // > 0: an item array of that many items
};

// The menu bar in order, then the two hidden pop-up menus.
const std::vector<MenuDef>& MenuTree();
// The running-experiment items are created with RunningExpCaption
// (shared/RunningExperiments.h).
inline constexpr const char* kRecentEmptyCaption = "-Empty-";

struct ToolButtonDef {
  const char* name;
  int group;
  int left;          // twips
  int width;         // twips
  const char* tooltip;
  const char* picture;  // normal picture; grey is picture + "G"; "" when none
  const char* command;  // menu handler it runs, or "" for its own handler
};
const std::array<ToolButtonDef, 20>& ToolbarButtons();
// The menu item a toolbar button runs ("mnuStop" for btnStop); a button
// without a command of its own runs the item of its name (btnSched runs
// mnuNewSched).
std::string ButtonItem(const ToolButtonDef& button);

// Menu items answered by another part of the program: the form the item
// opens, or, for items that are commands of a window (the pop-ups), the
// form whose library registers the command. The main window wires every
// item of this table through the window registry.
struct CommandRoute {
  const char* item;
  const char* form;
  bool opensForm;      // false: a command that the form's library registers
  bool activateFrame;  // the main window takes the focus back afterwards
};
const std::vector<CommandRoute>& CommandRoutes();
const CommandRoute* FindCommandRoute(const std::string& item);

inline constexpr int kToolbarHeight = 555;
inline constexpr int kButtonTop = 60;
inline constexpr int kButtonHeight = 405;

// What EnableMenus needs of the window.
class FrameControls {
 public:
  virtual ~FrameControls() = default;
  virtual void SetMenuEnabled(const std::string& name, bool enabled) = 0;
  virtual void SetButtonPicture(const std::string& button, const std::string& picture) = 0;
  virtual void SetButtonEnabled(const std::string& button, bool enabled) = 0;
  virtual void DoEvents() = 0;
};

// The 14 buttons with a normal/grey picture pair, in the order they change.
const std::array<const char*, 14>& PairedButtons();

// Greys out (false) or restores (true) the menus and toolbar while the
// program is busy. The Help menu and the emergency stop stay usable.
// commsMode 0 (Ethernet) disables the listener search on true.
void EnableMenus(FrameControls& frame, bool bEnabled, int commsMode);

// Status bar layout for an outer window width W (twips).
struct StatusLayout {
  std::optional<float> lblStatusLeft, lblStatusWidth, proProgressLeft, proProgressWidth, imgActiveXLeft;
};
StatusLayout LayoutStatusBar(float W, float imgActiveXWidth = 315, float currentLabelWidth = 2115);

// 15 twips to a pixel at 96 dpi.
inline constexpr int Twips(int twips) { return twips / 15; }

}  // namespace mainwindow
