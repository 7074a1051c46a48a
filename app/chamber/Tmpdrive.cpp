/*
 * Binds a chamber driver library at run time and turns its C entry points into calls that report
 * failures through message boxes. SelectTemperatureController copies the model's library and
 * settings file to fixed names in the application-data folder, and LoadTemperatureDll then
 * identifies and initialises what lies there. The Tc calls that need the library reach it through
 * Driver(), which loads it on first use and shares the one instance in driver_. Selection has to
 * come before that first load, because a library already in use is not replaced.
 */
#include "chamber/Tmpdrive.h"

#include <dlfcn.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "CPP_ALL/TcDriver.h"
#include "hardware/ChamberModels.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "platform/cp1252.h"
#include "shared/DbgTrace.h"
#include "shared/Folders.h"
#include "shared/LoadedLibraries.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "platform/ProgramEnd.h"

namespace chamber {

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// The set point and reading calls hand the driver a buffer of this size without a length argument;
// the only length that travels with them is the block's MessageLength, passed on as the caller set
// it.
constexpr int16_t kMessageLength = 255;
constexpr int16_t kIdentityLength = 30;
constexpr const char* kTitle = "Temperature Controller";

// The caller's block and the driver's are the same seven 16-bit fields.
tc::TcControlBlock ToDriver(const TcControlBlock& b) {
  // The fields are matched by position, so their order here has to follow the driver's
  // declaration. The error fields go in as the caller left them; nothing here clears them first.
  return {b.Port, b.Address, b.Rs232, b.GpibError, b.GpibErrorCode, b.InstrumentError, b.MessageLength};
}
void FromDriver(const tc::TcControlBlock& d, TcControlBlock& b) {
  // Copied back after each call, because the error fields are how the driver tells CheckForErrors
  // and the caller that something failed.
  b = {d.Port, d.Address, d.Rs232, d.GpibError, d.GpibErrorCode, d.InstrumentError, d.MessageLength};
}

// The caller's clock as a driver takes it.
tc::TcClock DriverClockOf(platform::Clock& clock) {
  // The lambdas capture nothing, so they convert to plain function pointers, and the clock itself
  // travels as the context pointer. The clock must therefore outlive the time the driver is bound
  // to it.
  return {&clock, [](void* c) { return static_cast<platform::Clock*>(c)->NowMs(); },
          [](void* c, int32_t ms) { static_cast<platform::Clock*>(c)->SleepMs(ms); }};
}

// A driver library mapped by the dynamic loader. The mapping is kept for
// the life of the process: a driver may have started threads or hold
// ports, and a mapped library is never unmapped under them. While bound it
// runs on the loader's clock; unbound, it is given its own real clock back,
// so that it never keeps a clock that is gone.
class LibraryDriver : public ChamberDriver {
 public:
  // With no clock given, the clock entry is dropped as well, so neither the constructor nor the
  // destructor touches the driver's clock. The entry may also be null because the library does not
  // export it.
  LibraryDriver(void* handle, tc::TC_IdentifyFn identify, tc::TC_InitialiseFn initialise,
                tc::TC_SetPointTemperatureFn setT, tc::TC_SetPointHumidityFn setH, tc::TC_TemperatureIsFn tIs,
                tc::TC_HumidityIsFn hIs, tc::TC_TerminateFn terminate, tc::TC_SetClockFn setClock,
                platform::Clock* clock)
      : handle_(handle),
        identify_(identify),
        initialise_(initialise),
        setT_(setT),
        setH_(setH),
        tIs_(tIs),
        hIs_(hIs),
        terminate_(terminate),
        setClock_(clock ? setClock : nullptr) {
    if (setClock_) {
      // This record ends with the block, so a driver has to copy its fields during the call and
      // not keep the pointer.
      const tc::TcClock record = DriverClockOf(*clock);
      setClock_(&record);
    }
  }
  ~LibraryDriver() override {
    const platform::InDestructor inDestructor;
    if (setClock_) setClock_(nullptr);
  }
  LibraryDriver(const LibraryDriver&) = delete;
  LibraryDriver& operator=(const LibraryDriver&) = delete;

