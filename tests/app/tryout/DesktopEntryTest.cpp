// The desktop entry the package installs, read as a launcher reads it:
// besides starting the program on a file it offers the action "Try without
// hardware", which starts the try-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Group = std::map<std::string, std::string>;

// Groups by header ("Desktop Entry", "Desktop Action x"), each its keys;
// comments and blank lines left out. A key twice in a group, or a line
// that is neither, fails the test.
std::map<std::string, Group> ReadDesktopFile(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::map<std::string, Group> groups;
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      group = line.substr(1, line.size() - 2);
      EXPECT_FALSE(groups.count(group)) << "group twice: " << group;
      groups[group];
      continue;
    }
    const auto eq = line.find('=');
    EXPECT_NE(eq, std::string::npos) << line;
    EXPECT_FALSE(group.empty()) << "a key before any group: " << line;
    if (eq == std::string::npos) continue;
    const bool fresh = groups[group].emplace(line.substr(0, eq), line.substr(eq + 1)).second;
    EXPECT_TRUE(fresh) << "key twice in [" << group << "]: " << line;
  }
  return groups;
}

// A list value ("a;b;") as its entries.
std::vector<std::string> ListOf(const std::string& value) {
  std::vector<std::string> out;
  std::stringstream s(value);
  for (std::string item; std::getline(s, item, ';');)
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace

TEST(DesktopEntry, OffersToTryTheProgramWithoutHardware) {
  auto groups = ReadDesktopFile(GALVORA_DESKTOP_FILE);
  ASSERT_TRUE(groups.count("Desktop Entry"));
  const Group& entry = groups["Desktop Entry"];
  EXPECT_EQ(entry.at("Exec"), "galvora %f");
  const std::vector<std::string> actions = ListOf(entry.count("Actions") ? entry.at("Actions") : "");
  ASSERT_EQ(actions, std::vector<std::string>{"try-out"});
  // Every action listed has its group, with a name and a command.
  for (const std::string& id : actions) {
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }))
        << id;
    ASSERT_TRUE(groups.count("Desktop Action " + id)) << id;
  }
  const Group& tryOut = groups["Desktop Action try-out"];
  EXPECT_EQ(tryOut.at("Name"), "Try without hardware");
  // The try-out program the package installs beside galvora, on its own
  // folder: no file, no options.
  EXPECT_EQ(tryOut.at("Exec"), "galvora-try");
  // Only the groups the entry names.
  EXPECT_EQ(groups.size(), 2u);
}
