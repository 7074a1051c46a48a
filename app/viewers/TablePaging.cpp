/*
 * Turns a paging request into one page read and moves the trail only once that read is done.
 * ShowPage picks the start and the limit, leaves the reading to the table's ReadPage, then sets
 * the counter, the trail and the button states. A failed or stopped read leaves the trail on the
 * old page, with both buttons disabled.
 */
#include "viewers/TablePaging.h"

#include <climits>
#include <exception>

#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"
#include "viewers/TableRead.h"

namespace viewers {

const char* const kTableReadError = "An error occurred whilst reading the data file";

std::string TableCaption(const std::string& path) { return "Results Data - '" + path + "'"; }

PageRead PagedTable::ShowPage(Move move, int32_t span, int32_t start) {
  // A yield during a read can bring a second request here; it changes nothing.
  if (reading_) return PageRead::Stopped;
  ReadingFlag flag(reading_);
  stopRequested_ = false;
  previousEnabled_ = nextEnabled_ = false;
  int32_t limit = INT32_MAX;
  if (move == Move::Back) {
    limit = trail_.PageFirst() - 1;
    if (const std::optional<int32_t> kept = trail_.PreviousStart()) start = *kept;
    // With no kept start and the default SpanBefore, a page at 5001 and span 1000 give start 4001
    // and limit 5000.
    if (start <= 0) start = SpanBefore(trail_.PageFirst(), span);
  }
  Outcome o{PageRead::Stopped, 0, 0};
  if (!stopRequested_) {
    try {
      o = ReadPage(start, span, limit);
    } catch (const std::exception& e) {
      DbgBox(std::string(Module()) + ".ReadDataIntoGrid - Error: " + e.what());
      o = Outcome{PageRead::Failed, 0, 0};
    }
  }
  if (stopRequested_ && o.read == PageRead::Done) o.read = PageRead::Stopped;
  if (o.read != PageRead::Done) {
    counter_ = o.counter;
    if (o.read == PageRead::Failed)
      ui_.MsgBox(kTableReadError, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return o.read;
  }
  counter_ = o.counter;
  switch (move) {
    case Move::Jump: trail_.Jump(start, o.lastRead); break;
    case Move::Forward: trail_.Forward(start, o.lastRead); break;
    case Move::Back: trail_.Back(start, o.lastRead); break;
  }
  previousEnabled_ = start > 1;
  nextEnabled_ = move == Move::Back || o.counter >= span;
  return o.read;
}

}  // namespace viewers
