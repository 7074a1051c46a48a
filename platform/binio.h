#pragma once
// Little-endian binary records: 16/32-bit integers, 32/64-bit floats,
// 16-bit booleans (0 / -1), OLE dates (days since 30 December 1899 as a
// double) and fixed-width code page 1252 text, blank-padded.
//
// BinFile reads and writes at the file's current position, like the
// record loaders expect. BinReader and BinWriter do the same over memory.
// Reading past the end throws binio::FormatError: a short file never
// yields garbage values.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileIdentity.h"
#include "cp1252.h"

namespace binio {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that could not be opened, read or written. Where the system gave
// a reason (errno), Code() carries it; otherwise it is a general I/O error.
class IoError : public std::runtime_error {
 public:
  explicit IoError(const std::string& what, int err = 0) : std::runtime_error(what), err_(err) {}
  std::error_code Code() const {
    return err_ ? std::error_code(err_, std::generic_category()) : std::make_error_code(std::errc::io_error);
  }

 private:
  int err_;
};

// Encoding helpers shared by every reader and writer below.
template <class T>
inline T FromLE(const unsigned char* p) {
  static_assert(std::is_trivially_copyable_v<T>);
  T v;
  std::memcpy(&v, p, sizeof(T));  // little-endian host (x86_64, arm64)
  return v;
}
template <class T>
inline void ToLE(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

// Fixed-width text: UTF-8 in memory, code page 1252 in the record, cut or
// padded with `pad` to exactly `width` bytes.
inline std::string EncodeFixed(std::string_view text, size_t width, char pad = ' ') {
  std::string b = cp1252::FromUtf8(text);
  b.resize(width, pad);
  return b;
}

// A document in memory is read and written a field at a time, each field
// first checked against the end of the bytes. The fuzz build keeps those
// checks out of line, where its coverage leaves them out (the comparisons
// of a position with an end teach the fuzzer nothing, and traced in every
// field they were a tenth of a document's reading); elsewhere they are
// inlined.
#ifdef GALVORA_FUZZ_BUILD
#define BINIO_FUZZ_OUTLINE [[gnu::noinline]]
#else
#define BINIO_FUZZ_OUTLINE
#endif

// Common read operations, given a Source with Read(void*, size_t).
template <class Derived>
class ReaderOps {
 public:
  int16_t ReadI16() { return Get<int16_t>(); }
  uint16_t ReadU16() { return Get<uint16_t>(); }
  int32_t ReadI32() { return Get<int32_t>(); }
  uint32_t ReadU32() { return Get<uint32_t>(); }
  int64_t ReadI64() { return Get<int64_t>(); }
  float ReadF32() { return Get<float>(); }
  double ReadF64() { return Get<double>(); }
  uint8_t ReadU8() { return Get<uint8_t>(); }
  // 16-bit boolean: 0 is false, anything else true.
  bool ReadBool() { return Get<int16_t>() != 0; }
  double ReadDate() { return Get<double>(); }
  // Fixed-width text as stored (converted to UTF-8, nothing trimmed).
  std::string ReadText(size_t width) {
    char small[64];  // a record's short texts (ids, versions) need no buffer of their own
    if (width <= sizeof small) {
      if (width) self().Read(small, width);
      return cp1252::ToUtf8(std::string_view(small, width));
    }
    std::string raw(width, '\0');
    self().Read(raw.data(), width);
    return cp1252::ToUtf8(raw);
  }
  std::vector<uint8_t> ReadBytes(size_t n) {
    std::vector<uint8_t> v(n);
    if (n) self().Read(v.data(), n);
    return v;
  }

 private:
  template <class T>
  T Get() {
    // A value whose bytes lie whole in memory is read where they lie; any
    // other read goes through Read, which reports a short one.
    if constexpr (requires(Derived& d) { d.TakeInPlace(sizeof(T)); }) {
      if (const unsigned char* at = self().TakeInPlace(sizeof(T))) return FromLE<T>(at);
    }
    unsigned char b[sizeof(T)];
    self().Read(b, sizeof(T));
    return FromLE<T>(b);
  }
  Derived& self() { return static_cast<Derived&>(*this); }
};

template <class Derived>
class WriterOps {
 public:
  void WriteI16(int16_t v) { Put(v); }
  void WriteU16(uint16_t v) { Put(v); }
  void WriteI32(int32_t v) { Put(v); }
  void WriteU32(uint32_t v) { Put(v); }
  void WriteI64(int64_t v) { Put(v); }
  void WriteF32(float v) { Put(v); }
  void WriteF64(double v) { Put(v); }
  void WriteU8(uint8_t v) { Put(v); }
  void WriteBool(bool v) { Put<int16_t>(v ? -1 : 0); }
  void WriteDate(double v) { Put(v); }
  void WriteText(std::string_view text, size_t width, char pad = ' ') {
    // Plain ASCII (a record's ids and versions) is the same in code page
    // 1252: a short field is made up on the stack, with nothing converted.
    char small[64];
    if (width <= sizeof small && cp1252::IsAscii(text)) {
      const size_t n = text.size() < width ? text.size() : width;
      if (n) std::memcpy(small, text.data(), n);
      std::memset(small + n, pad, width - n);
      if (width) self().Write(small, width);
      return;
    }
    std::string b = EncodeFixed(text, width, pad);
    if (width) self().Write(b.data(), width);
  }
  void WriteBytes(const void* p, size_t n) {
    if (n) self().Write(p, n);
  }

 private:
  template <class T>
  void Put(T v) {
    // Into memory the value is written in place.
    if constexpr (requires(Derived& d) { d.SpaceInPlace(sizeof(T)); }) {
      if (unsigned char* at = self().SpaceInPlace(sizeof(T))) return ToLE<T>(at, v);
    }
    unsigned char b[sizeof(T)];
    ToLE<T>(b, v);
    self().Write(b, sizeof(T));
  }
  Derived& self() { return static_cast<Derived&>(*this); }
};

// True when the user may not write the file `st` describes: it gives its
// owner no write permission (the user made it read-only), or the system
// grants this user none. The owner's bit counts even for a user the system
// lets write anything.
inline bool IsReadOnlyFile(const std::string& path, const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Whether a new file may be made at `path` as CreateNewFile makes it,
// asked without changing anything: throws IoError with CreateNewFile's
// reason when it may not (a link at the name, dangling or not; a folder or
// anything else that is not a plain file; a file the user made read-only
// (IsReadOnlyFile); a file a run writes or waits on, marked by this
// program's engine or another program's, or one whose mark cannot be
// asked). Answers whether a plain file is there, which CreateNewFile
// would replace. A caller that makes several files together asks this of
// each before it makes the first, so that a refusal leaves every one of
// them as it was.
inline bool CheckNewFileAllowed(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode))
    throw IoError("cannot create file " + path + ": the name is a link, and a new file is never written through a link",
                  ELOOP);
  if (!S_ISREG(st.st_mode)) throw IoError("cannot create file " + path + ": the name is taken by a folder or device", EEXIST);
  if (IsReadOnlyFile(path, st)) throw IoError("cannot replace file " + path + ": the file is read-only", EACCES);
  if (platform::MarkedBeingWritten(path))
    throw IoError("cannot replace file " + path + ": it is being written (a run's data file), and a file being "
                  "written is never replaced",
                  EBUSY);
  return true;
}

// Creates `path` as a new, empty file and returns its descriptor (opened
// with `access`, O_WRONLY or O_RDWR). What CheckNewFileAllowed refuses is
// refused. A plain file already there is one its caller has chosen to
// replace: its name is removed first (which writes nothing into it or into
// any other name it has). The new file is then created exclusively, so a
// name taken again in between is refused too. The new file carries the
// mark of a file being written for as long as its descriptor stays open
// (platform::MarkBeingWritten). Throws IoError with the reason in words fit
// for the user.
inline int CreateNewFile(const std::string& path, int access = O_WRONLY) {
  if (CheckNewFileAllowed(path) && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
    const int err = errno;
    throw IoError("cannot replace file " + path + ": " + std::strerror(err), err);
  }
  const int fd = ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    if (err == EEXIST || err == ELOOP)
      throw IoError("cannot create file " + path + ": the name was taken by something else while the file was made",
                    err);
    throw IoError("cannot create file " + path + ": " + std::strerror(err), err);
  }
  platform::MarkBeingWritten(fd);
  return fd;
}

