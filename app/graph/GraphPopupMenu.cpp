/*
 * Holds a fixed table that ties pop-up item names to member names and hands it out by reference.
 * The link is by text alone: GraphDisplay::CallMember takes such a name and returns false for one
 * it does not know. Some names, such as ShowConfigForm and PrintGraph, are methods GraphDisplay
 * declares, while others, such as ZoomUpOneLevel and Filter50, are navigation members of the kind
 * GraphDataService::RunMember takes.
 */
#include "graph/GraphPopupMenu.h"

namespace graph {

// Both halves of a pair are C string pointers, so compare their text, not the pointers with ==.
// The compiler does not check the names against any method, so renaming a member means changing
// its string here too.
const std::vector<std::pair<const char*, const char*>>& GraphPopupMembers() {
  // Built once, on the first call, and const from then on.
  static const std::vector<std::pair<const char*, const char*>> members = {
    {"mnuGraphOptions", "ShowConfigForm"},
    {"mnuGraphZoomUp", "ZoomUpOneLevel"},
    {"mnuGraphResetZoom", "ResetZoom"},
    {"mnuGraphScrollTimeReset", "ScrollReset"},
    {"mnuGraphScrollTimeForwardBlock", "ScrollForwardsBlock"},
    {"mnuGraphScrollTimeForward1sec", "ScrollForwards1Second"},
    {"mnuGraphScrollTimeForward10sec", "ScrollForwards10Second"},
    {"mnuGraphScrollTimeForward30sec", "ScrollForwards30Second"},
    {"mnuGraphScrollTimeForward1min", "ScrollForwards1Minute"},
    {"mnuGraphScrollTimeForward10min", "ScrollForwards10Minute"},
    {"mnuGraphScrollTimeForwards30min", "ScrollForwards30Minute"},
    {"mnuGraphScrollTimeForward1hour", "ScrollForwards1Hour"},
    {"mnuGraphScrollTimeForward3hour", "ScrollForwards3Hour"},
    {"mnuGraphScrollTimeForward6hour", "ScrollForwards6Hour"},
    {"mnuGraphScrollTimeForward12hour", "ScrollForwards12Hour"},
    {"mnuGraphScrollTimeForward24hour", "ScrollForwards24Hour"},
    {"mnuGraphScrollTimeBackwardsBlock", "ScrollBackwardsBlock"},
    {"mnuGraphScrollTimeBackwards1sec", "ScrollBackwards1Second"},
    {"mnuGraphScrollTimeBackwards10sec", "ScrollBackwards10Second"},
    {"mnuGraphScrollTimeBackwards30sec", "ScrollBackwards30Second"},
    {"mnuGraphScrollTimeBackwards1minute", "ScrollBackwards1Minute"},
    {"mnuGraphScrollTimeBackwards10min", "ScrollBackwards10Minute"},
    {"mnuGraphScrollTimeBackwards30min", "ScrollBackwards30Minute"},
    {"mnuGraphScrollTimeBackwards1hour", "ScrollBackwards1Hour"},
    {"mnuGraphScrollTimeBackwards3hour", "ScrollBackwards3Hour"},
    {"mnuGraphScrollTimeBackwards6hour", "ScrollBackwards6Hour"},
    {"mnuGraphScrollTimeBackwards12hour", "ScrollBackwards12Hour"},
    {"mnuGraphScrollTimeBackwards24hour", "ScrollBackwards24Hour"},
    {"mnuGraphLoad", "LoadGraphConfiguration"},
    {"mnuGraphSave", "SaveGraphConfiguration"},
    {"mnuGraphCopyToClipBoard", "CopyToClipboardBitmap"},
    {"mnuGraphOutputFileBitmap", "OutputToFileBitmap"},
    {"mnuGraphOutputFileMetafile", "OutputToFileStandardMetafile"},
    {"mnuGraphOutputEnhancedFileMetaFile", "OutputToFileEnhancedMetafile"},
    {"mnuGraphPrint", "PrintGraph"},
    {"mnuGraphSet1", "Set1"},
    {"mnuGraphSet2", "Set2"},
    {"mnuGraphCalcdV", "CalcdV"},
    {"mnuGraphCalcdI", "CalcdI"},
    {"mnuGraphCalcOhmDrop", "CalcOhmDrop"},
    {"mnuGraphFilterShowAll", "FilterAll"},
    {"mnuGraphFilter50", "Filter50"},
    {"mnuGraphFilter25", "Filter25"},
    {"mnuGraphFilter10", "Filter10"},
    {"mnuGraphFilter1", "Filter1"},
    {"mnuGraphClose", "CloseGraph"},
  };
  // The reference stays valid after the call because the table is static, and its strings are
  // literals that last for the whole run.
  return members;
}

}  // namespace graph
