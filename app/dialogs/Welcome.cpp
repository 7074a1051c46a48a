#include "dialogs/Welcome.h"


namespace dialogs {

bool StartQuestionGate::Activated(bool allTicks, int experimentCount) {
  if (asking_ || awaitLeave_) return false;
  return allTicks && experimentCount > 0;
}

void StartQuestionGate::Deactivated() {
  // Losing the focus to the question box itself is not leaving.
  if (!asking_) awaitLeave_ = false;
}

void StartQuestionGate::Answered() {
  asking_ = false;
  awaitLeave_ = true;
}

}  // namespace dialogs
