// The hardware window offscreen: opened by its form name, a unit added and
// edited through the equipment details dialog, an analyser removed, and
// closing writes hardware.cfg only after a change. Screenshots of the
// windows go to /tmp for a look.
#include <filesystem>
#include <functional>
#include <typeinfo>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "hardwareeditor/frmAuxSetup.h"
#include "hardwareeditor/frmHardware.h"
#include "hardwareeditor/frmNewHardware.h"
#include "hardwareeditor/frmThermo.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "session/SessionServices.h"
#include "shared/ViewOptions.h"
#include "shared/WindowRegistry.h"
#include "support/QtTestApp.h"
#include "support/Screenshot.h"
#include "session/SessionOptions.h"
#include "shared/TextHelpers.h"
#include "session/SessionWindows.h"
#include "support/WindowContexts.h"

using namespace hwedit;
using namespace hwtest;

namespace {

// Answers dialogs without a user: while it lives, the process-wide modal runner hands each dialog
// to the given function, whose return value is the answer. The destructor clears the runner
// instead of putting back an earlier one, so two of these must not overlap.
struct ModalAnswer {
  explicit ModalAnswer(std::function<int(QDialog&)> f) { platform::ModalRunner() = std::move(f); }
  ~ModalAnswer() { platform::ModalRunner() = nullptr; }
};

struct HardwareWindowTest : EditorFixture {
  HardwareWindowTest() {
    // Comes before a test body builds a window, because Qt aborts when a widget is made without an
    // application object.
    testsupport::QtTestApp();
    platform::UseIconTheme();
    ViewOptions().TreeImageSize = 1;
  }
  Winsock::SocketsLayer sockets;
  static void Shot(QWidget& w, const char* name) {
    w.show();
    testsupport::SaveScreenshot(w.grab(), QString("hwedit_%1").arg(name));
  }
  // Reads the keys of the nodes directly below the first top-level item, from the UserRole data of
  // column 0. Deeper nodes are left out. The tree must not be empty, since topLevelItem(0) would
  // then be null.
  static std::vector<std::string> TopKeys(QTreeWidget& tree) {
    std::vector<std::string> keys;
    for (int i = 0; i < tree.topLevelItem(0)->childCount(); ++i)
      keys.push_back(tree.topLevelItem(0)->child(i)->data(0, Qt::UserRole).toString().toStdString());
    return keys;
  }
};

}  // namespace

TEST_F(HardwareWindowTest, OpenedByItsFormName) {
  app::WindowRegistry registry;
  RegisterHardwareForms(registry, ProgramHardwareeditorWindowsContext());
  AddUnit(0);
  // Loaded() is read inside the runner because the window counts as loaded while Show() is
  // running, and no longer once Show() has returned.
  bool shown = false;
  ModalAnswer answer([&](QDialog& d) -> int {
    auto* w = dynamic_cast<frmHardware*>(&d);
    EXPECT_NE(w, nullptr);
    if (w) {
      EXPECT_EQ(w->windowTitle(), "System Hardware");
      EXPECT_EQ(TopKeys(*w->TreeView), (std::vector<std::string>{"btu00", "bin"}));
      shown = registry.Loaded("frmHardware");
    }
    return QDialog::Accepted;
  });
  registry.Show("frmHardware");
  EXPECT_TRUE(shown);
  EXPECT_FALSE(registry.Loaded("frmHardware"));
}

