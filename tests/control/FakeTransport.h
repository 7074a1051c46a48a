#pragma once
// An in-process transport with a scripted peer, in place of TCP or GPIB:
// it records every section an instrument sends and answers from the
// peer's script, so instruments and channels run without a socket or a
// bus. An engine context takes the peer's transports (Ethernet(), Gpib()).
// Over Ethernet a reply arrives as the socket would bring it, on the
// instrument's worker thread after the send; over GPIB the send pass reads
// it.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "control/comms/CCommsInterface.h"
#include "control/instruments/CInstrument.h"
#include "control/threads/CThreadBase.h"
#include "control/interface/EngineContext.h"

namespace testsupport {

struct FakePeer {
  std::mutex m;
  std::vector<std::string> sections;  // as sent, prefix and suffix included
  bool autoReply = true;              // answer every section with the unit's reply to it
  bool refuseSends = false;
  std::deque<std::string> scripted;   // replies the GPIB send pass has not read yet

  // The unit's reply to a section: its identity, firmware, hardware and
  // status texts, "00:" to anything else.
  static std::string UnitReply(const std::string& section);
  std::vector<std::string> Sections();
  // Transports to this peer, for an engine context.
  gctl::TransportFactory Ethernet();
  gctl::TransportFactory Gpib();
};

class FakeTransport : public gctl::CCommsInterface {
 public:
  FakeTransport(gctl::CInstrument& owner, gctl::CThreadBase& thread, FakePeer& peer, bool ethernet)
      : CCommsInterface(&owner, 65536), thread_(thread), peer_(peer), ethernet_(ethernet) {}
  gctl::HRESULT Connect() override;
  gctl::HRESULT Connect(int32_t board, int32_t address, int32_t port, gctl::CSignal* signal) override;
  gctl::HRESULT ReadData(int32_t count) override;
  gctl::HRESULT SendCommand(const std::string& text, int32_t* sections) override;
  bool IsEthernet() const override { return ethernet_; }

 protected:
  gctl::HRESULT SendCommandSection(const char* bytes, size_t length) override;
  void PauseBetweenSections() override {}
  const char* ClassName() const override { return "FakeTransport"; }

 private:
  gctl::CThreadBase& thread_;
  FakePeer& peer_;
  bool ethernet_;
};

}  // namespace testsupport
