// The program's end passes every handler of the program's own code that
// is not a command's entry point, as read from the source of app/: each
// catch-all either hands what it caught on (throw; or the exception kept
// to be thrown again) or follows a handler of platform::ProgramEnding that
// throws it on. And no destructor lets the end out, since a throw out of a
// destructor ends the process on the spot: every destructor of app/ and
// platform/ holds platform::InDestructor from its first statement, so no
// wait gives up in it, whatever it calls and however deep (the handlers
// of an object's destruction likewise); and none calls a wait directly
// but through platform::WaitWithoutGivingUp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Source {
  std::string path;
  std::string text;
};

// Comments and the texts of string literals blanked, so that neither is
// read as code.
std::string CodeOnly(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 2, "//") == 0) {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (out.compare(i, 2, "/*") == 0) {
      const size_t end = out.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? out.size() : end + 2;
      for (; i < stop; ++i)
        if (out[i] != '\n') out[i] = ' ';
    } else if (out[i] == '"' || out[i] == '\'') {
      const char quote = out[i++];
      for (; i < out.size() && out[i] != quote; ++i) {
        if (out[i] == '\\') out[i++] = ' ';
        if (i < out.size()) out[i] = ' ';
      }
    }
  }
  return out;
}

std::vector<Source> SourcesOf(const char* folder) {
  std::vector<Source> sources;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(GALVORA_SOURCE_DIR) / folder)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    sources.push_back({fs::relative(e.path(), GALVORA_SOURCE_DIR).string(), CodeOnly(text.str())});
  }
  return sources;
}

std::vector<Source> AppSources() { return SourcesOf("app"); }

// The index just past the brace that closes the one at `open`.
size_t PastBlock(const std::string& s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '{') ++depth;
    if (s[i] == '}' && --depth == 0) return i + 1;
  }
  return s.size();
}

// The index of the brace that opens the block whose closing brace is at `close`.
size_t BlockOpening(const std::string& s, size_t close) {
  int depth = 0;
  for (size_t i = close + 1; i-- > 0;) {
    if (s[i] == '}') ++depth;
    if (s[i] == '{' && --depth == 0) return i;
  }
  return 0;
}

size_t LastNonBlankBefore(const std::string& s, size_t at) {
  while (at > 0 && std::isspace(static_cast<unsigned char>(s[at - 1]))) --at;
  return at == 0 ? std::string::npos : at - 1;
}

int LineOf(const std::string& s, size_t at) { return 1 + static_cast<int>(std::count(s.begin(), s.begin() + at, '\n')); }

// The handlers before the catch-all at `at`, innermost first: each one's
// declaration and body.
std::vector<std::pair<std::string, std::string>> HandlersBefore(const std::string& s, size_t at) {
  std::vector<std::pair<std::string, std::string>> handlers;
  const std::regex handler(R"(catch\s*\(([^()]*)\)\s*$)");
  for (;;) {
    const size_t close = LastNonBlankBefore(s, at);
    if (close == std::string::npos || s[close] != '}') break;
    const size_t open = BlockOpening(s, close);
    const size_t head = s.rfind("catch", open);
    if (head == std::string::npos) break;
    std::smatch m;
    const std::string declaration = s.substr(head, open - head);
    if (!std::regex_search(declaration, m, handler)) break;
    handlers.emplace_back(m[1], s.substr(open, close + 1 - open));
    at = head;
  }
  return handlers;
}

bool HandsOn(const std::string& body) {
  return std::regex_search(body, std::regex(R"(\bthrow\s*;|std::current_exception\s*\()"));
}

TEST(ProgramEndSource, EveryCatchAllOfTheProgramLetsTheEndPass) {
  const std::regex catchAll(R"(catch\s*\(\s*\.\.\.\s*\)\s*\{)");
  const std::regex endHandler(R"(^\s*const\s+(platform::)?ProgramEnding\s*&\s*$)");
  int seen = 0;
  for (const Source& src : AppSources()) {
    const std::string& s = src.text;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), catchAll); it != std::sregex_iterator(); ++it) {
      ++seen;
      const size_t at = static_cast<size_t>(it->position());
      const size_t open = at + it->length() - 1;
      if (HandsOn(s.substr(open, PastBlock(s, open) - open))) continue;
      bool passed = false;
      for (const auto& [declaration, body] : HandlersBefore(s, at))
        passed = passed || (std::regex_search(declaration, endHandler) && HandsOn(body));
      EXPECT_TRUE(passed) << src.path << ':' << LineOf(s, at)
                          << ": a catch-all that takes the program's end for a failure";
    }
  }
  // The reading found the program's catch-alls at all.
  EXPECT_GT(seen, 0);
}

