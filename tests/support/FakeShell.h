/*
 * Logs each request before returning the result preset for its kind, so a refused request is
 * recorded too; ScopedShell swaps the double into the current service set for a scope.
 */
#pragma once
// Shell double: records what would have been opened, trashed or started.
#include <string>
#include <vector>

#include "platform/Shell.h"
#include "support/ScopedService.h"

namespace testsupport {

class FakeShell : public platform::Shell {
 public:
  bool OpenDocument(const std::string& p) override {
    opened.push_back(p);
    return openResult;
  }
  bool MoveToTrash(const std::string& p, std::string* error) override {
    trashed.push_back(p);
    // Text is written only on a refusal and through a non-null pointer; on success the caller's
    // string stays as it was.
    if (!trashResult && error) *error = "refused by test";
    return trashResult;
  }
  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override {
    started.push_back({program, args});
    return startResult;
  }
  struct Started { std::string program; std::vector<std::string> args; };
  std::vector<std::string> opened, trashed;
  std::vector<Started> started;
  bool openResult = true, trashResult = true, startResult = true;
};

using ScopedShell = ScopedInstall<platform::Shell, &platform::Services::shell>;

}  // namespace testsupport
