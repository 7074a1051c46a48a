#include "PowerBoo.h"

template <class R>
bool PowerBoosterClass::Load(R& r) {
  return hardware::Trapped([&] {
    const hardware::RecordForm form =
        ReadHeadAndTexts(r, kIdBoosterRecord, "Unsupported PowerBooster Class Version!");
    if (form == hardware::RecordForm::Unsupported) return false;
    Model_ = r.ReadI16();
    AssignedToUnit_ = r.ReadI16();
    AssignedToMainChannel_ = r.ReadI16();
    return true;
  });
}

template <class W>
bool PowerBoosterClass::Save(W& w) {
  return hardware::Trapped([&] {
    WriteHeadAndTexts(w, kIdBoosterRecord);
    w.WriteI16(Model_);
    w.WriteI16(AssignedToUnit_);
    w.WriteI16(AssignedToMainChannel_);
    return true;
  });
}

template bool PowerBoosterClass::Load(binio::BinFile&);
template bool PowerBoosterClass::Load(binio::BinReader&);
template bool PowerBoosterClass::Save(binio::BinFile&);
template bool PowerBoosterClass::Save(binio::BinWriter&);

void PowerBoosterClass::Copy(const PowerBoosterClass& src) {
  CopyTexts(src);
  Model_ = src.Model_;
  AssignedToUnit_ = src.AssignedToUnit_;
  AssignedToMainChannel_ = src.AssignedToMainChannel_;
}

std::string PowerBoosterClass::FullName() const {
  return TrimmedNameWithComment() + " (ID: " + TrimmedUniqueId() + ")";
}
