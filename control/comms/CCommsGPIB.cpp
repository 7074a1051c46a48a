#include "control/comms/CCommsGPIB.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "control/instruments/CInstrument.h"
#include "control/threads/CSignal.h"
#include "platform/Gpib.h"

namespace gctl {
namespace gp = platform::gpib;
namespace {

// Serialises all GPIB traffic of the process. Re-entrant: a write or read
// that reopens its device takes it again on the same thread.
std::recursive_mutex& GpibLock() {
  static std::recursive_mutex m;
  return m;
}

bool Failed(int sta) { return (sta & gp::ERR) != 0; }

constexpr gp::CallResult kNoBoard{gp::ERR, gp::ENEB, 0};

std::shared_ptr<gp::GpibBus> BusOf(CInstrument* owner) { return owner ? owner->Context().gpibBus : nullptr; }

}  // namespace

CCommsGPIB::CCommsGPIB(CInstrument* owner) : CCommsInterface(owner, kBufferSize), bus_(BusOf(owner)) {}

CCommsGPIB::~CCommsGPIB() {
  trace_.Output("CCommsGPIB::~CCommsGPIB()\n", 3);
  CLockScope l(lock_);
  if (!l.Held()) trace_.Output("CCommsGPIB::~CCommsGPIB() - Failed to Lock\n", 2);
  else trace_.Output("CCommsGPIB::~CCommsGPIB() - Locked\n", 3);
  // The descriptor goes back to the driver: instruments deleted and made
  // again must not use up the driver's descriptors.
  TakeDeviceOffLine();
  owner_ = nullptr;
  trace_.Output("CCommsGPIB::~CCommsGPIB() - Unlocked\n", 3);
  l.Release();
  trace_.Output("CCommsGPIB::~CCommsGPIB() exit \n", 3);
}

void CCommsGPIB::TakeDeviceOffLine() {
  if (device_ < 0) return;
  std::lock_guard<std::recursive_mutex> g(GpibLock());
  if (bus_) bus_->Online(device_, 0);
  device_ = -1;
}

HRESULT CCommsGPIB::Connect(int32_t board, int32_t address, int32_t /*port*/, CSignal* connectSignal) {
  trace_.Output("CCommsGPIB::Connect()\n", 3);
  HRESULT hr;
  if (static_cast<uint32_t>(board) > kMaxBoard || static_cast<uint32_t>(address) > kMaxAddress) {
    trace_.Output("CCommsGPIB::Connect() - Invalid Argument\n", 2);
    hr = E_INVALIDARG;
  } else {
    board_ = board;
    address_ = address;
    hr = Connect();
    if (FAILED(hr)) trace_.Output("CCommsGPIB::Connect() - Failed to connect to instrument\n", 2);
  }
  // The owner's wait for the connection ends at once, whatever the outcome.
  if (connectSignal) connectSignal->Set();
  trace_.Output("CCommsGPIB::Connect() exit \n", 3);
  return hr;
}

HRESULT CCommsGPIB::Connect() {
  std::lock_guard<std::recursive_mutex> g(GpibLock());
  // A descriptor replaced by a reopening is taken off line first, so that
  // repeated retries do not pile up open descriptors in the driver.
  TakeDeviceOffLine();
  gp::CallResult r = kNoBoard;
  const int ud = bus_ ? bus_->Dev(board_, address_, 0, gp::T1s, 1, 0, r) : -1;
  if (Failed(r.sta) || ud < 0) {
    device_ = -1;
    state_ = COMMS_NOT_CONNECTED;
    return E_FAIL;
  }
  device_ = ud;
  state_ = COMMS_CONNECTED;
  return S_OK;
}

HRESULT CCommsGPIB::SendCommand(const std::string& text, int32_t* sections) {
  trace_.Output("CCommsGPIB::SendCommand()\n", 3);
  if (sections) *sections = 0;
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CCommsGPIB::SendCommand() - Failed to Lock\n", 2);
    return E_FAIL;  // nothing was sent: the command must not count as sent
  }
  trace_.Output("CCommsGPIB::SendCommand() - Locked\n", 3);
  HRESULT hr;
  if (text.empty()) hr = E_INVALIDARG;
  else if (device_ < 0) hr = E_FAIL;
  else hr = CCommsInterface::SendCommand(text, sections);
  trace_.Output("CCommsGPIB::SendCommand() - Unlocked\n", 3);
  l.Release();
  trace_.Output("CCommsGPIB::SendCommand() exit \n", 3);
  return hr;
}

void CCommsGPIB::PauseBetweenSections() { EngineClock().SleepMs(Timings().gpibSectionPauseMs); }