TEST(ProgramEndSource, NoDestructorOfTheProgramWaitsButWithoutGivingUp) {
  const std::regex destructor(R"(~(\w+)\s*\(\s*\)[^;{()]*\{)");
  const std::regex guarded(R"(platform::WaitWithoutGivingUp\s*\()");
  const std::regex wait(R"(\b(DoEvents|WaitDelay|SometimesDoEvents)\s*\()");
  for (const Source& src : AppSources()) {
    const std::string& s = src.text;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), destructor); it != std::sregex_iterator(); ++it) {
      const size_t open = static_cast<size_t>(it->position() + it->length() - 1);
      std::string body = s.substr(open, PastBlock(s, open) - open);
      // The waits inside WaitWithoutGivingUp(...) are the safe ones.
      for (std::smatch m; std::regex_search(body, m, guarded);) {
        const size_t from = static_cast<size_t>(m.position());
        size_t end = body.find('(', from);
        for (int depth = 0; end < body.size(); ++end) {
          if (body[end] == '(') ++depth;
          if (body[end] == ')' && --depth == 0) break;
        }
        body.erase(from, end + 1 - from);
      }
      EXPECT_FALSE(std::regex_search(body, wait))
          << src.path << ':' << LineOf(s, static_cast<size_t>(it->position())) << ": ~" << (*it)[1]
          << " waits in a way that throws once the program is ending";
    }
  }
}

// The destructors that need not hold InDestructor: the two that keep its
// state themselves, and those of the layers the engine and the simulators
// share (binary files, atomic saves, the local socket), which link no
// service set and whose destructors make system calls only.
bool KeepsTheStateItself(const std::string& path, const std::string& name) {
  return (path == "platform/ProgramEnd.h" && name == "InDestructor") ||
         (path == "platform/ServiceSet.cpp" && name == "HandingOnEvent");
}
bool SharedWithTheEngine(const std::string& path) {
  return path == "platform/binio.h" || path == "platform/AtomicSave.h" || path == "platform/LocalDde.h";
}
// A body that calls nothing but the system's close and unlink and the
// binary file's own close (an `if` and a path's text aside).
bool CallsTheSystemOnly(std::string body) {
  body = std::regex_replace(body, std::regex(R"((::close|::unlink|\bCloseNoThrow|\.c_str|\bif)\s*\()"), "@(");
  return !std::regex_search(body, std::regex(R"([\w>)\]]\s*\()"));
}

// The statements of a block, between its braces, without blanks.
bool Empty(const std::string& block) {
  return std::all_of(block.begin() + 1, block.end() - 1, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

bool OpensInDestructor(const std::string& block) {
  return std::regex_search(block, std::regex(R"(^\{\s*const\s+platform::InDestructor\s+\w+\s*;)"));
}

TEST(ProgramEndSource, EveryDestructorHoldsTheEndOffFromItsFirstStatement) {
  const std::regex destructor(R"(~(\w+)\s*\(\s*\)[^;{()]*\{)");
  int seen = 0;
  for (const char* folder : {"app", "platform"}) {
    for (const Source& src : SourcesOf(folder)) {
      const std::string& s = src.text;
      for (auto it = std::sregex_iterator(s.begin(), s.end(), destructor); it != std::sregex_iterator(); ++it) {
        const size_t open = static_cast<size_t>(it->position() + it->length() - 1);
        const std::string body = s.substr(open, PastBlock(s, open) - open);
        const std::string name = (*it)[1];
        if (Empty(body) || KeepsTheStateItself(src.path, name)) continue;
        ++seen;
        if (SharedWithTheEngine(src.path)) {
          EXPECT_TRUE(CallsTheSystemOnly(body)) << src.path << ':' << LineOf(s, static_cast<size_t>(it->position()))
                                                << ": ~" << name << " of a layer the engine shares calls the program";
          continue;
        }
        EXPECT_TRUE(OpensInDestructor(body))
            << src.path << ':' << LineOf(s, static_cast<size_t>(it->position())) << ": ~" << name
            << " does not hold platform::InDestructor from its first statement";
      }
    }
  }
  // The reading found the destructors at all.
  EXPECT_GT(seen, 0);
}

// What Qt calls as it destroys an object runs inside that destructor.
TEST(ProgramEndSource, EveryHandlerOfADestructionHoldsTheEndOff) {
  const std::regex destroyed(R"(&QObject::destroyed\s*,[^{;]*\{)");
  for (const char* folder : {"app", "platform"}) {
    for (const Source& src : SourcesOf(folder)) {
      const std::string& s = src.text;
      for (auto it = std::sregex_iterator(s.begin(), s.end(), destroyed); it != std::sregex_iterator(); ++it) {
        const size_t open = static_cast<size_t>(it->position() + it->length() - 1);
        EXPECT_TRUE(OpensInDestructor(s.substr(open, PastBlock(s, open) - open)))
            << src.path << ':' << LineOf(s, static_cast<size_t>(it->position()))
            << ": a handler of a destruction does not hold platform::InDestructor from its first statement";
      }
    }
  }
}

}  // namespace
