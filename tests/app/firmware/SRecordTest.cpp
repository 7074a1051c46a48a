/*
 * Checks the S-record reader from the inside out: a single line's form and checksum, the splitting
 * of text into lines, and then whole files, where both are combined and at least one data record
 * is required. The cases are tables of input and expected fault. Faults are matched by a fragment
 * of their text, so the rest of the wording can change without breaking the tests.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "firmware/SRecord.h"
#include "support/TempDir.h"

namespace {

TEST(SRecordLine, FormAndChecksum) {
  // The byte count covers address, data and checksum, and the checksum is the complement of the
  // low byte of the sum of count, address and data. For S9030000FC that is 03 + 00 + 00 = 03,
  // whose complement is FC. S90200FD has a matching count and checksum, so only its length is at
  // fault. Blank lines are accepted.
  struct Case {
    const char* line;
    std::optional<std::string> faultContains;
  } cases[] = {
      {"S00F000068656C6C6F202020202000003C", std::nullopt},
      {"S1130000285F245F2212226A000424290008237C2A", std::nullopt},
      {"S2080100000102030AE6", std::nullopt},
      {"S30900010000DEADBEEFBD", std::nullopt},
      {"S5030003F9", std::nullopt},
      {"S60400000AF1", std::nullopt},
      {"S70500000000FA", std::nullopt},
      {"S804000000FB", std::nullopt},
      {"S9030000FC", std::nullopt},
      {"s9030000FC", std::string("does not begin with S")},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"S9030000FD", std::string("checksum")},
      {"S1130000285F245F2212226A000424290008237C2B", std::string("checksum")},
      {"S9030000F", std::string("odd number")},
      {"S9040000FC", std::string("byte count 4 does not match the 3")},
      {"S4030000FC", std::string("S4 is not a record type")},
      {"S9030G00FC", std::string("not a hex digit")},
      {"S9030000FC ", std::string("not a hex digit")},
      {"S90200FD", std::string("too short")},
      {"S", std::string("does not begin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto fault = firmware::SRecordLineFault(c.line);
    if (!c.faultContains) {
      EXPECT_FALSE(fault) << *fault;
    } else {
      // This must stop the test, because the next line reads through the optional.
      ASSERT_TRUE(fault);
      EXPECT_NE(fault->find(*c.faultContains), std::string::npos) << *fault;
    }
  }
}

TEST(SRecordFile, LinesEndAtLfCrLfOrCr) {
  // CR LF counts as one line end, otherwise the first case would yield empty lines between a and
  // b. In the mixed case the CR LF straight after an LF does make an empty line, and the unended c
  // still counts.
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"mixed, last line unended", "a\n\r\nb\rc", {"a", "", "b", "c"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const auto& l : firmware::SplitLines(c.content)) got.emplace_back(l.text);
    EXPECT_EQ(got, c.lines);
  }
  auto lines = firmware::SplitLines("ab\r\ncd\n");
  ASSERT_EQ(lines.size(), 2u);
  // nextOffset counts the line end too: "ab" plus CR LF is 4 bytes, and "cd" plus LF brings it to
  // 7.
  EXPECT_EQ(lines[0].nextOffset, 4u);
  EXPECT_EQ(lines[1].nextOffset, 7u);
}

TEST(SRecordFile, WholeFileChecks) {
  const std::string data = "S1130000285F245F2212226A000424290008237C2A";
  struct Case {
    const char* name;
    std::string content;
    // Lines are counted from 1, so 0 marks a fault of the file as a whole, such as having no data
    // record.
    int faultLine;  // -1: no fault
    const char* faultContains;
  } cases[] = {
      {"LF-only file", "S00F000068656C6C6F202020202000003C\n" + data + "\nS9030000FC\n", -1, ""},
      {"blank lines between records", "\r\n" + data + "\r\n\r\nS9030000FC\r\n", -1, ""},
      {"bad checksum on line 3", "S00F000068656C6C6F202020202000003C\n" + data + "\nS9030000FD\n", 3, "checksum"},
      {"empty file", "", 0, "no data record"},
      {"header and end only", "S00F000068656C6C6F202020202000003C\r\nS9030000FC\r\n", 0, "no data record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fault = firmware::CheckSRecordText(c.content);
    if (c.faultLine < 0) {
      EXPECT_FALSE(fault) << fault->text;
    } else {
      ASSERT_TRUE(fault);
      EXPECT_EQ(fault->line, c.faultLine);
      EXPECT_NE(fault->text.find(c.faultContains), std::string::npos) << fault->text;
    }
  }
  testsupport::TempDir dir;
  // A file that cannot be found is reported as a fault, not thrown.
  auto missing = firmware::CheckSRecordFile(dir / "none.s19");
  ASSERT_TRUE(missing);
  // The message function adds the path, the line number and the closing full stop to the bare
  // fault text.
  EXPECT_EQ(firmware::SRecordFaultMessage("/x/a.mpm", {12, "the checksum is wrong"}),
            "/x/a.mpm, line 12: the checksum is wrong.");
}

}  // namespace
