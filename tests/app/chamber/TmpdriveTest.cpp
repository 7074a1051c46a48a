// The chamber driver binding on a fake driver in temporary folders, and the
// dynamic loader on real libraries.
#include "platform/CurrentUi.h"
#include "chamber/Tmpdrive.h"
#include "platform/ErrorReport.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeChamberDriver.h"
#include "platform/MsgBoxTypes.h"
#include "session/SessionDiagnostics.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace {

using chamber::TemperatureControl;
using chambertest::FakeChambers;
using chambertest::FakeLoader;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

// Each test gets its own temporary program, data and appData folders, a fake chamber driver that
// logs its calls, and a scripted UI made the current one. Members are destroyed in reverse order,
// so chambers is declared before control, whose loader works on it, and dir outlives them all.
struct Binding : ::testing::Test {
  Binding() {
    program = dir / "program";
    data = dir / "data";
    appData = dir / "appdata";
    for (const auto& f : {program, data, appData}) std::filesystem::create_directories(f);
    DebugWindowLoaded() = true;
    // The sink captures this, so the destructor has to clear it; otherwise a later trace would
    // write into a destroyed vector.
    platform::SetTraceSink([this](const std::string& s) { trace.push_back(s); });
  }
  ~Binding() override {
    platform::SetTraceSink(nullptr);
  }
  // Built on the first call, so a test can set up chambers and files beforehand; later calls
  // return the same object, and what one call bound is still bound for the next. The UI is passed
  // as a function, so it is looked up when the function is called, not when the control is built.
  TemperatureControl& Control() {
    if (!control) control = std::make_unique<TemperatureControl>(std::make_unique<FakeLoader>(chambers), []() -> platform::Ui& { return platform::ui(); }, appData,
                                                                 program, data);
    return *control;
  }
  std::string InAppData(const std::string& name) const { return TempDir::Read(appData + "/" + name); }

  TempDir dir;
  std::string program, data, appData;
  FakeChambers chambers;
  std::unique_ptr<TemperatureControl> control;
  ScriptedUi ui;
  ScopedUi useUi{&ui};
  std::vector<std::string> trace;
};

// Which files a selection puts in place, by model.
TEST_F(Binding, SelectionCopiesTheModelsDriverAndSettings) {
  dir.Write("program/libkestrova.so", "kestrova driver");
  dir.Write("program/libpolvenn.so", "polvenn driver");
  dir.Write("data/Kestrova.set", "kestrova settings");
  dir.Write("data/Polvenn.set", "polvenn settings");
  dir.Write("other/libmine.so", "my driver");
  dir.Write("other/mine.set", "my settings");
  struct Case {
    int16_t model;
    std::string otherDll, otherSet;
    std::string driver, settings;  // what the copies hold afterwards ("" none)
  };
  // Models 0 and 1 take their driver from the program folder and their settings from the data
  // folder, and ignore the other paths. Model 2 takes the two paths passed in, and an empty path
  // copies nothing yet still succeeds. Model 3 copies nothing even when both paths name existing
  // files.
  const std::vector<Case> cases = {
      {0, "", "", "kestrova driver", "kestrova settings"},
      {1, "", "", "polvenn driver", "polvenn settings"},
      {2, dir / "other/libmine.so", dir / "other/mine.set", "my driver", "my settings"},
      {2, "", "", "", ""},
      {3, dir / "other/libmine.so", dir / "other/mine.set", "", ""},
  };
  for (const Case& c : cases) {
    // Without this, a row that expects no copy would find the files of the row before: the fourth
    // row follows one that has just copied "my driver".
    std::filesystem::remove(appData + "/libtempctrl.so");
    std::filesystem::remove(appData + "/tempctrl.set");
    EXPECT_TRUE(Control().SelectTemperatureController(c.model, c.otherDll, c.otherSet)) << c.model;
    EXPECT_EQ(InAppData("libtempctrl.so"), c.driver) << c.model;
    EXPECT_EQ(InAppData("tempctrl.set"), c.settings) << c.model;
  }
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(chambers.calls.empty()) << "selection loads nothing";
}