// Opens `path` for appending (a log, a table that grows line by line),
// creating it when missing. The name is never followed: a link at it,
// dangling or not, is refused, so an appended line never lands in a file
// the name was made to point at. Throws IoError naming the file.
inline std::FILE* OpenForAppend(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP)
      throw IoError("cannot write to file " + path + ": the name is a link, and a file is never written through a link",
                    err);
    throw IoError("cannot write to file " + path + ": " + std::strerror(err), err);
  }
  std::FILE* f = ::fdopen(fd, "ab");
  if (!f) {
    const int err = errno;
    ::close(fd);
    throw IoError("cannot write to file " + path + ": " + std::strerror(err), err);
  }
  return f;
}

// Where a reader's bytes come from: the file at a path, or bytes already in
// memory (a check that reads many inputs and wants no file for each). Both
// are read through BinFile, so a reader's checks and messages are the same
// for either; Name() is what the messages call it. Bytes in memory are
// borrowed: they must outlive every file opened over them.
class ByteSource {
 public:
  static ByteSource File(std::string path) { return ByteSource(std::move(path), nullptr, 0); }
  static ByteSource Memory(std::string name, const void* data, size_t size) {
    static const unsigned char kNothing = 0;  // fmemopen wants a buffer even for no bytes
    return ByteSource(std::move(name), data ? data : &kNothing, size);
  }
  const std::string& Name() const { return name_; }
  bool InMemory() const { return data_ != nullptr; }
  const void* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  ByteSource(std::string name, const void* data, size_t size) : name_(std::move(name)), data_(data), size_(size) {}
  std::string name_;
  const void* data_;
  size_t size_;
};

