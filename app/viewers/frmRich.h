#pragma once
// "Data file viewer": the raw bytes of a file as coloured hex words, page
// by page, with a key to the colours. Each opening is a new window.
#include <cstdint>
#include <string>

#include <QWidget>

#include "viewers/ViewerWindowsContext.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmRich : public QWidget {
  Q_OBJECT

 public:
  explicit frmRich(const ViewerWindowsContext& cx, QWidget* parent = nullptr);

  QLabel* Label3 = nullptr;
  QLineEdit* txtFilename = nullptr;
  QLabel* lblStart = nullptr;
  QPushButton* btnBrowse = nullptr;
  QPushButton* SSCommand1 = nullptr;
  QPushButton* btnLeft = nullptr;
  QPushButton* btnRight = nullptr;
  QPlainTextEdit* rch1 = nullptr;

  void btnBrowse_Click();
  void btnLeft_Click();
  void btnRight_Click();
  void SSCommand1_Click();

  int64_t StartPosition() const { return startPosition_; }
  int64_t FileLength() const { return fileLength_; }
  bool Filling() const { return filling_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowHex(int64_t lStart);
  void CloseHeldBack();

  ViewerWindowsContext cx_;
  int64_t startPosition_ = 0;
  int64_t fileLength_ = 0;
  bool unloading_ = false;
  bool filling_ = false;
};
