#pragma once
// The chamber controller models the program knows, one row each: what the
// hardware list stores, what the New Hardware window lists, what the
// model's driver answers when asked who it is, and where its driver and
// settings come from. Everything that asks about a chamber model reads
// this table; a new driver is its folder under drivers/ (with its .set
// file) and one row here.
#include <array>
#include <cstdint>
#include <string_view>

namespace hardware {

struct ChamberModel {
  int16_t code;               // stored in the hardware list; the row's place in the table
  std::string_view name;      // listed by the New Hardware window
  std::string_view identity;  // what the driver answers to its identify call
  std::string_view library;   // in the program folder; empty: the user names the driver
  std::string_view settings;  // its settings file, copied into the data folder; empty: the user names it
  bool serialOnly;            // talks RS-232 only
};

// "Other" takes a driver and settings file the user chooses; its code is
// stored in existing hardware lists and stays 2 whatever is added after it.
inline constexpr int16_t kOtherChamberModel = 2;

inline constexpr std::array<ChamberModel, 3> kChamberModels{{
    {0, "Kestrova 2000 Series", "Kestrova 2000 Series", "libkestrova.so", "Kestrova.set", false},
    {1, "Polvenn PL4000 Series", "Polvenn Controllers", "libpolvenn.so", "Polvenn.set", true},
    {kOtherChamberModel, "Other", "", "", "", false},
}};

// The row stored as `code`, or nullptr for a code no model has.
constexpr const ChamberModel* ChamberModelOfCode(int code) {
  for (const ChamberModel& m : kChamberModels)
    if (m.code == code) return &m;
  return nullptr;
}

// The model whose driver answers with `identity` (already trimmed), or
// "Other" for any driver the table does not name.
constexpr int16_t ChamberModelOfIdentity(std::string_view identity) {
  for (const ChamberModel& m : kChamberModels)
    if (!m.identity.empty() && m.identity == identity) return m.code;
  return kOtherChamberModel;
}

constexpr bool ChamberModelsInCodeOrder() {
  for (size_t i = 0; i < kChamberModels.size(); ++i)
    if (kChamberModels[i].code != static_cast<int16_t>(i)) return false;
  return true;
}
// The New Hardware window's model list is the table in order, and the
// place chosen in it is the code stored.
static_assert(ChamberModelsInCodeOrder(), "a chamber model's code is its place in the table");

}  // namespace hardware
