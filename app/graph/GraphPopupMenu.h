#pragma once
// The commands the graph windows answer on the main window's graph pop-up:
// each item, by control name, and the member of the graph window that
// opened the pop-up it calls. The graph windows register these commands;
// the main window routes the items to them.
#include <utility>
#include <vector>

namespace graph {

const std::vector<std::pair<const char*, const char*>>& GraphPopupMembers();

}  // namespace graph
