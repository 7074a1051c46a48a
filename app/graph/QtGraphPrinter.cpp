#include "graph/QtGraphPrinter.h"

#include <sys/stat.h>

#include <QPrinterInfo>
#include <algorithm>

#include "graph/QtChart.h"
#include "platform/FileIdentity.h"
#include "platform/Settings.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/Ui.h"
#include "shared/DialogPaths.h"
#include "shared/Folders.h"
#include "shared/PathText.h"
#include "platform/qt/PrinterPage.h"

namespace graph {

namespace {
// The folder the last graph printed to a PDF file went to.
constexpr const char* kLastPdfFolder = "LastPdfFolder";
}  // namespace

QtGraphPrinter::QtGraphPrinter(const platform::PrinterSettings& settings)
    : printer_(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution) {
  layout_ = platform::PageLayoutOf(settings, printer_.pageLayout());
  printer_.setPageLayout(layout_);
  printer_.setCopyCount(std::max<int>(1, settings.Copies));
}

bool QtGraphPrinter::Landscape() const { return printer_.pageLayout().orientation() == QPageLayout::Landscape; }

void QtGraphPrinter::SetLandscape(bool landscape) {
  printer_.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  layout_.setOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

PrintStart QtGraphPrinter::BeginDocument(std::string& error) {
  if (QPrinterInfo::defaultPrinter().isNull()) {
    // No printer: the graph goes to a PDF file of the user's choosing.
    platform::FileDialogOptions o;
    o.title = "Print the graph to a PDF file...";
    o.filter = "PDF files (*.pdf)|*.pdf|All files (*.*)|*.*";
    o.fileMustExist = false;
    // In the project's folder, else where the last PDF went, else the
    // documents folder: never the folder the program was started in.
    o.initialDir = KindStartFolder({}, platform::settings().Get("Misc", kLastPdfFolder),
                                   [] { return GetPathSpecialfolder(CSIDL_PERSONAL); });
    const std::string path = platform::ui().SaveFileDialog(o);
    if (path.empty()) return PrintStart::Cancelled;
    if (path.find('/') != std::string::npos) platform::settings().Set("Misc", kLastPdfFolder, TrimToDir(path));
    // The PDF is written in place: a file the user made read-only, or one
    // a run writes or waits on (a run's data file, of any program), is refused
    // before it is touched, as a save refuses it.
    struct stat there {};
    if (::stat(path.c_str(), &there) == 0 && S_ISREG(there.st_mode)) {
      if (binio::IsReadOnlyFile(path, there)) {
        error = "cannot write " + path + ": the file is read-only";
        return PrintStart::Failed;
      }
      if (platform::MarkedBeingWritten(path)) {
        error = "cannot write " + path + ": it is being written (a run's data file), and a file being written is "
                "never replaced";
        return PrintStart::Failed;
      }
    }
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(QString::fromStdString(path));
    printer_.setPageLayout(layout_);
  }
  if (!painter_.begin(&printer_)) {
    error = printer_.outputFileName().isEmpty() ? "The printer could not be opened"
                                                 : "The file could not be written";
    return PrintStart::Failed;
  }
  return PrintStart::Started;
}

int QtGraphPrinter::PageWidth() const { return printer_.pageLayout().paintRectPixels(printer_.resolution()).width(); }

int QtGraphPrinter::PageHeight() const {
  return printer_.pageLayout().paintRectPixels(printer_.resolution()).height();
}

bool QtGraphPrinter::DrawChart(Chart& chart, const DrawRect& r) {
  auto* qt = dynamic_cast<QtChart*>(&chart);
  if (!qt || !painter_.isActive()) return false;
  qt->Render(painter_, QRectF(r.left, r.top, r.width, r.height));
  return true;
}

void QtGraphPrinter::EndDocument() {
  if (painter_.isActive()) painter_.end();
}

}  // namespace graph
