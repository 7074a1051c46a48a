#pragma once
// The services of a set handed to its user. A model the session keeps for
// its whole run is handed the session's set and asks it each time it shows
// or times something, so that what a test installs over the set's services
// after the model was made is what the model reaches. Each throws
// MissingPlatformService when the set has none installed.
namespace platform {

struct Services;
class Ui;
class Clock;
class Settings;

Ui& UiOf(const Services& set);
Clock& ClockOf(const Services& set);
Settings& SettingsOf(const Services& set);

}  // namespace platform
