#pragma once
// A transport double installed in place of the GPIB transport: it records
// every section the instrument sends and answers from a script, so the
// command queue can be driven without a peer.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "control/CCommsInterface.h"
#include "control/CInstrument.h"

namespace testsupport {

struct FakeGpibState {
  std::mutex m;
  std::vector<std::string> sections;  // as sent, prefix and suffix included
  bool autoReply = true;              // answer every section at once with "00:..."
  bool refuseSends = false;
  std::deque<std::string> scripted;   // replies handed out by the next reads
};

class FakeGpib : public gctl::CCommsInterface {
 public:
  FakeGpib(gctl::CInstrument& owner, FakeGpibState& state) : CCommsInterface(&owner, 65536), s_(state) {}
  gctl::HRESULT Connect() override;
  gctl::HRESULT Connect(int32_t board, int32_t address, int32_t port, gctl::CSignal* signal) override;
  gctl::HRESULT ReadData(int32_t count) override;
  gctl::HRESULT SendCommand(const std::string& text, int32_t* sections) override;

 protected:
  gctl::HRESULT SendCommandSection(const char* bytes, size_t length) override;
  void PauseBetweenSections() override {}
  const char* ClassName() const override { return "FakeGpib"; }

 private:
  FakeGpibState& s_;
};

// Installs the fake as the GPIB transport for the scope.
class ScopedFakeGpib {
 public:
  ScopedFakeGpib();
  ~ScopedFakeGpib();
  FakeGpibState state;
  std::vector<std::string> Sections();
};

}  // namespace testsupport
