/*
 * Keeps the links between a unit's auxiliary voltage inputs and its main channels. The links are
 * stored in the unit itself, as 0 for unlinked or the 1-based number of the main channel, so the
 * tree rows and the count per channel are worked out afresh from it. Link and Drop both end in
 * LinkInput, which checks the limits and returns an answer for the window to show.
 */
#include "AuxSetup.h"

#include "hardware/Unit.h"

namespace hwedit {
namespace {

// Reads the last two characters of a five-character key: "opv07" gives 7, "opv7" gives -1. The
// callers check the prefix.
int KeyNumber(const std::string& key) {
  if (key.size() != 5) return -1;
  const char a = key[3], b = key[4];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}
bool IsChannel(const std::string& key) { return key.rfind("mch", 0) == 0 && KeyNumber(key) >= 0; }
bool IsInput(const std::string& key) { return key.rfind("opv", 0) == 0 && KeyNumber(key) >= 0; }

}  // namespace

// The clamp to 0..16 keeps the loops over numChannels_ inside the unit's input array.
AuxSetupModel::AuxSetupModel(UnitClass& unit, int numChannels)
    : unit_(unit), numChannels_(numChannels < 0 ? 0 : numChannels > UnitClass::kAuxVChannels ? UnitClass::kAuxVChannels : numChannels) {}

std::vector<TreeRow> AuxSetupModel::Rows() const {
  std::vector<TreeRow> rows;
  rows.push_back({"btu", "", "Norvane 7350/7360", "btu"});
  for (int c = 0; c < UnitClass::kMainChannels; ++c)
    rows.push_back({"mch" + TwoDigits(c), "btu", "Main Channel " + std::to_string(c + 1), "main"});
  for (int v = 0; v < numChannels_; ++v) {
    const int linked = unit_.AuxVChannelAt(v).UsedWithMainChannel();
    // An input linked beyond the eight channels has no node to stand under.
    if (linked > UnitClass::kMainChannels) continue;
    // The stored link is 1-based and the keys 0-based: a link of 3 goes under "mch02".
    rows.push_back({"opv" + TwoDigits(v), linked > 0 ? "mch" + TwoDigits(linked - 1) : "btu",
                    "Auxiliary Voltage Channel " + std::to_string(v + 1), "optionv"});
  }
  return rows;
}

int AuxSetupModel::LinkedTo(int channel) const {
  int n = 0;
  for (int v = 0; v < numChannels_; ++v)
    if (unit_.AuxVChannelAt(v).UsedWithMainChannel() == channel + 1) ++n;
  return n;
}

AuxSetupModel::Answer AuxSetupModel::LinkInput(int inputIndex, int channel) {
  if (inputIndex < 0 || inputIndex >= numChannels_)
    return {true, "Auxiliary voltage channel " + std::to_string(inputIndex + 1) + " is not fitted to this unit", false};
  // Tested before the write, so a fifth input leaves the unit unchanged.
  if (LinkedTo(channel) >= kMaxPerChannel) return {false, kChannelFull, false};
  unit_.AuxVChannelAt(inputIndex).SetUsedWithMainChannel(static_cast<int16_t>(channel + 1));
  return {false, {}, true};
}

AuxSetupModel::Answer AuxSetupModel::Link(const std::string& key, int input) {
  if (key.empty() || key == "btu") return {true, {}, false};
  if (IsInput(key)) return {true, "You need to select a main channel", false};
  if (!IsChannel(key)) return {};
  return LinkInput(input - 1, KeyNumber(key));
}

AuxSetupModel::Answer AuxSetupModel::Unlink(const std::string& key) {
  if (key.empty() || key == "btu") return {true, {}, false};
  if (IsChannel(key)) return {true, "You need to select an auxiliary voltage channel", false};
  if (!IsInput(key)) return {};
  const int v = KeyNumber(key);
  // Two digits can reach 99, so the index is held to the array. The bound is not the fitted count:
  // an input beyond it can still be unlinked.
  if (v >= UnitClass::kAuxVChannels) return {};
  unit_.AuxVChannelAt(v).SetUsedWithMainChannel(0);
  return {false, {}, true};
}

void AuxSetupModel::LinkAll() {
  for (int k = 0; k < UnitClass::kMainChannels && k < numChannels_; ++k) {
    if (unit_.AuxVChannelAt(k).UsedWithMainChannel() == k + 1) continue;
    // An input linked elsewhere moves here when there is room, otherwise it keeps its old link.
    if (LinkedTo(k) < kMaxPerChannel) unit_.AuxVChannelAt(k).SetUsedWithMainChannel(static_cast<int16_t>(k + 1));
  }
}

void AuxSetupModel::UnlinkAll() {
  // Covers the inputs that are not fitted too.
  for (int v = 0; v < UnitClass::kAuxVChannels; ++v) unit_.AuxVChannelAt(v).SetUsedWithMainChannel(0);
}

AuxSetupModel::Answer AuxSetupModel::Drop(const std::string& dragKey, const std::string& targetKey) {
  if (targetKey.empty() || dragKey == targetKey || !IsInput(dragKey) || !IsChannel(targetKey)) return {};
  return LinkInput(KeyNumber(dragKey), KeyNumber(targetKey));
}

}  // namespace hwedit
