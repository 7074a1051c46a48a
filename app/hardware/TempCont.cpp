/*
 * Reads, writes, copies and describes one chamber controller. Load and Save go through the fields
 * in the same order, head and texts first, so a field added to one has to be added to the other at
 * the same place. Copy also carries the in-use mark, which Save does not write itself.
 */
#include "TempCont.h"
#include "shared/FileIds.h"

namespace {
constexpr hardware::RecordHead kHead = hardware::MakeRecordHead(kIdTempCtrlRecord);
}  // namespace

template <class R>
bool TemperatureControllerClass::Load(R& r) {
  return hardware::Trapped([&] {
    const RecordForm form = ReadHeadAndTexts(r, kHead, "Unsupported TempCtrl Class Version!");
    if (form == RecordForm::Unsupported) return false;
    Model_ = r.ReadI16();
    CardNumber_ = r.ReadI16();
    Address_ = r.ReadI32();
    // For a headerless record Load itself sets neither assignment field.
    if (form == RecordForm::Current) {  // the headerless records carry no assignment
      AssignedToUnit_ = r.ReadI16();
      AssignedToMainChannel_ = r.ReadI16();
    }
    return true;
  });
}

template <class W>
bool TemperatureControllerClass::Save(W& w) {
  return hardware::Trapped([&] {
    WriteHeadAndTexts(w, kHead);
    w.WriteI16(Model_);
    w.WriteI16(CardNumber_);
    w.WriteI32(Address_);
    w.WriteI16(AssignedToUnit_);
    w.WriteI16(AssignedToMainChannel_);
    return true;
  });
}

// The template bodies are visible only here, so a reader or writer type used elsewhere needs its
// own line to link.
template bool TemperatureControllerClass::Load(binio::BinFile&);
template bool TemperatureControllerClass::Load(binio::BinReader&);
template bool TemperatureControllerClass::Save(binio::BinFile&);
template bool TemperatureControllerClass::Save(binio::BinWriter&);
template bool TemperatureControllerClass::Save(schedule::ImageWriter&);

void TemperatureControllerClass::Copy(const TemperatureControllerClass& src) {
  CopyTexts(src);
  Model_ = src.Model_;
  CardNumber_ = src.CardNumber_;
  Address_ = src.Address_;
  InUse_ = src.InUse_;
  AssignedToUnit_ = src.AssignedToUnit_;
  AssignedToMainChannel_ = src.AssignedToMainChannel_;
}

std::string TemperatureControllerClass::FullName() const {
  bool rs485 = CardNumber_ < -100;
  // Code -3 gives RS232 COM3 and -103 gives RS485 COM3, while -100 is still RS232, as COM100.
  int port = rs485 ? -(CardNumber_ + 100) : -CardNumber_;
  return TrimmedNameWithComment() + " on serial Port " + (rs485 ? "RS485" : "RS232") + " COM" +
         std::to_string(port) + ", address " + std::to_string(Address_) + " (ID: " + TrimmedUniqueId() + ")";
}