TEST_F(Binding, AMissingDriverIsToldAndTheSettingsStillCopied) {
  // Only the settings file exists, so the driver copy fails first. The settings must arrive all
  // the same, which shows that the two copies are tried independently and that the false result
  // covers either one.
  dir.Write("data/Kestrova.set", "kestrova settings");
  ui.ExpectMsg("The temperature controller library file " + program + "/libkestrova.so could not be found!");
  EXPECT_FALSE(Control().SelectTemperatureController(0, "", ""));
  EXPECT_EQ(ui.shown.at(0).icon, platform::MsgIcon::Exclamation);
  EXPECT_EQ(InAppData("tempctrl.set"), "kestrova settings");

  // The reverse case: the driver is there and the settings file is not, so the driver is copied
  // and the call still returns false.
  ui.ExpectMsg("The temperature controller setup file " + dir / "none.set" + " could not be found!");
  dir.Write("other/libmine.so", "my driver");
  EXPECT_FALSE(Control().SelectTemperatureController(2, dir / "other/libmine.so", dir / "none.set"));
  EXPECT_EQ(InAppData("libtempctrl.so"), "my driver");
}

// A copy that cannot be written (a full disk) leaves the earlier choice's
// files under the fixed names: the selection says so and fails, so nobody
// loads the earlier driver for the model asked for.
TEST_F(Binding, ACopyThatCannotBeWrittenIsToldAndFails) {
  dir.Write("program/libpolvenn.so", "polvenn driver");
  dir.Write("data/Polvenn.set", "polvenn settings");
  dir.Write("appdata/libtempctrl.so", "earlier driver");
  dir.Write("appdata/tempctrl.set", "earlier settings");
  // Both messages are expected from a single call, since a failed driver copy does not keep the
  // settings copy from being tried. The texts given here stop before the system's reason, which is
  // looked for separately below.
  ui.ExpectMsg("The temperature controller library file " + program + "/libpolvenn.so could not be copied to " +
               appData + "/libtempctrl.so");
  ui.ExpectMsg("The temperature controller setup file " + data + "/Polvenn.set could not be copied to " + appData +
               "/tempctrl.set");
  {
    // Four bytes is less than either source file holds ("polvenn driver" has 14), so each copy
    // fails while writing and not while opening. The old contents must survive, so a copy may not
    // cut the target short before the new data is complete. The scope lifts the limit before the
    // checks.
    testsupport::ScopedFileSizeLimit diskFull(4);
    EXPECT_FALSE(Control().SelectTemperatureController(1, "", ""));
  }
  ui.VerifyAllShown();
  EXPECT_NE(ui.shown.at(0).text.find("File too large"), std::string::npos) << ui.shown.at(0).text;
  EXPECT_EQ(InAppData("libtempctrl.so"), "earlier driver");
  EXPECT_EQ(InAppData("tempctrl.set"), "earlier settings");
}

TEST_F(Binding, ALoadedLibraryIsNeverReplaced) {
  dir.Write("program/libpolvenn.so", "polvenn driver");
  dir.Write("data/Polvenn.set", "polvenn settings");
  dir.Write("other/mine.set", "my settings");
  dir.Write("appdata/libtempctrl.so", "bound driver");
  dir.Write("appdata/tempctrl.set", "bound settings");
  ASSERT_TRUE(Control().LoadTemperatureDll());  // a Kestrova driver is bound

  // The bound driver identifies itself as Kestrova, model 0, so asking for model 1 is a change of
  // driver. It is refused before either file is touched: the settings stay as they were along with
  // the library.
  ui.ExpectMsg(chamber::kInUseText);
  EXPECT_FALSE(Control().SelectTemperatureController(1, "", ""));
  EXPECT_EQ(InAppData("libtempctrl.so"), "bound driver");
  EXPECT_EQ(InAppData("tempctrl.set"), "bound settings");

  // The same model keeps its driver without a word; a settings file alone
  // is copied without the in-use test.
  EXPECT_TRUE(Control().SelectTemperatureController(0, "", ""));
  // Model 2 is not the bound model, but with an empty driver path there is no library to replace,
  // so the refusal above does not apply.
  EXPECT_TRUE(Control().SelectTemperatureController(2, "", dir / "other/mine.set"));
  EXPECT_EQ(InAppData("tempctrl.set"), "my settings");
  EXPECT_EQ(InAppData("libtempctrl.so"), "bound driver");
}

