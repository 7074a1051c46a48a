// What the program answers before anything of it is made: the usage and
// the version on the standard output with exit code 0, and a start without
// a display refused in one line saying how to start without one.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "program/ProgramOptions.h"

namespace {

using Environment = std::map<std::string, std::string>;

// Gives a lookup shaped like getenv over a test's map: null for a name that is absent, a pointer
// to the stored text for one that is there. The lambda holds the map by reference and hands out
// pointers into its strings, so the map must outlive the lookup and stay unchanged while it is in
// use.
std::function<const char*(const char*)> From(const Environment& env) {
  return [&env](const char* name) -> const char* {
    auto it = env.find(name);
    // Null and "" must stay distinct: the row with DISPLAY set to "" tests a variable that exists
    // but is empty.
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

TEST(ProgramOptions, OnlyAHelpOrVersionOptionAloneIsAnOption) {
  struct Case {
    std::vector<std::string> args;
    ProgramOption option;
  };
  // The match is exact and needs a single argument: "--helpful.gvp" merely begins like an option,
  // and "My" followed by "--help" makes two arguments, so both are a start.
  const Case cases[] = {
      {{"--help"}, ProgramOption::Help},     {{"-h"}, ProgramOption::Help},
      {{"--version"}, ProgramOption::Version}, {{"-V"}, ProgramOption::Version},
      {{}, ProgramOption::Start},            {{"Try-out.gvp"}, ProgramOption::Start},
      {{"./--help"}, ProgramOption::Start},  {{"My", "--help"}, ProgramOption::Start},
      {{"--helpful.gvp"}, ProgramOption::Start},
  };
  for (const Case& c : cases) {
    // front() on an empty vector is undefined, and one row has no arguments.
    const std::string shown = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(ReadProgramOption(c.args), c.option) << shown;
  }
}

TEST(ProgramOptions, AStartWithoutADisplayIsToldBeforeItBegins) {
  struct Case {
    Environment env;
    bool found;
  };
  // QT_QPA_PLATFORM decides which variable counts. With DISPLAY=:1, "wayland" alone finds nothing,
  // while "wayland;xcb" succeeds through its second entry. Options after a colon, as in
  // "xcb:dpi=96", do not remove the need for DISPLAY, and an empty value counts as unset.
  const Case cases[] = {
      {{{"DISPLAY", ":0"}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{}, false},
      {{{"DISPLAY", ""}}, false},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{{"QT_QPA_PLATFORM", "minimal"}}, true},
      {{{"QT_QPA_PLATFORM", "xcb"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":1"}}, false},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":1"}}, true},
      {{{"QT_QPA_PLATFORM", "xcb:dpi=96"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb;offscreen"}}, true},
      {{{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":0"}}, true},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.env) shown += name + "=" + value + " ";
    EXPECT_EQ(platform::DisplayFound(From(c.env)), c.found) << shown;
    std::ostringstream out, err;
    // No connect function is passed, so these rows expect the variables alone to decide; nothing
    // has to answer on :0.
    const std::optional<int> ended = EndBeforeStart({"Try-out.gvp"}, "1.6.0.0", From(c.env), out, err);
    // An empty optional means the start goes on; a value is the exit code.
    EXPECT_EQ(ended, c.found ? std::nullopt : std::optional<int>(1)) << shown;
    EXPECT_EQ(out.str(), "") << shown;
    EXPECT_EQ(err.str(), c.found ? "" :
              "galvora: no display was found; without one, start it with xvfb-run -a galvora or "
              "QT_QPA_PLATFORM=offscreen galvora\n") << shown;
  }
}

// DISPLAY naming no server is no display: the program says so in the same
// one line instead of Qt's abort. A platform without a server connects to
// nothing; one of a list that answers will do.
TEST(ProgramOptions, ADisplayThatDoesNotAnswerIsNoDisplay) {
  struct Case {
    Environment env;
    std::set<std::string> answering;  // the servers that answer, by name
    bool found;
  };
  // Only servers the chosen platform can use count: :0 answers in both of the last two rows, but
  // "wayland" alone still fails and "wayland;xcb" succeeds. With no platform named, either server
  // is enough, as in the row where :99 is dead and wayland-0 answers.
  const Case cases[] = {
      {{{"DISPLAY", ":99"}}, {}, false},
      {{{"DISPLAY", ":0"}}, {":0"}, true},
      {{{"DISPLAY", ":99"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {"wayland-0"}, true},
      {{{"WAYLAND_DISPLAY", "wayland-1"}}, {}, false},
      {{{"DISPLAY", ":99"}, {"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
      {{{"DISPLAY", ":99"}, {"QT_QPA_PLATFORM", "xcb"}}, {}, false},
      {{{"DISPLAY", ":99"}, {"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, true},
      {{{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}}, {":0"}, false},
      {{{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland;xcb"}, {"WAYLAND_DISPLAY", "wayland-1"}}, {":0"}, true},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.env) shown += name + "=" + value + " ";
    std::vector<std::string> asked;
    // Stands in for the real connection and ignores the server kind, which works because no X11
    // name in the table equals a Wayland one. Names gather in `asked` across both calls below, so
    // the check that it is empty covers DisplayAnswers and EndBeforeStart alike.
    const platform::DisplayConnect connect = [&](platform::DisplayServer, const std::string& name) {
      asked.push_back(name);
      return c.answering.count(name) > 0;
    };
    EXPECT_EQ(platform::DisplayAnswers(From(c.env), connect), c.found) << shown;
    std::ostringstream out, err;
    const std::optional<int> ended = EndBeforeStart({"Try-out.gvp"}, "1.6.0.0", From(c.env), out, err, connect);
    EXPECT_EQ(ended, c.found ? std::nullopt : std::optional<int>(1)) << shown;
    EXPECT_EQ(err.str(), c.found ? "" : platform::NoDisplayText("galvora") + "\n") << shown;
    // An offscreen start asks no server.
    if (c.env.count("QT_QPA_PLATFORM") && c.env.at("QT_QPA_PLATFORM") == "offscreen") {
      EXPECT_TRUE(asked.empty()) << shown;
    }
  }
  // The real connections: no X server on display 31999, no compositor of
  // that name.
  EXPECT_FALSE(platform::ConnectToDisplay(platform::DisplayServer::X11, ":31999"));
  EXPECT_FALSE(platform::ConnectToDisplay(platform::DisplayServer::Wayland, "galvora-test-no-compositor"));
}

TEST(ProgramOptions, UsageAndVersionArePrintedWithOrWithoutADisplay) {
  // The empty environment proves the order: were the display checked first, --help would end with
  // 1 instead of 0.
  for (const Environment& env : {Environment{}, Environment{{"DISPLAY", ":0"}}}) {
    std::ostringstream out, err;
    EXPECT_EQ(EndBeforeStart({"--help"}, "1.6.0.0", From(env), out, err), 0);
    EXPECT_EQ(out.str(), ProgramUsage());
    // rfind with position 0 can match only at the very start, so this tests the prefix.
    EXPECT_EQ(out.str().rfind("Usage: galvora [FILE]\n", 0), 0u);
    EXPECT_NE(out.str().find("--version"), std::string::npos);
    EXPECT_EQ(err.str(), "");
    // A fresh stream, since `out` already holds the usage text.
    std::ostringstream versionOut;
    EXPECT_EQ(EndBeforeStart({"-V"}, "1.6.0.0", From(env), versionOut, err), 0);
    EXPECT_EQ(versionOut.str(), "galvora 1.6.0.0\n");
  }
}

}  // namespace
