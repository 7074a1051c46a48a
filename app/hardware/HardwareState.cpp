#include "hardware/HardwareState.h"

#include "session/Session.h"
#include "session/SessionState.h"
#include "shared/DataFolder.h"
#include "shared/Options.h"

HardwareState::HardwareState(DataFolder& dataFolder, const FileOptionsType& fileOptions)
    : dataFolder_(dataFolder), fileOptions_(fileOptions) {
  list = NewList();
}

void HardwareState::Reset() { list = NewList(); }

std::unique_ptr<SystemClass> HardwareState::NewList() const {
  auto made = std::make_unique<SystemClass>();
  made->SetDataFolder([this] { return dataFolder_.Path(fileOptions_.DataFolder); });
  return made;
}

HardwareState& ComposeHardwareState(app::Session& session) {
  return session.Compose<HardwareState>(session.state->dataFolder, *session.options);
}
