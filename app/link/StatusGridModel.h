#pragma once
// The system status grid (frmOverAll) without its window: one row per main
// channel of every named unit, the texts, colours, boldness and control
// pictures of each cell as the channel model gives them, the column and
// row layout, the message list, and what a click on a control cell does.
// The window draws what this holds.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "link/LinkContext.h"

class MainChannelClass;

namespace statusgrid {

inline constexpr int kColumns = 10;
enum Column : int { ColUnit = 0, ColChannel, ColStop, ColPause, ColSkip, ColStep, ColTimeLeft, ColVI, ColZ, ColT };
inline constexpr int kMaxRows = 96;
// The message list keeps its last lines up to this many.
inline constexpr size_t kMaxMessages = 32767;

// Colours as 0xRRGGBB.
inline constexpr uint32_t kRed = 0xFF0000, kCyan = 0x00FFFF, kMagenta = 0xFF00FF, kGreen = 0x00FF00;
inline constexpr uint32_t kYellow = 0xFFFF00, kWhite = 0xFFFFFF;

enum class Picture : uint8_t { None, Stop, Play, Pause, Skip };

struct Cell {
  std::string text{};
  uint32_t back = kWhite;
  bool bold = false;
  Picture picture = Picture::None;
};

struct Row {
  int16_t unit = 0;     // unit slot 0-11
  int16_t channel = 0;  // main channel 0-7
  std::array<Cell, kColumns> cells{};
};

struct ColumnWidth {
  double fraction = 0;  // of the grid's width
  bool hidden = false;
};
// Column widths by what the hardware list holds besides units.
std::array<ColumnWidth, kColumns> ColumnLayout(int fraCount, int temperatureControllerCount);

// Rewrites a row from its channel (Step, Time Left, V/I, Z, T cells, the
// control pictures, colours and boldness). Cells a state leaves alone keep
// what they had. `now` is the date the time left is reckoned at; numbers
// are written with `decimalChar`, temperatures in the view options' unit.
void RefreshRow(Row& row, MainChannelClass& channel, double now, const ViewOptionsType& view, char decimalChar,
                int16_t commsMode);

// "yyyy/mm/dd hh:mm:ss : " and the text.
std::string MessageLine(double now, const std::string& text);

class StatusGridModel {
 public:
  // The rows of the context's hardware list, its channels controlled
  // through the context's engine and its runs.
  explicit StatusGridModel(const LinkContext& link) : link_(link) {}

  // Rebuilds the rows: units 0-11 whose trimmed name is not empty, eight
  // rows each, in slot order. The cells hold nothing but unit and channel.
  void DrawGrid();
  // Rewrites every row from the model; when the named units are no longer
  // the ones the rows were drawn from, the rows are drawn again first, so
  // a row never shows one channel while its control cells act on another.
  // True when the rows were drawn again.
  bool RefreshGrid(double now);

  const std::vector<Row>& Rows() const { return rows_; }
  std::vector<Row>& Rows() { return rows_; }
  // Grid row r (1 = first channel row) to unit and channel; -1 outside.
  int RowUnit(int r) const;
  int RowChannel(int r) const;

  // ---- Message list ------------------------------------------------------
  void AddMessage(double now, const std::string& text);
  const std::deque<std::string>& Messages() const { return messages_; }

  // ---- Channel control ---------------------------------------------------
  // A click on grid row r (1-based), column c, with the engine's answers:
  // stop, pause or resume, skip on a running channel. `message` adds a
  // line to the message list (the window's ShowMessage).
  struct ClickMessages {
    virtual ~ClickMessages() = default;
    virtual void ShowMessage(const std::string& text) = 0;
  };
  void Click(int r, int c, double now, ClickMessages& messages);

 private:
  std::vector<int16_t> NamedUnits() const;
  LinkContext link_;
  std::vector<Row> rows_;
  std::vector<int16_t> drawnUnits_;
  std::deque<std::string> messages_;
};

}  // namespace statusgrid
