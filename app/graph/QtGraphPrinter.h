#pragma once
// The program's printer for graphs: the default printer, or, where there
// is none, a PDF file chosen in the save dialog.
#include <memory>

#include <QPainter>
#include <QPrinter>

#include "graph/GraphServices.h"

namespace graph {

class QtGraphPrinter : public GraphPrinter {
 public:
  QtGraphPrinter();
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
  QPainter painter_;
};

}  // namespace graph