TEST_F(HardwareWindowTest, AddEditRemoveAndClose) {
  // The unique id and the tree key are separate: this unit is called btu01 but its node is btu00.
  // The dialog then offers btu02 as the next id, for a unit whose node becomes btu01.
  AddUnit(0, "btu01");
  AddFra(0, 0, 2);
  frmHardware w(s, engine, sockets, ProgramHardwareeditorWindowsContext(), app::Windows());
  EXPECT_TRUE(w.btnSetIP->isVisibleTo(&w));
  EXPECT_FALSE(w.btnSearch->isVisibleTo(&w));
  Shot(w, "frmHardware");

  // Add: a unit at 127.0.0.1 on a port of its own.
  {
    ModalAnswer answer([&](QDialog& d) -> int {
      auto& dlg = dynamic_cast<frmNewHardware&>(d);
      EXPECT_EQ(dlg.windowTitle(), "Add new hardware...");
      EXPECT_EQ(dlg.txtUniqueId->text(), "btu02");
      dlg.tabOptions->setCurrentIndex(1);
      Shot(dlg, "frmNewHardware");
      const char* octets[] = {"127", "0", "0", "1"};
      for (int i = 0; i < 4; ++i) dlg.txtEthernet[i]->setText(octets[i]);
      dlg.txtEthernetPort->setText("40123");
      dlg.cboNumAuxChan->setCurrentIndex(2);
      EXPECT_TRUE(dlg.btnMap->isVisibleTo(&dlg));
      EXPECT_TRUE(dlg.btnThermo->isVisibleTo(&dlg));
      dlg.btnOK->click();
      return dlg.result();
    });
    w.btnAdd_Click();
  }
  EXPECT_EQ(TrimString(s.UnitAt(1).UniqueId()), "btu02");
  // 40123 does not fit a signed 16-bit number, where it reads as 40123 - 65536 = -25413; the cast
  // turns that back into the port.
  EXPECT_EQ(static_cast<uint16_t>(s.UnitAt(1).PortNumber()), 40123);
  // The first octet is the lowest byte: 127 is 0x7F, and the last octet, 1, lands in the top byte
  // as 0x01000000.
  EXPECT_EQ(s.UnitAt(1).IpAddress(), 0x0100007F);
  EXPECT_EQ(s.UnitAt(1).OptionCard(), 2);
  // The analyser is in the tree too, but not directly below the root item, so fra00 is absent here
  // and is found by SelectKey later.
  EXPECT_EQ(TopKeys(*w.TreeView), (std::vector<std::string>{"btu00", "btu01", "bin"}));

  // Edit through a main channel node: the unit's thermocouple types.
  ASSERT_TRUE(w.SelectKey("btu01mch03"));
  {
    // One function answers three dialogs, because btnThermo_Click and btnMap_Click open theirs
    // while the details dialog is still being answered and so call it again. The two inner types
    // are tried first: the reference cast further down throws std::bad_cast on another type.
    ModalAnswer answer([&](QDialog& d) -> int {
      if (auto* thermo = dynamic_cast<frmThermo*>(&d)) {
        Shot(*thermo, "frmThermo");
        thermo->cboThermoType[3]->setCurrentIndex(6);  // "T Type"
        thermo->btnOK_Click();
        return QDialog::Accepted;
      }
      if (auto* aux = dynamic_cast<frmAuxSetup*>(&d)) {
        aux->btnAutoLink_Click();
        Shot(*aux, "frmAuxSetup");
        aux->btnOK->click();
        return QDialog::Accepted;
      }
      auto& dlg = dynamic_cast<frmNewHardware&>(d);
      EXPECT_EQ(dlg.windowTitle(), "Editing hardware item details...");
      EXPECT_FALSE(dlg.cboType->isEnabled());
      EXPECT_EQ(dlg.txtEthernetPort->text(), "40123");
      dlg.txtComment->setText("bench 2");
      dlg.btnThermo_Click();
      dlg.btnMap_Click();
      dlg.btnOK->click();
      return dlg.result();
    });
    w.btnEdit_Click();
  }
  EXPECT_EQ(TrimString(s.UnitAt(1).Comment()), "bench 2");
  // List position 6 was chosen in the thermocouple box and 4 is stored, so the position and the
  // stored type are different numbers.
  EXPECT_EQ(s.UnitAt(1).AuxTChannelAt(3).Thermocouple(), 4);
  // Auto-link is expected to tie auxiliary voltage channel 7 to main channel 8, one more than its
  // own index.
  EXPECT_EQ(s.UnitAt(1).AuxVChannelAt(7).UsedWithMainChannel(), 8);
  EXPECT_TRUE(w.SelectKey("btu01opt03"));
  EXPECT_TRUE(w.SelectKey("btu01opv07"));
  Shot(w, "frmHardware_edited");

  // Remove the analyser; Get Info is off for a booster-like node only.
  ASSERT_TRUE(w.SelectKey("fra00"));
  w.btnRemove_Click();
  EXPECT_FALSE(w.SelectKey("fra00"));
  EXPECT_EQ(s.FraCount(), 0);

  w.close();
  EXPECT_TRUE(std::filesystem::exists(SystemClass::HardwareFilePath(GetPathMyData())));
}

TEST_F(HardwareWindowTest, AnUnchangedOpenAndCloseWritesNothing) {
  AddUnit(0);
  {
    // The inner scope destroys the window before the check, so a write on closing or on
    // destruction would be seen. The check needs a data folder that starts without hardware.cfg.
    frmHardware w(s, engine, sockets, ProgramHardwareeditorWindowsContext(), app::Windows());
    w.close();
  }
  EXPECT_FALSE(std::filesystem::exists(SystemClass::HardwareFilePath(GetPathMyData())));
}