  int16_t Identify(const std::string& model, char* identity, int16_t identityLength, int16_t& minimumK,
                   int16_t& maximumK) override {
    return identify_(model.c_str(), identity, identityLength, &minimumK, &maximumK);
  }
  int16_t Initialise(const std::string& settingsPath, char* message, int16_t messageLength) override {
    return initialise_(settingsPath.c_str(), message, messageLength);
  }
  void SetPointTemperature(TcControlBlock& control, char* message, float kelvin) override {
    tc::TcControlBlock cb = ToDriver(control);
    setT_(&cb, message, kelvin);
    FromDriver(cb, control);
  }
  void SetPointHumidity(TcControlBlock& control, char* message, float percent) override {
    tc::TcControlBlock cb = ToDriver(control);
    setH_(&cb, message, percent);
    FromDriver(cb, control);
  }
  int16_t TemperatureIs(TcControlBlock& control, char* message, float& controlK, float& sampleK) override {
    tc::TcControlBlock cb = ToDriver(control);
    const int16_t r = tIs_(&cb, message, &controlK, &sampleK);
    FromDriver(cb, control);
    return r;
  }
  int16_t HumidityIs(TcControlBlock& control, char* message, float& percent) override {
    tc::TcControlBlock cb = ToDriver(control);
    const int16_t r = hIs_(&cb, message, &percent);
    FromDriver(cb, control);
    return r;
  }
  int16_t Terminate(bool heatersOff, char* message, int16_t messageLength) override {
    // The driver takes its flag as a 16-bit number, -1 for true and 0 for false.
    return terminate_(static_cast<short>(heatersOff ? -1 : 0), message, messageLength);
  }

 private:
  void* handle_;
  tc::TC_IdentifyFn identify_;
  tc::TC_InitialiseFn initialise_;
  tc::TC_SetPointTemperatureFn setT_;
  tc::TC_SetPointHumidityFn setH_;
  tc::TC_TemperatureIsFn tIs_;
  tc::TC_HumidityIsFn hIs_;
  tc::TC_TerminateFn terminate_;
  tc::TC_SetClockFn setClock_;
};

// Loads a library in two stages: it maps the file, then looks up the entry points, and builds a
// LibraryDriver only when the seven required ones are there. Failures leave as AppError, which
// Driver() shows to the user.
class DynamicLoader : public ChamberDriverLoader {
 public:
  explicit DynamicLoader(platform::Clock* clock) : clock_(clock) {}
  bool LibraryInUse(const std::string& fileName) const override { return IsDllLoaded(fileName); }

  std::unique_ptr<ChamberDriver> Load(const std::string& path) override {
    // Only an absolute path is loaded: a bare name would make the loader
    // search its path for any library of that name.
    if (path.empty() || path[0] != '/') throw platform::AppError(48, "Error in loading DLL " + path);
    // RTLD_NOW resolves the library's undefined functions at once, so a missing dependency fails
    // here and not in the middle of a sweep. RTLD_LOCAL keeps its symbols from being used to
    // resolve those of libraries loaded later.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = ::dlerror();
      throw platform::AppError(48, std::string("Error in loading DLL ") + path + (why ? std::string(": ") + why : ""));
    }
    std::vector<std::string> missing;
    // Collects absent names without stopping at the first, so that one message can list them
    // together.
    auto find = [&](const char* name) -> void* {
      ::dlerror();
      void* f = ::dlsym(h, name);
      if (!f) missing.emplace_back(name);
      return f;
    };
    void* identify = find("TC_Identify");
    void* initialise = find("TC_Initialise");
    void* setT = find("TC_SetPointTemperature");
    void* setH = find("TC_SetPointHumidity");
    void* tIs = find("TC_TemperatureIs");
    void* hIs = find("TC_HumidityIs");
    void* terminate = find("TC_Terminate");
    if (!missing.empty()) {
      // Nothing of it has been called: it goes again, so that a complete
      // driver can be put in place without a restart.
      ::dlclose(h);
      std::string names;
      // With two entries absent the text reads, for example, "TC_HumidityIs, TC_Terminate".
      for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
      throw platform::AppError(453, "Can't find DLL entry point " + names + " in " + path);
    }
    // The clock entry is looked up outside find, so a driver without it is still accepted and
    // simply runs on its own clock.
    return std::make_unique<LibraryDriver>(
        h, reinterpret_cast<tc::TC_IdentifyFn>(identify), reinterpret_cast<tc::TC_InitialiseFn>(initialise),
        reinterpret_cast<tc::TC_SetPointTemperatureFn>(setT), reinterpret_cast<tc::TC_SetPointHumidityFn>(setH),
        reinterpret_cast<tc::TC_TemperatureIsFn>(tIs), reinterpret_cast<tc::TC_HumidityIsFn>(hIs),
        reinterpret_cast<tc::TC_TerminateFn>(terminate),
        reinterpret_cast<tc::TC_SetClockFn>(::dlsym(h, tc::kSetClockEntry)), clock_);
  }

