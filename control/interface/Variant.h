#pragma once
// The small value type that crosses the engine's late-bound interface:
// integers, floats, booleans, text (UTF-8 in memory) and arrays with
// bounds. Arrays keep their elements with the first index running fastest,
// as automation arrays do.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gctl {

class Variant;

struct ArrayBound {
  int32_t lower = 0;
  uint32_t count = 0;
};

struct VariantArray {
  std::vector<ArrayBound> bounds;
  std::vector<Variant> items;
};

class Variant {
 public:
  enum class Type { Empty, I2, I4, R4, R8, Bool, Str, Array };

  Variant() = default;
  static Variant I2(int16_t v);
  static Variant I4(int32_t v);
  static Variant R4(float v);
  static Variant R8(double v);
  static Variant Bool(bool v);
  static Variant Str(std::string v);
  // An array with the given bounds, every element empty.
  static Variant MakeArray(std::vector<ArrayBound> bounds);

  Variant(const Variant& o);
  Variant& operator=(const Variant& o);
  Variant(Variant&&) noexcept = default;
  Variant& operator=(Variant&&) noexcept = default;
  ~Variant();

  Type type() const { return type_; }
  bool IsEmpty() const { return type_ == Type::Empty; }
  bool IsArray() const { return type_ == Type::Array; }

  // Conversions as a late-bound call makes them; nullopt when the value
  // cannot be converted (wrong type, out of range, not a number).
  std::optional<int32_t> ToI4() const;
  std::optional<int16_t> ToI2() const;
  std::optional<double> ToR8() const;
  std::optional<bool> ToBool() const;
  std::optional<std::string> ToStr() const;

  // Raw access (the caller checks type()).
  int32_t i4() const { return static_cast<int32_t>(i_); }
  double r8() const { return d_; }
  const std::string& str() const { return s_; }

  // Arrays.
  const std::vector<ArrayBound>& Bounds() const;
  size_t Dims() const { return array_ ? array_->bounds.size() : 0; }
  // Element by its indexes (with the bounds applied); nullptr out of range.
  const Variant* At(const std::vector<int32_t>& idx) const;
  Variant* At(const std::vector<int32_t>& idx);
  // Grows the last dimension by `more` elements (ReDim Preserve).
  bool GrowLast(uint32_t more);
  const std::vector<Variant>& Items() const;

 private:
  long FlatIndex(const std::vector<int32_t>& idx) const;

  Type type_ = Type::Empty;
  int64_t i_ = 0;
  double d_ = 0;
  std::string s_;
  std::unique_ptr<VariantArray> array_;
};

}  // namespace gctl
