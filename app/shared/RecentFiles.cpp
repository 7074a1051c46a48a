#include "RecentFiles.h"

#include <cctype>

#include "DbgTrace.h"
#include "Folders.h"
#include "TextHelpers.h"
#include "shared/PathForms.h"
#include "shared/Options.h"
#include "platform/Settings.h"

namespace {
std::string SettingName(int slot) { return "Recent" + std::to_string(slot + 1); }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

void RecentFileList::Load(platform::Settings& settings) {
  for (int i = 0; i < kRecentSlots; ++i) {
    try {
      captions_[i] = settings.Get(kSectionRecentFiles, SettingName(i), kRecentEmpty);
    } catch (const std::exception& e) {
      // A slot that cannot be read keeps its caption.
      DbgBox("Recent file " + std::to_string(i + 1) + " not read: " + e.what());
    }
  }
  changed_.Emit();
}

void RecentFileList::Add(platform::Settings& settings, std::string& sFilename) {
  // Opened again later from whatever the working folder is then.
  sFilename = AbsoluteFilePath(sFilename);
  const std::string name = RebuildString(sFilename);
  if (captions_[0] == name) return;
  // The same project in another letter case further down goes; slot 0 is
  // not compared.
  for (int i = 1; i < kRecentSlots; ++i)
    if (Upper(captions_[i]) == Upper(name)) captions_[i] = kRecentEmpty;
  for (int i = kRecentSlots - 1; i >= 1; --i)
    if (captions_[i] != kRecentEmpty && !FileExists(captions_[i])) captions_[i] = kRecentEmpty;
  for (int i = kRecentSlots - 1; i >= 1; --i) captions_[i] = TrimString(captions_[i - 1]);
  captions_[0] = name;
  changed_.Emit();
  Save(settings);
}

void RecentFileList::Save(platform::Settings& s) const {
  platform::SettingsUpdate batch(s);
  for (int i = 0; i < kRecentSlots; ++i) {
    try {
      s.Set(kSectionRecentFiles, SettingName(i), captions_[i]);
    } catch (const std::exception& e) {
      // A slot that cannot be written is skipped.
      DbgBox("Recent file " + std::to_string(i + 1) + " not saved: " + e.what());
    }
  }
}


