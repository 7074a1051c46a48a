#pragma once
// A test with its own home, data and config folders and settings store (its
// program session gives it fresh state of the shared module).
#include <gtest/gtest.h>

#include "shared/Options.h"
#include "shared/Resources.h"
#include "support/ScopedEnv.h"
#include "support/ScopedSettings.h"
#include "support/TempDir.h"
#include "session/SessionOptions.h"

class SharedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("HOME", home.Path()).Set("XDG_DATA_HOME", home / "data").Set("XDG_CONFIG_HOME", home / "config");
  }
  // The shared module's state as a fresh session has it, for a test that
  // starts over within itself.
  static void Reset() {
    DataFolderPath().clear();
    Options() = OptionsType{};
    DecimalChar() = ".";
  }
  testsupport::TempDir home;
  testsupport::ScopedEnv env;
  testsupport::RecordingSettings store;
  testsupport::ScopedSettings installed{&store};
};
