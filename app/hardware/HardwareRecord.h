#pragma once
// What is shared by the hardware item records: fixed-width text fields held
// as the bytes the record stores, the trapping of file errors in a record's
// Load and Save, the out-of-range error of the item cursors, and the
// model, addresses and one-line description of units and analysers.
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/cp1252.h"
// The records write the list's image (the bytes of its file, whose length
// is known beforehand) with the schedule library's image writer.
#include "schedule/ScheduleImage.h"
#include "shared/DbgTrace.h"
#include "shared/FileHeads.h"
#include "shared/ProjectPaths.h"

namespace platform {
class Clock;
}

namespace hardware {

// A fixed-width text field. It holds exactly the bytes the record stores
// (code page 1252): NUL bytes until it is first set, then the value cut to
// the width or padded with blanks. Get returns every character, padding
// included; readers trim with TrimString.
template <size_t W>
class FixedText {
 public:
  static constexpr size_t kWidth = W;

  std::string Get() const { return cp1252::ToUtf8(Bytes()); }
  // The stored bytes themselves (code page 1252, padding included).
  std::string_view Bytes() const { return std::string_view(b_.data(), W); }
  void Set(std::string_view utf8) {
    // Plain ASCII is the same in code page 1252: nothing to convert.
    if (cp1252::IsAscii(utf8))
      SetBytes(utf8);
    else
      SetBytes(cp1252::FromUtf8(utf8));
  }
  // A narrower field of an older record, widened with blanks. The bytes
  // may be a part of this field's own (its trimmed text).
  void SetBytes(std::string_view bytes) {
    size_t n = bytes.size() < W ? bytes.size() : W;
    // An empty view may have no storage at all: nothing to copy then.
    if (n != 0) std::memmove(b_.data(), bytes.data(), n);
    std::memset(b_.data() + n, ' ', W - n);
  }
  // A read cut short by the end of the file leaves the field as it was.
  template <class R>
  void Read(R& r) {
    if constexpr (requires { r.TakeInPlace(W); }) {
      if (const unsigned char* at = r.TakeInPlace(W)) {
        std::memcpy(b_.data(), at, W);
        return;
      }
    }
    std::array<char, W> tmp;
    r.Read(tmp.data(), W);
    b_ = tmp;
  }
  // Reads a narrower field of `width` bytes and widens it with blanks.
  template <class R>
  void ReadNarrow(R& r, size_t width) {
    char tmp[W];
    r.Read(tmp, width);
    SetBytes(std::string_view(tmp, width));
  }
  template <class Wr>
  void Write(Wr& w) const {
    w.WriteBytes(b_.data(), W);
  }
  // True when the text trims to nothing (TrimString of Get() is empty):
  // blanks only, up to the end or to a NUL. Nothing is converted or copied.
  bool IsBlank() const {
    const size_t blanks = cp1252::LeadingRun(std::string_view(b_.data(), W), ' ');
    return blanks == W || b_[blanks] == '\0';
  }
  // True when every byte is a blank, as a field blanked by SetBytes is.
  bool IsAllBlanks() const { return cp1252::LeadingRun(std::string_view(b_.data(), W), ' ') == W; }
  bool operator==(const FixedText&) const = default;