 private:
  platform::Clock* clock_;
};

// A message buffer of the driver's size, blank before the call; the text
// after the call is cut at its first NUL.
template <size_t N>
struct Buffer {
  // The array has one byte more than the length told to the driver, and that byte holds a NUL.
  // Text() reads only the first N characters, so an answer that fills the whole buffer without a
  // NUL still ends there.
  Buffer() { b.fill(' '); b[N] = '\0'; }
  char* data() { return b.data(); }
  std::string Text() const { return cp1252::ToUtf8(RebuildString(std::string(b.data(), N))); }
  std::array<char, N + 1> b{};
};

// The fallback is called only when no folder was given, so the standard folder is looked up at
// each use and not fixed at construction.
std::string FolderOr(const std::string& given, std::string (*fallback)()) { return given.empty() ? fallback() : given; }

}  // namespace

std::unique_ptr<ChamberDriverLoader> MakeLibraryLoader(platform::Clock* clock) {
  return std::make_unique<DynamicLoader>(clock);
}

int16_t ModelOfIdentity(const std::string& identity) {
  // Driver texts come from blank-filled buffers and can carry padding, which would spoil the
  // comparison with the known identities.
  return hardware::ChamberModelOfIdentity(TrimString(identity));
}

// The "other" model uses the user's own two paths as they stand, while a listed model's file names
// are joined to the program and data folders. An unknown code gives two empty paths, for which
// SelectTemperatureController copies nothing and returns true.
DriverSource DriverSourceFor(int16_t model, const std::string& programFolder, const std::string& dataFolder,
                             const std::string& otherDll, const std::string& otherSet) {
  const hardware::ChamberModel* m = hardware::ChamberModelOfCode(model);
  if (!m) return {};
  if (m->code == hardware::kOtherChamberModel) return {otherDll, otherSet};
  return {JoinPath(programFolder, std::string(m->library)), JoinPath(dataFolder, std::string(m->settings))};
}

TemperatureControl::TemperatureControl(std::unique_ptr<ChamberDriverLoader> loader,
                                       std::function<platform::Ui&()> prompts, std::string appDataFolder,
                                       std::string programFolder, std::string dataFolder)
    : loader_(std::move(loader)),
      appData_(std::move(appDataFolder)),
      programFolder_(std::move(programFolder)),
      dataFolder_(std::move(dataFolder)),
      promptSource_(std::move(prompts)) {}

TemperatureControl::~TemperatureControl() = default;

// A folder given at construction wins over the source function. Having neither is an error, so
// that settings are not looked for relative to the current directory.
std::string TemperatureControl::DataFolder() const {
  if (!dataFolder_.empty()) return dataFolder_;
  if (!dataFolderSource_) throw platform::AppError(75, "Path/File access error: the chamber control has no data folder");
  return dataFolderSource_();
}

std::string TemperatureControl::DriverPath() const {
  return JoinPath(FolderOr(appData_, &GetPathAppData), kDriverFileName);
}
std::string TemperatureControl::SettingsPath() const {
  return JoinPath(FolderOr(appData_, &GetPathAppData), kSettingsFileName);
}

// The loader is asked as well as driver_, because a mapping made by LibraryDriver is never undone
// and can outlast the object.
bool TemperatureControl::LibraryInUse() const { return driver_ != nullptr || loader_->LibraryInUse(kDriverFileName); }

namespace {
// Copies a driver or settings file to its fixed name in the application-data
// folder. A copy that could not be written leaves the earlier copy there
// (the copy is made beside it and renamed over it): the caller must not load
// it as the one asked for, so the failure is told with its cause.
bool PutInPlace(platform::Ui& ui, const std::string& what, const std::string& from, const std::string& to) {
  const std::error_code ec = binio::CopyFileAtomically(from, to);
  if (!ec) return true;
  const std::string file = "The temperature controller " + what + " file " + from;
  if (ec == std::errc::no_such_file_or_directory)
    ui.MsgBox(file + " could not be found!", MsgButtons::OK, MsgIcon::Exclamation);
  else
    ui.MsgBox(file + " could not be copied to " + to + "\r\n\r\n" + ec.message(), MsgButtons::OK,
              MsgIcon::Exclamation);
  return false;
}
}  // namespace

