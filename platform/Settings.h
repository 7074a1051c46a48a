#pragma once
// Per-user settings in place of the registry: sections "Options", "Misc",
// "Recent Files", "Cal", each holding text values. Section and key names
// match without regard to letter case; a missing key gives the default.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ProgramEnd.h"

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
  ~SettingsUpdate() {
    const platform::InDestructor inDestructor;
    s_.EndUpdate();
  }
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

// The real store: an INI file. Every save changes in the file only the
// keys this program set or deleted since its last save: the file is read
// again, under a lock that every program of the user takes for it, those
// changes are made to its lines, and it is replaced atomically. Keys,
// sections and comments written by hand or by another program while this
// one runs are kept, and this program then sees them too.
class IniSettings : public MemorySettings {
 public:
  explicit IniSettings(std::string path);
  const std::string& Path() const { return path_; }
  static std::string DefaultPath();  // $XDG_CONFIG_HOME/Galvora/galvora.ini
  // Why the last save failed; empty after a save that worked.
  const std::string& LastError() const { return lastError_; }

  void Set(const std::string& section, const std::string& key, const std::string& value) override;
  void DeleteKey(const std::string& section, const std::string& key) override;
  void DeleteSection(const std::string& section) override;

  // One change to the file's text, as a save makes it.
  struct Change {
    enum class Kind { Set, DeleteKey, DeleteSection } kind;
    std::string section, key, value;
  };
  // `text` with `change` made to its lines; every other line as it was.
  static std::string Apply(const std::string& text, const Change& change);

 protected:
  void Changed() override;

 private:
  void Record(Change change);
  // The file's text now (empty when there is none); throws when it is
  // there but cannot be read.
  std::string ReadNow() const;
  std::string path_;
  std::string lastError_;
  std::recursive_mutex saveMu_;
  std::vector<Change> unsaved_;
};

// The current service set's settings; MissingPlatformService when it has
// none.
Settings& settings();

// Key comparison without regard to case.
bool EqualsNoCase(const std::string& a, const std::string& b);

}  // namespace platform
