#pragma once
// A second project on disk that a test tries to open while a command of
// the open project waits, as a user would with Open From Disk or Recent
// Projects: the project's own Load, run at a wait the test chooses (a
// yield of the Ui, a WaitDelay of the timers). What the other project
// holds is read before and compared after, byte for byte.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/Project.h"
#include "platform/Timer.h"
#include "support/ScopedService.h"
#include "support/TempDir.h"

namespace testsupport {

// The project "B" in `folder`: its project file B.gvp, made from `project`
// (whose contents are put back after the save), and the files the test
// writes into its folder.
class OtherProject {
 public:
  OtherProject(ProjectClass& project, const std::string& folder) : folder_(folder) {
    std::filesystem::create_directories(folder + "/Data");
    ProjectClass kept = project;
    project.CreateDefault(folder);
    project.SetName("B");
    project.SetLastSaveLocation(File());
    EXPECT_TRUE(project.Save(File()));
    project = kept;
  }
  std::string File() const { return folder_ + "/B.gvp"; }
  std::string Folder() const { return folder_; }
  // Writes a file of the project (a recorded run) and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
    return folder_ + "/" + name;
  }
  // Every file of the folder with its bytes, as they are now.
  using Files = std::map<std::string, std::string>;
  Files Contents() const {
    Files files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_))
      if (e.is_regular_file()) files[e.path().string()] = TempDir::Read(e.path().string());
    return files;
  }
  // The files made, changed or gone since `before` (what Contents gave).
  std::vector<std::string> ChangedSince(const Files& before) const {
    const Files now = Contents();
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : now)
      if (auto b = before.find(name); b == before.end() || b->second != bytes) changed.push_back(name);
    for (const auto& [name, bytes] : before)
      if (!now.count(name)) changed.push_back(name);
    return changed;
  }

 private:
  std::string folder_;
};

// Runs `atWait` before each WaitDelay of the timers installed when made.
class WaitHookTimers : public platform::TimerService {
 public:
  explicit WaitHookTimers(std::function<void()> atWait) : inner_(platform::timers()), atWait_(std::move(atWait)) {}
  int StartTimer(int64_t ms, bool singleShot, std::function<void()> tick) override {
    return inner_.StartTimer(ms, singleShot, std::move(tick));
  }
  void StopTimer(int id) override { inner_.StopTimer(id); }
  void WaitDelay(int64_t ms) override {
    atWait_();
    inner_.WaitDelay(ms);
  }

 private:
  platform::TimerService& inner_;
  std::function<void()> atWait_;
  ScopedInstall<platform::TimerService, &platform::Services::timers> use_{this};
};

// A Ui double that runs `atWait` at each of its yields before it yields.
template <class BaseUi>
struct OpensAtWaits : BaseUi {
  std::function<void()> atWait;
  void DoEvents() override {
    if (atWait) atWait();
    BaseUi::DoEvents();
  }
};

}  // namespace testsupport
