/*
 * Reads, writes, copies and labels a booster's record, Load and Save dealing first with the shared
 * head and texts and then with the same three 16-bit fields.
 */
#include "PowerBoo.h"
#include "shared/FileIds.h"

namespace {
constexpr hardware::RecordHead kHead = hardware::MakeRecordHead(kIdBoosterRecord);
}  // namespace

template <class R>
bool PowerBoosterClass::Load(R& r) {
  return hardware::Trapped([&] {
    const RecordForm form = ReadHeadAndTexts(r, kHead, "Unsupported PowerBooster Class Version!");
    if (form == RecordForm::Unsupported) return false;
    // Both accepted record forms end with these fields, so their order here must match Save.
    Model_ = r.ReadI16();
    AssignedToUnit_ = r.ReadI16();
    AssignedToMainChannel_ = r.ReadI16();
    return true;
  });
}

template <class W>
bool PowerBoosterClass::Save(W& w) {
  return hardware::Trapped([&] {
    WriteHeadAndTexts(w, kHead);
    w.WriteI16(Model_);
    w.WriteI16(AssignedToUnit_);
    w.WriteI16(AssignedToMainChannel_);
    return true;
  });
}

// The templates are defined in this source file, so a reader or writer type without a line here
// fails to link.
template bool PowerBoosterClass::Load(binio::BinFile&);
template bool PowerBoosterClass::Load(binio::BinReader&);
template bool PowerBoosterClass::Save(binio::BinFile&);
template bool PowerBoosterClass::Save(binio::BinWriter&);
template bool PowerBoosterClass::Save(schedule::ImageWriter&);

void PowerBoosterClass::Copy(const PowerBoosterClass& src) {
  CopyTexts(src);
  Model_ = src.Model_;
  AssignedToUnit_ = src.AssignedToUnit_;
  AssignedToMainChannel_ = src.AssignedToMainChannel_;
}

std::string PowerBoosterClass::FullName() const {
  return TrimmedNameWithComment() + " (ID: " + TrimmedUniqueId() + ")";
}
