/*
 * Presents one hardware item for adding or editing, with form_ as the state between the controls
 * and the model. A handler normally calls ReadControls to bring form_ up to date, lets SelectType
 * or StoreItem work on it, and calls ShowForm to write the result back. ShowFrames then picks the
 * setting groups that suit the type and the comms mode. tempUnit_ is the dialog's own unit: the
 * mapping and thermocouple windows change it, and StoreItem receives it with the form. While
 * filling_ is up, the type and model boxes can change without running their handlers.
 */
#include "frmNewHardware.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "frmAuxSetup.h"
#include "frmThermo.h"
#include "TreePictures.h"
#include "hardware/ChamberModels.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"
#include "shared/Conversions.h"
#include "shared/WindowRegistry.h"

namespace hwedit {
namespace {

// Sizes are given in twips, 1440 to the inch, so 15 per pixel assumes 96 pixels per inch. The
// division drops the remainder: Px(4800) is 320, Px(3200) is 213 and Px(700) is 46.
constexpr int kTwipsPerPixel = 15;
int Px(int twips) { return twips / kTwipsPerPixel; }

// The box is made without a parent; it gets one, and with it an owner, when its layout is placed
// on a widget. A list with entries starts on its first one, an empty list on none.
QComboBox* List(const QStringList& entries = {}) {
  auto* c = new QComboBox;
  c->addItems(entries);
  return c;
}

// Both ends are included. A list that starts at 1 has its numbers one above their index, so index
// 7 of Numbers(1, 30) is "8", while in Numbers(0, 30) index and number agree.
QStringList Numbers(int from, int to, const QString& prefix = {}) {
  QStringList l;
  for (int i = from; i <= to; ++i) l << prefix + QString::number(i);
  return l;
}

// Clearing and adding both move the current index and so emit currentIndexChanged; a box with a
// handler has to be filled while filling_ is up. A selected value of -1 leaves the list without a
// selection.
void Fill(QComboBox* c, const std::vector<ListEntry>& entries, int selected) {
  c->clear();
  for (const ListEntry& e : entries) c->addItem(QString::fromStdString(e.text), e.data);
  c->setCurrentIndex(selected);
}

// A full stop typed in an octet box moves on to the next box (with its
// text selected) instead of entering the character; leaving a box that
// holds no octet sets it to "0".
class OctetKeys : public QObject {
 public:
  // The box is the filter's parent, so the filter is deleted with it. The last box has a null
  // next_, and a full stop typed there goes to the box like any other key.
  OctetKeys(QLineEdit* box, QLineEdit* next) : QObject(box), box_(box), next_(next) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && next_) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Period) {
        // Moving the focus sends this box a FocusOut, which comes through this same filter, so its
        // text is checked by OctetLeave before the user types in the next box.
        next_->setFocus();
        next_->selectAll();
        // Returning true stops the key press here, which keeps the full stop out of the text.
        return true;
      }
    }
    if (e->type() == QEvent::FocusOut) box_->setText(QString::fromStdString(OctetLeave(box_->text().toStdString())));
    return false;
  }

 private:
  QLineEdit* box_;
  QLineEdit* next_;
};


}  // namespace

frmNewHardware::frmNewHardware(SystemClass& system, HardwareEngine& engine, int commsMode,
                               const HardwareWindowsContext& cx, app::WindowRegistry& windows, QWidget* parent)
    : QDialog(parent),
      system_(system),
      engine_(engine),
      cx_(cx),
      windows_(windows),
      context_(cx.editor()),
      tempUnit_(std::make_unique<UnitClass>()) {
  form_.mode = static_cast<int16_t>(commsMode);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setProperty("HelpContextID", 9);

  tabOptions = new QTabWidget;
  tabOptions->addTab(DetailsPage(), "Equipment Details");
  tabOptions->addTab(SettingsPage(), "Settings");
  auto* top = new QHBoxLayout(this);
  top->addWidget(tabOptions, 1);
  top->addLayout(SideButtons());
  // The widgets must exist by now, as connect needs both ends. Signals are live from here on, so
  // the loading below relies on filling_ to keep the type and model handlers quiet.
  ConnectControls();

  // Load: the unit's defaults, then the designed selections.
  SetEditItemIndex(0);
  SelectType(form_, system_, kTypeUnit, context_.boosterModels);
  ShowForm();
  // These are list positions, not values: GPIB index 7 is address 8, interface index 1 is RS485
  // and slave index 1 is address 1. They come after ShowForm, which would otherwise replace them
  // with what form_ holds.
  cboGpib->setCurrentIndex(7);
  cboCardNum->setCurrentIndex(0);
  cboPortNo->setCurrentIndex(0);
  cboInterfaceType->setCurrentIndex(1);
  cboSlaveAddress->setCurrentIndex(1);
  cboNumAuxChan->setCurrentIndex(0);
  // Copies the selections just made into form_; without this, Form() would still report the values
  // from before them.
  ReadControls();
}

