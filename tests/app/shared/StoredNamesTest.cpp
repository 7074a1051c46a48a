// Names the program's files store in their fixed text (code page 1252, at
// most 256 characters): which can be stored and read back as the same
// name, and what the user is told of one that cannot.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cp1252.h"
#include "shared/StoredNames.h"

namespace {

const char* const kLettersProblem =
    "The name holds letters that Galvora's project and experiment files cannot store: ";

}  // namespace

TEST(StoredNames, ANameIsStoredOnlyWhenItReadsBackAsWritten) {
  struct Case {
    std::string name;
    std::string letters;  // the letters named, "" when the name is stored
  };
  const std::vector<Case> cases = {
      {"Charge.tsc", ""},
      {"\\Data\\cell 1.dat", ""},
      {"Ladung \xC3\x9C" "berpr\xC3\xBC" "fung.tsc", ""},                    // Überprüfung: in the code page
      {"\xE2\x82\xAC and \xC5\x92uvre \xE2\x80\x93 test.exp", ""},            // €, Œ, en dash: in the code page
      {"\xD0\x97\xD0\xB0\xD1\x80\xD1\x8F\xD0\xB4.tsc", "\xD0\x97 \xD0\xB0 \xD1\x80 \xD1\x8F \xD0\xB4"},  // Заряд
      {"/home/u/\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5/cell.dat", "\xD0\x94 \xD0\xB0 \xD0\xBD \xD1\x8B \xD0\xB5"},  // Данные: each letter once
      {"\xC5\x98" "ez.tsc", "\xC5\x98"},                                       // Ř
      {"\xE6\x97\xA5\xE6\x9C\xAC.gra", "\xE6\x97\xA5 \xE6\x9C\xAC"},         // 日本
      {"run \xF0\x9F\x98\x80.dat", "\xF0\x9F\x98\x80"},                       // a four-byte character
      {"caf\xE9.tsc", "\xEF\xBF\xBD"},                                         // a byte that is no character
      {"cut \xD0", "\xEF\xBF\xBD"},                                            // a character cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string problem = StoredNameProblem(c.name);
    if (c.letters.empty()) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(cp1252::ToUtf8(cp1252::FromUtf8(c.name)), c.name);
    } else {
      EXPECT_EQ(problem, kLettersProblem + c.letters);
      EXPECT_NE(cp1252::ToUtf8(cp1252::FromUtf8(c.name)), c.name);
    }
  }
}

// The width counts the stored characters, not the bytes of the text in
// memory: 256 letters é fit, 257 plain ones do not.
TEST(StoredNames, ANameLongerThanTheFieldIsRefused) {
  std::string wide;
  for (int i = 0; i < 256; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(StoredNameProblem(wide), "");
  EXPECT_EQ(StoredNameProblem(std::string(256, 'a')), "");
  EXPECT_EQ(StoredNameProblem(std::string(257, 'a')),
            "The name is longer than the 256 characters that Galvora's project and experiment files can store");
  EXPECT_EQ(StoredNameProblem(std::string(33, 'a'), 32),
            "The name is longer than the 32 characters that Galvora's project and experiment files can store");
}

TEST(StoredNames, TheRefusalSaysWhyNamesTheFileAndWhatIsNotDone) {
  const std::string path = "/home/u/\xD0\x97\xD0\xB0\xD1\x80\xD1\x8F\xD0\xB4.tsc";
  EXPECT_EQ(StoredNameRefusal(path, StoredNameProblem(path), kNameNotAdded),
            std::string(kLettersProblem) + "\xD0\x97 \xD0\xB0 \xD1\x80 \xD1\x8F \xD0\xB4\r\n\r\n" + path +
                "\r\n\r\nThe file is not added to the project.");
}
