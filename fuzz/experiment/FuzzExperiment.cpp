// libFuzzer target over the experiment reader (.exp). The input is the
// file in its packed form (PackedInput.h), read from memory through the reader's own file road. An experiment read whole is copied, saved
// in the private data folder and must read back.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PackedInput.h"
#include "experiment/Exp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> document;
  fuzzsupport::InputScope scope;
  const size_t length = fuzzsupport::UnpackInto(data, size, document);
  ExperimentClass experiment;
  if (!experiment.Load(fuzzsupport::InputSource("input.exp", document.data(), length))) return 0;
  ExperimentClass copy;
  copy.Copy(experiment);
  const std::string saved = fuzzsupport::PrivateFolder() + "/read-back.exp";
  if (!experiment.Save(saved)) return 0;
  ExperimentClass back;
  fuzzsupport::RequireReadBack(back.Load(saved), "experiment");
  return 0;
}