// The position in the type list is used directly as the type code, so the order of TypeNames has
// to match the kType constants. The model list stays empty until ShowForm fills it from
// form_.models.
QWidget* frmNewHardware::DetailsPage() {
  auto* page1 = new QWidget;
  auto* details = new QFormLayout(page1);
  QStringList types;
  for (const std::string& t : TypeNames()) types << QString::fromStdString(t);
  cboType = List(types);
  cboModel = List();
  txtComment = new QLineEdit;
  txtComment->setMaxLength(50);
  imgEquip = new QLabel;
  imgEquip->setFixedSize(Px(4800), Px(3200));
  imgEquip->setAlignment(Qt::AlignCenter);
  imgEquip->setFrameShape(QFrame::Box);
  details->addRow("Type :", cboType);
  details->addRow("Model :", cboModel);
  details->addRow("Comment :", txtComment);
  details->addRow("Photo :", imgEquip);

  return page1;
}

// The five groups share one column and ShowFrames shows those that apply. The unique identifier
// row lies outside them and therefore stays visible for every type.
QWidget* frmNewHardware::SettingsPage() {
  auto* page2 = new QWidget;
  auto* settings = new QVBoxLayout(page2);
  fraGPIB = new QWidget;
  auto* gpibRows = new QFormLayout(fraGPIB);
  cboGpib = List(Numbers(1, 30));
  cboCardNum = List(Numbers(0, 3));
  gpibRows->addRow("GPIB Address :", cboGpib);
  gpibRows->addRow("Card No. :", cboCardNum);
  fraEthernet = EthernetFrame();
  fraSerial = new QWidget;
  auto* serialRows = new QFormLayout(fraSerial);
  cboInterfaceType = List({"RS232", "RS485"});
  cboPortNo = List(Numbers(1, 8, "COM"));
  cboSlaveAddress = List(Numbers(0, 30));
  serialRows->addRow("Serial Interface :", cboInterfaceType);
  serialRows->addRow("Port No.  :", cboPortNo);
  serialRows->addRow("Slave Address :", cboSlaveAddress);
  fraAux = new QWidget;
  auto* auxRows = new QFormLayout(fraAux);
  // The order of the card names matters, because cboNumAuxchan_Click decides by the indexes 1 and
  // 2.
  QStringList cards;
  for (const std::string& c : OptionCardNames()) cards << QString::fromStdString(c);
  cboNumAuxChan = List(cards);
  auxRows->addRow("Options fitted :", cboNumAuxChan);
  fraUsedWith = new QWidget;
  auto* usedRows = new QFormLayout(fraUsedWith);
  cboUnitUsedWith = List();
  cboChanUsedWith = List();
  usedRows->addRow(new QLabel("Used with..."));
  usedRows->addRow("Galvora unit :", cboUnitUsedWith);
  usedRows->addRow("Main Channel :", cboChanUsedWith);
  txtUniqueId = new QLineEdit;
  txtUniqueId->setMaxLength(10);
  auto* idRow = new QFormLayout;
  idRow->addRow("Unique Identifier :", txtUniqueId);
  for (QWidget* w : {fraGPIB, fraEthernet, fraSerial, fraAux, fraUsedWith}) settings->addWidget(w);
  settings->addStretch();
  settings->addLayout(idRow);

  return page2;
}