// Where a writer's bytes go when they stay in memory (a check that saves
// many documents and wants no file for each): opened with
// BinFile::OpenForWrite, it is filled by the same writer code that fills a
// file, byte for byte. Name() is what messages call it; Source() reads the
// bytes back as a file of that name.
class ByteSink {
 public:
  explicit ByteSink(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  ByteSource Source() const { return ByteSource::Memory(name_, bytes_.data(), bytes_.size()); }

 private:
  friend class BinFile;
  std::string name_;
  std::vector<uint8_t> bytes_;  // kept between uses, so a sink used again allocates nothing
};

// A binary file opened by its caller, as the document classes expect. It
// may instead read a source's bytes in memory or write into a sink; the
// values, positions, end and messages are then those of a file.
class BinFile : public ReaderOps<BinFile>, public WriterOps<BinFile> {
 public:
  enum class Mode { Read, Write, ReadWrite, Append };

  BinFile() = default;
  BinFile(const std::string& path, Mode mode) { Open(path, mode); }
  ~BinFile() { CloseNoThrow(); }
  BinFile(const BinFile&) = delete;
  BinFile& operator=(const BinFile&) = delete;
  BinFile(BinFile&& o) noexcept { TakeOver(o); }
  BinFile& operator=(BinFile&& o) noexcept {
    if (this != &o) {
      CloseNoThrow();
      TakeOver(o);
    }
    return *this;
  }

  // Read: existing file, shared. Write: created or truncated.
  // ReadWrite: existing file, read and write. Append: created when missing.
  void Open(const std::string& path, Mode mode) {
    CloseNoThrow();
    const char* m = mode == Mode::Read ? "rb" : mode == Mode::Write ? "wb" : mode == Mode::ReadWrite ? "r+b" : "ab";
    f_ = std::fopen(path.c_str(), m);
    if (!f_) {
      const int err = errno;
      throw IoError("cannot open file " + path + ": " + std::strerror(err), err);
    }
    path_ = path;
  }
  // Takes over a descriptor the caller opened for writing (see AtomicSave);
  // it is closed with the file, or here when it cannot be taken over.
  void AdoptForWrite(int fd, const std::string& path) {
    CloseNoThrow();
    f_ = ::fdopen(fd, "wb");
    if (!f_) {
      const int err = errno;
      ::close(fd);
      throw IoError("cannot open file " + path + ": " + std::strerror(err), err);
    }
    path_ = path;
  }
  // Opens a source for reading: the file by its path as Open does, or the
  // bytes in memory, read where they are (no file and no copy is made).
  void OpenForRead(const ByteSource& source) {
    if (!source.InMemory()) return Open(source.Name(), Mode::Read);
    CloseNoThrow();
    memory_ = static_cast<const unsigned char*>(source.Data());
    memorySize_ = source.Size();
    path_ = source.Name();
  }
  // Opens a sink for writing, emptied first as a file opened for writing
  // is; the bytes written are in sink.Bytes() at once.
  void OpenForWrite(ByteSink& sink) {
    CloseNoThrow();
    sink.bytes_.clear();
    sink_ = &sink.bytes_;
    path_ = sink.Name();
  }
  bool IsOpen() const { return f_ != nullptr || InMemory(); }
  const std::string& Path() const { return path_; }

