#pragma once
// The getting-started guide's rules: the commands by which the editors
// tell it that they closed, and when it asks to start an experiment. Its
// loaded flag is the session's (shared/DialogState.h).
namespace dialogs {

// Window-list commands the editors run when a window of theirs has closed
// for good: the guide, when it is open, shows tick 3 or 4 and comes to the
// front; when it is closed nothing happens and nothing is remembered.
inline constexpr const char* kScheduleEditorClosed = "frmWelcome.ScheduleEditorClosed";
inline constexpr const char* kExperimentEditorClosed = "frmWelcome.ExperimentEditorClosed";

inline constexpr const char* kStartQuestion = "Would you like to start running an experiment now?";

// When the guide asks its start question: at an activation by the user,
// once all four ticks show and the project holds an experiment. The
// activation the guide gets back as its own question box closes is not the
// user's: the question is asked again only after the guide has lost the
// focus to something else and got it back.
class StartQuestionGate {
 public:
  // The guide became the active window; true when the question is to be
  // asked now.
  bool Activated(bool allTicks, int experimentCount);
  void Deactivated();
  // Around the question box.
  void Asking() { asking_ = true; }
  void Answered();

 private:
  bool asking_ = false;
  bool awaitLeave_ = false;
};

}  // namespace dialogs