// Four octet boxes: a full stop moves on to the next box.
QWidget* frmNewHardware::EthernetFrame() {
  auto* frame = new QWidget;
  auto* netRows = new QFormLayout(frame);
  auto* octets = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    txtEthernet[i] = new QLineEdit("0");
    txtEthernet[i]->setMaxLength(3);
    txtEthernet[i]->setAlignment(Qt::AlignCenter);
    txtEthernet[i]->setFixedWidth(Px(700));
    octets->addWidget(txtEthernet[i]);
    if (i < 3) {
      auto* dot = new QLabel(".");
      QFont f = dot->font();
      f.setBold(true);
      dot->setFont(f);
      octets->addWidget(dot);
    }
  }
  octets->addStretch();
  // This needs a second loop because each filter takes a pointer to the following box, which must
  // already have been created.
  for (int i = 0; i < 4; ++i) txtEthernet[i]->installEventFilter(new OctetKeys(txtEthernet[i], i < 3 ? txtEthernet[i + 1] : nullptr));
  txtHost = new QLineEdit;
  txtEthernetPort = new QLineEdit;
  txtEthernetPort->setMaxLength(5);
  netRows->addRow("IP Address :", octets);
  netRows->addRow("Host name :", txtHost);
  netRows->addRow("Port No.  :", txtEthernetPort);
  return frame;
}

// The buttons down the right; those of one type only start hidden.
QVBoxLayout* frmNewHardware::SideButtons() {
  btnOK = SideButton("OK", "object-select");
  btnCancel = SideButton("Cancel", "process-stop");
  btnSearch = SideButton("Search", "system-search");
  btnMap = SideButton("Aux Mapping", "view-list");
  btnThermo = SideButton("Thermocouples", "weather-clear");
  btnSetTemp = SideButton("Set 25'C", "go-jump");
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {btnOK, btnCancel, btnSearch, btnMap, btnThermo, btnSetTemp}) side->addWidget(b);
  side->addStretch();
  // From here on cboNumAuxchan_Click decides whether the first three of these show, and ShowFrames
  // decides for btnSetTemp.
  btnSearch->hide();
  btnMap->hide();
  btnThermo->hide();
  btnSetTemp->hide();
  return side;
}

// currentIndexChanged also fires when code changes a box, hence the filling_ test for type and
// model. The options box goes without it, since its handler only sets button visibility and leaves
// form_ alone.
void frmNewHardware::ConnectControls() {
  connect(cboType, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) cboType_Click();
  });
  connect(cboModel, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) cboModel_Click();
  });
  connect(cboNumAuxChan, &QComboBox::currentIndexChanged, this, [this] { cboNumAuxchan_Click(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearch_Click(); });
  connect(btnMap, &QPushButton::clicked, this, [this] { btnMap_Click(); });
  connect(btnThermo, &QPushButton::clicked, this, [this] { btnThermo_Click(); });
  connect(btnSetTemp, &QPushButton::clicked, this, [this] { btnSetTemp_Click(); });
}

// Defined here because the header only declares UnitClass, and the unique_ptr needs the complete
// type to delete it.
frmNewHardware::~frmNewHardware() = default;

// The index also serves as a state: -1 marks an item being added, the only case in which
// cboModel_Click asks for a chamber driver, and 0 is used while defaults are loaded. Setting it
// here keeps the caption in step.
void frmNewHardware::SetEditItemIndex(int16_t index) {
  form_.editItemIndex = index;
  setWindowTitle(QString::fromStdString(NewHardwareCaption(index)));
}

// Selecting a different type runs cboType_Click at once, so the index may only become -1
// afterwards. If the box already shows the type, no signal comes and the form stays as it was. A
// type outside 0 to 3, such as 7, falls back to 0.
void frmNewHardware::PrepareAdd(int16_t type) {
  SetEditItemIndex(0);
  cboType->setCurrentIndex(type >= 0 && type <= 3 ? type : 0);
  SetEditItemIndex(-1);
}

// A failed load returns false before any control or the caption has changed, so the caller should
// not show the dialog as an edit of that item.
bool frmNewHardware::PrepareEdit(const ItemRef& item) {
  ReadControls();
  if (!LoadItemForEdit(context_.ui, form_, system_, item, *tempUnit_, context_.boosterModels)) return false;
  // The index is already in form_ after the load; passing it through again brings the caption into
  // line.
  SetEditItemIndex(form_.editItemIndex);
  ShowForm();
  cboType->setEnabled(false);
  cboModel->setEnabled(false);
  tabOptions->setCurrentIndex(1);
  return true;
}

