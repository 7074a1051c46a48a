#pragma once
// Shared by the hardware editor's tests: a fresh hardware list in a
// temporary data folder with scripted message boxes, a recording engine,
// and small builders for list items.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../hardware/HardwareTestSupport.h"
#include "hardware/SessionSystem.h"
#include "hardwareeditor/HardwareEngine.h"
#include "contexts/ProgramHardwareeditorWindows.h"
#include "platform/ErrorReport.h"
#include "shared/Options.h"
#include "session/SessionBoosters.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "session/SessionOptions.h"

namespace hwtest {

// Records every engine call ("Create 2 board 4", "Delete 105", "Info 0",
// "Abort"); a failure can be set for each kind of call.
struct FakeEngine : hwedit::HardwareEngine {
  std::vector<std::string> calls;
  std::string deleteError;  // thrown by DeleteInstrument when not empty
  std::string createError;
  std::vector<std::string> info{"Galvora 7350", "1.6", "LAB01", "2023-03-14 12:00:00", "1", "0"};
  void CreateInstrument(int16_t id, const InstrumentAddress& a) override {
    calls.push_back("Create " + std::to_string(id) + " board " + std::to_string(a.board) + " address " +
                    std::to_string(a.address) + " type " + std::to_string(a.type) + " port " + std::to_string(a.port));
    if (!createError.empty()) throw platform::AppError(5, createError);
  }
  void DeleteInstrument(int16_t id) override {
    calls.push_back("Delete " + std::to_string(id));
    if (!deleteError.empty()) throw platform::AppError(5, deleteError);
  }
  std::vector<std::string> GetInstrumentInfo(int16_t id) override {
    calls.push_back("Info " + std::to_string(id));
    return info;
  }
  bool AbortDataTransfer() override {
    calls.push_back("Abort");
    return true;
  }
};

// A fresh list (mode given) in a temporary data folder, the options the
// editor reads at their defaults, every message box scripted.
struct EditorFixture : ::testing::Test {
  testsupport::TempDir dir;
  FreshSystem sys{0};
  std::string prevFolder = DataFolderPath();
  OptionsType prevOptions = Options();
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  FakeEngine engine;
  SystemClass& s = TheSystem();

  EditorFixture() {
    DataFolderPath() = dir.Path();
    Options().ConfirmHardwareRemoval = false;
    Options().AllowIP = true;
  }
  ~EditorFixture() override {
    DataFolderPath() = prevFolder;
    Options() = prevOptions;
  }

  // The editor's context as the program's windows build it, from the
  // test's session.
  hwedit::HardwareEditorContext Context() { return hwedit::ProgramEditorContext(); }

  // Empties every slot of the same list object (the fixture's `s` stays
  // valid, which ResetTheSystem would not keep).
  void ClearList() {
    for (int i = 0; i < SystemClass::kUnitSlots; ++i) {
      s.SetUnitIndex(static_cast<int16_t>(i));
      s.ResetUnit();
    }
    for (int i = 0; i < SystemClass::kFraSlots; ++i) {
      s.SetFraIndex(static_cast<int16_t>(i));
      s.ResetFra();
      s.SetTemperatureControllerIndex(static_cast<int16_t>(i));
      s.ResetTemperatureController();
      s.SetPowerBoosterIndex(static_cast<int16_t>(i));
      s.ResetPowerBooster();
    }
    s.SetUnitCount(0);
    s.SetFraCount(0);
    s.SetTemperatureControllerCount(0);
    s.SetPowerBoosterCount(0);
    s.SetCommsMode(0);
  }

  UnitClass& AddUnit(int slot, const std::string& id = {}) {
    UnitClass& u = s.UnitAt(slot);
    u.SetName("Norvane 7350E");
    u.SetUniqueId(id.empty() ? "btu" + std::to_string(slot + 1) : id);
    u.SetGpibAddress(static_cast<int16_t>(slot + 1));
    u.SetIpAddress(0x01FFFEA9 + (slot << 24));
    u.SetPortNumber(7350);
    s.SetUnitCount(static_cast<int16_t>(s.UnitCount() + 1));
    return u;
  }
  template <class Item>
  Item& Place(Item& item, const std::string& name, int16_t unit, int16_t channel) {
    item.SetName(name);
    item.SetUniqueId(name);
    item.SetAssignedToUnit(unit);
    item.SetAssignedToMainChannel(channel);
    return item;
  }
  FraClass& AddFra(int slot, int16_t unit, int16_t channel, int16_t model = 11) {
    s.SetFraCount(static_cast<int16_t>(s.FraCount() + 1));
    FraClass& f = Place(s.FraAt(slot), "fra" + std::to_string(slot), unit, channel);
    f.SetModel(model);
    return f;
  }
  TemperatureControllerClass& AddTmp(int slot, int16_t unit, int16_t channel) {
    s.SetTemperatureControllerCount(static_cast<int16_t>(s.TemperatureControllerCount() + 1));
    TemperatureControllerClass& t = Place(s.TemperatureControllerAt(slot), "tmp" + std::to_string(slot), unit, channel);
    t.SetCardNumber(-1);
    return t;
  }
  PowerBoosterClass& AddBoo(int slot, int16_t unit, int16_t channel) {
    s.SetPowerBoosterCount(static_cast<int16_t>(s.PowerBoosterCount() + 1));
    return Place(s.PowerBoosterAt(slot), "boo" + std::to_string(slot), unit, channel);
  }
};

}  // namespace hwtest
