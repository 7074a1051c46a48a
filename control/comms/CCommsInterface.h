#pragma once
// A transport: how an instrument's command texts reach its device and how
// replies come back. It knows bytes and frames, not commands. Created and
// used on the instrument's worker thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "control/threads/CMutexLock.h"
#include "control/threads/COutputDebug.h"
#include "control/interface/EngineClock.h"
#include "control/interface/GalvoraTypes.h"

namespace gctl {

class CInstrument;
class CSignal;

enum COMMS_STATE : int32_t {
  COMMS_NEVER_CONNECTED = 0,
  COMMS_CONNECTING = 1,
  COMMS_CONNECTED = 2,
  COMMS_NOT_CONNECTED = 3,
};

// Where a long text is cut: the next chunk's length, and whether a
// separator ends it (the separator itself is not sent).
struct SectionCut {
  size_t length = 0;
  bool atSeparator = false;
};
// Cuts the next chunk of at most `budget` bytes from `text` at `pos`: the
// rest when it fits, else up to the last separator in reach, else `budget`
// bytes.
SectionCut NextSectionCut(std::string_view text, size_t pos, size_t budget, std::string_view separator);

class CCommsInterface {
 public:
  static constexpr uint32_t kMaxSectionLimit = 10240;

  // Takes the clock and timings of the owner's engine context (without an
  // owner, the steady clock and the default timings).
  explicit CCommsInterface(CInstrument* owner, size_t bufferSize);
  virtual ~CCommsInterface() = default;
  CCommsInterface(const CCommsInterface&) = delete;
  CCommsInterface& operator=(const CCommsInterface&) = delete;

  virtual HRESULT Connect() = 0;
  virtual HRESULT Connect(int32_t board, int32_t address, int32_t port, CSignal* connectSignal) = 0;
  virtual HRESULT ReadData(int32_t messageCount) = 0;
  // Cuts `text` into sections and sends them; `sections` (may be null)
  // receives how many went out.
  virtual HRESULT SendCommand(const std::string& text, int32_t* sections);
  virtual HRESULT Reconnect(bool blocking) { return Connect(); }
  virtual uint32_t GetReceivedCount() const { return 0; }
  virtual bool IsEthernet() const { return false; }
  // Closes the connection, with whatever part of a reply it holds, and
  // starts a new one: nothing received on the old connection reaches the
  // owner after this. For a transport whose replies cannot come late
  // (GPIB, read inside the send pass) it does nothing.
  virtual HRESULT DropConnection() { return S_OK; }
  // Connection attempts made so far: a reply can only answer a command
  // sent on the connection it came on.
  uint32_t ConnectionNumber() const { return connectionNumber_; }
  // Bytes of a reply frame begun and not yet complete (0 when none), and
  // the engine time the last of them came.
  uint32_t HeldBytes() const { return held_; }
  int64_t HeldSinceMs() const { return heldSinceMs_; }
  // How the latest connection to end did: whether the peer closed it in
  // order (every byte it sent before closing has then been read), the
  // bytes received on it, and the reply bytes of a frame cut short with it
  // (past its start word and length).
  struct EndedConnection {
    uint32_t number = 0;  // 0: no connection has ended
    bool closedByPeer = false;
    uint32_t received = 0;
    uint32_t cutPayload = 0;
  };
  const EndedConnection& LastEnded() const { return lastEnded_; }
  // Hands the owner the replies that have already arrived, before the next
  // command goes out (a transport whose replies come on their own: TCP).
  virtual void ReadArrived() {}

  HRESULT SetMaxSection(uint32_t bytes);
  uint32_t MaxSection() const { return maxSection_; }
  void SetPrefix(std::string p);
  void SetSeparator(std::string s);
  void SetSuffix(std::string s);
  const std::string& Prefix() const { return prefix_; }
  const std::string& Separator() const { return separator_; }
  const std::string& Suffix() const { return suffix_; }
  int32_t State() const { return state_.load(); }

 protected:
  // Frames and sends one section.
  virtual HRESULT SendCommandSection(const char* bytes, size_t length) = 0;
  // Pause before every section but the first.
  virtual void PauseBetweenSections() = 0;
  // Class name used in the traces of SendCommand.
  virtual const char* ClassName() const = 0;
  const EngineTimings& Timings() const { return timings_; }
  platform::Clock& EngineClock() const { return *clock_; }

  int32_t address_ = 0;
  int32_t board_ = 0;
  int32_t port_ = 0;
  std::vector<unsigned char> buffer_;
  uint32_t held_ = 0;
  int64_t heldSinceMs_ = 0;
  uint32_t connectionNumber_ = 0;
  EndedConnection lastEnded_;
  CInstrument* owner_;
  std::string prefix_;
  std::string separator_ = ";";
  std::string suffix_;
  uint32_t maxSection_ = kMaxSectionLimit;
  CSignal* connectSignal_ = nullptr;
  std::atomic<int32_t> state_{COMMS_NEVER_CONNECTED};
  COutputDebug trace_;
  CMutexLock lock_;

 private:
  EngineTimings timings_;
  std::shared_ptr<platform::Clock> clock_;
};

}  // namespace gctl
