// libFuzzer target over the experiment reader (.exp). The input is the
// file in its packed form (PackedInput.h), read from memory through the
// reader's own file road. An experiment read whole is copied, saved into
// memory through the same writer as a save to disk, and must read back.
// It reads back into the copy: a read takes every field from the bytes a
// save wrote, so whether they read back does not depend on what the copy
// held, and the copy's slot records are made already (making and freeing
// the 300 slot records of a third experiment took a fifth to a third of
// an input's time). For the same reason the copy is one experiment kept
// between inputs: a copy takes every saved field of its source and a read
// back every one of the bytes, so what an earlier input left in it changes
// neither, and its slot records are made once, not per input.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PackedInput.h"
#include "platform/CurrentUi.h"
#include "experiment/Exp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> document;
  // Kept between inputs for its storage only: each save empties it first.
  static binio::ByteSink saved(fuzzsupport::PrivateFolder() + "/read-back.exp");
  fuzzsupport::InputScope scope;
  // The reader reads no more than a file of the most sweep points holds
  // (it stops at the 101st point): the rest is not unpacked.
  const size_t length = fuzzsupport::UnpackInto(data, size, document,
                                                ExperimentClass::FileSize(ExperimentClass::kMaxTemperaturePoints));
  ExperimentClass experiment;
  if (!experiment.Load(platform::ui(), fuzzsupport::InputSource("input.exp", document.data(), length))) return 0;
  static ExperimentClass copy;
  copy.Copy(experiment);
  if (!experiment.Save(platform::ui(), saved)) return 0;
  fuzzsupport::RequireReadBack(copy.Load(platform::ui(), saved.Source()), "experiment");
  return 0;
}