// Returns true when the files asked for are in place or the bound driver already serves that
// model. Each false has been explained to the user by a message box.
bool TemperatureControl::SelectTemperatureController(int16_t model, const std::string& otherDll,
                                                     const std::string& otherSet) {
  const DriverSource src = DriverSourceFor(model, FolderOr(programFolder_, &GetProgramLibraryFolder),
                                           DataFolder(), otherDll, otherSet);
  auto& ui = Prompts();
  bool placed = true;
  if (!src.driver.empty()) {
    // Checked before either copy, so a refusal leaves the settings file untouched too. The "other"
    // model is not let through on an equal code, since that code can stand for a different library
    // each time.
    if (LibraryInUse()) {
      // The mapped library is never rewritten. A driver already identified
      // as the model asked for goes on serving.
      if (BoundModel() == model && model != hardware::kOtherChamberModel) return true;
      ui.MsgBox(kInUseText, MsgButtons::OK, MsgIcon::Exclamation);
      return false;
    }
    placed = PutInPlace(ui, "library", src.driver, DriverPath());
  }
  // PutInPlace stands left of && so that the settings file is copied, and its failure told, even
  // when the library copy failed. In the reverse order a failed library would skip it.
  if (!src.settings.empty()) placed = PutInPlace(ui, "setup", src.settings, SettingsPath()) && placed;
  return placed;
}

