#pragma once
// What the try-out's folder tests look at and run: every entry below a
// folder with its content, and galvora-try run as a process of its own.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace tryouttest {

// A file's content as a test shows it: short text as it is, anything
// longer by its size and a hash.
inline std::string Shown(const std::string& bytes) {
  if (bytes.size() <= 80) return bytes;
  return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file, folder and link under `root` with its content (a link's
// target), so a test sees whether anything in it changed.
inline std::map<std::string, std::string> Tree(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root, ec))) return tree;
  if (!fs::is_directory(fs::symlink_status(root))) return {{".", Shown(testsupport::TempDir::Read(root))}};
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (e.is_symlink()) tree[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory()) tree[rel + "/"] = "";
    else tree[rel] = Shown(testsupport::TempDir::Read(e.path().string()));
  }
  return tree;
}

// Writes a file at an absolute path, making its folders.
inline void Put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Starts galvora-try with these arguments and only this environment, its
// standard error going into the file `err`; `prepare` runs in the child
// before galvora-try is started (the descriptors it is given). Its process
// id.
inline pid_t StartTryOut(std::vector<std::string> args, std::vector<std::string> env, const std::string& err,
                         const std::function<void()>& prepare = {}) {
  args.insert(args.begin(), GALVORA_TRY);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    if (prepare) prepare();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Runs galvora-try as StartTryOut does and waits for its end: its wait
// status.
inline int RunTryOut(std::vector<std::string> args, std::vector<std::string> env, const std::string& err) {
  const pid_t pid = StartTryOut(std::move(args), std::move(env), err);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

}  // namespace tryouttest
