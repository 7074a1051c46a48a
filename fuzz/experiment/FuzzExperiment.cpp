// libFuzzer target over the experiment reader (.exp). The input is the
// whole file, read from memory. An experiment read whole is copied, saved
// in the private data folder and must read back.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "experiment/Exp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::InputScope scope;
  fuzzsupport::MemFile file(data, size);
  ExperimentClass experiment;
  if (!experiment.Load(file.Path())) return 0;
  ExperimentClass copy;
  copy.Copy(experiment);
  const std::string saved = fuzzsupport::PrivateFolder() + "/read-back.exp";
  if (!experiment.Save(saved)) return 0;
  ExperimentClass back;
  fuzzsupport::RequireReadBack(back.Load(saved), "experiment");
  return 0;
}
