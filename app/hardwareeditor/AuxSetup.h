#pragma once
// The auxiliary channel setup as a model: a unit's auxiliary voltage inputs
// linked to its main channels (at most four inputs to a channel, fitted
// inputs only), shown as a tree of the unit, its main channels and the
// inputs under the channel each is linked to.
#include <string>
#include <vector>

#include "HardwareTree.h"

class UnitClass;

namespace hwedit {

class AuxSetupModel {
 public:
  static constexpr int kMaxPerChannel = 4;
  static constexpr const char* kChannelFull =
      "You cannot assign more than 4 auxiliary voltage channels to each main channel";

  // numChannels: the inputs fitted, 4, 8, 12 or 16.
  AuxSetupModel(UnitClass& unit, int numChannels);
  int NumChannels() const { return numChannels_; }

  // The unit "btu", its main channels "mch00".."mch07" and the fitted
  // inputs "opv00".. under their channel (or the unit when not linked).
  std::vector<TreeRow> Rows() const;

  // Link Channels: links input (1-based) to the selected main channel.
  // The answers tell the window what to do: beep, a message, or nothing
  // (the tree is then rebuilt).
  struct Answer {
    bool beep = false;
    std::string message;
    bool changed = false;
  };
  Answer Link(const std::string& selectedKey, int input);
  Answer Unlink(const std::string& selectedKey);
  // Link All 1-to-1: fitted input k (k up to 8) to main channel k, where
  // the channel has room.
  void LinkAll();
  void UnlinkAll();
  // Dropping an input node onto a main channel node.
  Answer Drop(const std::string& dragKey, const std::string& targetKey);

 private:
  int LinkedTo(int channel) const;
  Answer LinkInput(int inputIndex, int channel);

  UnitClass& unit_;
  int numChannels_;
};

}  // namespace hwedit
