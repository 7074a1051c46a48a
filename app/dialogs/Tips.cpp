/*
 * Reads a text file of tips and keeps one of them as the text to show. TipOfDay::Load gets the
 * lines from LoadTips and calls Next, which has PickTip turn a random draw into a position. A
 * missing file is an ordinary result that yields a help text, while a file that cannot be read
 * throws.
 */
#include "dialogs/Tips.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/ErrorReport.h"
#include "platform/binio.h"
#include "platform/cp1252.h"
#include "shared/Folders.h"
#include "shared/PathText.h"

namespace dialogs {

std::optional<std::vector<std::string>> LoadTips(const std::string& path) {
  if (path.empty() || !FileExists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw platform::AppError(75, "Path/File access error: " + path + " (" + std::strerror(errno) + ")");
  std::vector<std::string> tips;
  std::string line;
  // Binary mode leaves the CR of a CR LF line end in place, so it is removed by hand.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The file is written in the Western European code page.
    tips.push_back(cp1252::ToUtf8(line));
  }
  // The loop also ends normally at end of file; only bad() tells a real read error apart from
  // that.
  if (in.bad()) throw platform::AppError(57, "Device I/O error: " + path);
  return tips;
}

size_t PickTip(size_t count, const std::function<double()>& draw) {
  if (count == 0) return 0;
  double r = draw ? draw() : 0.0;
  auto i = static_cast<size_t>(std::floor(r * static_cast<double>(count)));
  // A draw of 0.5 with 4 tips gives position 2; a draw of exactly 1.0 would give 4, so it is held
  // to 3.
  return i < count ? i : count - 1;
}

std::string TipsMissingText() {
  return std::string("That the ") + kTipsFileName + " file was not found? \r\n\r\nCreate a text file named " +
         kTipsFileName + " using NotePad with 1 tip per line. Then place it in the same directory as the application. ";
}

std::string TipsFilePath() { return JoinPath(GetProgramFolder(), kTipsFileName); }

TipOfDay::TipOfDay(std::function<double()> draw) : draw_(std::move(draw)) {
  if (!draw_) {
    auto seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // The generator sits behind a shared pointer so that copies of the draw function advance one
    // common sequence.
    auto gen = std::make_shared<std::mt19937_64>(seed);
    draw_ = [gen] { return std::uniform_real_distribution<double>(0.0, 1.0)(*gen); };
  }
}

bool TipOfDay::Load(const std::string& path) {
  auto tips = LoadTips(path);
  if (!tips) {
    text_ = TipsMissingText();
    return false;
  }
  tips_ = std::move(*tips);
  Next();
  return true;
}

// Each pick is independent, so the same tip can come up twice running.
void TipOfDay::Next() {
  if (tips_.empty()) return;
  text_ = tips_[PickTip(tips_.size(), draw_)];
}

}  // namespace dialogs
