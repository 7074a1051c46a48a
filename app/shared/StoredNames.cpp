/*
 * Words a name's storage problem for the user, testing letters before length, so one problem is
 * reported at a time.
 */
#include "shared/StoredNames.h"

#include <vector>

#include "platform/cp1252.h"

std::string StoredNameProblem(std::string_view stored, size_t width) {
  const std::vector<std::string> letters = cp1252::CharactersNotHeld(stored);
  if (!letters.empty()) {
    std::string list;
    for (const std::string& l : letters) list += (list.empty() ? "" : " ") + l;
    return "The name holds letters that Galvora's project and experiment files cannot store: " + list;
  }
  // Counts code page 1252 bytes, not UTF-8 ones: "é" is two bytes in `stored` but one here;
  // exactly `width` still fits.
  if (cp1252::FromUtf8(stored).size() > width)
    return "The name is longer than the " + std::to_string(width) +
           " characters that Galvora's project and experiment files can store";
  return {};
}

std::string StoredNameRefusal(const std::string& path, const std::string& problem, std::string_view notDone) {
  return problem + "\r\n\r\n" + path + "\r\n\r\n" + std::string(notDone);
}
