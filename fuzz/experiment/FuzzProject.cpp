// libFuzzer target over the project reader (.gvp). The input is the whole
// file, read from memory into a project of its own (the open project is
// left alone). A project read whole is saved in the private data folder
// and must read back.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "experiment/Project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::InputScope scope;
  fuzzsupport::MemFile file(data, size);
  ProjectClass project;
  if (!project.Load(file.Path())) return 0;
  const std::string saved = fuzzsupport::PrivateFolder() + "/read-back.gvp";
  if (!project.Save(saved)) return 0;
  ProjectClass back;
  fuzzsupport::RequireReadBack(back.Load(saved), "project");
  return 0;
}
