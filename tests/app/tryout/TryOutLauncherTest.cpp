// galvora-try as a process of its own: the try-out's folder stays held
// while the program it started runs, also when galvora-try itself is
// killed; a run recording into the folder stops it before anything is
// started or moved; and a refused try-out whose box is open ends on
// SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "session/SessionOptions.h"
#include "support/OtherProcessWriting.h"
#include "support/OwnXServer.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tryout/TryOut.h"
#include "TryOutFolderTree.h"

namespace fs = std::filesystem;

namespace {

using tryouttest::Put;
using tryouttest::RunTryOut;
using tryouttest::StartTryOut;
using tryouttest::Tree;

using testsupport::OwnXServer;

// Reads one line from a pipe, waiting for it: "" when the pipe ends first.
std::string ReadLine(int fd) { return testsupport::ReadLineOf(fd); }

// Waits for the end of a child within `ms` milliseconds: its wait status,
// or nothing (and the child is killed) when it is still running then.
std::optional<int> EndsWithin(pid_t pid, int ms) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, ms) < 0 && errno == EINTR) {
    }
    ::close(fd);
  }
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) return status;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

// Whether a process holds the folder's lock now (a try-out, or the
// program one started).
bool Held(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// Waits until no process holds the folder's lock.
void WaitUntilFree(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

class TryOutLauncher : public ::testing::Test {
 protected:
  TryOutLauncher() {
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    // Stands for the program: says it started, then runs until its input
    // ends.
    program = dir.Write("program", "#!/bin/sh\necho program started\nread -r line\n");
    fs::permissions(program, fs::perms::owner_all);
  }
  ~TryOutLauncher() override { DataFolderPath() = oldData; }

  bool Prepare(const std::string& folder) {
    tryout::TryOutBench bench;
    bench.gpib = true;
    return tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()}, folder,
                                 tryout::SimulatedPorts{}, bench, &error);
  }
  // The environment of a try-out started from a shell: no display is
  // needed offscreen.
  std::vector<std::string> Environment() const {
    return {"PATH=/usr/bin:/bin", "HOME=" + (dir / "home"), "XDG_RUNTIME_DIR=" + (dir / "run"),
            "QT_QPA_PLATFORM=offscreen"};
  }
  // The arguments of a try-out on `folder` in the GPIB bench, without a
  // chamber, starting `program`.
  std::vector<std::string> Arguments(const std::string& folder) const {
    return {"--folder", folder, "--chamber-sim", dir / "no-chamber-sim", "--program", program};
  }

  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi uiScope{&ui};
  std::string program;
  std::string error;
  std::string oldData = DataFolderPath();
};