TEST_F(Binding, IdentifyByControllerCode) {
  std::string identity = "anything";
  // Code 0 answers -1 and empties the identity passed in, without needing a driver.
  EXPECT_EQ(Control().TcIdentify(0, identity), -1);
  EXPECT_EQ(identity, "");
  EXPECT_EQ(chambers.loads, 0) << "code 0 never touches the library";

  struct Case {
    uint8_t code;
    std::string identityIn;
    int16_t result;
    std::string identityOut;
    std::string modelAsked;
  };
  // The code decides which name the driver is asked about: 1 and 2 have fixed names, while 3 sends
  // the caller's text with its outer blanks trimmed, or the fixed query when that text is empty. A
  // mismatch returns 0 and replaces the text with the driver's own identity. A match returns -1
  // and leaves the text as given, so " Kestrova 2000 Series " keeps its blanks.
  const std::vector<Case> cases = {
      {3, "", -1, "Kestrova 2000 Series", "%$\xA3"},
      {1, "", 0, "Kestrova 2000 Series", "Lakeshore 340"},
      {2, "", 0, "Kestrova 2000 Series", "Oxford ITC503"},
      {3, "Polvenn Controllers", 0, "Kestrova 2000 Series", "Polvenn Controllers"},
      {3, " Kestrova 2000 Series ", -1, " Kestrova 2000 Series ", "Kestrova 2000 Series"},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so the log checked after the loop holds the last row alone: one
    // Identify, with no second load or initialisation.
    chambers.calls.clear();
    std::string id = c.identityIn;
    EXPECT_EQ(Control().TcIdentify(c.code, id), c.result) << int(c.code) << " " << c.identityIn;
    EXPECT_EQ(id, c.identityOut) << int(c.code) << " " << c.identityIn;
    EXPECT_EQ(chambers.calls.back(), "Identify " + c.modelAsked);
  }
  EXPECT_EQ(chambers.loads, 1) << "loaded once, by the first driver call";
  EXPECT_EQ(chambers.calls.size(), 1u);
}

TEST_F(Binding, TheBoundDriversModelComesFromItsIdentity) {
  const std::vector<std::pair<std::string, int16_t>> cases = {
      {"Kestrova 2000 Series", 0}, {"Polvenn Controllers", 1}, {"Lakeshore 340", 2}};
  for (const auto& [identity, model] : cases) {
    // A control keeps the driver it has bound, so each identity needs its own fake and its own
    // control. The model is -1 until a driver is bound; an identity that is neither Kestrova nor
    // Polvenn, such as "Lakeshore 340", counts as model 2, the number that selects the user's own
    // files.
    FakeChambers c;
    c.identity = identity;
    TemperatureControl tc(std::make_unique<FakeLoader>(c), []() -> platform::Ui& { return platform::ui(); }, appData, program, data);
    EXPECT_EQ(tc.BoundModel(), -1);
    ASSERT_TRUE(tc.LoadTemperatureDll());
    EXPECT_EQ(tc.BoundIdentity(), identity);
    EXPECT_EQ(tc.BoundModel(), model) << identity;
  }
}

