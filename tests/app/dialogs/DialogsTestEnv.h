#pragma once
// A dialogs test: the shared module's own folders, settings store and fresh
// options, with every message box and chooser answered by a script.
#include "../shared/SharedTestEnv.h"
#include "shared/Resources.h"
#include "support/ScriptedUi.h"

class DialogsTest : public SharedTest {
 protected:
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi usedUi{&ui};
};
