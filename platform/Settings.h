#pragma once
// Per-user settings in place of the registry: sections "Options", "Misc",
// "Recent Files", "Cal", each holding text values. Section and key names
// match without regard to letter case; a missing key gives the default.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class Settings {
 public:
  virtual ~Settings() = default;
  virtual std::string Get(const std::string& section, const std::string& key,
                          const std::string& defaultValue = {}) const = 0;
  virtual void Set(const std::string& section, const std::string& key, const std::string& value) = 0;
  virtual bool Has(const std::string& section, const std::string& key) const = 0;
  virtual void DeleteKey(const std::string& section, const std::string& key) = 0;
  virtual void DeleteSection(const std::string& section) = 0;
  // Key names of a section in the order they were first written.
  virtual std::vector<std::string> Keys(const std::string& section) const = 0;
  // Between BeginUpdate and EndUpdate a store may hold its writes back and
  // save once at the end (nested pairs allowed).
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
};

// BeginUpdate for the life of a scope.
class SettingsUpdate {
 public:
  explicit SettingsUpdate(Settings& s) : s_(s) { s_.BeginUpdate(); }
  ~SettingsUpdate() { s_.EndUpdate(); }
  SettingsUpdate(const SettingsUpdate&) = delete;
  SettingsUpdate& operator=(const SettingsUpdate&) = delete;

 private:
  Settings& s_;
};

// Settings held in memory, in INI layout. Base of the file-backed store
// and the test double.
class MemorySettings : public Settings {
 public:
  std::string Get(const std::string& section, const std::string& key,
                  const std::string& defaultValue = {}) const override;
  void Set(const std::string& section, const std::string& key, const std::string& value) override;
  bool Has(const std::string& section, const std::string& key) const override;
  void DeleteKey(const std::string& section, const std::string& key) override;
  void DeleteSection(const std::string& section) override;
  std::vector<std::string> Keys(const std::string& section) const override;
  void BeginUpdate() override;
  void EndUpdate() override;

  // INI text: "[Section]" lines, then "Key=Value" lines.
  std::string ToIni() const;
  void FromIni(const std::string& text);

 protected:
  virtual void Changed() {}

 private:
  void Touched();
  struct Entry { std::string key, value; };
  struct Section { std::string name; std::vector<Entry> entries; };
  Section* Find(const std::string& section);
  const Section* Find(const std::string& section) const;
  std::vector<Section> sections_;
  mutable std::recursive_mutex mu_;
  int updateDepth_ = 0;
  bool pending_ = false;
};

// The real store: an INI file, written (atomically) after every change.
class IniSettings : public MemorySettings {
 public:
  explicit IniSettings(std::string path);
  const std::string& Path() const { return path_; }
  static std::string DefaultPath();  // $XDG_CONFIG_HOME/Galvora/galvora.ini
  // Why the last save failed; empty after a save that worked.
  const std::string& LastError() const { return lastError_; }

 protected:
  void Changed() override;

 private:
  std::string path_;
  std::string lastError_;
  bool unreadable_ = false;
};

// The current service set's settings; MissingPlatformService when it has
// none.
Settings& settings();

// Key comparison without regard to case.
bool EqualsNoCase(const std::string& a, const std::string& b);

}  // namespace platform
