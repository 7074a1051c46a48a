/*
 * Stands in for the link to an instrument, with replies made up from the text sent. Transports
 * from both factories share one FakePeer, whose mutex guards the recorded sections and the queued
 * replies. An Ethernet reply is posted to the worker thread, while a GPIB reply waits in the queue
 * until ReadData fetches it.
 */
#include "FakeTransport.h"

#include "control/threads/CSignal.h"

namespace testsupport {

// The first match wins: "VN;ID;" gets the ID reply.
std::string FakePeer::UnitReply(const std::string& section) {
  if (section.find("ID;") != std::string::npos) return "00:Fake unit";
  if (section.find("VN;") != std::string::npos) return "00:Fake firmware";
  if (section.find("HW;") != std::string::npos) return "00:HW7";
  if (section.find("HS;") != std::string::npos) return "00:HS1";
  return "00:";
}

std::vector<std::string> FakePeer::Sections() {
  std::lock_guard<std::mutex> g(m);
  return sections;
}

gctl::TransportFactory FakePeer::Ethernet() {
  // The lambda and its transports refer to this peer, which must outlive them.
  return [this](gctl::CInstrument& owner, gctl::CThreadBase& thread) {
    return std::make_unique<FakeTransport>(owner, thread, *this, true);
  };
}

gctl::TransportFactory FakePeer::Gpib() {
  return [this](gctl::CInstrument& owner, gctl::CThreadBase& thread) {
    return std::make_unique<FakeTransport>(owner, thread, *this, false);
  };
}

gctl::HRESULT FakeTransport::Connect() {
  state_ = gctl::COMMS_CONNECTED;
  return gctl::S_OK;
}

gctl::HRESULT FakeTransport::Connect(int32_t, int32_t, int32_t, gctl::CSignal* signal) {
  Connect();
  if (signal) signal->Set();
  return gctl::S_OK;
}

gctl::HRESULT FakeTransport::SendCommand(const std::string& text, int32_t* sections) {
  gctl::CLockScope l(lock_);
  return CCommsInterface::SendCommand(text, sections);
}

gctl::HRESULT FakeTransport::SendCommandSection(const char* bytes, size_t length) {
  std::string reply;
  {
    std::lock_guard<std::mutex> g(peer_.m);
    // A refused section is not recorded.
    if (peer_.refuseSends) return gctl::E_FAIL;
    std::string section(bytes, length);
    peer_.sections.push_back(section);
    if (!peer_.autoReply) return gctl::S_OK;
    reply = FakePeer::UnitReply(section);
    if (!ethernet_) {
      peer_.scripted.push_back(reply);
      return gctl::S_OK;
    }
  }
  // As a socket brings it: on the worker thread, once the send is done.
  thread_.PostTask([owner = owner_, reply] { owner->ReceivedData(reply); });
  return gctl::S_OK;
}

gctl::HRESULT FakeTransport::ReadData(int32_t) {
  std::string reply;
  {
    std::lock_guard<std::mutex> g(peer_.m);
    // An empty queue still returns S_OK, but the owner receives nothing.
    if (peer_.scripted.empty()) return gctl::S_OK;
    reply = peer_.scripted.front();
    peer_.scripted.pop_front();
  }
  // Called after the mutex is released, so the owner can send again from its handler without
  // deadlock.
  owner_->ReceivedData(reply);
  return gctl::S_OK;
}

}  // namespace testsupport
