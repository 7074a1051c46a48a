/*
 * Edits an instrument's network address in rows of four octet boxes: the old address, the new one
 * and the subnet mask. ShowSetIP checks the index text, Prepare loads the stored address into both
 * address rows, and the dialog then runs modally. While the user types, eventFilter makes a dot
 * move on to the next box and tidies a box when it is left. The OK button hands all three rows to
 * setip::SetIpAddress, whose outcome decides whether the dialog closes.
 */
#include "frmSetIP.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

#include "hardware/System.h"
#include "link/Winsock.h"
#include "platform/ErrorReport.h"
#include "platform/qt/Frame.h"

namespace {

// The key code a key event stands for in the octet boxes' rules: 190 the
// main keyboard's full stop, 110 the keypad's decimal point.
int KeyCode(const QKeyEvent& e) {
  const bool keypad = e.modifiers() & Qt::KeypadModifier;
  if (e.key() == Qt::Key_Period) return keypad ? setip::kKeyDecimal : setip::kKeyFullStop;
  // Some keyboard layouts give a comma on the keypad's decimal key, so that one counts as a dot
  // too. A comma from the main keyboard falls through as an ordinary key.
  if (e.key() == Qt::Key_Comma && keypad) return setip::kKeyDecimal;
  return e.key();
}

}  // namespace