// Stores list positions rather than the values shown, so GPIB address 8 is kept as 7, and -1 means
// no selection. Call it before using form_, since typed text exists only in the controls until
// then. The mode, the edit index and the list contents have no control and are left alone.
void frmNewHardware::ReadControls() {
  form_.type = cboType->currentIndex();
  form_.model = cboModel->currentIndex();
  form_.comment = txtComment->text().toStdString();
  form_.uniqueId = txtUniqueId->text().toStdString();
  form_.cardNum = cboCardNum->currentIndex();
  form_.gpib = cboGpib->currentIndex();
  for (int i = 0; i < 4; ++i) form_.octets[i] = txtEthernet[i]->text().toStdString();
  form_.host = txtHost->text().toStdString();
  form_.port = txtEthernetPort->text().toStdString();
  form_.optionCard = cboNumAuxChan->currentIndex();
  form_.unitUsedWith = cboUnitUsedWith->currentIndex();
  form_.channelUsedWith = cboChanUsedWith->currentIndex();
  form_.interfaceType = cboInterfaceType->currentIndex();
  form_.portNo = cboPortNo->currentIndex();
  form_.slaveAddress = cboSlaveAddress->currentIndex();
}

void frmNewHardware::ShowForm() {
  // Without the flag, refilling the model list would run cboModel_Click, whose ReadControls would
  // overwrite form_ with half-filled controls.
  filling_ = true;
  cboType->setCurrentIndex(form_.type);
  Fill(cboModel, form_.models, form_.model);
  txtComment->setText(QString::fromStdString(form_.comment));
  txtUniqueId->setText(QString::fromStdString(form_.uniqueId));
  cboCardNum->setCurrentIndex(form_.cardNum);
  cboGpib->setCurrentIndex(form_.gpib);
  for (int i = 0; i < 4; ++i) txtEthernet[i]->setText(QString::fromStdString(form_.octets[i]));
  txtHost->setText(QString::fromStdString(form_.host));
  txtEthernetPort->setText(QString::fromStdString(form_.port));
  Fill(cboUnitUsedWith, form_.unitsUsedWith, form_.unitUsedWith);
  Fill(cboChanUsedWith, form_.channelsUsedWith, form_.channelUsedWith);
  cboChanUsedWith->setEnabled(form_.channelListEnabled);
  cboInterfaceType->setCurrentIndex(form_.interfaceType);
  cboPortNo->setCurrentIndex(form_.portNo);
  cboSlaveAddress->setCurrentIndex(form_.slaveAddress);
  filling_ = false;
  cboNumAuxChan->setCurrentIndex(form_.optionCard);
  ShowFrames();
  // Called directly because setCurrentIndex emits nothing when the index stays the same. Going
  // from a unit with card 0 to another type with card 0 would otherwise leave the buttons of the
  // old type showing.
  cboNumAuxchan_Click();
}

// Works from form_, so that must be current. In mode 1 a unit shows the GPIB and options groups;
// in any other mode Ethernet takes the place of GPIB. A temperature controller shows the serial
// and "Used with" groups whatever the mode.
void frmNewHardware::ShowFrames() {
  const bool gpib = form_.mode == 1;
  const int type = form_.type;
  const bool instrument = type == kTypeUnit || type == kTypeFra;
  fraGPIB->setVisible(instrument && gpib);
  fraEthernet->setVisible(instrument && !gpib);
  fraSerial->setVisible(type == kTypeTemperatureController);
  fraAux->setVisible(type == kTypeUnit);
  fraUsedWith->setVisible(type != kTypeUnit);
  // Some chamber models talk RS232 only.
  const hardware::ChamberModel* chamber =
      type == kTypeTemperatureController ? hardware::ChamberModelOfCode(form_.model) : nullptr;
  const bool serialOnly = chamber && chamber->serialOnly;
  // Index 0 is RS232. Only the control changes here, and form_ picks it up at the next
  // ReadControls. Choosing a less limited model later unlocks the list but leaves RS232 selected.
  if (serialOnly) cboInterfaceType->setCurrentIndex(0);
  cboInterfaceType->setEnabled(!serialOnly);
  btnSetTemp->setVisible(type == kTypeTemperatureController);
  SetEquipImage();
}

