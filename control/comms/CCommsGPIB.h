#pragma once
// GPIB transport of an instrument on boards 0-3, on the GPIB bus of its
// owner's engine context (platform/Gpib.h). It has no notifications: the owner's send pass writes
// a section and then reads the reply itself with ReadData, which hands
// what it read to the owner's ReceivedData as one reply. All GPIB traffic
// of the process goes through one process-wide lock, so the worker
// threads of several GPIB instruments never interleave their writes and
// reads.
#include <cstdint>
#include <memory>
#include <string>

#include "control/comms/CCommsInterface.h"

namespace platform::gpib {
class GpibBus;
}

namespace gctl {

class CCommsGPIB : public CCommsInterface {
 public:
  static constexpr size_t kBufferSize = 65536;
  static constexpr int32_t kMaxBoard = 3;
  static constexpr int32_t kMaxAddress = 30;
  static constexpr int kAttempts = 3;

  explicit CCommsGPIB(CInstrument* owner);
  ~CCommsGPIB() override;

  // Opens the device at the stored board and address; a descriptor opened
  // earlier is taken off line first.
  HRESULT Connect() override;
  // Checks and stores board (0-3) and primary address (0-30), opens the
  // device and sets the connect signal in every case.
  HRESULT Connect(int32_t board, int32_t address, int32_t port, CSignal* connectSignal) override;
  // Reads up to `messageCount` messages and hands what arrived to the
  // owner as one reply; with 0 it hands an empty reply at once.
  HRESULT ReadData(int32_t messageCount) override;
  HRESULT SendCommand(const std::string& text, int32_t* sections) override;

  int32_t Device() const { return device_; }

 protected:
  // Writes one section, with up to three attempts.
  HRESULT SendCommandSection(const char* bytes, size_t length) override;
  void PauseBetweenSections() override;
  const char* ClassName() const override { return "CCommsGPIB"; }

 private:
  void TakeDeviceOffLine();

  int32_t device_ = -1;
  std::shared_ptr<platform::gpib::GpibBus> bus_;  // the owner's context's; none: "no board"
};

}  // namespace gctl
