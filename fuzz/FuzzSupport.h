#pragma once
// What every document-reader fuzz target shares: the input as a file that
// lives in memory only, a private data folder, and a scope that installs
// headless services for one input and leaves no state behind it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "MemFile.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "platform/binio.h"

namespace fuzzsupport {

// A folder of this process's own (mkdtemp), made on first use and removed
// with everything in it when the process ends. It is the program's data
// folder while a target runs, so no reader reaches the user's documents.
const std::string& PrivateFolder();
// Empties the private folder (files a reader left or renamed there).
void ClearPrivateFolder();

// Bytes in memory handed to a reader as a file named `name` in the private
// folder would be (no file is made).
binio::ByteSource InputSource(const std::string& name, const uint8_t* data, size_t size);

// A document that was read whole and saved again must read back: stops the
// run (a finding) when it does not.
void RequireReadBack(bool readBack, const char* what);

// For the length of one input: a Ui that answers every box without
// showing it, settings in memory, no diagnostics window, the private data
// folder. On leaving, the open project, the recent-file list and the
// services are put back as they were before the first input.
class InputScope {
 public:
  InputScope();
  ~InputScope();
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;

 private:
  platform::MemorySettings settings_;
  platform::Ui* outerUi_ = nullptr;  // what the process runs with, put back after
  platform::Settings* outerSettings_ = nullptr;
};

}  // namespace fuzzsupport
