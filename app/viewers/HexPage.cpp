/*
 * Turns one page of a file into coloured runs of hexadecimal text and works out where the
 * neighbouring pages start. BuildHexPage reads the page's bytes in one go, closes the file, then
 * passes the words in file order through a HexColourer, whose answer depends on the words before.
 * Neighbouring words of one colour are merged into a single run, so the runs joined in order give
 * the whole dump.
 */
#include "viewers/HexPage.h"

#include <algorithm>
#include <cstdio>

#include "platform/binio.h"
#include "shared/Conversions.h"
#include "shared/Format.h"
#include "shared/AxisTables.h"
#include "shared/Temperature.h"

namespace viewers {

namespace {

// A word with this value announces a header; the word after it is judged by HeaderColour.
constexpr uint16_t kMarker = 0x8000;

// The low byte matters only when the high byte is 0x20: 0x2007 is dark green, 0x2003 dark red and
// 0x2005 magenta. Those two dark kinds also set timeStampWords to 1, which makes the next two
// words time stamp words; for the others it stays as it was.
HexColour HeaderColour(uint16_t w, int& timeStampWords) {
  const uint8_t h = GetHiByte(w);
  const uint8_t l = GetLoByte(w);
  if (h == 0x30) return HexColour::Yellow;
  if (h == 0x23) return HexColour::Red;
  if (h >= 0x40 && h <= 0x4F) return HexColour::Blue;
  if (h == 0x10 || h == 0x11) return HexColour::Cyan;
  if (h == 0x20 && l == 7) {
    timeStampWords = 1;
    return HexColour::DarkGreen;
  }
  if (h == 0x20 && (l == 2 || l == 3)) {
    timeStampWords = 1;
    return HexColour::DarkRed;
  }
  return HexColour::Magenta;
}

void Append(std::vector<HexRun>& runs, HexColour c, const std::string& text) {
  if (!runs.empty() && runs.back().colour == c) runs.back().text += text;
  else runs.push_back({c, text});
}

// A line break takes the colour of the run before it, so it never splits one.
void AppendBreak(std::vector<HexRun>& runs) {
  // Needs at least one run to exist; BuildHexPage calls it only after a word has been appended.
  runs.back().text += '\n';
}

}  // namespace

HexRgb RgbOf(HexColour c) {
  switch (c) {
    case HexColour::Green: return {0, 255, 0};
    case HexColour::Yellow: return {255, 255, 0};
    case HexColour::Red: return {255, 0, 0};
    case HexColour::Blue: return {0, 0, 255};
    case HexColour::Cyan: return {0, 255, 255};
    case HexColour::DarkGreen: return {0, 128, 0};
    case HexColour::DarkRed: return {128, 0, 0};
    case HexColour::Orange: return {255, 128, 0};
    case HexColour::Magenta: return {255, 0, 255};
    case HexColour::White: break;
  }
  return {255, 255, 255};
}

// The words 8000 2007 1234 5678 9ABC come out green, dark green, orange, orange, white, while the
// counter goes 0, 1, 2, 3 and back to 0. The marker test requires a counter of 0, so a time stamp
// word that happens to equal 8000 stays orange. Two markers in a row are both green, since that
// test precedes the header one.
HexColour HexColourer::Next(uint16_t w) {
  HexColour c;
  if (w == kMarker && timeStampWords_ == 0) {
    c = HexColour::Green;
  } else if (timeStampWords_ == 1 || timeStampWords_ == 2) {
    c = HexColour::Orange;
    ++timeStampWords_;
  } else if (previous_ == kMarker && timeStampWords_ == 0) {
    c = HeaderColour(w, timeStampWords_);
  } else {
    // The word after a time stamp is plain data whatever it is; the rules
    // start afresh after it.
    c = HexColour::White;
    timeStampWords_ = 0;
  }
  previous_ = w;
  return c;
}

std::string HexPage::Text() const {
  std::string s;
  for (const HexRun& r : runs) s += r.text;
  return s;
}

HexPage BuildHexPage(const std::string& path, int64_t start, char decimalChar,
                     const std::function<bool()>& afterLine) {
  HexPage page;
  binio::BinFile f(path, binio::BinFile::Mode::Read);
  // Turns the 1-based start into an offset and treats anything below 1 as the first byte.
  const int64_t from = std::max<int64_t>(start, 1) - 1;
  const int64_t length = f.Length();
  // A start beyond the end would give a negative count; clamped to 0, it leads to a page without
  // runs instead of a failed read.
  const int64_t count = std::clamp<int64_t>(length - from, 0, kHexPageBytes);
  std::vector<uint8_t> bytes;
  if (count > 0) {
    f.Seek(from);
    bytes = f.ReadBytes(static_cast<size_t>(count));
  }
  // Closed before the dump is built, so the file is not held open while afterLine lets the window
  // work.
  f.Close();

  HexColourer colourer;
  char text[8];
  int wordsInLine = 0;
  for (size_t at = 0; at < bytes.size();) {
    if (at + 1 < bytes.size()) {
      // The low byte comes first: bytes 34 12 are shown as 1234.
      const uint16_t w = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
      std::snprintf(text, sizeof text, "%04X ", w);
      Append(page.runs, colourer.Next(w), text);
      at += 2;
    } else {
      std::snprintf(text, sizeof text, "%02X", bytes[at]);
      Append(page.runs, HexColour::White, text);
      at += 1;
    }
    page.bytesShown = static_cast<int64_t>(at);
    // Leaving before the word count means the page has no line break at its end. A full page has
    // 320 lines and calls afterLine 319 times.
    if (at >= bytes.size()) break;
    if (++wordsInLine == kHexWordsPerLine) {
      wordsInLine = 0;
      AppendBreak(page.runs);
      if (afterLine && afterLine()) {
        page.stopped = true;
        break;
      }
    }
  }
  // Counts from the byte after the last one shown, so a stopped page reports only what it reached.
  // A full first page gives 10241 / 1024, written "10.00kB".
  page.position = HexPositionText(from + 1 + page.bytesShown, decimalChar);
  return page;
}

std::string HexPositionText(int64_t bytePosition, char decimalChar) {
  return FormatNumber(static_cast<double>(bytePosition) / 1024.0, "##0.00", decimalChar) + "kB";
}

std::optional<int64_t> PreviousHexPage(int64_t startPosition) {
  // From 10241 the page before starts at 1; from 1 there is none.
  if (startPosition < kHexPageBytes) return std::nullopt;
  return startPosition - kHexPageBytes;
}

std::optional<int64_t> NextHexPage(int64_t startPosition, int64_t fileLength) {
  // Demands at least one byte on the next page: from start 1, a file of 10240 bytes has no next
  // page, one of 10241 bytes has.
  if (startPosition < 1 || fileLength - kHexPageBytes < startPosition) return std::nullopt;
  return startPosition + kHexPageBytes;
}

std::string HexKeyText() {
  return "Key : \r\n\r\nGreen : Header\r\nYellow : Result delimiter\r\nMagenta : Experiment control header\r\n"
         "Red : Step number\r\nBlue : Aux exponent\r\nCyan : Voltage/Current exponent change\r\n"
         "Dark Green :  MOC header\r\nDark Red : Pause/resume header\r\nOrange : MOC/pause/resume time stamp\r\n"
         "White : Data / misc";
}

std::string HexUnreadableText(const std::string& path, const std::string& reason) {
  return "The file '" + path + "' cannot be read.\r\n\r\n" + reason;
}

}  // namespace viewers
