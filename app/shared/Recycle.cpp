#include "Recycle.h"

#include "DbgTrace.h"
#include "PathText.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Shell.h"
#include "platform/Ui.h"

bool SendFileToRecycleBin(platform::Ui& ui, const std::string& Filename, bool Confirm, bool Silent) {
  using platform::MsgButtons;
  using platform::MsgIcon;
  // Only a full path can be put back from the trash; anything else would
  // be looked up against the working folder, so it is refused outright.
  if (Filename.empty() || Filename[0] != '/') {
    ui.MsgBox("The file '" + Filename + "' was not moved to the trash because its name is not a full path.",
              MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  if (Confirm && ui.MsgBox("Are you sure you want to move '" + TrimToFile(Filename) + "' to the trash?",
                           MsgButtons::YesNo, MsgIcon::Question) != platform::MsgResult::Yes)
    return false;
  std::string why;
  if (platform::shell().MoveToTrash(Filename, &why)) return true;
  DbgBox("SendFileToRecycleBin : " + why);
  if (!Silent) ui.MsgBox(why, MsgButtons::OK, MsgIcon::Exclamation);
  return false;
}
