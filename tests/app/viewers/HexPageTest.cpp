// The hex viewer's word colours, page layout, paging and position text.
#include <gtest/gtest.h>

#include "platform/binio.h"
#include "session/CurrentSettings.h"
#include "support/TempDir.h"
#include "viewers/HexPage.h"

using testsupport::TempDir;
using viewers::HexColour;
using C = viewers::HexColour;

namespace {

// One colourer takes the whole list, because a word's colour depends on the words before it. Words
// must be fed in stream order, and each list starts with fresh state.
std::vector<HexColour> Colours(std::initializer_list<int> words) {
  viewers::HexColourer c;
  std::vector<HexColour> out;
  for (int w : words) out.push_back(c.Next(static_cast<uint16_t>(w)));
  return out;
}

// The cast keeps 16 bits, so markers such as 0x8000 can be written as plain ints.
std::string Words(std::initializer_list<int> words) {
  binio::BinWriter w;
  for (int x : words) w.WriteU16(static_cast<uint16_t>(x));
  return std::string(w.Bytes().begin(), w.Bytes().end());
}

// The pattern repeats every 256 bytes, since 7 is odd. Offsets 0, 10240 and 20480 are multiples of
// 256, so every full page starts with the same bytes 00 07 0E 15.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>(k * 7);
  return s;
}

}  // namespace

TEST(HexPage, WordsAreColouredByTheirRoleInTheStream) {
  // A code counts as a header only straight after a 0x8000 marker; the "plain data" case shows
  // 0x3000 and 0x2007 staying white without one. Some headers also claim the next two words
  // whatever their value: after 0x2003 even a marker turns orange. 0x2008 claims none, so the word
  // after it is white.
  struct Case {
    const char* what;
    std::vector<HexColour> got, want;
  } cases[] = {
      {"header codes",
       Colours({0x8000, 0x3000, 0x8000, 0x2301, 0x8000, 0x4302, 0x8000, 0x1001, 0x8000, 0x11FE, 0x8000, 0xFF01,
                0x8000, 0xFE02, 0x8000, 0x2005}),
       {C::Green, C::Yellow, C::Green, C::Red, C::Green, C::Blue, C::Green, C::Cyan, C::Green, C::Cyan, C::Green,
        C::Magenta, C::Green, C::Magenta, C::Green, C::Magenta}},
      // A measure-on-change header is followed by two orange words; the
      // marker after them is plain data and the word after it a header.
      {"0x2007 then two orange words", Colours({0x8000, 0x2007, 0x1234, 0x8000, 0x8000, 0x2302, 0x0001}),
       {C::Green, C::DarkGreen, C::Orange, C::Orange, C::White, C::Red, C::White}},
      {"pause and resume", Colours({0x8000, 0x2002, 0x0001, 0x0002, 0x0003, 0x8000, 0x2003, 0x8000, 0x0000}),
       {C::Green, C::DarkRed, C::Orange, C::Orange, C::White, C::Green, C::DarkRed, C::Orange, C::Orange}},
      {"step start stamps are not time stamps", Colours({0x8000, 0x2008, 0x0001, 0x8000, 0x3000}),
       {C::Green, C::Magenta, C::White, C::Green, C::Yellow}},
      {"plain data", Colours({0x0000, 0x3000, 0x2007, 0x0001}), {C::White, C::White, C::White, C::White}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  EXPECT_EQ(viewers::RgbOf(C::Orange), (viewers::HexRgb{255, 128, 0}));
  EXPECT_EQ(viewers::RgbOf(C::DarkGreen), (viewers::HexRgb{0, 128, 0}));
  EXPECT_EQ(viewers::RgbOf(C::White), (viewers::HexRgb{255, 255, 255}));
}

TEST(HexPage, APageIsSixteenWordsALineAndStartsItsColoursAfresh) {
  TempDir d;
  // 15 plain words, then a marker at the end of line one; 0x2007 opens line two.
  std::string bytes = Words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x8000, 0x2007, 0xABCD, 0x0F0F});
  // The start position counts bytes from 1, so 1 is the top of the file.
  viewers::HexPage p = viewers::BuildHexPage(d.Write("a.dat", bytes), 1, UserDecimalChar());
  EXPECT_EQ(p.Text(),
            "0001 0002 0003 0004 0005 0006 0007 0008 0009 000A 000B 000C 000D 000E 000F 8000 \n"
            "2007 ABCD 0F0F ");
  // Neighbouring words of one colour share a run: 15 white words, the marker, the header, then two
  // orange words. Colour state carries over the line break, which is why 0x2007 is still a header
  // on line two.
  ASSERT_EQ(p.runs.size(), 4u);
  // The line break belongs to the run of the last word on its line.
  EXPECT_EQ(p.runs[1], (viewers::HexRun{C::Green, "8000 \n"}));
  EXPECT_EQ(p.runs[2].colour, C::DarkGreen);
  EXPECT_EQ(p.runs[3], (viewers::HexRun{C::Orange, "ABCD 0F0F "}));
  // 19 words of two bytes each.
  EXPECT_EQ(p.bytesShown, 38);

  // The same header at the top of a page that starts after the marker is white.
  viewers::HexPage second = viewers::BuildHexPage(d / "a.dat", 33, UserDecimalChar());
  // Byte 33 follows the 16 words of line one. The marker is not on this page, so its header and
  // the two words it would claim merge into one white run.
  EXPECT_EQ(second.runs.front(), (viewers::HexRun{C::White, "2007 ABCD 0F0F "}));
}