 private:
  std::array<char, W> b_{};
};

// A path field that is not all blanks put into its project-relative form
// (CreateRelativePath of its text, worked on the stored bytes). A blank
// field becomes blanks without asking for the project folder.
template <size_t W>
void MakeTextProjectRelative(FixedText<W>& path) {
  if (path.IsBlank()) {
    path.SetBytes(std::string_view());
    return;
  }
  // A path that keeps its form is only trimmed, within the field itself.
  std::string relative;
  path.SetBytes(RelativeStoredPath(path.Bytes(), relative));
}

// A path field put into its project-relative form. Most of a document's
// path fields are unused and all blanks, which is what they would become:
// they are left as they are, and only the others are worked on.
template <size_t W>
void MakeProjectRelative(FixedText<W>& path) {
  if (!path.IsAllBlanks()) MakeTextProjectRelative(path);
}

// The reason the last record Load or Save on this thread answered False:
// the file error's description, or empty when the record refused without
// an error (an unsupported version). The hardware list and the experiment
// put it into their messages.
const std::string& RecordError();
void SetRecordError(std::string text);
void ClearRecordError();

// Runs a record's body; a file error (short file, read or write failure)
// is kept as the record error and answered with False.
template <class F>
bool Trapped(F&& body) {
  try {
    ClearRecordError();
    return body();
  } catch (const std::exception& e) {
    SetRecordError(e.what());
    return false;
  }
}

// The program's date value at the wall time of `clock`: days since
// 30 December 1899, local time.
double NowDate(const platform::Clock& clock);

// Run-time error 9 of an item cursor outside its array.
[[noreturn]] void SubscriptOutOfRange();

// The item in slot `index` of a fixed array, created on first access; an
// index outside the array raises run-time error 9 and creates nothing.
template <class T, size_t N>
T& CreatedSlot(std::array<std::unique_ptr<T>, N>& slots, int index) {
  if (index < 0 || index >= static_cast<int>(N)) SubscriptOutOfRange();
  if (!slots[index]) slots[index] = std::make_unique<T>();
  return *slots[index];
}

// The fixed slots of one kind of small item, made together on first access
// of any of them: a list read from a file fills every slot, and one block
// per kind costs one allocation where one per slot costs a hundred. An
// index outside the slots raises run-time error 9 and creates nothing.
template <class T, size_t N>
class SlotBlock {
 public:
  T& At(int index) {
    if (index < 0 || index >= static_cast<int>(N)) SubscriptOutOfRange();
    // Each item's own constructor sets every field; the block is not
    // cleared before it as well.
    if (!items_) items_.reset(new std::array<T, N>);
    return (*items_)[static_cast<size_t>(index)];
  }
  // A new item in slot `index`, in place of the one there.
  void Reset(int index) {
    T& item = At(index);
    std::destroy_at(&item);
    std::construct_at(&item);
  }

 private:
  std::unique_ptr<std::array<T, N>> items_;
};

// Copies each of `count` slots of `src` into the same slot of `dst`. The
// source item is reached through src's own cursor, as its other users reach
// it, so src's cursor is left on the last slot.
template <class Owner, class Item>
void CopySlotsThroughCursor(Owner& dst, Owner& src, int count, void (Owner::*setCursor)(int16_t),
                            Item& (Owner::*current)(), Item& (Owner::*at)(int)) {
  for (int16_t i = 0; i < count; ++i) {
    (src.*setCursor)(i);
    (dst.*at)(i).Copy((src.*current)());
  }
}

// Dotted text of an IPv4 address held with its first octet in the low byte.
std::string DottedAddress(int32_t address);

// The head of one kind of record: its class id and the 48 bytes Save writes
// for it (the id and the version "1", each padded with blanks), which is
// how nearly every record read starts.
struct RecordHead {
  static constexpr size_t kIdWidth = 32;
  static constexpr size_t kVersionWidth = 16;
  const char* id;
  std::array<char, kIdWidth + kVersionWidth> current;

  // Whether the 48 bytes at `at` are `current`. Compared eight bytes at a
  // time rather than with memcmp: every record read starts here, and a
  // checked or traced build (the sanitizers, the fuzzer's comparison hooks)
  // wraps each memcmp call in work many times the comparison's own.
  bool Matches(const unsigned char* at) const {
    uint64_t differ = 0;
    for (size_t i = 0; i < current.size(); i += sizeof(uint64_t)) {
      uint64_t a, b;
      std::memcpy(&a, at + i, sizeof a);
      std::memcpy(&b, current.data() + i, sizeof b);
      differ |= a ^ b;
    }
    return differ == 0;
  }
};
static_assert((RecordHead::kIdWidth + RecordHead::kVersionWidth) % sizeof(uint64_t) == 0);

constexpr RecordHead MakeRecordHead(const char* id) {
  RecordHead head{id, {}};
  size_t n = 0;
  for (; id[n] != '\0' && n < RecordHead::kIdWidth; ++n) head.current[n] = id[n];
  for (; n < RecordHead::kIdWidth; ++n) head.current[n] = ' ';
  head.current[n++] = '1';
  for (; n < head.current.size(); ++n) head.current[n] = ' ';
  return head;
}

// The three texts of an item record as they lie in it, one after the
// other: identity, name and comment. Bytes in memory are copied as one
// block; any other read goes field by field, so that a read cut short
// leaves the field it ends in, and those behind, as they were.
struct ItemTexts {
  FixedText<16> uniqueId;
  FixedText<64> name;
  FixedText<512> comment;

