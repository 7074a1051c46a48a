/*
 * Builds, copies and converts a tagged value: type_ says whether i_, d_, s_ or array_ holds the
 * payload. The numeric conversions are chained, ToI2 through ToI4 and ToI4 through ToR8 unless the
 * value is already integral, so text is parsed in one place only. Element access goes through
 * FlatIndex, which turns one index per dimension into a position in the flat items vector.
 */
#include "control/interface/Variant.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace gctl {

Variant Variant::I2(int16_t v) { Variant r; r.type_ = Type::I2; r.i_ = v; return r; }
Variant Variant::I4(int32_t v) { Variant r; r.type_ = Type::I4; r.i_ = v; return r; }
Variant Variant::R4(float v) { Variant r; r.type_ = Type::R4; r.d_ = v; return r; }
Variant Variant::R8(double v) { Variant r; r.type_ = Type::R8; r.d_ = v; return r; }
// True is held as -1, so ToI4 gives -1 for it; ToBool and ToStr test only for nonzero.
Variant Variant::Bool(bool v) { Variant r; r.type_ = Type::Bool; r.i_ = v ? -1 : 0; return r; }
Variant Variant::Str(std::string v) { Variant r; r.type_ = Type::Str; r.s_ = std::move(v); return r; }

Variant Variant::MakeArray(std::vector<ArrayBound> bounds) {
  Variant r;
  r.type_ = Type::Array;
  r.array_ = std::make_unique<VariantArray>();
  // No bounds means no elements, not the empty product 1. Counts 2 and 3 give 1 * 2 * 3 = 6 items.
  size_t n = bounds.empty() ? 0 : 1;
  for (const auto& b : bounds) n *= b.count;
  r.array_->bounds = std::move(bounds);
  r.array_->items.resize(n);
  return r;
}

Variant::Variant(const Variant& o) : type_(o.type_), i_(o.i_), d_(o.d_), s_(o.s_) {
  // The array is cloned, so the two values never share elements.
  if (o.array_) array_ = std::make_unique<VariantArray>(*o.array_);
}

Variant& Variant::operator=(const Variant& o) {
  if (this != &o) {
    // The copy is made first: if it throws, this value is still unchanged, and the move that
    // follows cannot throw.
    Variant copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Variant::~Variant() = default;

std::optional<double> Variant::ToR8() const {
  switch (type_) {
    case Type::I2: case Type::I4: case Type::Bool: return static_cast<double>(i_);
    case Type::R4: case Type::R8: return d_;
    case Type::Str: {
      if (s_.empty()) return std::nullopt;
      errno = 0;
      char* end = nullptr;
      double v = std::strtod(s_.c_str(), &end);
      // No characters consumed means no number; errno is set when the number is out of range for a
      // double.
      if (errno != 0 || end == s_.c_str()) return std::nullopt;
      while (*end == ' ') ++end;
      // Only trailing spaces may follow the number: "12 " gives 12, "12 V" gives nullopt.
      if (*end != '\0') return std::nullopt;
      return v;
    }
    default: return std::nullopt;
  }
}

std::optional<int32_t> Variant::ToI4() const {
  if (type_ == Type::I2 || type_ == Type::I4 || type_ == Type::Bool) return static_cast<int32_t>(i_);
  auto d = ToR8();
  if (!d || !std::isfinite(*d)) return std::nullopt;
  double r = std::nearbyint(*d);  // banker's rounding, as automation converts
  // Tested after rounding and before the cast, which is undefined out of range: 2147483647.4
  // rounds to 2147483647 and passes, 2147483647.6 fails.
  if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(r);
}

std::optional<int16_t> Variant::ToI2() const {
  auto v = ToI4();
  if (!v || *v < std::numeric_limits<int16_t>::min() || *v > std::numeric_limits<int16_t>::max()) return std::nullopt;
  return static_cast<int16_t>(*v);
}

std::optional<bool> Variant::ToBool() const {
  auto d = ToR8();
  if (!d) return std::nullopt;
  return *d != 0;
}

std::optional<std::string> Variant::ToStr() const {
  switch (type_) {
    case Type::Str: return s_;
    case Type::I2: case Type::I4: return std::to_string(i_);
    case Type::Bool: return std::string(i_ ? "True" : "False");
    case Type::R4: case Type::R8: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", d_);
      return std::string(buf);
    }
    // An empty value has a text form but no numeric one; ToR8 gives nullopt for it.
    case Type::Empty: return std::string();
    default: return std::nullopt;
  }
}

const std::vector<ArrayBound>& Variant::Bounds() const {
  static const std::vector<ArrayBound> none;
  return array_ ? array_->bounds : none;
}

const std::vector<Variant>& Variant::Items() const {
  static const std::vector<Variant> none;
  return array_ ? array_->items : none;
}

long Variant::FlatIndex(const std::vector<int32_t>& idx) const {
  if (!array_ || idx.size() != array_->bounds.size()) return -1;
  long flat = 0, stride = 1;
  for (size_t d = 0; d < idx.size(); ++d) {
    const auto& b = array_->bounds[d];
    // With bounds (lower 1, count 2) and (lower 0, count 3), index {2, 1} gives k = 1 at stride 1,
    // then k = 1 at stride 2, so flat = 3.
    long k = static_cast<long>(idx[d]) - b.lower;
    if (k < 0 || k >= static_cast<long>(b.count)) return -1;
    flat += k * stride;
    stride *= b.count;
  }
  return flat;
}

const Variant* Variant::At(const std::vector<int32_t>& idx) const {
  long f = FlatIndex(idx);
  return f < 0 ? nullptr : &array_->items[static_cast<size_t>(f)];
}

Variant* Variant::At(const std::vector<int32_t>& idx) {
  long f = FlatIndex(idx);
  return f < 0 ? nullptr : &array_->items[static_cast<size_t>(f)];
}

bool Variant::GrowLast(uint32_t more) {
  if (!array_ || array_->bounds.empty()) return false;
  // The last index runs slowest, so growing it appends whole slices.
  array_->bounds.back().count += more;
  // Growing 2 x 3 by 2 makes 2 x 5, 10 items; the first 6 keep their positions. The resize may
  // move the elements, so pointers from At must be fetched again.
  size_t n = 1;
  for (const auto& b : array_->bounds) n *= b.count;
  array_->items.resize(n);
  return true;
}

}  // namespace gctl