TEST_F(Binding, BindingIdentifiesAndInitialisesOnce) {
  ASSERT_TRUE(Control().LoadTemperatureDll());
  EXPECT_TRUE(Control().TemperatureDllLoaded());
  // The order matters: the library is loaded, then asked who it is, and only then given the
  // settings file from appData.
  EXPECT_EQ(chambers.calls, (std::vector<std::string>{"Load " + appData + "/libtempctrl.so", "Identify %$\xA3",
                                                      "Initialise " + appData + "/tempctrl.set"}));
  EXPECT_EQ(trace, (std::vector<std::string>{"Have not loaded DLL so load it", "Calling TC Identify",
                                             "TC ID'd as : Kestrova 2000 Series", "Calling TC Initialise",
                                             "TC initialised"}));
  // Both logs are emptied so that the second call can be seen to do nothing: once bound, it
  // returns true without calling the driver or tracing.
  chambers.calls.clear();
  trace.clear();
  EXPECT_TRUE(Control().LoadTemperatureDll());
  EXPECT_TRUE(chambers.calls.empty());
  EXPECT_TRUE(trace.empty());
}

TEST_F(Binding, AFailedInitialisationShowsTwoBoxesAndIsTriedAgain) {
  chambers.initialiseOk = false;
  chambers.initialiseMessage = "Syntax error in init file:\n %BaudRate = fast";
  // The driver's own message comes first under its own title, followed by the binding's summary,
  // which names the settings file.
  ui.ExpectMsg("Syntax error in init file:\n %BaudRate = fast");
  ui.ExpectMsg("Temperature controller initialisation failed\r\n\r\nError reading setup file\r\n\r\n" + appData +
               "/tempctrl.set");
  EXPECT_FALSE(Control().LoadTemperatureDll());
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].title, "Initialise Function Failed");
  EXPECT_EQ(ui.shown[0].icon, platform::MsgIcon::Critical);
  EXPECT_EQ(ui.shown[1].icon, platform::MsgIcon::Critical);
  // A failed initialisation leaves a state in between: the driver does not count as loaded, yet
  // its library stays in memory and in use.
  EXPECT_FALSE(Control().TemperatureDllLoaded());
  EXPECT_TRUE(Control().LibraryInUse());

  chambers.initialiseOk = true;
  chambers.calls.clear();
  EXPECT_TRUE(Control().LoadTemperatureDll());
  // The retry has no "Load" entry because the library was kept; identification and initialisation
  // are both run again.
  EXPECT_EQ(chambers.calls, (std::vector<std::string>{"Identify %$\xA3", "Initialise " + appData + "/tempctrl.set"}));
}

TEST_F(Binding, ALibraryThatCannotBeBoundIsNamedAndNotBound) {
  // The loader's error is shown as its number and text in one box, and the binding adds a second
  // box for the failed identification.
  chambers.loadError = platform::AppError(453, "Can't find DLL entry point TC_HumidityIs in " + appData +
                                                   "/libtempctrl.so");
  ui.ExpectMsg("Error 453\r\nCan't find DLL entry point TC_HumidityIs in " + appData + "/libtempctrl.so");
  ui.ExpectMsg("Temperature controller identification failed");
  EXPECT_FALSE(Control().LoadTemperatureDll());
  EXPECT_EQ(ui.shown.at(0).title, "Temperature Controller");
  EXPECT_EQ(ui.shown.at(0).icon, platform::MsgIcon::Critical);
  EXPECT_FALSE(Control().TemperatureDllLoaded());
  EXPECT_FALSE(Control().LibraryInUse()) << "nothing stays loaded, another driver may be put in place";

  // A device call without a driver reads as a failed read, not a stale value.
  ui.ExpectMsg("Error 453");
  app::TcControlBlock b = app::GetTemperatureControlBlock(-1, 1);
  float ctl = 5, smp = 5;
  EXPECT_EQ(Control().TcTemperatureIs(b, ctl, smp), 0);
  // The failure is also marked in the control block, so a caller that looks at the block and not
  // at the result sees it too.
  EXPECT_EQ(b.InstrumentError, -1);
}