  template <class R>
  void Read(R& r) {
    if constexpr (requires { r.TakeInPlace(sizeof(ItemTexts)); }) {
      if (const unsigned char* at = r.TakeInPlace(sizeof(ItemTexts))) {
        std::memcpy(static_cast<void*>(this), at, sizeof(ItemTexts));
        return;
      }
    }
    uniqueId.Read(r);
    name.Read(r);
    comment.Read(r);
  }
  template <class Wr>
  void Write(Wr& w) const {
    w.WriteBytes(this, sizeof(ItemTexts));
  }
};
static_assert(sizeof(ItemTexts) == 16 + 64 + 512 && std::is_trivially_copyable_v<ItemTexts>);

// What the unit, analyser, booster and chamber controller records share:
// their head (class id and version), then identity, name and comment (16,
// 64 and 512 characters; 10, 50 and 200 in the headerless version "0").
class ItemRecord {
 public:
  std::string UniqueId() const { return texts_.uniqueId.Get(); }
  void SetUniqueId(const std::string& v) { texts_.uniqueId.Set(v); }
  // Display name; a slot whose trimmed name is empty is free.
  std::string Name() const { return texts_.name.Get(); }
  // True when the trimmed name is empty (the slot is free).
  bool NameIsBlank() const { return texts_.name.IsBlank(); }
  void SetName(const std::string& v) { texts_.name.Set(v); }
  std::string Comment() const { return texts_.comment.Get(); }
  void SetComment(const std::string& v) { texts_.comment.Set(v); }
  // Record head of the last Load or Save ("0" after a headerless record).
  const std::string& RecordVersion() const { return version_; }

 protected:
  // What a record's head says of the rest: the headerless version "0", the
  // current version "1", or any other version, which is not read.
  enum class RecordForm { Headerless, Current, Unsupported };
  // Reads the head (its version becomes RecordVersion()) and, for versions
  // "0" and "1", the three texts. Any other version reads nothing more and
  // traces `unsupported`.
  template <class R>
  RecordForm ReadHeadAndTexts(R& r, const RecordHead& head, const char* unsupported);
  // Writes the head (version "1") and the three texts.
  template <class W>
  void WriteHeadAndTexts(W& w, const RecordHead& head) {
    classId_ = head.id;
    version_.assign(1, '1');
    w.WriteBytes(head.current.data(), head.current.size());
    texts_.Write(w);
  }
  void CopyTexts(const ItemRecord& o) {
    texts_ = o.texts_;
  }
  // Name, bracketed comment when there is one (both trimmed).
  std::string TrimmedNameWithComment() const;
  std::string TrimmedUniqueId() const;

  // The record's class id (one of the kId...Record texts, which live as long
  // as the program; empty after a headerless record).
  const char* classId_ = "";
  std::string version_;
  ItemTexts texts_;
};

// What the booster and chamber controller records add: the model, the unit
// slot (0-11; 1000 not placed, the unused equipment store) and main channel
// (0-7) the item serves, and whether a run holds it.
class PlacedItemRecord : public ItemRecord {
 public:
  int16_t Model() const { return Model_; }
  void SetModel(int16_t v) { Model_ = v; }
  int16_t AssignedToUnit() const { return AssignedToUnit_; }
  void SetAssignedToUnit(int16_t v) { AssignedToUnit_ = v; }
  int16_t AssignedToMainChannel() const { return AssignedToMainChannel_; }
  void SetAssignedToMainChannel(int16_t v) { AssignedToMainChannel_ = v; }
  bool InUse() const { return InUse_; }
  void SetInUse(bool v) { InUse_ = v; }