// loaded_ is set only after both identification and initialisation succeed, so a later call
// repeats a failed attempt. The library itself stays bound in driver_ and is not loaded again for
// it.
bool TemperatureControl::LoadTemperatureDll() {
  if (loaded_) return true;
  DbgBox("Have not loaded DLL so load it");
  DbgBox("Calling TC Identify");
  std::string identity;
  auto& ui = Prompts();
  // Controller 3 with an empty identity lets the driver name itself: its answer of 0 comes back as
  // -1, with the driver's own text in identity.
  if (TcIdentify(3, identity) == 0) {
    ui.MsgBox("Temperature controller identification failed", MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  identity_ = identity;
  DbgBox("TC ID'd as : " + identity);
  DbgBox("Calling TC Initialise");
  const std::string set = SettingsPath();
  // When the driver answers 0, TcInitialise has already shown the driver's message; this second
  // one adds which setup file was used.
  if (TcInitialise(set) == 0) {
    ui.MsgBox("Temperature controller initialisation failed\r\n\r\nError reading setup file\r\n\r\n" + set,
              MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  DbgBox("TC initialised");
  loaded_ = true;
  return true;
}

// Binds the driver on first use and keeps ownership of it. After a failed load the user has been
// told and nullptr is returned, so callers must check for it; driver_ stays empty and the next
// call tries again.
ChamberDriver* TemperatureControl::Driver() {
  if (driver_) return driver_.get();
  try {
    driver_ = loader_->Load(DriverPath());
  } catch (const platform::AppError& e) {
    // This handler must stand before the general one, which would otherwise catch an AppError too
    // and show 48 in place of its own number.
    Prompts().MsgBox("Error " + std::to_string(e.Number()) + "\r\n" + e.what(), MsgButtons::OK, MsgIcon::Critical,
                     kTitle);
  } catch (const std::exception& e) {
    Prompts().MsgBox(std::string("Error 48\r\n") + e.what(), MsgButtons::OK, MsgIcon::Critical, kTitle);
  }
  return driver_.get();
}

// Asks the driver about a model name: the caller's text if there is any, else a default chosen by
// controller number. A nonzero answer is returned as it is. An answer of 0 replaces identity with
// the driver's text and gives 0, except for controller 3 without a text, where it gives -1.
int16_t TemperatureControl::TcIdentify(uint8_t controller, std::string& identity) {
  // Controller 0 succeeds with an empty identity before Driver() is reached, so it never causes a
  // load.
  if (controller == 0) {
    identity.clear();
    return -1;
  }
  // Noted before identity is overwritten below, because the result depends on whether the caller
  // named a model.
  const bool hadText = !TrimString(identity).empty();
  std::string model = TrimString(identity);
  if (!hadText) model = controller == 1 ? "Lakeshore 340" : controller == 2 ? "Oxford ITC503" : "%$\xC2\xA3";
  int16_t result = 0;
  ChamberDriver* d = Driver();
  if (!d) return result;
  Buffer<kIdentityLength> buffer;
  int16_t minimum = 0, maximum = 0;
  // The driver's texts are in code page 1252 and the program's in UTF-8, so the name is converted
  // here and the reply back again in Text().
  const int16_t answer = d->Identify(cp1252::FromUtf8(model), buffer.data(), kIdentityLength, minimum, maximum);
  if (answer == 0) {
    identity = buffer.Text();
    result = (controller == 3 && !hadText) ? int16_t{-1} : int16_t{0};
  } else {
    result = answer;
    // The driver's buffer is not used in this case; the caller gets the default name that was
    // sent.
    if (!hadText) identity = model;
  }
  return result;
}

int16_t TemperatureControl::TcInitialise(const std::string& setupFile) {
  ChamberDriver* d = Driver();
  if (!d) return 0;
  Buffer<kMessageLength> message;
  const int16_t answer = d->Initialise(setupFile, message.data(), kMessageLength);
  if (answer == 0) Prompts().MsgBox(message.Text(), MsgButtons::OK, MsgIcon::Critical, "Initialise Function Failed");
  return answer;
}

// Ends the driver, switching the heaters off when asked, and returns false only when the driver
// answers 0. driver_ and loaded_ are left as they are, so LoadTemperatureDll does not initialise
// again afterwards.
bool TemperatureControl::TcTerminate(bool heaterOff) {
  // Nothing was loaded, so nothing is to end: terminating never loads.
  if (!driver_) return true;
  ChamberDriver* d = driver_.get();
  Buffer<kMessageLength> message;
  const int16_t answer = d->Terminate(heaterOff, message.data(), kMessageLength);
  if (answer == 0) Prompts().MsgBox(message.Text(), MsgButtons::OK, MsgIcon::Critical, "Terminate Function Failed");
  return answer != 0;
}

// Success is judged by the error fields the block holds after the call, as the driver's set point
// entry returns nothing. False means that no driver could be bound or that an error was shown.
bool TemperatureControl::TcSetTemperature(TcControlBlock& control, float setPointKelvin) {
  ChamberDriver* d = Driver();
  if (!d) return false;
  Buffer<kMessageLength> message;
  d->SetPointTemperature(control, message.data(), setPointKelvin);
  return CheckForErrors(control, message.Text(), Prompts());
}

bool TemperatureControl::TcSetHumidity(TcControlBlock& control, float setPointPercent) {
  ChamberDriver* d = Driver();
  if (!d) return false;
  Buffer<kMessageLength> message;
  d->SetPointHumidity(control, message.data(), setPointPercent);
  return CheckForErrors(control, message.Text(), Prompts());
}

// Returns the driver's own answer even when CheckForErrors has shown an error, so a caller must
// look at the block's error fields as well.
int16_t TemperatureControl::TcTemperatureIs(TcControlBlock& control, float& controlK, float& sampleK) {
  ChamberDriver* d = Driver();
  if (!d) {
    // Marks the block as failed, since the two readings are left unchanged. Driver() has already
    // told the user, so no second message follows.
    control.InstrumentError = -1;
    return 0;
  }
  Buffer<kMessageLength> message;
  const int16_t answer = d->TemperatureIs(control, message.data(), controlK, sampleK);
  CheckForErrors(control, message.Text(), Prompts());
  return answer;
}

int16_t TemperatureControl::TcHumidityIs(TcControlBlock& control, float& percent) {
  ChamberDriver* d = Driver();
  if (!d) {
    // As for temperature, the block carries the failure and percent keeps its earlier value.
    control.InstrumentError = -1;
    return 0;
  }
  Buffer<kMessageLength> message;
  const int16_t answer = d->HumidityIs(control, message.data(), percent);
  CheckForErrors(control, message.Text(), Prompts());
  return answer;
}

// Shows at most one message for a call. When both error fields are set, the instrument text
// replaces the GPIB one; with only GpibError set and a code of 6, the second line of the message
// is "6".
bool CheckForErrors(const TcControlBlock& control, const std::string& instError, platform::Ui& ui) {
  bool ok = true;
  std::string text;
  if (control.GpibError != 0) {
    text = "National Instruments Error\r\n" + std::to_string(control.GpibErrorCode);
    ok = false;
  }
  if (control.InstrumentError != 0) {
    text = "Instrument Error\r\n" + RebuildString(instError);
    ok = false;
  }
  if (!ok) ui.MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, kTitle);
  return ok;
}

}  // namespace chamber