  // Closes a file whose unwritten bytes are not wanted (an abandoned save,
  // a destructor): nothing is reported.
  void CloseNoThrow() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
    ForgetMemory();
  }
  // Closes the file; a failure to flush what was written is an error.
  void Close() {
    ForgetMemory();
    if (!f_) return;
    int rc = std::fclose(f_);
    f_ = nullptr;
    if (rc != 0) throw IoError("error closing file " + path_, errno);
  }

  void Read(void* p, size_t n) {
    if (memory_) {
      // A whole read from memory (every field of a document in memory) is
      // one copy; a short one copies what there is before it fails.
      if (n <= memorySize_ - position_) {
        if (n) std::memcpy(p, memory_ + position_, n);
        position_ += n;
        return;
      }
      ReadSome(p, n);
      throw FormatError("unexpected end of file " + path_);
    }
    Require();
    size_t got = std::fread(p, 1, n, f_);
    if (got != n) {
      if (std::ferror(f_)) throw IoError("read error in " + path_, errno);
      throw FormatError("unexpected end of file " + path_);
    }
  }
  // For bytes in memory: the next n bytes where they lie, passed over as a
  // Read of them would; null for a file, or when fewer are left (a Read
  // then copies what there is and reports the end).
  BINIO_FUZZ_OUTLINE const unsigned char* TakeInPlace(size_t n) {
    if (!memory_ || n > memorySize_ - position_) return nullptr;
    const unsigned char* at = memory_ + position_;
    position_ += n;
    return at;
  }
  // For a sink: room for the next n bytes, written over or added as a
  // Write of them would; null for a file or for bytes read from memory.
  BINIO_FUZZ_OUTLINE unsigned char* SpaceInPlace(size_t n) {
    if (!sink_) return nullptr;
    if (position_ + n > sink_->size()) sink_->resize(position_ + n);
    unsigned char* at = sink_->data() + position_;
    position_ += n;
    return at;
  }
  // Reads what there is, up to n bytes; returns the count.
  size_t ReadSome(void* p, size_t n) {
    if (memory_) {
      const size_t got = n < memorySize_ - position_ ? n : memorySize_ - position_;
      if (got) std::memcpy(p, memory_ + position_, got);
      position_ += got;
      return got;
    }
    if (sink_) throw IoError("read error in " + path_, EBADF);  // a sink is written only
    Require();
    return std::fread(p, 1, n, f_);
  }
  // Writing nothing changes nothing; an empty block may come with no
  // buffer at all, which fwrite must not be handed.
  void Write(const void* p, size_t n) {
    if (sink_) return WriteToSink(p, n);
    if (memory_) throw IoError("write error in " + path_ + ": " + std::strerror(EBADF), EBADF);  // read only
    Require();
    if (n == 0) return;
    if (std::fwrite(p, 1, n, f_) != n) {
      const int err = errno;
      throw IoError("write error in " + path_ + ": " + std::strerror(err), err);
    }
  }
  int64_t Pos() const {
    if (InMemory()) return static_cast<int64_t>(position_);
    Require();
    return ftello(f_);
  }
  void Seek(int64_t pos) {
    // A file's position may pass its end (a read there finds nothing, a
    // write there fills the gap with zeros); bytes read from memory stop at
    // their end, with the same outcome for a read.
    if (InMemory()) {
      if (pos < 0) throw IoError("seek error in " + path_);
      position_ = memory_ && static_cast<uint64_t>(pos) > memorySize_ ? memorySize_ : static_cast<size_t>(pos);
      return;
    }
    Require();
    if (pos < 0 || fseeko(f_, pos, SEEK_SET) != 0) throw IoError("seek error in " + path_);
  }
  // Moves the position back by n bytes; before the first byte is an error.
  void Rewind(int64_t n) {
    int64_t p = Pos() - n;
    if (p < 0) throw IoError("rewind before start of " + path_);
    Seek(p);
  }
  int64_t Length() const {
    if (memory_) return static_cast<int64_t>(memorySize_);
    if (sink_) return static_cast<int64_t>(sink_->size());
    Require();
    int64_t here = ftello(f_);
    fseeko(f_, 0, SEEK_END);
    int64_t len = ftello(f_);
    fseeko(f_, here, SEEK_SET);
    return len;
  }
  bool AtEnd() const { return Pos() >= Length(); }
  void Flush() {
    if (InMemory()) return;
    Require();
    if (std::fflush(f_) != 0) {
      const int err = errno;
      throw IoError("write error in " + path_ + ": " + std::strerror(err), err);
    }
  }
  // True when reading the file failed (as against reaching its end).
  bool ReadFailed() const { return f_ != nullptr && std::ferror(f_) != 0; }
  // The stream of a file; none for bytes in memory.
  std::FILE* Handle() const { return f_; }