// galvora-try killed while the program it started runs: the folder stays
// held by the program, so a second try-out is refused and moves nothing;
// once the program ends, the folder is free for the next try-out.
TEST_F(TryOutLauncher, TheFolderStaysHeldWhileTheProgramRunsWhenTheTryOutIsKilled) {
  const std::string folder = dir / "try-out";
  int input[2], output[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const pid_t first = StartTryOut(Arguments(folder), Environment(), dir / "first.err", [&] {
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
  });
  ASSERT_GT(first, 0);
  ::close(input[0]);
  ::close(output[1]);
  std::string line;
  while (!(line = ReadLine(output[0])).empty() && line != "program started") {
  }
  ASSERT_EQ(line, "program started") << testsupport::TempDir::Read(dir / "first.err");

  ::kill(first, SIGKILL);
  ASSERT_EQ(::waitpid(first, nullptr, 0), first);
  EXPECT_TRUE(Held(folder));
  const auto before = Tree(folder);
  const int status = RunTryOut(Arguments(folder), Environment(), dir / "second.err");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(testsupport::TempDir::Read(dir / "second.err"),
            "galvora-try: Another try-out is running in " + folder + ".\n");
  EXPECT_EQ(Tree(folder), before);
  EXPECT_FALSE(fs::exists(folder + " (earlier)"));

  // The program's input ends, and with it the program.
  ::close(input[1]);
  WaitUntilFree(folder);
  EXPECT_EQ(ReadLine(output[0]), "");
  ::close(output[0]);
  tryout::TryOutLock next;
  EXPECT_TRUE(next.Acquire(folder, &error)) << error;
}

// A run recording into a file of an earlier try-out: galvora-try says
// which file and that its run must end first, and starts nothing (not the
// program) and moves nothing.
TEST_F(TryOutLauncher, ARunRecordingIntoTheFolderStartsNothing) {
  const std::string folder = dir / "try-out";
  ASSERT_TRUE(Prepare(folder)) << error;
  const std::string file = folder + "/project/Data/Sample experiment.dat";
  Put(file, "readings");
  testsupport::OtherProcessWriting recording(file);
  ASSERT_TRUE(recording.Marked());
  const auto before = Tree(folder);
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const pid_t pid = StartTryOut(Arguments(folder), Environment(), dir / "try.err", [&] { ::dup2(output[1], 1); });
  ::close(output[1]);
  std::string said;
  for (std::string line; !(line = ReadLine(output[0])).empty();) said += line + "\n";
  ::close(output[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(said.find("program started"), std::string::npos) << said;
  EXPECT_EQ(testsupport::TempDir::Read(dir / "try.err"),
            "galvora-try: The try-out is not started in " + folder + ", and nothing in it was moved: a run records " +
                "into " + file + " (or the file cannot be opened to ask). That run must end first; then start the " +
                "try-out again.\n");
  EXPECT_EQ(Tree(folder), before);
  EXPECT_FALSE(fs::exists(folder + " (earlier)"));
}

// SIGTERM while the try-out starts (its simulated units not yet
// listening): the try-out finishes what it moves and ends, without starting
// the program.
TEST_F(TryOutLauncher, ASignalDuringTheStartEndsItWithoutStartingTheProgram) {
  // Stands for galvora-sim: says it waits, then announces its units once
  // its input has a line (nothing listens at those ports, and nothing is
  // connected to them).
  const std::string sim = dir.Write("sim", "#!/bin/sh\necho sim waiting >&2\nread -r line\n"
                                           "echo 'unit 0 listening on 127.0.0.1:40001'\n"
                                           "echo 'unit 1 listening on 127.0.0.1:40002'\n"
                                           "echo 'fra 0 listening on 127.0.0.1:40003'\nread -r line\n");
  fs::permissions(sim, fs::perms::owner_all);
  const std::string folder = dir / "try-out";
  std::vector<std::string> args = Arguments(folder);
  args.insert(args.end(), {"--ethernet", "--sim", sim});
  int input[2], output[2], errors[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
  const pid_t pid = StartTryOut(args, Environment(), dir / "try.err", [&] {
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    ::dup2(errors[1], 2);
  });
  ::close(input[0]);
  ::close(output[1]);
  ::close(errors[1]);
  ASSERT_EQ(ReadLine(errors[0]), "sim waiting");
  ::kill(pid, SIGTERM);
  ASSERT_EQ(::write(input[1], "go\n", 3), 3);
  // What it says until it ends, or until the program it should not have
  // started says it started (which then ends with its input).
  std::string said;
  for (std::string line; !(line = ReadLine(output[0])).empty();) {
    said += line + "\n";
    if (line == "program started") break;
  }
  ::close(input[1]);
  std::string told;
  for (std::string line; !(line = ReadLine(errors[0])).empty();) told += line + "\n";
  const std::optional<int> status = EndsWithin(pid, 30000);
  ::close(output[0]);
  ::close(errors[0]);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_EQ(said.find("program started"), std::string::npos) << said;
  EXPECT_NE(told.find("galvora-try: ended before the program was started"), std::string::npos) << told;
  EXPECT_FALSE(Held(folder));
}

// Waits until a window of that title is shown on the display, when
// xdotool is there to look (else at once): false when none is within 30 s.
bool WindowShown(const std::string& display, const std::string& title) {
  if (::access("/usr/bin/xdotool", X_OK) != 0) return true;
  const std::string variable = "DISPLAY=" + display, name = "^" + title + "$";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    char* const env[] = {const_cast<char*>(variable.c_str()), nullptr};
    ::execle("/usr/bin/xdotool", "xdotool", "search", "--sync", "--onlyvisible", "--name", name.c_str(),
             static_cast<char*>(nullptr), env);
    ::_exit(127);
  }
  const std::optional<int> status = EndsWithin(pid, 30000);
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// A try-out refused with a display (a folder it may not use): the reason
// is told on the standard error and in a box; SIGTERM while the box is
// open ends the try-out, as it ends any program, and nothing in the folder
// changed.
TEST_F(TryOutLauncher, ARefusedTryOutWithItsBoxOpenEndsOnSigterm) {
  OwnXServer x;
  if (x.Display().empty()) GTEST_SKIP() << "no X server (Xvfb) to show the box on";
  const std::string folder = dir / "precious";
  Put(folder + "/thesis.txt", "Chapter 1");
  const auto before = Tree(folder);
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + (dir / "home"),
                                        "XDG_RUNTIME_DIR=" + (dir / "run"), "DISPLAY=" + x.Display()};
  // Its standard error on a pipe: the refusal is told there before the box
  // opens.
  const pid_t pid = StartTryOut(Arguments(folder), env, dir / "try.err", [&] { ::dup2(output[1], 2); });
  ::close(output[1]);
  const std::string said = ReadLine(output[0]);
  ASSERT_NE(said.find("is not empty and was not made by the try-out"), std::string::npos) << said;
  EXPECT_TRUE(WindowShown(x.Display(), "Galvora"));
  ::kill(pid, SIGTERM);
  const std::optional<int> status = EndsWithin(pid, 30000);
  ::close(output[0]);
  ASSERT_TRUE(status.has_value()) << "the refused try-out went on after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_EQ(Tree(folder), before);
}

}  // namespace
