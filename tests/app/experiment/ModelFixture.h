/*
 * Each test runs against process-wide services that SetUp points at members of the fixture and
 * TearDown detaches again before those members are destroyed. Code under test then reaches the
 * doubles through its usual global access functions, and the test reads back what they recorded.
 * The free functions at the end decode saved bytes, so that file layouts can be checked without
 * the loading code.
 */
#pragma once
// Shared set-up of the experiment and project model tests: a scripted Ui,
// settings in memory, a project-windows double, a trace capture and a
// fresh open project in a temporary folder.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/Project.h"
#include "platform/ErrorReport.h"
#include "experiment/ProjectWindows.h"
#include "experiment/SessionProject.h"
#include "platform/ServiceSet.h"
#include "platform/Settings.h"
#include "session/SessionRecentFiles.h"
#include "shared/TextHelpers.h"
#include "session/SessionDiagnostics.h"
#include "shared/PromptOptions.h"
#include "shared/RecentFiles.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "session/SessionOptions.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"

namespace testsupport {

// Records the calls made to the project windows. The window's enumerator value is the array index,
// so it must be 0 or 1.
class FakeProjectWindows : public ProjectWindows {
 public:
  struct RestoreCall {
    ProjectWindow window;
    int16_t width, height, top, left;
  };
  std::array<bool, 2> loaded{false, false};
  std::array<WindowPlacement, 2> placement{};
  std::vector<RestoreCall> restores;
  int refreshes = 0, topMost = 0, focus = 0;
  // In twips, at 15 to the pixel: 1920 * 15 = 28800 wide and 1080 * 15 = 16200 high.
  double screenW = 1920 * 15, screenH = 1080 * 15;

  bool IsLoaded(ProjectWindow w) const override { return loaded[static_cast<size_t>(w)]; }
  WindowPlacement Placement(ProjectWindow w) const override { return placement[static_cast<size_t>(w)]; }
  void Restore(ProjectWindow w, int16_t width, int16_t height, int16_t top, int16_t left) override {
    // Only logs the call and marks the window as loaded; placement keeps what the test put there.
    restores.push_back({w, width, height, top, left});
    loaded[static_cast<size_t>(w)] = true;
  }
  void RefreshProject() override {
    ++refreshes;
    loaded[0] = true;
  }
  void SetTopMostTreeItem() override { ++topMost; }
  void FocusMainWindow() override { ++focus; }
  double ScreenWidthTwips() const override { return screenW; }
  double ScreenHeightTwips() const override { return screenH; }
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept before the swap below, so that TearDown can put the same objects back.
    outerUi_ = &platform::ui();
    outerSettings_ = platform::CurrentServices().settings;
    platform::CurrentServices().ui = &ui;
    platform::CurrentServices().settings = &settings;
    SetProjectWindows(&windows);
    DataFolderPath() = dir / "data";
    PromptOptions().RemoteFilePrompt = true;
    RecentFiles() = RecentFileList();
    DebugWindowLoaded() = true;
    platform::SetTraceSink([this](const std::string& s) { trace.push_back(s); });
    // Comes last, so the new project starts with the doubles already in place.
    Project() = ProjectClass();
  }
  void TearDown() override {
    // The sink captures this fixture, so it must be gone before the fixture is.
    platform::SetTraceSink(nullptr);
    DebugWindowLoaded() = false;
    SetProjectWindows(nullptr);
    platform::CurrentServices().settings = outerSettings_;
    ui.VerifyAllShown();
    platform::CurrentServices().ui = outerUi_;
  }
  // A file with the given 32-character id field.
  std::string MakeFile(const std::string& name, const std::string& id, const std::string& rest = "") {
    // Pads a short id with spaces and cuts a long one, so rest starts at offset 32.
    std::string head = id;
    head.resize(32, ' ');
    return dir.Write(name, head + rest);
  }
  static std::string Bytes(const std::string& path) { return TempDir::Read(path); }

  TempDir dir;
  ScriptedUi ui;
  platform::Ui* outerUi_ = nullptr;  // the Ui the test runs with, put back after
  platform::Settings* outerSettings_ = nullptr;  // and its settings
  platform::MemorySettings settings;
  FakeProjectWindows windows;
  std::vector<std::string> trace;
};

// Little-endian reads from a byte string at an offset.
inline int16_t I16At(const std::string& b, size_t off) {
  // The uint8_t casts stop sign extension: bytes FF FF give -1, and 65 00 give 101.
  return static_cast<int16_t>(static_cast<uint8_t>(b.at(off)) | (static_cast<uint8_t>(b.at(off + 1)) << 8));
}
inline int32_t I32At(const std::string& b, size_t off) {
  uint32_t v = 0;
  // Starts with the highest byte, at off + 3, and shifts it up as the lower ones follow.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b.at(off + static_cast<size_t>(i)));
  return static_cast<int32_t>(v);
}
inline float F32At(const std::string& b, size_t off) {
  float f;
  // Copies in the host's byte order and without a bounds check, so off + 4 must lie within b.
  std::memcpy(&f, b.data() + off, 4);
  return f;
}
inline std::string TextAt(const std::string& b, size_t off, size_t n) { return TrimString(b.substr(off, n)); }

}  // namespace testsupport
