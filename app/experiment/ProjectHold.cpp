/*
 * Each hold is an entry in a list shared with the project record, added on construction and erased
 * on destruction; a change is refused while the list has entries.
 */
#include "experiment/ProjectHold.h"

#include <algorithm>
#include <utility>

#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/ProgramEnd.h"

ProjectHold::ProjectHold(ProjectHolds& holds, std::string what) : list_(holds.list_) {
  ProjectHolds::List& list = *holds.list_;
  id_ = list.next++;
  list.push_back({id_, std::move(what)});
}

ProjectHold::~ProjectHold() {
  const platform::InDestructor inDestructor;
  auto list = list_.lock();
  if (!list) return;
  // Erased by id, since holds may end in any order and share the same text.
  list->erase(std::remove_if(list->begin(), list->end(), [this](const auto& e) { return e.id == id_; }),
              list->end());
}

std::string ProjectHeldText(const std::string& heldBy) {
  return "The project cannot be changed while " + heldBy +
         ".\r\n\r\nPlease wait for it to finish, then try again.";
}

bool RefuseProjectChange(platform::Ui& ui, const ProjectHolds& holds) {
  // With several holds, this is the oldest still listed.
  const std::string heldBy = holds.HeldBy();
  if (heldBy.empty()) return false;
  ui.MsgBox(ProjectHeldText(heldBy), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
  return true;
}
