#pragma once
// Chart double for the graph window's procedures: the chart's own state
// (limits, series, look) with drawing counted, image files and clipboard
// copies recorded, and each answered as the test sets.
#include <fstream>
#include <string>
#include <vector>

#include "graph/Chart.h"

namespace testsupport {

class FakeChart : public graph::Chart {
 public:
  struct Image {
    std::string path;
    graph::ImageFormat format;
  };
  std::vector<Image> images;
  int clipboardCopies = 0;
  // Answer of DrawToFile: "" writes, any other text is the failure.
  std::string imageFailure;

  bool DrawToFile(const std::string& path, graph::ImageFormat format, std::string& error) override {
    images.push_back({path, format});
    error = imageFailure;
    if (!imageFailure.empty()) return false;
    std::ofstream(path, std::ios::binary) << "image";
    return true;
  }
  bool CopyToClipboard() override {
    ++clipboardCopies;
    return true;
  }
};

}  // namespace testsupport
