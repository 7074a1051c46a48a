#pragma once
// Shell service: opening documents and links, moving files to the trash
// and starting programs with an argument list (never a command string).
#include <string>
#include <vector>

namespace platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens a document, URL or mailto link with the user's preferred program.
  virtual bool OpenDocument(const std::string& pathOrUrl) = 0;
  // Moves a file or folder to the freedesktop trash. Fails (with a reason)
  // for a path that is not absolute or does not exist; never deletes.
  virtual bool MoveToTrash(const std::string& absPath, std::string* error = nullptr) = 0;
  // Starts a program with its arguments, without waiting for it.
  virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args) = 0;
};

class DesktopShell : public Shell {
 public:
  bool OpenDocument(const std::string& pathOrUrl) override;
  bool MoveToTrash(const std::string& absPath, std::string* error = nullptr) override;
  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override;
  // The trash folder ($XDG_DATA_HOME/Trash).
  static std::string TrashDir();
};

// The current service set's shell; MissingPlatformService when it has none.
Shell& shell();

}  // namespace platform