 private:
  bool InMemory() const { return memory_ != nullptr || sink_ != nullptr; }
  void Require() const {
    if (!f_) throw IoError("file not open");
  }
  void WriteToSink(const void* p, size_t n) {
    if (n == 0) return;
    if (position_ + n > sink_->size()) sink_->resize(position_ + n);  // a gap left by a seek is zeros
    std::memcpy(sink_->data() + position_, p, n);
    position_ += n;
  }
  void ForgetMemory() {
    memory_ = nullptr;
    memorySize_ = 0;
    sink_ = nullptr;
    position_ = 0;
  }
  void TakeOver(BinFile& o) {
    f_ = o.f_;
    path_ = std::move(o.path_);
    memory_ = o.memory_;
    memorySize_ = o.memorySize_;
    sink_ = o.sink_;
    position_ = o.position_;
    o.f_ = nullptr;
    o.ForgetMemory();
  }
  std::FILE* f_ = nullptr;
  std::string path_;
  const unsigned char* memory_ = nullptr;  // bytes read from memory (borrowed)
  size_t memorySize_ = 0;
  std::vector<uint8_t>* sink_ = nullptr;  // the bytes of a sink written to
  size_t position_ = 0;                   // in the bytes in memory
};

// Reading over bytes in memory (frames from a peer, fixtures in tests).
class BinReader : public ReaderOps<BinReader> {
 public:
  BinReader(const void* data, size_t size)
      : p_(static_cast<const unsigned char*>(data)), size_(size) {}
  explicit BinReader(std::string_view s) : BinReader(s.data(), s.size()) {}
  explicit BinReader(const std::vector<uint8_t>& v) : BinReader(v.data(), v.size()) {}
  void Read(void* out, size_t n) {
    if (n > size_ - pos_) throw FormatError("unexpected end of data");
    std::memcpy(out, p_ + pos_, n);
    pos_ += n;
  }
  // The next n bytes where they lie, passed over as a Read of them would;
  // null when fewer are left (a Read then reports the end).
  const unsigned char* TakeInPlace(size_t n) {
    if (n > size_ - pos_) return nullptr;
    const unsigned char* at = p_ + pos_;
    pos_ += n;
    return at;
  }
  size_t Pos() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - pos_; }
  void Seek(size_t pos) {
    if (pos > size_) throw FormatError("seek past end of data");
    pos_ = pos;
  }
  void Rewind(size_t n) {
    if (n > pos_) throw FormatError("rewind before start of data");
    pos_ -= n;
  }

 private:
  const unsigned char* p_;
  size_t size_;
  size_t pos_ = 0;
};

class BinWriter : public WriterOps<BinWriter> {
 public:
  BinWriter() = default;
  // Writes into the storage of `buffer`, emptied first: a caller that
  // builds many images hands the last one back and allocates nothing new.
  explicit BinWriter(std::vector<uint8_t> buffer) : buf_(std::move(buffer)) { buf_.clear(); }
  // Room for n bytes in all, when the length is known beforehand.
  void Reserve(size_t n) { buf_.reserve(n); }
  // Appends in place: most writes are a few bytes, for which a general
  // range insert costs more than the copy.
  void Write(const void* p, size_t n) {
    if (n == 0) return;
    const size_t at = buf_.size();
    Grow(at + n);
    buf_.resize(at + n);
    std::memcpy(buf_.data() + at, p, n);
  }
  // Room for the next n bytes at the end, written in place.
  unsigned char* SpaceInPlace(size_t n) {
    const size_t at = buf_.size();
    Grow(at + n);
    buf_.resize(at + n);
    return buf_.data() + at;
  }
  const std::vector<uint8_t>& Bytes() const { return buf_; }
  std::vector<uint8_t> Take() { return std::move(buf_); }
  size_t Size() const { return buf_.size(); }

 private:
  // Room for `size` bytes, doubling as the vector would. Growing here, before
  // the resize, also keeps the storage the resize writes into visibly there.
  void Grow(size_t size) {
    if (size > buf_.capacity()) buf_.reserve(std::max(size, 2 * buf_.capacity()));
  }
  std::vector<uint8_t> buf_;
};

}  // namespace binio
