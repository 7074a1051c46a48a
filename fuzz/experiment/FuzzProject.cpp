// libFuzzer target over the project reader (.gvp). The input is the file
// in its packed form (PackedInput.h), read from memory into a project of
// its own (the open project is left alone). A project read whole is saved
// into memory through the same writer as a save to disk, and must read
// back.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PackedInput.h"
#include "experiment/Project.h"
#include "platform/ServiceSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader is given at most this much of the unpacked input: the fixed
  // part and some 50 list entries, room for entries in all six lists, for
  // duplicates within and across them and for every kind of name. That
  // reaches every road a longer list takes (each entry is read, resolved
  // and checked by the same steps; the seed holds two), while each entry
  // more costs every input that reaches it as much again.
  constexpr size_t kLargestProject = 16 * 1024;
  static std::vector<uint8_t> document;
  // Kept between inputs for its storage only: each save empties it first.
  static binio::ByteSink saved(fuzzsupport::PrivateFolder() + "/read-back.gvp");
  fuzzsupport::InputScope scope;
  const size_t length = fuzzsupport::UnpackInto(data, size, document, kLargestProject);
  // The project's messages, clock and settings are those of the set the
  // input scope has made current.
  ProjectSurroundings surroundings;
  surroundings.services = &platform::CurrentServices();
  ProjectClass project(surroundings);
  if (!project.Load(fuzzsupport::InputSource("input.gvp", document.data(), length))) return 0;
  if (!project.Save(saved)) return 0;
  ProjectClass back(surroundings);
  fuzzsupport::RequireReadBack(back.Load(saved.Source()), "project");
  return 0;
}
