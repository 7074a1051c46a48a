#pragma once
// A test with its own home, data and config folders, settings store and
// fresh program-wide state of the shared module.
#include <gtest/gtest.h>

#include "shared/GnrlFunc.h"
#include "support/ScopedEnv.h"
#include "support/ScopedSettings.h"
#include "support/TempDir.h"

class SharedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("HOME", home.Path()).Set("XDG_DATA_HOME", home / "data").Set("XDG_CONFIG_HOME", home / "config");
    Reset();
  }
  void TearDown() override { Reset(); }
  static void Reset() {
    DataFolderPath.clear();
    Options() = OptionsType{};
    DecimalChar = ".";
  }
  testsupport::TempDir home;
  testsupport::ScopedEnv env;
  testsupport::RecordingSettings store;
  testsupport::ScopedSettings installed{&store};
};