frmSetIP::frmSetIP(const LinkContext& link, QWidget* parent) : QDialog(parent), link_(link) {
  setProperty("HelpContextID", 30);
  setObjectName("frmSetIP");
  setWindowTitle("Change Instrument IP Address");
  auto* frame = new QGroupBox(this);
  auto* grid = new QGridLayout(frame);
  const char* const labels[] = {"Old IP address...", "New IP address...", "Subnet mask..."};
  // Starting texts only; Prepare overwrites both address rows, and the mask row too when a default
  // mask is found.
  const std::array<const char*, 4> designed[] = {{"169", "254", "255", "1"}, {"169", "254", "255", "2"},
                                                 {"255", "255", "255", "0"}};
  const char* const names[] = {"txtEthernet", "txtEthernetNew", "txtSubnet"};
  std::array<QLineEdit*, 4>* rows[] = {&txtEthernet, &txtEthernetNew, &txtSubnet};
  QFont dotFont = font();
  dotFont.setBold(true);
  dotFont.setPointSize(dotFont.pointSize() + 6);
  for (int r = 0; r < 3; ++r) {
    grid->addWidget(new QLabel(labels[r]), r, 0);
    for (int i = 0; i < 4; ++i) {
      auto* box = new QLineEdit(designed[r][static_cast<size_t>(i)]);
      box->setObjectName(QString("%1%2").arg(names[r]).arg(i + 1));
      box->setAlignment(Qt::AlignCenter);
      box->setFixedWidth(48);
      QPalette p = box->palette();
      p.setColor(QPalette::Text, QColor(0, 0, 128));
      box->setPalette(p);
      box->installEventFilter(this);
      (*rows[r])[static_cast<size_t>(i)] = box;
      // Column 0 holds the label, boxes take columns 1, 3, 5 and 7, and the dots go between them
      // in 2, 4 and 6.
      grid->addWidget(box, r, 1 + 2 * i);
      if (i < 3) {
        auto* dot = new QLabel(".");
        dot->setFont(dotFont);
        grid->addWidget(dot, r, 2 + 2 * i);
      }
    }
  }
  for (QLineEdit* box : txtEthernet) {
    // The old address is for reading only, so its boxes are also given the button colour as
    // background.
    box->setReadOnly(true);
    box->setBackgroundRole(QPalette::Button);
    box->setAutoFillBackground(true);
    QPalette p = box->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    box->setPalette(p);
  }
  btnOK = new QPushButton(QIcon::fromTheme("network-wired"), "Set IP Address");
  btnOK->setObjectName("btnOK");
  btnCancel = new QPushButton(QIcon::fromTheme("process-stop"), "Cancel");
  btnCancel->setObjectName("btnCancel");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addStretch();
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(frame);
  outer->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this,
          [this] { platform::Guard("frmSetIP", "btnOK_Click", [&] { btnOK_Click(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmSetIP::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (!box) return QDialog::eventFilter(watched, event);
  std::array<QLineEdit*, 4>* row = nullptr;
  size_t index = 0;
  for (auto* r : {&txtEthernet, &txtEthernetNew, &txtSubnet})
    for (size_t i = 0; i < 4; ++i)
      if ((*r)[i] == box) {
        row = r;
        index = i;
      }
  if (!row) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    // The filter sees the press before the box does, so this is the text without the new
    // character. With "169" in the box, a dot makes it "169." and the release puts "169" back.
    remembered_ = box->text();
  } else if (event->type() == QEvent::KeyRelease && index < 3) {
    if (setip::IsDotKey(KeyCode(*static_cast<QKeyEvent*>(event)))) {
      // The typed dot goes; the next box of the row takes the focus with
      // its text selected.
      box->setText(remembered_);
      QLineEdit* next = (*row)[index + 1];
      // Moving the focus makes the box being left run its FocusOut branch, so its text has to be
      // restored before this.
      next->setFocus(Qt::TabFocusReason);
      next->setSelection(0, static_cast<int>(next->text().size()));
    }
  } else if (event->type() == QEvent::FocusOut) {
    box->setText(QString::fromStdString(setip::OctetLeave(box->text().toStdString())));
    // The mask follows the new address's first octet: leaving that box writes the default mask
    // again, over any mask typed by hand.
    if (box == txtEthernetNew[0]) SetDefaultSubnetMask();
  }
  return QDialog::eventFilter(watched, event);
}

void frmSetIP::SetDefaultSubnetMask() {
  if (auto mask = setip::DefaultSubnetMask(txtEthernetNew[0]->text().toStdString()))
    for (size_t i = 0; i < 4; ++i) txtSubnet[i]->setText(QString::fromStdString((*mask)[i]));
}

setip::Row frmSetIP::RowOf(const std::array<QLineEdit*, 4>& boxes) const {
  setip::Row row;
  for (size_t i = 0; i < 4; ++i) row[i] = boxes[i]->text().toStdString();
  return row;
}

void frmSetIP::Prepare(int16_t equipIndex) {
  SetEquipIndex(equipIndex);
  // Indexes from 100 on mean analysers: 103 is analyser slot 3, while 3 is unit slot 3.
  const bool fra = equipIndex >= 100;
  const int32_t stored =
      fra ? link_.system().FraAt(equipIndex - 100).IpAddress() : link_.system().UnitAt(equipIndex).IpAddress();
  const std::string dotted = Winsock::GetIPAddressAsString(stored);
  // Address parts are numbered from 1 and the box arrays from 0.
  for (int16_t part = 1; part <= 4; ++part) {
    const QString text = QString::fromStdString(Winsock::ExtractIPaddressPart(dotted, part));
    txtEthernet[static_cast<size_t>(part - 1)]->setText(text);
    txtEthernetNew[static_cast<size_t>(part - 1)]->setText(text);
  }
  // Must come after the new row is filled, since the mask is worked out from its first octet.
  SetDefaultSubnetMask();
  for (QLineEdit* box : txtSubnet) box->setEnabled(fra);
}

// Any outcome other than Closed leaves the dialog open with the entries as typed.
void frmSetIP::btnOK_Click() {
  if (setip::SetIpAddress(link_, EquipIndex_, RowOf(txtEthernet), RowOf(txtEthernetNew), RowOf(txtSubnet)) ==
      setip::Outcome::Closed)
    accept();
}

bool ShowSetIP(const LinkContext& link, const std::string& equipIndex) {
  char* end = nullptr;
  const long index = std::strtol(equipIndex.c_str(), &end, 10);
  const bool unit = index >= 0 && index < SystemClass::kUnitSlots;
  const bool fra = index >= 100 && index < 100 + SystemClass::kFraSlots;
  // The whole text must be a number: "12a" stops at the "a" and is refused. Empty text needs its
  // own test, because strtol gives 0 with end at the terminator and it would pass as unit 0. The
  // range test comes before the narrowing to int16_t and before any slot is looked up.
  if (equipIndex.empty() || *end != '\0' || (!unit && !fra)) return false;
  frmSetIP dlg(link, platform::FrameWindow());
  dlg.Prepare(static_cast<int16_t>(index));
  platform::RunModal(dlg);
  // Means the dialog was shown, whether the user then set an address or cancelled.
  return true;
}