 protected:
  int16_t Model_ = 0;
  int16_t AssignedToUnit_ = 0;
  int16_t AssignedToMainChannel_ = 0;
  bool InUse_ = false;
};

// What the unit and analyser records add: the model and the card, GPIB
// address, network address and port by which the instrument is reached.
class InstrumentRecord : public ItemRecord {
 public:
  int16_t Model() const { return Model_; }
  void SetModel(int16_t v) { Model_ = v; }
  int16_t CardNumber() const { return CardNumber_; }
  void SetCardNumber(int16_t v) { CardNumber_ = v; }
  int16_t GpibAddress() const { return GpibAddress_; }
  void SetGpibAddress(int16_t v) { GpibAddress_ = v; }
  // IPv4 address with its first octet in the low byte.
  int32_t IpAddress() const { return IpAddress_; }
  void SetIpAddress(int32_t v) { IpAddress_ = v; }
  int16_t PortNumber() const { return PortNumber_; }
  void SetPortNumber(int16_t v) { PortNumber_ = v; }
  // One line describing the instrument from its trimmed name with comment:
  // GPIB or network form by the hardware list's communication mode
  // (SystemClass::CommsMode: 1 GPIB).
  std::string FullName(int16_t commsMode) const;

 protected:
  // Model, card number and address. The headerless version has one address
  // field: a network address, or a GPIB address of 1-30, which then fills
  // both. The port, which the versions keep differently, is left to the
  // record.
  template <class R>
  void ReadAddress(R& r, bool legacy) {
    Model_ = r.ReadI16();
    CardNumber_ = r.ReadI16();
    if (legacy) {
      IpAddress_ = r.ReadI32();
      if (IpAddress_ >= 1 && IpAddress_ <= 30) GpibAddress_ = static_cast<int16_t>(IpAddress_);
    } else {
      GpibAddress_ = r.ReadI16();
      IpAddress_ = r.ReadI32();
    }
  }
  // The head (version "1") and the three texts, then model, card number,
  // GPIB address, network address and port.
  template <class W>
  void WriteHeadTextsAndAddress(W& w, const RecordHead& head) {
    WriteHeadAndTexts(w, head);
    w.WriteI16(Model_);
    w.WriteI16(CardNumber_);
    w.WriteI16(GpibAddress_);
    w.WriteI32(IpAddress_);
    w.WriteI16(PortNumber_);
  }
  void CopyTextsAndAddress(const InstrumentRecord& o) {
    CopyTexts(o);
    Model_ = o.Model_;
    CardNumber_ = o.CardNumber_;
    GpibAddress_ = o.GpibAddress_;
    IpAddress_ = o.IpAddress_;
    PortNumber_ = o.PortNumber_;
  }

  int16_t Model_ = 0;
  int16_t CardNumber_ = 0;
  int16_t GpibAddress_ = 0;
  int32_t IpAddress_ = 0;
  int16_t PortNumber_ = 0;
};

}  // namespace hardware

// ---- implementation of the template ------------------------------------------

template <class R>
hardware::ItemRecord::RecordForm hardware::ItemRecord::ReadHeadAndTexts(R& r, const RecordHead& head,
                                                                        const char* unsupported) {
  if constexpr (requires { r.TakeInPlace(head.current.size()); }) {
    // Bytes in memory that hold the head Save writes are the current
    // version, told by one comparison; any other head is read field by
    // field from its start.
    if (const unsigned char* at = r.TakeInPlace(head.current.size())) {
      if (head.Matches(at)) {
        version_.assign(1, '1');
        classId_ = head.id;
        texts_.Read(r);
        return RecordForm::Current;
      }
      r.Rewind(head.current.size());
    }
  }
  ReadRecordHeadInto(r, head.id, version_);
  const bool headerless = version_.size() == 1 && version_[0] == '0';
  classId_ = headerless ? "" : head.id;
  if (headerless) {
    texts_.uniqueId.ReadNarrow(r, 10);
    texts_.name.ReadNarrow(r, 50);
    texts_.comment.ReadNarrow(r, 200);
    return RecordForm::Headerless;
  }
  if (version_.size() == 1 && version_[0] == '1') {
    texts_.Read(r);
    return RecordForm::Current;
  }
  DbgBox(unsupported);
  return RecordForm::Unsupported;
}
