// libFuzzer target over the graph-file reader (.gra). The input is the file
// in its packed form (PackedInput.h), read from memory. A graph read whole
// is copied, saved in the private data folder and must read back to the
// same bytes (the save location in its head apart).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PackedInput.h"
#include "platform/CurrentUi.h"
#include "experiment/SessionProject.h"
#include "graph/GraphConfig.h"

namespace {

// The save location in the head: after file id (32), version (16) and date (8).
constexpr size_t kLocationAt = 56;
constexpr size_t kLocationEnd = kLocationAt + 256;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The three graphs of the check, made once: each holds eight traces with a
// buffer of 10001 readings (1 MB a trace), and making them anew took a
// second an input. Nothing of an earlier input reaches a save: a graph is
// saved only after a Load that read it whole, and such a Load replaces
// every field the file holds.
struct Graphs {
  GraphConfigClass graph, copy, back;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Graphs graphs;
  GraphConfigClass& graph = graphs.graph;
  GraphConfigClass& copy = graphs.copy;
  GraphConfigClass& back = graphs.back;
  static std::vector<uint8_t> document;
  fuzzsupport::InputScope scope;
  const size_t length = fuzzsupport::UnpackInto(data, size, document);
  if (!graph.Load(platform::ui(), fuzzsupport::InputSource("input.gra", document.data(), length), nullptr)) return 0;
  copy.Copy(graph);
  const std::string saved = fuzzsupport::PrivateFolder() + "/read-back.gra";
  if (!graph.Save(platform::ui(), saved, Project())) return 0;
  const std::string first = Contents(saved);
  fuzzsupport::RequireReadBack(back.Load(platform::ui(), saved, nullptr), "graph");
  // What was read back saves (to the same place) the very bytes it was
  // read from.
  if (!back.Save(platform::ui(), saved, Project())) return 0;
  std::string second = Contents(saved);
  // The head's save location is the path last read, by design.
  if (first.size() >= kLocationEnd && second.size() >= kLocationEnd)
    second.replace(kLocationAt, kLocationEnd - kLocationAt, first, kLocationAt, kLocationEnd - kLocationAt);
  if (second != first) {
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
    std::fprintf(stderr, "graph saved, read back and saved again differs first at byte %zu of %zu\n", at,
                 first.size());
    std::abort();
  }
  return 0;
}
