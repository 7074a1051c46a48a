#pragma once
// The "Recent Projects" list: eight slots, slot 0 the most recent, kept in
// section "Recent Files" as Recent1 to Recent8. An empty slot holds the
// marker "-Empty-"; empty slots are not closed up. The main window shows
// each slot as a menu item, visible when the slot is not empty.
#include <array>
#include <string>

#include "platform/Signal.h"

namespace platform {
class Settings;
}

inline constexpr const char* kRecentEmpty = "-Empty-";
inline constexpr int kRecentSlots = 8;

class RecentFileList {
 public:
  RecentFileList() { captions_.fill(kRecentEmpty); }
  // Copies take the slots only: listeners stay with the list they
  // connected to (assigning a fresh list empties the program's list and
  // keeps its listeners).
  RecentFileList(const RecentFileList& o) : captions_(o.captions_) {}
  RecentFileList& operator=(const RecentFileList& o) {
    captions_ = o.captions_;
    return *this;
  }
  const std::string& Caption(int slot) const { return captions_.at(static_cast<size_t>(slot)); }
  bool Visible(int slot) const { return Caption(slot) != kRecentEmpty; }

  // Fills the slots from the settings store.
  void Load(platform::Settings& settings);
  // Puts a project file first (sFilename is trimmed in place); the list is
  // saved to `settings` unless the name already is in slot 0 exactly.
  void Add(platform::Settings& settings, std::string& sFilename);
  void Save(platform::Settings& settings) const;

  // Announced after every load and every change (the main window
  // refreshes its menu).
  platform::Signal<>& Changed() { return changed_; }

 private:
  std::array<std::string, kRecentSlots> captions_;
  platform::Signal<> changed_;
};