// The type indexes the picture table, so the range test must come first; a box without a selection
// gives -1. The "Other" chamber model shows no picture.
void frmNewHardware::SetEquipImage() {
  static const char* const pictures[] = {"drive-multidisk", "audio-card", "weather-few-clouds", "battery"};
  const bool other = form_.type == kTypeTemperatureController && form_.model == hardware::kOtherChamberModel;
  if (other || form_.type < 0 || form_.type > 3) {
    imgEquip->clear();
    return;
  }
  imgEquip->setPixmap(ThemeIcon(pictures[form_.type]).pixmap(128, 128));
}

// Reading first keeps what the user has typed: ShowForm rewrites every field from form_ and would
// otherwise bring back older text.
void frmNewHardware::cboType_Click() {
  ReadControls();
  SelectType(form_, system_, cboType->currentIndex(), context_.boosterModels);
  ShowForm();
}

// A new model affects only the visible groups, the serial limit and the picture, so ShowFrames is
// enough and the lists are not refilled.
void frmNewHardware::cboModel_Click() {
  ReadControls();
  ShowFrames();
  // An "Other" chamber added here names its driver and settings file now;
  // they are put in place when OK stores the controller.
  if (form_.type == kTypeTemperatureController && form_.model == hardware::kOtherChamberModel &&
      form_.editItemIndex == -1)
    ChooseOtherChamberDriver(context_.ui, form_, context_.instrument, cx_.dataFolder());
}

// Reads the boxes instead of form_, because the signal can arrive before any ReadControls. For a
// unit, card 1 offers the thermocouples, card 2 both thermocouples and mapping, and other cards
// neither.
void frmNewHardware::cboNumAuxchan_Click() {
  const int card = cboNumAuxChan->currentIndex();
  const bool unit = cboType->currentIndex() == kTypeUnit;
  btnSearch->setVisible(system_.CommsMode() == 1 && (unit || cboType->currentIndex() == kTypeFra));
  btnMap->setVisible(unit && card == 2);
  btnThermo->setVisible(unit && (card == 1 || card == 2));
}

// ShowForm runs even after a refusal, so whatever StoreItem changed in form_ is visible while the
// dialog stays open for correction.
void frmNewHardware::btnOK_Click() {
  ReadControls();
  const StoreOutcome outcome = StoreItem(form_, system_, *tempUnit_, engine_, context_);
  ShowForm();
  if (outcome != StoreOutcome::Refused) accept();
}

void frmNewHardware::btnSearch_Click() {
  if (form_.mode == 1) windows_.Show("frmAuto");
  else
    platform::ui().MsgBox("Ethernet broadcast not implemented yet", platform::MsgButtons::OK,
                          platform::MsgIcon::Information);
}

// The index is tested again because the method is public and can be called while its button is
// hidden. The result is copied into tempUnit_ only after OK.
void frmNewHardware::btnMap_Click() {
  if (cboNumAuxChan->currentIndex() != 2) return;
  frmAuxSetup dlg(*tempUnit_, 8, cx_.view, this);
  platform::RunModal(dlg);
  if (dlg.OkPressed()) tempUnit_->Copy(dlg.TempUnit());
}

// frmThermo edits a copy of its own, so Cancel leaves tempUnit_ as it was. Accepted types wait in
// tempUnit_ until OK here passes it to StoreItem.
void frmNewHardware::btnThermo_Click() {
  frmThermo dlg(*tempUnit_, this);
  platform::RunModal(dlg);
  if (dlg.OkPressed()) tempUnit_->Copy(dlg.TempUnit());
}

// Reads the controls first so that the call uses the serial settings now on screen, stored or not.
// The busy object lives until the method returns and so spans the whole call.
void frmNewHardware::btnSetTemp_Click() {
  ReadControls();
  platform::BusyCursor busy;
  SetChamberTo25C(form_, context_);
}

}  // namespace hwedit
