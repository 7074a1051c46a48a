/*
 * Stands in for the wire: a sent section is recorded in the shared state and, with automatic
 * replies on, queues one scripted reply, which a later ReadData hands to the owning instrument.
 * The state's mutex guards both lists, so a test can look at them while commands run.
 */
#include "FakeGpib.h"

#include <cstring>

#include "control/CSignal.h"

namespace testsupport {

gctl::HRESULT FakeGpib::Connect() {
  state_ = gctl::COMMS_CONNECTED;
  return gctl::S_OK;
}

gctl::HRESULT FakeGpib::Connect(int32_t, int32_t, int32_t, gctl::CSignal* signal) {
  Connect();
  if (signal) signal->Set();
  return gctl::S_OK;
}

gctl::HRESULT FakeGpib::SendCommand(const std::string& text, int32_t* sections) {
  gctl::CLockScope l(lock_);
  return CCommsInterface::SendCommand(text, sections);
}

gctl::HRESULT FakeGpib::SendCommandSection(const char* bytes, size_t length) {
  std::lock_guard<std::mutex> g(s_.m);
  if (s_.refuseSends) return gctl::E_FAIL;
  std::string sec(bytes, length);
  s_.sections.push_back(sec);
  if (s_.autoReply) {
    // The first match wins, so a section with both "ID;" and "VN;" gets the unit's name alone.
    std::string tag = sec.find("ID;") != std::string::npos   ? "00:Fake unit"
                      : sec.find("VN;") != std::string::npos ? "00:Fake firmware"
                      : sec.find("HW;") != std::string::npos ? "00:HW7"
                      : sec.find("HS;") != std::string::npos ? "00:HS1"
                                                             : "00:";
    s_.scripted.push_back(tag);
  }
  return gctl::S_OK;
}

gctl::HRESULT FakeGpib::ReadData(int32_t) {
  std::string reply;
  {
    // The lock covers only the pop: the mutex is not recursive, so an owner that sends again from
    // inside ReceivedData would otherwise deadlock.
    std::lock_guard<std::mutex> g(s_.m);
    if (s_.scripted.empty()) return gctl::S_OK;
    reply = s_.scripted.front();
    s_.scripted.pop_front();
  }
  owner_->ReceivedData(reply);
  return gctl::S_OK;
}

ScopedFakeGpib::ScopedFakeGpib() {
  gctl::CInstrument::SetGpibTransportFactory([this](gctl::CInstrument& owner, gctl::CThreadBase&) {
    return std::make_unique<FakeGpib>(owner, state);
  });
}

// The factory captured this object, so it must be gone before state is destroyed.
ScopedFakeGpib::~ScopedFakeGpib() { gctl::CInstrument::SetGpibTransportFactory(nullptr); }

std::vector<std::string> ScopedFakeGpib::Sections() {
  std::lock_guard<std::mutex> g(state.m);
  return state.sections;
}

}  // namespace testsupport
