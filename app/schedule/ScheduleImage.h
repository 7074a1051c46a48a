#pragma once
// A schedule's image in memory, read and written field by field without
// the file road's per-call work.
//
// ImageWriter: the image's length is known before the first field is
// written (the header and a record per step), so the bytes are made once
// at that length and every field is copied into its place; a longer image
// than foreseen still grows as it must.
//
// ImageReader: reads a source's bytes in memory where they lie, with the
// outcome and messages of a file opened over them (BinFile): a read past
// the end is a FormatError naming the source.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/binio.h"

namespace schedule {

class ImageWriter : public binio::WriterOps<ImageWriter> {
 public:
  // Writes into the storage of `buffer` (its contents are not kept), made
  // `length` bytes long.
  ImageWriter(std::vector<uint8_t> buffer, size_t length) : buf_(std::move(buffer)) { buf_.resize(length); }
  [[gnu::always_inline]] void Write(const void* p, size_t n) {
    if (n > buf_.size() - at_) Grow(n);
    std::memcpy(buf_.data() + at_, p, n);
    at_ += n;
  }
  // Room for the next n bytes, written over by the caller.
  [[gnu::always_inline]] unsigned char* SpaceInPlace(size_t n) {
    if (n > buf_.size() - at_) Grow(n);
    unsigned char* at = buf_.data() + at_;
    at_ += n;
    return at;
  }
  // The bytes written, in the storage handed in.
  std::vector<uint8_t> Take() {
    buf_.resize(at_);
    return std::move(buf_);
  }

 private:
  [[gnu::noinline]] void Grow(size_t n) { buf_.resize(at_ + n > 2 * buf_.size() ? at_ + n : 2 * buf_.size()); }

  std::vector<uint8_t> buf_;
  size_t at_ = 0;
};

class ImageReader : public binio::ReaderOps<ImageReader> {
 public:
  // The source must be in memory; its bytes and name are borrowed.
  explicit ImageReader(const binio::ByteSource& source)
      : p_(static_cast<const unsigned char*>(source.Data())), size_(source.Size()), name_(source.Name()) {}
  [[gnu::always_inline]] void Read(void* out, size_t n) {
    if (n > size_ - pos_) ShortRead();
    std::memcpy(out, p_ + pos_, n);
    pos_ += n;
  }
  // The bytes left from the current position on, where they lie, and a
  // move past `n` of them (read by other means).
  size_t Remaining() const { return size_ - pos_; }
  const unsigned char* Here() const { return p_ + pos_; }
  void Skip(size_t n) { pos_ += n; }
  void Rewind(int64_t n) {
    const int64_t p = static_cast<int64_t>(pos_) - n;
    if (p < 0) throw binio::IoError("rewind before start of " + name_);
    pos_ = static_cast<uint64_t>(p) > size_ ? size_ : static_cast<size_t>(p);
  }

 private:
  // Kept out of Read, so that a field's read is a copy of its few bytes.
  [[noreturn, gnu::noinline, gnu::cold]] void ShortRead() {
    pos_ = size_;  // a short read takes what there was, as a file's does
    throw binio::FormatError("unexpected end of file " + name_);
  }

  const unsigned char* p_;
  size_t size_;
  const std::string& name_;
  size_t pos_ = 0;
};

// Reads bytes known to be there (a whole step record that lies before the
// end of the image): each field is a copy of its few bytes, with no check.
class BlockReader : public binio::ReaderOps<BlockReader> {
 public:
  explicit BlockReader(const unsigned char* p) : p_(p) {}
  [[gnu::always_inline]] void Read(void* out, size_t n) {
    std::memcpy(out, p_ + pos_, n);
    pos_ += n;
  }
  // The next n bytes where they lie, passed over.
  [[gnu::always_inline]] const unsigned char* TakeInPlace(size_t n) {
    const unsigned char* at = p_ + pos_;
    pos_ += n;
    return at;
  }
  size_t Pos() const { return pos_; }

 private:
  const unsigned char* p_;
  size_t pos_ = 0;
};

}  // namespace schedule
