#pragma once
// Tip of the day: the tips file beside the program (one tip per line, kept
// as written, empty lines included) and the random pick of a tip.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dialogs {

inline constexpr const char* kTipsFileName = "TIPOFDAY.TXT";

// The tips of a file, one per line (a last line without its end too); no
// value when the path is empty or names no file. A file that exists but
// cannot be read throws platform::AppError.
std::optional<std::vector<std::string>> LoadTips(const std::string& path);

// A position 0..count-1, each equally likely, from a uniform draw in
// [0, 1); 0 for an empty list.
size_t PickTip(size_t count, const std::function<double()>& draw);

// The text shown when the tips file is missing.
std::string TipsMissingText();

// Where the tips file lies: beside the program.
std::string TipsFilePath();

// The tip window's state: the tips and the one shown. The random source
// is injectable; by default a generator seeded from the clock.
class TipOfDay {
 public:
  explicit TipOfDay(std::function<double()> draw = {});
  // Reads the tips and picks the first; false when the file is missing
  // (the text is then the not-found text).
  bool Load(const std::string& path);
  // Picks another tip at random; nothing changes with no tips.
  void Next();
  // The text of the tip label ("" until a tip or the not-found text).
  const std::string& Text() const { return text_; }
  size_t Count() const { return tips_.size(); }

 private:
  std::function<double()> draw_;
  std::vector<std::string> tips_;
  std::string text_;
};

}  // namespace dialogs
