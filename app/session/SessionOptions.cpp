/*
 * Reaches the current session's options, decimal character and data folder, and passes them to the
 * shared load and save calls. Nothing is cached here, so each call follows whichever session is
 * current.
 */
#include "SessionOptions.h"

#include "platform/Settings.h"
#include "session/Session.h"
#include "session/SessionState.h"
#include "shared/Options.h"

OptionsType& Options() { return *app::CurrentSession().options; }
// The result refers into the Options() object itself, so a change made through an area shows in
// the whole.
PromptOptionsType& PromptOptions() { return Options(); }
DiskOptionsType& DiskOptions() { return Options(); }
GraphOptionsType& GraphOptions() { return Options(); }
ViewOptionsType& ViewOptions() { return Options(); }
FileOptionsType& FileOptions() { return Options(); }
InstrumentOptionsType& InstrumentOptions() { return Options(); }

// DecimalChar() is read here, so set it before loading.
void LoadOptions() { LoadOptions(platform::settings(), Options(), DecimalChar(), SessionDataFolder()); }

DataFolder& SessionDataFolder() { return app::CurrentSession().state->dataFolder; }
std::string& DataFolderPath() { return SessionDataFolder().Chosen(); }
std::string DataFolderNotice() { return SessionDataFolder().Notice(); }
std::string GetPathMyData() { return SessionDataFolder().Path(FileOptions().DataFolder); }
void SaveOptions() { SaveOptions(platform::settings(), Options()); }

std::string& DecimalChar() { return app::CurrentSession().state->decimalChar; }
