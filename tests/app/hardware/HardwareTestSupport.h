#pragma once
// Shared by the hardware model's tests: a capture of the diagnostics trace,
// byte builders for records, and a fresh program-wide hardware list.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "platform/ErrorReport.h"
#include "platform/binio.h"
#include "session/SessionDiagnostics.h"

namespace hwtest {

// Collects DbgBox lines for the life of a test.
class TraceCapture {
 public:
  TraceCapture() {
    prevLoaded_ = DebugWindowLoaded();
    DebugWindowLoaded() = true;
    platform::SetTraceSink([this](const std::string& s) { lines.push_back(s); });
  }
  ~TraceCapture() {
    platform::SetTraceSink(nullptr);
    DebugWindowLoaded() = prevLoaded_;
  }
  bool Has(const std::string& text) const {
    for (const auto& l : lines)
      if (l == text) return true;
    return false;
  }
  bool HasPart(const std::string& text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;

 private:
  bool prevLoaded_;
};

inline std::string Pad(std::string s, size_t n, char c = ' ') {
  s.resize(n, c);
  return s;
}
inline std::string I16(int16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
inline std::string I32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string F32(float v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string Head(const std::string& id, const std::string& version) { return Pad(id, 32) + Pad(version, 16); }

inline std::string Bytes(const binio::BinWriter& w) { return std::string(w.Bytes().begin(), w.Bytes().end()); }

template <class T>
std::string Saved(T& item) {
  binio::BinWriter w;
  EXPECT_TRUE(item.Save(w));
  return Bytes(w);
}

// A fresh list in the given mode, in place of the session's.
struct FreshSystem {
  explicit FreshSystem(int16_t mode = 0) {
    ResetTheSystem();
    TheSystem().SetCommsMode(mode);
  }
};

}  // namespace hwtest
