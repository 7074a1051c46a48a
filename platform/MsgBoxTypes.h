#pragma once
// What a message box shows and what the user answers: its icon, its
// buttons and the button pressed.

namespace platform {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
// Values as the program's message boxes have always returned them.
enum class MsgResult { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// The answer that does nothing more, taken for a box nobody is there to
// answer: its Cancel, No or Abort, or OK where that is all it offers.
inline MsgResult DeclinedAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::OK: return MsgResult::OK;
    case MsgButtons::OKCancel: case MsgButtons::YesNoCancel: case MsgButtons::RetryCancel: return MsgResult::Cancel;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
  }
  return MsgResult::Cancel;
}

}  // namespace platform
