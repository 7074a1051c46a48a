#pragma once
// The user guide as the program installs it, and the bytes of one of its
// files.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace guidetest {

inline const std::filesystem::path kGuide = GALVORA_GUIDE_DIR;

inline std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace guidetest
