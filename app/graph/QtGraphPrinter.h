#pragma once
// The program's printer for graphs: the default printer, or, where there
// is none, a PDF file chosen in the save dialog; set up with the paper,
// margins, orientation and copies of the program's printer settings.
#include <memory>

#include <QPainter>
#include <QPrinter>

#include "graph/GraphServices.h"
#include "platform/PrinterSettings.h"

namespace graph {

class QtGraphPrinter : public GraphPrinter {
 public:
  explicit QtGraphPrinter(const platform::PrinterSettings& settings);
  bool Landscape() const override;
  void SetLandscape(bool landscape) override;
  int Copies() const override { return printer_.copyCount(); }
  PrintStart BeginDocument(std::string& error) override;
  int PageWidth() const override;
  int PageHeight() const override;
  bool DrawChart(Chart& chart, const DrawRect& rect) override;
  void EndDocument() override;

 private:
  QPrinter printer_;
  QPageLayout layout_;  // as set up: a PDF printer chosen later takes it too
  QPainter painter_;
};

}  // namespace graph