TEST(ControlBlock, PortCodes) {
  struct Case {
    int16_t card;
    int16_t port, rs232;
  };
  // Card codes below -100 are RS485 ports: 100 is added and Rs232 becomes 0, so -102 gives port
  // -2. The other codes here pass through unchanged with Rs232 at -1.
  for (const Case& c : std::vector<Case>{{-3, -3, -1}, {-1, -1, -1}, {-101, -1, 0}, {-102, -2, 0}, {0, 0, -1},
                                         {4, 4, -1}}) {
    const app::TcControlBlock b = app::GetTemperatureControlBlock(c.card, 7);
    EXPECT_EQ(b.Port, c.port) << c.card;
    EXPECT_EQ(b.Rs232, c.rs232) << c.card;
    EXPECT_EQ(b.Address, 7);
    EXPECT_EQ(b.GpibError, 0);
    EXPECT_EQ(b.InstrumentError, 0);
    EXPECT_EQ(b.MessageLength, 255);
  }
}

TEST(ControlBlock, CheckForErrors) {
  struct Case {
    int16_t gpib, gpibCode, instrument;
    std::string message;
    bool ok;
    std::string shown;
  };
  // An instrument error takes precedence: with both flags set, only the instrument text is shown.
  // The message is cut at its first NUL, as a driver's buffer may hold leftovers behind it. The
  // explicit length 31 (22 characters, a NUL, "garbage" and the closing NUL) keeps those leftovers
  // in the string, which would otherwise end at the first NUL.
  const std::vector<Case> cases = {
      {0, 0, 0, "", true, ""},
      {1, 14, 0, "", false, "National Instruments Error\r\n14"},
      {0, 0, -1, std::string("DLL is not initialised\0garbage", 31), false, "Instrument Error\r\nDLL is not initialised"},
      {1, 14, -1, "Heater Temperature Read failed", false, "Instrument Error\r\nHeater Temperature Read failed"},
  };
  for (const Case& c : cases) {
    // A new UI for each row makes shown.at(0) that row's own box. The row without errors registers
    // no expected message.
    ScriptedUi ui;
    ScopedUi use(&ui);
    if (!c.ok) ui.ExpectMsg(c.shown);
    app::TcControlBlock b;
    b.GpibError = c.gpib;
    b.GpibErrorCode = c.gpibCode;
    b.InstrumentError = c.instrument;
    EXPECT_EQ(chamber::CheckForErrors(b, c.message, ui), c.ok);
    if (!c.ok) {
      EXPECT_EQ(ui.shown.at(0).text, c.shown);
      EXPECT_EQ(ui.shown.at(0).title, "Temperature Controller");
      EXPECT_EQ(ui.shown.at(0).icon, platform::MsgIcon::Exclamation);
    }
  }
}

TEST_F(Binding, ReadingsComeBackWithTheVerdictEvenAfterAnError) {
  // Port -1 and address 1 are the same pair the control block below is made with, so the reading
  // comes from this chamber.
  chambers.At(-1, 1).temperature = 300.0F;
  app::TcControlBlock b = app::GetTemperatureControlBlock(-1, 1);
  float ctl = 0, smp = 0;
  EXPECT_EQ(Control().TcTemperatureIs(b, ctl, smp), -1);
  EXPECT_EQ(ctl, 300.0F);

  // Kestrova answers humidity with 20 % and "stable", and an error.
  struct KestrovaHumidity : chambertest::FakeDriver {
    using FakeDriver::FakeDriver;
    // Sets a value, an error and a verdict in one answer, to show that the binding passes on the
    // value and the verdict even though it reports the error.
    int16_t HumidityIs(chamber::TcControlBlock& cb, char* message, float& percent) override {
      percent = 20.0F;
      cb.InstrumentError = -1;
      std::strcpy(message, "Humidity Not Implemented");
      return -1;
    }
  };
  // Hands out the driver above whatever path is asked for, and never reports a library in use.
  struct Loader : chamber::ChamberDriverLoader {
    explicit Loader(FakeChambers& c) : c_(c) {}
    bool LibraryInUse(const std::string&) const override { return false; }
    std::unique_ptr<chamber::ChamberDriver> Load(const std::string&) override {
      return std::make_unique<KestrovaHumidity>(c_);
    }
    FakeChambers& c_;
  };
  // Control() is tied to FakeLoader, so the special driver needs a control of its own.
  TemperatureControl tc(std::make_unique<Loader>(chambers), []() -> platform::Ui& { return platform::ui(); }, appData, program, data);
  ui.ExpectMsg("Instrument Error\r\nHumidity Not Implemented");
  float h = 0;
  EXPECT_EQ(tc.TcHumidityIs(b, h), -1);
  EXPECT_EQ(h, 20.0F);
}

