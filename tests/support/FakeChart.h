#pragma once
// Chart double for the graph window's procedures: the chart's own state
// (limits, series, look) with drawing counted, image files and clipboard
// copies recorded, and each answered as the test sets. With recordLines
// set, each drawing keeps the points every series' line is drawn through.
#include <array>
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

  bool recordLines = false;
  // Per group and series: the points its line went through at the last
  // drawing while recordLines was set.
  std::array<std::array<std::vector<graph::ChartPoint>, kSeries>, kGroups> drawnLines{};

 protected:
  void Draw() override {
    if (!recordLines) return;
    for (int g = 1; g <= kGroups; ++g)
      for (int s = 1; s <= kSeries; ++s) drawnLines[g - 1][s - 1] = DrawnLine(g, s);
  }
};

}  // namespace testsupport
