#pragma once
// Where a paged results table stands, in result numbers of the whole file.
// A page starts at PageFirst and stands for every result up to PageLast,
// the last one it read (shown or passed over); the next page starts right
// after it, so results that a filter passes over or a full page leaves
// behind are neither shown twice nor skipped. The start of every page left
// with Next Block is kept, so Previous Block returns to exactly that page.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Ui;
}

namespace viewers {

// The user's settings a table writes its cells in, read as each page is
// read (the user may change them while the table is open): the time
// column's form (0 h:m:s, 1 seconds, other days), the temperature unit and
// the decimal character, as the caller keeps them.
struct TableTextSettings {
  const int16_t& csvTime;
  const int16_t& temperatureUnit;
  const std::string& decimalChar;
  char Decimal() const { return decimalChar.empty() ? '.' : decimalChar[0]; }
};

class PageTrail {
 public:
  int32_t PageFirst() const { return first_; }
  int32_t PageLast() const { return last_; }
  int32_t NextStart() const { return last_ + 1; }
  // The kept start of the page before this one, when Next Block led here.
  std::optional<int32_t> PreviousStart() const {
    if (kept_.empty()) return std::nullopt;
    return kept_.back();
  }

  // A page reached without a page before it (the first page, a jump).
  void Jump(int32_t first, int32_t last) {
    kept_.clear();
    Set(first, last);
  }
  // The page after this one; this page's start is kept.
  void Forward(int32_t first, int32_t last) {
    kept_.push_back(first_);
    Set(first, last);
  }
  // The page before this one; its kept start is used up.
  void Back(int32_t first, int32_t last) {
    if (!kept_.empty()) kept_.pop_back();
    Set(first, last);
  }

 private:
  void Set(int32_t first, int32_t last) {
    first_ = first;
    last_ = last;
  }
  int32_t first_ = 0;
  int32_t last_ = 0;
  std::vector<int32_t> kept_;
};

// How one page read ended.
enum class PageRead {
  Done,     // the page is on show
  Failed,   // an error stopped it; the rows read before it stay
  Stopped,  // Stop() ended it (the window is closing)
};

// "An error occurred whilst reading the data file"
extern const char* const kTableReadError;
// "Results Data - '<path>'"
std::string TableCaption(const std::string& path);

// The paging of a results table: which page a button reads, where the
// table stands afterwards and which buttons it enables. A table supplies
// the reading of one page; a read that fails is said through `ui`.
class PagedTable {
 public:
  explicit PagedTable(platform::Ui& ui) : ui_(ui) {}
  virtual ~PagedTable() = default;

  // Ends a running read after the result it is on (the window closes).
  void Stop() { stopRequested_ = true; }
  bool Reading() const { return reading_; }
  const std::string& TableFilename() const { return tableFilename_; }
  int32_t PageFirst() const { return trail_.PageFirst(); }
  int32_t PageLast() const { return trail_.PageLast(); }
  // The row counter of the last page read: the span for a full page,
  // otherwise the rows filled plus 1; 0 after an error.
  int32_t RowCounter() const { return counter_; }
  bool PreviousEnabled() const { return previousEnabled_; }
  bool NextEnabled() const { return nextEnabled_; }

 protected:
  struct Outcome {
    PageRead read = PageRead::Done;
    int32_t counter = 0;   // the row counter
    int32_t lastRead = 0;  // the last result number the page stands for
  };
  enum class Move { Jump, Forward, Back };

  // The page from `start`, or with Move::Back and start 0 the span of
  // shown results before the page on show. A page read back never runs
  // into the page it leaves. An error is said in a message box.
  PageRead ShowPage(Move move, int32_t span, int32_t start);
  int32_t NextStart() const { return trail_.NextStart(); }
  // The prompt port the table was made with.
  platform::Ui& Prompt() const { return ui_; }
  // The window's name for the diagnostics trace ("frmTable").
  virtual const char* Module() const = 0;
  // Reads the rows of one page from lStartPoint, not past `limit`.
  virtual Outcome ReadPage(int32_t lStartPoint, int32_t lSpan, int32_t limit) = 0;
  // The start of the span shown results before `before`; the default
  // counts every result as shown.
  virtual int32_t SpanBefore(int32_t before, int32_t span) { return before - span < 1 ? 1 : before - span; }

  std::string tableFilename_;
  bool stopRequested_ = false;

 private:
  platform::Ui& ui_;
  PageTrail trail_;
  int32_t counter_ = 0;
  bool previousEnabled_ = false;
  bool nextEnabled_ = false;
  bool reading_ = false;
};

}  // namespace viewers