TEST_F(Binding, TerminateShowsTheDriversMessage) {
  // With nothing bound there is nothing to switch off, so terminating succeeds at once.
  EXPECT_TRUE(Control().TcTerminate(true));
  EXPECT_TRUE(chambers.calls.empty()) << "terminating never loads the library";
  ASSERT_TRUE(Control().LoadTemperatureDll());
  EXPECT_TRUE(Control().TcTerminate(true));
  EXPECT_EQ(chambers.calls.back(), "Terminate heaters off");
  // The library is still bound here, so the call reaches the driver, whose own text is shown and
  // whose failure becomes the result.
  chambers.terminateOk = false;
  ui.ExpectMsg("Unable to turn heaters off");
  EXPECT_FALSE(Control().TcTerminate(true));
  EXPECT_EQ(ui.shown.at(0).title, "Terminate Function Failed");
}

// The dynamic loader on real libraries: the Kestrova driver copied under
// the binding's name, and a library without the chamber entry points.
TEST(LibraryLoader, BindsAllSevenEntryPointsOrNone) {
  TempDir dir;
  auto loader = chamber::MakeLibraryLoader();
  const std::string copy = dir / "libtempctrl.so";
  std::filesystem::copy_file(std::string(GALVORA_PROGRAM_DIR) + "/libkestrova.so", copy);
  auto driver = loader->Load(copy);
  ASSERT_TRUE(driver);
  // Room for the 30 characters passed as the length, plus the closing NUL.
  char identity[31] = {};
  int16_t lo = 0, hi = 0;
  EXPECT_EQ(driver->Identify("%$\xA3", identity, 30, lo, hi), 0);
  EXPECT_STREQ(identity, "Kestrova 2000 Series");
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1500);
  // The query takes the bare file name, although the library was loaded by its full path.
  EXPECT_TRUE(loader->LibraryInUse("libtempctrl.so"));

  try {
    // This library does load but has none of the entry points. The error must list all seven
    // missing names, not just the first, and carries 453, as opposed to 48 for a library that
    // could not be loaded at all.
    loader->Load(GALVORA_SUPPORT_LIB);
    ADD_FAILURE() << "a library without the entry points is bound";
  } catch (const platform::AppError& e) {
    EXPECT_EQ(e.Number(), 453);
    EXPECT_NE(std::string(e.what()).find("TC_Identify, TC_Initialise, TC_SetPointTemperature, TC_SetPointHumidity, "
                                         "TC_TemperatureIs, TC_HumidityIs, TC_Terminate"),
              std::string::npos)
        << e.what();
  }
  // The bare name is refused even though a library of that name is already loaded from the
  // temporary folder, so a load needs the full path. The second path names a file that does not
  // exist.
  for (const std::string& bad : {std::string("libtempctrl.so"), dir / "none.so"}) {
    try {
      loader->Load(bad);
      ADD_FAILURE() << bad;
    } catch (const platform::AppError& e) {
      EXPECT_EQ(e.Number(), 48) << bad;
    }
  }
}

}  // namespace
