#pragma once
// Drives the graph set-up dialog as a user does: its modal runs are
// answered by the test, lists are chosen and texts typed through the
// controls' own signals.
#include <functional>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "graphsetup/frmGraphConfiguration.h"
#include "platform/qt/Frame.h"
#include "viewers/frmDataInfo.h"

namespace gstest {

// Answers the modal dialogs of one step of a test by their kind.
struct Modals {
  std::function<int(frmGraphConfiguration&)> setup;
  std::function<int(frmDataInfo&)> info = [](frmDataInfo&) { return 0; };
  Modals() {
    platform::ModalRunner() = [this](QDialog& d) {
      if (auto* f = dynamic_cast<frmGraphConfiguration*>(&d)) return setup(*f);
      if (auto* i = dynamic_cast<frmDataInfo*>(&d)) return info(*i);
      ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
      return 0;
    };
  }
  ~Modals() { platform::ModalRunner() = nullptr; }
  Modals(const Modals&) = delete;
  Modals& operator=(const Modals&) = delete;
};

// Selects an entry as the user does.
inline void Choose(QComboBox* c, const QString& text) {
  const int i = c->findText(text);
  ASSERT_GE(i, 0) << text.toStdString();
  c->setCurrentIndex(i);
  Q_EMIT c->activated(i);
  Q_EMIT c->textActivated(c->itemText(i));
}

inline void Type(QLineEdit* e, const char* text) {
  e->setText(text);
  Q_EMIT e->textEdited(text);
}

}  // namespace gstest