HRESULT CCommsGPIB::SendCommandSection(const char* bytes, size_t length) {
  std::lock_guard<std::recursive_mutex> g(GpibLock());
  const std::string_view section(bytes, length);
  const bool quiet = section.find("GR") != std::string_view::npos || section.find("ST?") != std::string_view::npos;
  size_t written = 0;
  for (int attempt = 0; attempt < kAttempts;) {
    if (!quiet) trace_.Printf(2, "CCommsGPIB::SendCommandSection() - %.*s\n", static_cast<int>(length), bytes);
    const gp::CallResult w =
        bus_ ? bus_->Write(device_, bytes + written, static_cast<long>(length - written)) : kNoBoard;
    if (Failed(w.sta)) {
      const int err = w.err;
      if (err == gp::ENOL || err == gp::EBUS) {
        trace_.Output("CCommsGPIB::SendCommandSection() EBUS or ENOL \n", 2);
        trace_.Output("CCommsGPIB::SendCommandSection() Failed Connect() \n", 2);
        return E_FAIL;
      }
      trace_.Output("CCommsGPIB::SendCommandSection() retry \n", 2);
      ++attempt;
      HRESULT hr = Connect();
      if (FAILED(hr)) {
        trace_.Output("CCommsGPIB::SendCommandSection() Failed Connect() \n", 2);
        return hr;
      }
      written = 0;  // the device was opened afresh: the whole section goes again
      continue;
    }
    const long count = w.count;
    written += static_cast<size_t>(std::clamp<long>(count, 0, static_cast<long>(length - written)));
    if (written == length) return S_OK;
    trace_.Output("CCommsGPIB::SendCommandSection() partial write \n", 2);
    ++attempt;
  }
  return E_FAIL;
}

HRESULT CCommsGPIB::ReadData(int32_t messageCount) {
  trace_.Output("CCommsGPIB::ReadData()\n", 3);
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CCommsGPIB::ReadData() - Failed to Lock\n", 2);
    return E_FAIL;  // nothing was read: the reply is still owed
  }
  trace_.Output("CCommsGPIB::ReadData() - Locked\n", 3);
  HRESULT hr = S_OK;
  if (device_ < 0) {
    trace_.Output("CCommsGPIB::ReadData() - Bad Dev ID\n", 1);
    hr = E_FAIL;
  } else if (buffer_.empty()) {
    trace_.Output("CCommsGPIB::ReadData() - Invalid Buffer\n", 1);
    hr = E_FAIL;
  } else if (!owner_) {
    trace_.Output("CCommsGPIB::ReadData() - Bad Instrument Pointer\n", 1);
    hr = E_FAIL;
  } else {
    const bool asked = messageCount > 0;
    size_t received = 0;
    int retries = kAttempts;
    {
      std::lock_guard<std::recursive_mutex> g(GpibLock());
      while (retries > 0 && messageCount > 0) {
        const size_t room = buffer_.size() - received;
        if (room == 0) {
          trace_.Output("CCommsGPIB::ReadData() - Buffer full\n", 2);
          hr = E_FAIL;
          break;
        }
        const gp::CallResult rd =
            bus_ ? bus_->Read(device_, buffer_.data() + received, static_cast<long>(room)) : kNoBoard;
        const int sta = rd.sta;
        const size_t count = static_cast<size_t>(std::clamp<long>(rd.count, 0, static_cast<long>(room)));
        if (!Failed(sta)) {
          received += count;
          --messageCount;
          retries = 1;  // a further message gets one attempt
        } else if ((sta & gp::TIMO) && rd.err == gp::EABO) {
          if (count > 0) {
            received += count;
            trace_.Output("CCommsGPIB::ReadData() - Timeout: partial read\n", 2);
          } else {
            --retries;
            trace_.Output("CCommsGPIB::ReadData() - Timeout: no data\n", 2);
          }
        } else if (rd.err == gp::EBUS) {
          trace_.Output("CCommsGPIB::ReadData() - EBUS Error reading from Instrument\n", 2);
          trace_.Output("CCommsGPIB::ReadData() - Failed\n", 2);
          hr = E_FAIL;
          break;
        } else {
          trace_.Output("CCommsGPIB::ReadData() - Retry\n", 2);
          hr = Connect();
          --retries;
          if (FAILED(hr)) {
            trace_.Output("CCommsGPIB::ReadData() - Failed\n", 2);
            break;
          }
        }
      }
    }
    if (retries == 0) hr = E_FAIL;
    // What arrived is handed over even when the read failed part-way. A
    // query that got nothing at all hands over nothing: an empty reply
    // would complete its command as if the device had answered.
    if (received > 0 || !asked)
      owner_->ReceivedData(std::string(reinterpret_cast<const char*>(buffer_.data()), received));
  }
  trace_.Output("CCommsGPIB::ReadData() - Unlocked\n", 3);
  l.Release();
  trace_.Output("CCommsGPIB::ReadData() exit \n", 3);
  return hr;
}

}  // namespace gctl