TEST_F(HardwareWindowTest, EachTypeShowsItsOwnSettings) {
  AddUnit(0);
  // Each flag is true in at least one row and false in another, so a control stuck shown or hidden
  // fails somewhere. The two unit rows differ by mode: mode 0 shows Ethernet, mode 1 swaps it for
  // GPIB and adds Search.
  struct Case {
    int type;
    int16_t mode;
    bool gpib, ethernet, serial, aux, usedWith, search, setTemp;
  } cases[] = {
      {kTypeUnit, 0, false, true, false, true, false, false, false},
      {kTypeUnit, 1, true, false, false, true, false, true, false},
      {kTypeFra, 1, true, false, false, false, true, true, false},
      {kTypeTemperatureController, 0, false, false, true, false, true, false, true},
      {kTypePowerBooster, 0, false, false, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " mode " + std::to_string(c.mode));
    s.SetCommsMode(c.mode);
    frmNewHardware dlg(s, engine, c.mode, ProgramHardwareeditorWindowsContext(), app::Windows());
    dlg.PrepareAdd(static_cast<int16_t>(c.type));
    // QTabWidget hides the pages that are not current, and isVisibleTo() counts a widget on a
    // hidden page as hidden, even if the dialog itself is never shown.
    dlg.tabOptions->setCurrentIndex(1);
    EXPECT_EQ(dlg.fraGPIB->isVisibleTo(&dlg), c.gpib);
    EXPECT_EQ(dlg.fraEthernet->isVisibleTo(&dlg), c.ethernet);
    EXPECT_EQ(dlg.fraSerial->isVisibleTo(&dlg), c.serial);
    EXPECT_EQ(dlg.fraAux->isVisibleTo(&dlg), c.aux);
    EXPECT_EQ(dlg.fraUsedWith->isVisibleTo(&dlg), c.usedWith);
    EXPECT_EQ(dlg.btnSearch->isVisibleTo(&dlg), c.search);
    EXPECT_EQ(dlg.btnSetTemp->isVisibleTo(&dlg), c.setTemp);
    if (c.type == kTypeTemperatureController) Shot(dlg, "frmNewHardware_chamber");
  }
}

TEST_F(HardwareWindowTest, OctetBoxesMoveOnAtAFullStopAndKeepOnlyOctets) {
  s.SetCommsMode(0);
  frmNewHardware dlg(s, engine, 0, ProgramHardwareeditorWindowsContext(), app::Windows());
  dlg.PrepareAdd(static_cast<int16_t>(kTypeUnit));
  struct Case {
    const char* typed;
    const char* left;
  };
  // setText() bypasses key handling, so a full stop can get into the box here. It is dropped from
  // "12.", while 300, above 255, becomes 0 and is not cut to 255.
  const Case cases[] = {{"192", "192"}, {"12.", "12"}, {"300", "0"}, {"abc", "0"}, {"", "0"}, {"-1", "0"}};
  for (const Case& c : cases) {
    dlg.txtEthernet[1]->setText(c.typed);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(dlg.txtEthernet[1], &out);
    EXPECT_EQ(dlg.txtEthernet[1]->text().toStdString(), c.left) << c.typed;
  }
  dlg.show();
  dlg.tabOptions->setCurrentIndex(1);
  dlg.txtEthernet[0]->setFocus();
  QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, ".");
  QApplication::sendEvent(dlg.txtEthernet[0], &dot);
  EXPECT_FALSE(dlg.txtEthernet[0]->text().endsWith('.')) << "the full stop is not typed";
  // Moving on selects the next box's text so that typing replaces it; an empty box has nothing to
  // select, hence the second condition.
  EXPECT_TRUE(dlg.txtEthernet[1]->hasSelectedText() || dlg.txtEthernet[1]->text().isEmpty());
  dlg.close();
}

TEST_F(HardwareWindowTest, ASmallWindowShowsCaptionsAlone) {
  AddUnit(0);
  frmHardware hardware(s, engine, sockets, ProgramHardwareeditorWindowsContext(), app::Windows());
  frmAuxSetup aux(s.UnitAt(0), 8, ViewOptions());
  const struct {
    QWidget* window;
    QPushButton* button;
  } windows[] = {{&hardware, hardware.btnAdd}, {&aux, aux.btnOK}};
  for (const auto& c : windows) {
    c.window->show();
    c.window->resize(900, 600);
    // At 15 twips to the pixel, 600 pixels are 9000 twips, above the 6000 limit, so the icon
    // stays; 300 pixels are 4500 and it goes.
    EXPECT_EQ(c.button->iconSize(), QSize(32, 32)) << typeid(*c.window).name();
    EXPECT_LE(c.button->height(), 1000 / 15);
    c.window->resize(900, 300);  // below 6000 twips
    EXPECT_EQ(c.button->iconSize(), QSize(0, 0)) << typeid(*c.window).name();
    // Never smaller than 6000 x 4000 twips.
    c.window->resize(100, 100);
    EXPECT_GE(c.window->width(), 6000 / 15) << typeid(*c.window).name();
    EXPECT_GE(c.window->height(), 4000 / 15) << typeid(*c.window).name();
    c.window->close();
  }
}

TEST(HardwareWindowsRegistration, GetInfoReachesAnalysersThroughTheProgramsDriver) {
  app::WindowRegistry registry;
  RegisterHardwareWindows(registry, ProgramHardwareeditorWindowsContext());
  hwedit::FraGpibService& service = app::Service<hwedit::FraGpibService>();
  EXPECT_TRUE(app::ServiceInstalled<hwedit::FraGpibService>());
  // typeid on a reference to a polymorphic object gives the type of the object itself, so this
  // fails if the plain base service answers instead of a derived driver.
  EXPECT_NE(typeid(service), typeid(hwedit::FraGpibService));
  // The service is process-wide; clearing it keeps the driver from reaching tests that run later.
  app::InstallService<hwedit::FraGpibService>(nullptr);
}
