#pragma once
// A simulated GPIB bus in the process, for tests and for trying the
// program without a GPIB board: installed into the GPIB service
// (platform/Gpib.h), it answers the driver calls for boards 0-3 and the
// devices placed on them.
//
// Devices: a unit, which answers every message it is written with its
// command core (SimulatedUnit::Answer, as over TCP); a reading request
// ("GR") is answered as two messages, the "00:" and then the words. A text
// device, which answers each message through a handler, or by default
// "*IDN?" with its identity and nothing to any other text.
//
// A message ends with the write that asserts EOI with its last byte (the
// descriptor's EOI mode, on by default); a write cut short leaves the
// message open until the rest arrives. A read takes the oldest waiting
// reply (END when it has all of it); with none waiting it times out at
// once (ERR, TIMO, EABO): nothing here ever waits for the device time-out.
//
// Faults, each for the next call(s) on one device: a partial write, no
// listener (ENOL), a bus error (EBUS), a time-out, a read that times out
// part-way through a reply, a driver error, a failing serial poll, an
// ibdev that fails; a board taken off the bus; board calls that fail.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Gpib.h"

namespace gsim {

class SimulatedFra;
class SimulatedGpibFra;
class SimulatedUnit;

enum class GpibFault {
  PartialWrite,    // write: half the bytes go, the call succeeds with that count
  NoListener,      // write or read: ERR with ENOL
  BusError,        // write or read: ERR with EBUS
  Timeout,         // write or read: ERR, TIMO with EABO, nothing transferred
  PartialTimeout,  // read: half of the waiting reply, then ERR, TIMO with EABO
  DriverError,     // write or read: ERR with EDVR
};

// Board calls that can be made to fail.
enum class GpibBoardCall { Find, InterfaceClear, RemoteEnable, PrimaryAddress, Listeners };

class SimulatedGpibBus : public platform::gpib::GpibBus {
 public:
  // Answers one complete message, or nullopt for no answer. It runs under
  // the bus's lock: it must not call the bus.
  using TextHandler = std::function<std::optional<std::string>(const std::string& message)>;

  // Boards 0-3 are on the bus, with no devices.
  SimulatedGpibBus();

  // Devices at (board 0-3, primary address 0-30); a later one at the same
  // place replaces the earlier.
  void AddUnit(int board, int pad, std::shared_ptr<SimulatedUnit> unit);
  // An FRA option: each message is answered with its packets, one message each.
  void AddFra(int board, int pad, std::shared_ptr<SimulatedFra> fra);
  // A stand-alone analyser (5940 to 5942): it answers and measures itself;
  // its status byte carries its completion bit while a result waits.
  void AddGpibFra(int board, int pad, std::shared_ptr<SimulatedGpibFra> fra);
  void AddTextDevice(int board, int pad, std::string identity, TextHandler handler = nullptr);
  void RemoveDevice(int board, int pad);
  void SetBoardPresent(int board, bool present);
  // Status byte the device answers a serial poll with (0x10 is added while
  // a reply waits).
  void SetStatusByte(int board, int pad, uint8_t statusByte);
  // Queues a message for the device to send, as if it had answered.
  void QueueReply(int board, int pad, std::string message);
  // Drops what the device holds: a message half written, replies not read.
  void ClearDevice(int board, int pad);

  // Faults for the next `times` writes or reads on the device.
  void InjectWriteFault(int board, int pad, GpibFault fault, int times = 1);
  void InjectReadFault(int board, int pad, GpibFault fault, int times = 1);
  // The next `times` calls of that kind on the board fail with `error`.
  void InjectBoardFault(int board, GpibBoardCall call, int error, int times = 1);
  // The next `times` serial polls of the device fail with `fault`.
  void InjectPollFault(int board, int pad, GpibFault fault, int times = 1);
  // The next `times` ibdev calls for (board, pad) fail with `error`.
  void InjectDeviceOpenFault(int board, int pad, int error, int times = 1);

  // What the device received, one entry per complete message.
  std::vector<std::string> Messages(int board, int pad) const;
  void ClearMessages(int board, int pad);
  // Descriptors open (on line) for the device.
  size_t OpenDescriptors(int board, int pad) const;
  // One line per call: "ibdev 0 5 -> 3", "ibonl 3 0", "ibwrt 3 20"...
  std::vector<std::string> CallLog() const;
  void ClearCallLog();
  bool RemoteEnabled(int board) const;
  bool RemoteLocked(int board, int pad) const;

  // The driver calls.
  int Find(const std::string& name, platform::gpib::CallResult& r) override;
  int Dev(int board, int pad, int sad, int tmo, int eot, int eos, platform::gpib::CallResult& r) override;
  platform::gpib::CallResult Write(int ud, const void* bytes, long count) override;
  platform::gpib::CallResult Read(int ud, void* buffer, long count) override;
  platform::gpib::CallResult SerialPoll(int ud, char* statusByte) override;
  platform::gpib::CallResult Clear(int ud) override;
  platform::gpib::CallResult InterfaceClear(int ud) override;
  platform::gpib::CallResult RemoteEnable(int ud, int value) override;
  platform::gpib::CallResult Listeners(int ud, int pad, int sad, short* listening) override;
  platform::gpib::CallResult PrimaryAddress(int ud, int pad) override;
  platform::gpib::CallResult EndOnWrite(int ud, int value) override;
  platform::gpib::CallResult Online(int ud, int value) override;
  platform::gpib::CallResult Timeout(int ud, int code) override;
  platform::gpib::CallResult RemoteWithLockout(int board, const std::vector<platform::gpib::Addr4882_t>& list) override;

 private:
  struct Device {
    std::shared_ptr<SimulatedUnit> unit;  // a unit, or else a text device
    std::shared_ptr<SimulatedFra> fra;    // or an FRA option
    std::shared_ptr<SimulatedGpibFra> analyser;  // or a stand-alone analyser
    std::string identity;
    TextHandler handler;
    std::string input;                    // bytes of the message being written
    std::vector<std::string> output;      // replies waiting to be read, oldest first
    std::vector<std::string> received;
    std::vector<GpibFault> writeFaults;
    std::vector<GpibFault> readFaults;
    std::vector<GpibFault> pollFaults;
    uint8_t statusByte = 0;
    bool locked = false;
  };
  struct Board {
    bool present = true;
    bool remote = false;
    int ud = -1;  // its descriptor, once found
    std::map<GpibBoardCall, std::vector<int>> faults;
  };
  struct Descriptor {
    int board = 0;
    int pad = 0;
    bool isBoard = false;
    int eot = 1;
  };

  // Locked helpers.
  Device* DeviceAt(int board, int pad);
  const Device* DeviceAt(int board, int pad) const;
  Descriptor* Desc(int ud);
  bool BoardPresent(int board) const;
  std::optional<int> TakeBoardFault(int board, GpibBoardCall call);
  // Status of a board call on `ud`: nullopt when it may go ahead.
  std::optional<platform::gpib::CallResult> BoardCallRefused(int ud, GpibBoardCall call);
  void Deliver(Device& d, std::string message, int ud);
  // Queues an analyser's results whose measurement has run its time.
  void CollectResults(Device& d);
  void Log(std::string line);

  mutable std::mutex m_;
  std::map<int, Board> boards_;
  std::map<std::pair<int, int>, std::vector<int>> openFaults_;
  std::map<std::pair<int, int>, Device> devices_;
  std::map<int, Descriptor> descriptors_;
  int nextUd_ = 1;
  std::vector<std::string> log_;
};

}  // namespace gsim
