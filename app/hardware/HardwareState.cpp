#include "hardware/HardwareState.h"

#include "platform/ServiceSet.h"
#include "platform/ServicesOf.h"
#include "session/Session.h"
#include "session/SessionState.h"
#include "shared/DataFolder.h"
#include "shared/Options.h"

HardwareState::HardwareState(DataFolder& dataFolder, const FileOptionsType& fileOptions, platform::Services& services)
    : dataFolder_(dataFolder), fileOptions_(fileOptions), services_(services) {
  list = NewList();
}

void HardwareState::Reset() { list = NewList(); }

std::unique_ptr<SystemClass> HardwareState::NewList() const {
  auto made = std::make_unique<SystemClass>();
  made->SetDataFolder([this] { return dataFolder_.Path(fileOptions_.DataFolder); });
  // The session's Ui as it stands when a message is shown: a test may
  // install its own over it after the list is made.
  made->SetPrompt([this]() -> platform::Ui& { return platform::UiOf(services_); });
  return made;
}

HardwareState& ComposeHardwareState(app::Session& session) {
  return session.Compose<HardwareState>(session.state->dataFolder, *session.options, session.services);
}
