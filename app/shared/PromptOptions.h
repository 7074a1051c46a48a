#pragma once
// The warnings and confirmations the program asks before it acts (the
// options dialog's "Messages" page).
// One area of the user's preferences (shared/Options.h); a source that
// needs only this area includes only this header.

// Empty, 0 and false until LoadOptions.
struct PromptOptionsType {
  bool WarnUnsavedProject = false;
  bool WarnUnsavedFile = false;
  bool WarnDataFileOverwrite = false;
  bool WarnEquipmentInUse = false;
  bool CheckEquipCal = false;
  bool ConfirmExit = false;
  bool ConfirmNewProject = false;
  bool ConfirmFileRemoval = false;
  bool ConfirmStepRemoval = false;
  bool ConfirmHardwareRemoval = false;
  bool ConfirmChannelCopy = false;
  bool RemoteFilePrompt = false;
};
