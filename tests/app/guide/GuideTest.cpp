// The user guide as it is installed: every page the topic map names
// exists; every link and picture of every page resolves, anchors included;
// every page can be reached from the start page. (That every registered
// window has its topic is checked with the program's windows loaded, in
// GuideHelpKeyTest.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GuideFiles.h"
#include "shared/HtmlHelp.h"

namespace {

namespace fs = std::filesystem;
using guidetest::kGuide;
using guidetest::Read;

std::vector<fs::path> Pages() {
  std::vector<fs::path> pages;
  for (const auto& e : fs::directory_iterator(kGuide))
    if (e.path().extension() == ".html") pages.push_back(e.path());
  return pages;
}

// The targets of a page's href and src attributes.
std::vector<std::string> Targets(const std::string& html) {
  static const std::regex attr(R"re((?:href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
  std::vector<std::string> out;
  for (std::sregex_iterator it(html.begin(), html.end(), attr), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

std::set<std::string> Anchors(const std::string& html) {
  static const std::regex id(R"re(\sid\s*=\s*"([^"]*)")re", std::regex::icase);
  std::set<std::string> out;
  for (std::sregex_iterator it(html.begin(), html.end(), id), end; it != end; ++it) out.insert((*it)[1]);
  return out;
}

bool External(const std::string& target) {
  return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 || target.rfind("mailto:", 0) == 0;
}

TEST(Guide, EveryMappedPageExists) {
  const auto topics = ReadHelpTopicMap((kGuide / kHelpTopicMap).string());
  EXPECT_FALSE(topics.empty());
  for (const auto& [id, page] : topics) EXPECT_TRUE(fs::is_regular_file(kGuide / page)) << id << " " << page;
}

TEST(Guide, EveryLinkAndPictureResolves) {
  const auto pages = Pages();
  ASSERT_GT(pages.size(), 1u);
  for (const fs::path& page : pages) {
    const std::string html = Read(page);
    for (const std::string& target : Targets(html)) {
      if (External(target)) continue;
      const auto hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path resolved = file.empty() ? page : kGuide / file;
      ASSERT_TRUE(fs::is_regular_file(resolved)) << page.filename() << " links to " << target;
      if (hash != std::string::npos) {
        EXPECT_TRUE(Anchors(Read(resolved)).count(target.substr(hash + 1)))
            << page.filename() << " links to " << target << ", which has no such place";
      }
    }
  }
}

TEST(Guide, EveryPageIsReachedFromTheStartPage) {
  std::set<std::string> reached{"index.html"};
  std::vector<std::string> queue{"index.html"};
  while (!queue.empty()) {
    const std::string page = queue.back();
    queue.pop_back();
    for (const std::string& target : Targets(Read(kGuide / page))) {
      const std::string file = target.substr(0, target.find('#'));
      if (External(target) || file.size() < 5 || file.substr(file.size() - 5) != ".html") continue;
      if (reached.insert(file).second) queue.push_back(file);
    }
  }
  for (const fs::path& page : Pages())
    EXPECT_TRUE(reached.count(page.filename().string())) << page.filename() << " is not reached from index.html";
}

// The guide's pictures show the program on its try-out folder as a user
// has it: no caption or visible text names a temporary or build folder.
// The picture tool lists each picture's texts in images/pictures.txt.
TEST(Guide, NoPictureShowsATemporaryPath) {
  const fs::path list = kGuide / "images" / "pictures.txt";
  ASSERT_TRUE(fs::is_regular_file(list)) << "the pictures come with the list of what they show";
  std::set<std::string> listed;
  std::istringstream lines(Read(list));
  for (std::string line; std::getline(lines, line);) {
    const std::string picture = line.substr(0, line.find('\t'));
    listed.insert(picture);
    for (const char* temporary : {"/tmp/", "/var/tmp/", "/build/", "galvora-guide"})
      EXPECT_EQ(line.find(temporary), std::string::npos) << picture << " shows " << line.substr(picture.size() + 1);
  }
  for (const auto& e : fs::directory_iterator(kGuide / "images")) {
    if (e.path().extension() != ".png") continue;
    EXPECT_TRUE(listed.count(e.path().filename().string())) << e.path().filename() << " is not in the list";
  }
}

// The sweep window's picture shows a sweep in use: a point's run under way
// (the caption says so, its chamber stable) and the chamber's temperature
// read back, not an empty grid.
TEST(Guide, TheSweepPictureShowsAPointRunning) {
  static const std::regex reading(R"(-?[0-9]+[.,][0-9]{2} \S+)");
  bool running = false, stable = false, temperature = false;
  std::istringstream lines(Read(kGuide / "images" / "pictures.txt"));
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos || line.substr(0, tab) != "frmTempMan.png") continue;
    const std::string text = line.substr(tab + 1);
    running = running || text.find("Temperature sweep.exp (Running experiment)") != std::string::npos;
    stable = stable || text == "Stable";
    temperature = temperature || std::regex_match(text, reading);
  }
  EXPECT_TRUE(running) << "the sweep picture's caption shows no point running";
  EXPECT_TRUE(stable) << "the sweep picture shows no chamber stable at its point";
  EXPECT_TRUE(temperature) << "the sweep picture shows no temperature read back";
}

}  // namespace
