/*
 * Holds a unit's channel access, its record reading and writing, and its copying. Channels are
 * reached either by an explicit index or through a cursor kept for each kind, and both ways pass
 * the same range check. Load and Save handle the unit's own fields first and then its main,
 * auxiliary T and auxiliary V channels, an order the two must share.
 */
#include "Unit.h"

#include "hardware/System.h"
#include "shared/FileIds.h"

UnitClass::UnitClass() = default;
UnitClass::~UnitClass() = default;

namespace {

constexpr hardware::RecordHead kHead = hardware::MakeRecordHead(kIdUnitRecord);

// The channel at `index`; an index outside the array is run-time error 9.
template <class T, size_t N>
T& Channel(std::array<T, N>& channels, int index) {
  // The check comes before the cast because a negative index would turn into a huge unsigned one.
  if (index < 0 || index >= static_cast<int>(N)) hardware::SubscriptOutOfRange();
  return channels[static_cast<size_t>(index)];
}

}  // namespace

MainChannelClass& UnitClass::MainChannelAt(int index) { return Channel(main_, index); }
AuxTChannelClass& UnitClass::AuxTChannelAt(int index) { return Channel(auxT_, index); }
AuxVChannelClass& UnitClass::AuxVChannelAt(int index) { return Channel(auxV_, index); }
MainChannelClass& UnitClass::MainChannel() { return Channel(main_, MainChannelIndex_); }
AuxTChannelClass& UnitClass::AuxTChannel() { return Channel(auxT_, AuxTChannelIndex_); }
AuxVChannelClass& UnitClass::AuxVChannel() { return Channel(auxV_, AuxVChannelIndex_); }

template <class R>
bool UnitClass::Load(R& r) {
  return hardware::Trapped([&] {
    const RecordForm form = ReadHeadAndTexts(r, kHead, "Unsupported Unit Class Version!");
    if (form == RecordForm::Unsupported) return false;
    ReadAddress(r, form == RecordForm::Headerless);
    if (form == RecordForm::Headerless) {
      // The value is dropped, but the read must stay: it moves the reader on to the option card.
      r.ReadI16();  // the stored port gives way to the units' fixed port
      PortNumber_ = 7350;
    } else {
      PortNumber_ = r.ReadI16();
    }
    OptionCard_ = r.ReadI16();
    return LoadChannels(r);
  });
}

template <class R>
bool UnitClass::LoadChannels(R& r) {
  // The first channel that fails ends the load, and the channels read before it keep their new
  // contents.
  for (int i = 0; i < kMainChannels; ++i)
    if (!MainChannelAt(i).Load(r)) return false;
  for (int i = 0; i < kAuxTChannels; ++i)
    if (!AuxTChannelAt(i).Load(r)) return false;
  for (int i = 0; i < kAuxVChannels; ++i)
    if (!AuxVChannelAt(i).Load(r)) return false;
  return true;
}

template <class W>
bool UnitClass::Save(W& w) {
  return hardware::Trapped([&] {
    WriteHeadTextsAndAddress(w, kHead);
    w.WriteI16(OptionCard_);
    for (int i = 0; i < kMainChannels; ++i)
      if (!MainChannelAt(i).Save(w)) return false;
    for (int i = 0; i < kAuxTChannels; ++i)
      if (!AuxTChannelAt(i).Save(w)) return false;
    for (int i = 0; i < kAuxVChannels; ++i)
      if (!AuxVChannelAt(i).Save(w)) return false;
    return true;
  });
}

template bool UnitClass::Load(binio::BinFile&);
template bool UnitClass::Load(binio::BinReader&);
template bool UnitClass::Save(binio::BinFile&);
template bool UnitClass::Save(binio::BinWriter&);
template bool UnitClass::Save(schedule::ImageWriter&);

void UnitClass::Copy(UnitClass& src) {
  // Copying a unit onto itself changes nothing, not even the cursors.
  if (&src == this) return;
  CopyTextsAndAddress(src);
  OptionCard_ = src.OptionCard_;
  using U = UnitClass;
  using hardware::CopySlotsThroughCursor;
  CopySlotsThroughCursor(*this, src, kMainChannels, &U::SetMainChannelIndex, &U::MainChannel, &U::MainChannelAt);
  CopySlotsThroughCursor(*this, src, kAuxTChannels, &U::SetAuxTChannelIndex, &U::AuxTChannel, &U::AuxTChannelAt);
  CopySlotsThroughCursor(*this, src, kAuxVChannels, &U::SetAuxVChannelIndex, &U::AuxVChannel, &U::AuxVChannelAt);
  InUse_ = src.InUse_;
  CreatedInActiveX_ = src.CreatedInActiveX_;
  // The cursors are taken last because the slot copies above are handed this class's cursor
  // setters and work through them; set earlier, they could be overwritten.
  MainChannelIndex_ = src.MainChannelIndex_;
  AuxVChannelIndex_ = src.AuxVChannelIndex_;
  AuxTChannelIndex_ = src.AuxTChannelIndex_;
}

// Counts the main channels with a nonzero status, from 0 to kMainChannels; auxiliary channels do
// not count.
int16_t UnitClass::GetNumberOfActiveChannels() {
  int16_t n = 0;
  for (int i = 0; i < kMainChannels; ++i)
    if (MainChannelAt(i).Status() != 0) ++n;
  return n;
}
