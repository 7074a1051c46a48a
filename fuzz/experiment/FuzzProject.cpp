// libFuzzer target over the project reader (.gvp). The input is the file
// in its packed form (PackedInput.h), read from memory into a project of its own (the open project is
// left alone). A project read whole is saved in the private data folder
// and must read back.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PackedInput.h"
#include "experiment/Project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> document;
  fuzzsupport::InputScope scope;
  const size_t length = fuzzsupport::UnpackInto(data, size, document);
  ProjectClass project;
  if (!project.Load(fuzzsupport::InputSource("input.gvp", document.data(), length))) return 0;
  const std::string saved = fuzzsupport::PrivateFolder() + "/read-back.gvp";
  if (!project.Save(saved)) return 0;
  ProjectClass back;
  fuzzsupport::RequireReadBack(back.Load(saved), "project");
  return 0;
}
