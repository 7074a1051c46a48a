#pragma once
// The program's one road to a temperature or climate chamber: the chamber
// driver chosen for the controller model is copied as libtempctrl.so (with
// its settings file as tempctrl.set) into the application-data folder,
// loaded by that absolute path at the first driver call, identified and
// initialised once, and each driver function is wrapped with its message
// buffer and error boxes.
//
// The library is never unloaded and never rewritten while it is mapped:
// once it is loaded no other driver can be put in place until the program
// ends. The identity the bound driver gave is kept, so that a sweep of
// another controller model is told the driver is in use instead of sending
// its chambers another driver's protocol.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Ui.h"
#include "shared/FrameServices.h"
#include "shared/TemperatureControl.h"

namespace chamber {

using app::TcControlBlock;

// The seven driver functions as the program calls them. Buffers are the
// caller's; the driver writes NUL-terminated texts that fit them.
class ChamberDriver {
 public:
  virtual ~ChamberDriver() = default;
  virtual int16_t Identify(const std::string& model, char* identity, int16_t identityLength, int16_t& minimumK,
                           int16_t& maximumK) = 0;
  virtual int16_t Initialise(const std::string& settingsPath, char* message, int16_t messageLength) = 0;
  virtual void SetPointTemperature(TcControlBlock& control, char* message, float kelvin) = 0;
  virtual void SetPointHumidity(TcControlBlock& control, char* message, float percent) = 0;
  virtual int16_t TemperatureIs(TcControlBlock& control, char* message, float& controlK, float& sampleK) = 0;
  virtual int16_t HumidityIs(TcControlBlock& control, char* message, float& percent) = 0;
  virtual int16_t Terminate(bool heatersOff, char* message, int16_t messageLength) = 0;
};

// Loads a driver library. The real one maps the file with the dynamic
// loader; tests put a fake in its place.
class ChamberDriverLoader {
 public:
  virtual ~ChamberDriverLoader() = default;
  // True while a library of that file name is mapped into the process.
  virtual bool LibraryInUse(const std::string& fileName) const = 0;
  // The library at that absolute path with all seven entry points found.
  // Throws platform::AppError (48: the library cannot be loaded; 453: an
  // entry point is missing, named in the text) and keeps nothing loaded.
  virtual std::unique_ptr<ChamberDriver> Load(const std::string& path) = 0;
};

// The dynamic loader's: dlopen by absolute path (no search path), the
// plain export names, never dlclose once bound. A driver that offers the
// optional TC_SetClock entry runs on `clock` (its stability period and
// pauses) while it is bound; with no clock, or without the entry, the
// driver keeps its own real clock. The clock outlives the loaded drivers.
std::unique_ptr<ChamberDriverLoader> MakeLibraryLoader(platform::Clock* clock = nullptr);

inline constexpr const char* kDriverFileName = "libtempctrl.so";
inline constexpr const char* kSettingsFileName = "tempctrl.set";
inline constexpr const char* kInUseText =
    "The temperature controller library file is in use. Please restart Galvora to select a different temperature "
    "controller";

// The controller model whose driver answers with this identity (the
// chamber model table's), "Other" for a driver the table does not name.
int16_t ModelOfIdentity(const std::string& identity);

// Where the driver and settings file of a controller model come from: the
// program folder's library with the data folder's settings file the
// chamber model table names, the two given files for "Other", nothing for
// a code the table does not have.
struct DriverSource {
  std::string driver;
  std::string settings;
};
DriverSource DriverSourceFor(int16_t model, const std::string& programFolder, const std::string& dataFolder,
                             const std::string& otherDll, const std::string& otherSet);

class TemperatureControl : public app::TemperatureControlService, public app::ChamberService {
 public:
  // The binding's messages go to the prompt port `prompts` gives at each
  // message. The application-data and program folders default to the
  // program's own when empty; an empty data folder is asked of the
  // data-folder source.
  TemperatureControl(std::unique_ptr<ChamberDriverLoader> loader, std::function<platform::Ui&()> prompts,
                     std::string appDataFolder = {}, std::string programFolder = {}, std::string dataFolder = {});
  ~TemperatureControl() override;
  // Where the data folder comes from when none was given: its owner's (the
  // program session sets the session's data folder).
  void SetDataFolderSource(std::function<std::string()> source) { dataFolderSource_ = std::move(source); }

  // ---- Selection and binding ------------------------------------------
  // Copies the model's driver and settings file into place. False when a
  // warning was shown: a missing source file, or a loaded driver of
  // another model (the in-use warning). A loaded driver of the same model
  // keeps serving: nothing is copied and the answer is true.
  bool SelectTemperatureController(int16_t model, const std::string& otherDll,
                                   const std::string& otherSet) override;
  bool TemperatureDllLoaded() const override { return loaded_; }
  bool LoadTemperatureDll() override;
  // The identity text the loaded driver gave ("" before any
  // identification succeeded) and the controller model it belongs to
  // (-1 before).
  const std::string& BoundIdentity() const { return identity_; }
  int16_t BoundModel() const { return identity_.empty() ? int16_t{-1} : ModelOfIdentity(identity_); }
  // The library is mapped (by this binding or anyone else in the process).
  bool LibraryInUse() const;

  std::string DriverPath() const;
  std::string SettingsPath() const;

  // ---- The wrapped driver functions -----------------------------------
  // controller: 0 none, 1, 2, 3 (3 with an empty identity accepts any
  // driver). Identity is read and written.
  int16_t TcIdentify(uint8_t controller, std::string& identity);
  int16_t TcInitialise(const std::string& setupFile);
  bool TcSetTemperature(TcControlBlock& control, float setPointKelvin) override;
  bool TcSetHumidity(TcControlBlock& control, float setPointPercent);
  // The driver's stability verdict (-1 stable); the readings written.
  int16_t TcTemperatureIs(TcControlBlock& control, float& controlK, float& sampleK);
  int16_t TcHumidityIs(TcControlBlock& control, float& percent);

  // ---- The main window's shut-down ------------------------------------
  bool ChamberDriverLoaded() const override { return loaded_; }
  // The driver's terminate; its message in a box when it answers 0.
  bool TcTerminate(bool heaterOff) override;
  void SetChamberDriverLoaded(bool loaded) override { loaded_ = loaded; }

 private:
  // The data folder given, else its source's.
  std::string DataFolder() const;
  // The bound driver, loaded now when it is not yet; nullptr after the
  // loader's error box.
  ChamberDriver* Driver();

  std::unique_ptr<ChamberDriverLoader> loader_;
  std::unique_ptr<ChamberDriver> driver_;
  std::string appData_, programFolder_, dataFolder_;
  std::function<std::string()> dataFolderSource_;
  std::function<platform::Ui&()> promptSource_;
  platform::Ui& Prompts() const { return promptSource_(); }
  std::string identity_;
  bool loaded_ = false;
};

// A block reporting an error shows it ("Instrument Error" wins over the
// GPIB error); true when the block reports none.
bool CheckForErrors(const TcControlBlock& control, const std::string& instError, platform::Ui& ui);

}  // namespace chamber
