#pragma once
// TCP transport of an instrument: a non-blocking client socket served by
// the instrument's worker thread, and the frame that carries every section
// and every reply: start word 0x5555, 32-bit big-endian total length
// (payload + 8), payload, end word 0xAAAA.
#include <cstdint>
#include <string>
#include <vector>

#include "control/comms/CCommsInterface.h"

namespace gctl {

class CThreadBase;

// Result of taking one frame from the front of a receive buffer.
struct FrameUnpack {
  enum class Kind { NeedMore, Frame, Discarded };
  Kind kind = Kind::NeedMore;
  std::string payload;
};

class CCommsEthernet : public CCommsInterface {
 public:
  static constexpr size_t kBufferSize = 66560;
  static constexpr size_t kFrameOverhead = 8;

  // `thread` is the worker thread that serves the socket.
  CCommsEthernet(CInstrument* owner, CThreadBase* thread);
  ~CCommsEthernet() override;

  HRESULT Connect() override;
  HRESULT Connect(int32_t board, int32_t address, int32_t port, CSignal* connectSignal) override;
  HRESULT ReadData(int32_t messageCount) override;
  HRESULT SendCommand(const std::string& text, int32_t* sections) override;
  HRESULT Reconnect(bool blocking) override;
  HRESULT DropConnection() override;
  uint32_t GetReceivedCount() const override { return receivedCount_; }
  bool IsEthernet() const override { return true; }
  void ReadArrived() override;

  // Frame functions.
  static std::string PackFrame(const char* payload, size_t length);
  // Takes one frame from the front of buf (held bytes valid). A bad start
  // word, end word or length drops bytes up to the next start word, so the
  // receiver finds its way back to the frames that follow and never stalls.
  static FrameUnpack UnpackFrame(std::vector<unsigned char>& buf, uint32_t& held);

  // Socket notifications (also callable by tests with an error code).
  void OnConnect(int error);
  void OnReceive(int error);
  void OnSend(int error);
  void OnClose(int error);

 protected:
  HRESULT SendCommandSection(const char* bytes, size_t length) override;
  void PauseBetweenSections() override;
  const char* ClassName() const override { return "CCommsEthernet"; }

 private:
  HRESULT Attempt(bool blocking);
  // Waits up to the connection wait for the attempt in progress to end.
  void AwaitConnection();
  void CloseSocket();
  // Notes how the connection now ending did (before its held bytes go).
  void NoteEnded(bool closedByPeer);
  void OnSocketEvent(short revents);
  bool SendAll(const std::string& frame);

  CThreadBase* thread_;
  int fd_ = -1;
  uint32_t receivedCount_ = 0;
};

}  // namespace gctl