TEST(HexPage, FullPagesOddLastBytesAndPositions) {
  TempDir d;
  // Two full pages of 10240 bytes and a tail of three.
  const std::string p = d.Write("big.dat", Bytes(20480 + 3));
  viewers::HexPage first = viewers::BuildHexPage(p, 1, UserDecimalChar());
  EXPECT_EQ(first.bytesShown, 10240);
  const std::string text = first.Text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 319);  // 320 lines, no break after the last
  // Words are stored low byte first: bytes 00 07 read as 0700, and 0E 15 as 150E.
  EXPECT_EQ(text.substr(0, 10), "0700 150E ");
  // The position tells how far the page reaches, not where it starts: 10240 / 1024 = 10.00.
  EXPECT_EQ(first.position, "10.00kB");

  // The last page holds one word and the odd last byte, as two digits.
  viewers::HexPage last = viewers::BuildHexPage(p, 20481, UserDecimalChar());
  // Offsets 20480 to 20482 hold 00 07 0E. The odd byte has no trailing space, unlike a whole word.
  EXPECT_EQ(last.Text(), "0700 0E");
  EXPECT_EQ(last.bytesShown, 3);
  EXPECT_EQ(viewers::BuildHexPage(d.Write("one.dat", "\x7f"), 1, UserDecimalChar()).Text(), "7F");
  // An empty file gives an empty page, whereas a missing one throws.
  EXPECT_EQ(viewers::BuildHexPage(d.Write("none.dat", ""), 1, UserDecimalChar()).Text(), "");
}

TEST(HexPage, AStoppedFillEndsAtTheEndOfItsLine) {
  TempDir d;
  const std::string p = d.Write("big.dat", Bytes(10240));
  int lines = 0;
  // The callback runs after a line is complete and stops the fill by returning true. The third
  // call returns true, so three lines of 32 bytes remain, with the last line's break already in
  // the text.
  viewers::HexPage page = viewers::BuildHexPage(p, 1, UserDecimalChar(), [&] { return ++lines == 3; });
  EXPECT_TRUE(page.stopped);
  EXPECT_EQ(page.bytesShown, 3 * 32);
  const std::string text = page.Text();
  EXPECT_EQ(text.back(), '\n');
  // A page that completes yields after every line but its last.
  lines = 0;
  // The limit of 1000 is out of reach for 320 lines, so this callback only counts. The counter is
  // shared with the stopped fill above and has to be reset first.
  EXPECT_FALSE(viewers::BuildHexPage(p, 1, UserDecimalChar(), [&] { return ++lines > 1000; }).stopped);
  EXPECT_EQ(lines, 319);
}

TEST(HexPage, PagingBeepsAtBothEndsAndTakesLengthsBeyond32Bits) {
  using viewers::NextHexPage;
  using viewers::PreviousHexPage;
  EXPECT_EQ(NextHexPage(0, 0), std::nullopt);  // no file chosen
  EXPECT_EQ(PreviousHexPage(0), std::nullopt);
  // A next page exists only if its first byte does: 1 + 10240 = 10241 lies beyond a file of 10240
  // bytes.
  EXPECT_EQ(NextHexPage(1, 10240), std::nullopt);
  EXPECT_EQ(NextHexPage(1, 20480), 10241);
  EXPECT_EQ(NextHexPage(10241, 20480), std::nullopt);
  // One byte past two full pages is enough for a third page, which starts on that byte.
  EXPECT_EQ(NextHexPage(10241, 20481), 20481);
  EXPECT_EQ(PreviousHexPage(1), std::nullopt);
  EXPECT_EQ(PreviousHexPage(10241), 1);
  // The 64-bit 5 makes the shift itself 64 bits wide; in a 32-bit int the result would not fit.
  const int64_t big = int64_t{5} << 31;  // 10 GiB
  // The next start, big - 10239, leaves exactly one full page up to the end of the file.
  EXPECT_EQ(NextHexPage(big - 20479, big), big - 10239);
  EXPECT_EQ(PreviousHexPage(big), big - 10240);
  EXPECT_EQ(viewers::HexPositionText(big, UserDecimalChar()), "10485760.00kB");
}

TEST(HexPage, AFileThatCannotBeReadThrows) {
  TempDir d;
  // The file was never written to the directory. Any standard exception passes, so the test fixes
  // no particular error type.
  EXPECT_THROW(viewers::BuildHexPage(d / "gone.dat", 1, UserDecimalChar()), std::exception);
}
