#pragma once
// The data file hex viewer's pages: the raw bytes of a file as 16-bit
// little-endian words in hexadecimal, 16 words a line and at most 10240
// bytes a page, each word coloured by its role in a DC reading stream.
// No Qt: the viewer window shows the runs this gives.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace viewers {

enum class HexColour : uint8_t { Green, Yellow, Red, Blue, Cyan, DarkGreen, DarkRed, Orange, Magenta, White };

struct HexRgb {
  uint8_t r, g, b;
  bool operator==(const HexRgb&) const = default;
};
HexRgb RgbOf(HexColour c);

// Colours the words of one page in order; starts afresh for every page.
class HexColourer {
 public:
  HexColour Next(uint16_t w);

 private:
  uint16_t previous_ = 0;
  int timeStampWords_ = 0;  // 1 or 2: the next word is a time stamp word
};

inline constexpr int64_t kHexPageBytes = 10240;
inline constexpr int kHexWordsPerLine = 16;

// A stretch of the dump in one colour. Lines end with "\n".
struct HexRun {
  HexColour colour;
  std::string text;
  bool operator==(const HexRun&) const = default;
};

struct HexPage {
  std::vector<HexRun> runs;
  int64_t bytesShown = 0;
  // The position reached, "10.00kB".
  std::string position;
  // The fill was stopped at the end of a line before the page was complete.
  bool stopped = false;
  std::string Text() const;
};

// The page starting at 1-based byte `start` of the file, its position
// written with the user's decimal character. `afterLine` runs
// after each complete line that is not the page's last (the window yields
// there); when it returns true the page stops at that line. A last single
// byte of a file of odd length is shown as two hex digits in white.
// Throws binio::IoError / binio::FormatError when the file cannot be read.
HexPage BuildHexPage(const std::string& path, int64_t start, char decimalChar,
                     const std::function<bool()>& afterLine = {});

// "(position / 1024) kB" as "##0.00" followed by "kB".
std::string HexPositionText(int64_t bytePosition, char decimalChar);

// Where Left and Right go; nullopt when the press only beeps.
std::optional<int64_t> PreviousHexPage(int64_t startPosition);
std::optional<int64_t> NextHexPage(int64_t startPosition, int64_t fileLength);

// The colour key's message text.
std::string HexKeyText();

// The message when a page cannot be read.
std::string HexUnreadableText(const std::string& path, const std::string& reason);

}  // namespace viewers
