#pragma once
// A program started as the user's desktop starts it (galvora-try with the
// program in place), its standard output and error into files, waited for
// until it ends or a bound passes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// This process's environment with `extra` (NAME=value) after it.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Runs `args` with `env`, its output into `out` and `err`: the exit code,
// 128 + the signal that ended it, -1 when it has not ended within `bound`
// (it is then ended), -2 when it could not start. `endedAt` is when it was
// seen to have ended.
inline int RunToItsEnd(std::vector<std::string> args, std::vector<std::string> env, const std::string& out,
                       const std::string& err, std::chrono::seconds bound,
                       std::chrono::steady_clock::time_point* endedAt = nullptr) {
  auto pointers = [](std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> argv = pointers(args), envp = pointers(env);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -2;
  const auto give_up = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(100 * 1000);  // polling the child's end
  }
  if (endedAt) *endedAt = std::chrono::steady_clock::now();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testsupport
