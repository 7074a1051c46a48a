// libFuzzer target over the firmware-file checker (S-record text). The
// input is the file's content, checked as text and as a file read from
// memory (the two must agree). Each line is also checked on its own; a
// file the checker passes must hold a data record and only lines it
// passes one by one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "MemFile.h"
#include "firmware/SRecord.h"

namespace {

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const auto fault = firmware::CheckSRecordText(content);
  bool anyData = false, allGood = true;
  size_t offset = 0;
  for (const firmware::TextLine& line : firmware::SplitLines(content)) {
    if (line.nextOffset <= offset || line.nextOffset > size) Finding("line split does not move forward");
    offset = line.nextOffset;
    const bool good = !firmware::SRecordLineFault(line.text);
    allGood = allGood && good;
    anyData = anyData || (good && firmware::IsDataRecord(line.text));
  }
  if (!fault && !(allGood && anyData)) Finding("S-record file passed with a bad line or without data");
  const fuzzsupport::MemFile file(data, size);
  const auto fileFault = firmware::CheckSRecordFile(file.Path());
  if (fault.has_value() != fileFault.has_value() ||
      (fault && (fault->line != fileFault->line || fault->text != fileFault->text)))
    Finding("the file read from disk is judged otherwise than its text");
  if (fault) firmware::SRecordFaultMessage(file.Path(), *fault);
  return 0;
}
