#pragma once
// A simulated FRA option for tests and for trying the program without
// hardware. It listens on 127.0.0.1 only (an ephemeral port unless one is
// asked for), speaks the unit's TCP framing (0x5555, 32-bit big-endian
// length, payload, 0xAAAA) and answers in the option's binary packets:
// query answers (code 256, 257 for an unknown query), "DT<id>"
// acknowledgements (107, or 104 when asked to fail them), 512 for the
// immediate commands "BK!" and "BM!", and for a measure command "SI<n>"
// one measurement packet per enabled input (type 1000, or FFT packets of
// the exponent set with "FT" in measurement mode 1) holding the phasors of
// the model cell at the frequency set with "FR". Faults on request:
// silence, late packets, status bits, packets of the wrong length.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/CellModel.h"
#include "sim/Loopback.h"

namespace gsim {

class SimulatedUnit;

// A reply's text field holds 23 characters: "ID" and the identity must fit.
inline constexpr size_t kReplyTextChars = 23;
// The identity of simulated FRA option k (0-11) of the try-out and
// galvora-sim: it fits the identity reply whole.
inline std::string NumberedFraIdentity(int k) { return "Galvora 8140 FRA " + std::to_string(k); }

class SimulatedFra {
 public:
  struct Config {
    std::string identity = "Galvora 8140 simulated FRA";
    std::string versions[3] = {"8140 firmware 2.3", "DSP 1.1", "FPGA 4"};
    std::string calibPlace = "LAB01";
    std::string calibDate = "2024-03-01 10:30:00";
    int channels = 1;
    double frequencyLimit = 1.0e6;
    int slot = 1;
    int hardwareRevision = 2;
    uint16_t port = 0;  // 0: ephemeral
  };

  SimulatedFra();
  explicit SimulatedFra(Config config);
  ~SimulatedFra();
  SimulatedFra(const SimulatedFra&) = delete;
  SimulatedFra& operator=(const SimulatedFra&) = delete;

  bool Start();
  void Stop();
  uint16_t Port() const { return listener_.Port(); }

  void SetCell(const CellModel& cell);
  CellModel Cell() const;
  // Current amplitude of the simulated measurement, in A.
  void SetCurrentAmplitude(double amps);

  // Faults.
  void SetSilent(bool silent);               // answers nothing at all
  void SetSilentAfterMeasurements(int n);    // answers n more measure commands, then nothing (-1 never)
  void SetPacketDelayMs(int64_t ms);          // measurement packets come this late
  void SetExtraStatusBits(uint32_t bits);     // or-ed into every measurement packet's status
  void SetPacketLengthError(int bytes);       // measurement packets cut (negative) or padded (positive)
  void FailNextAcknowledgements(int n);       // the next n "DT" acknowledgements carry code 104
  // Answers n more measure commands, then keeps the packets of every later
  // one back, answering status queries busy ("ST4") meanwhile, until
  // ReleaseHeldPackets sends them (-1 never holds). A test acts while a
  // measurement is in flight this way, however slow the machine. Packets
  // are held on the TCP connection only, as they are delayed.
  void HoldPacketsAfterMeasurements(int n);
  void ReleaseHeldPackets();

  // Every command received (upper case as sent), in order.
  std::vector<std::string> Commands() const;
  void ClearCommands();
  size_t MeasureCommands() const { return measures_.load(); }
  std::vector<double> MeasuredFrequencies() const;

  // The packets that answer one message, at once (a bus that is read when
  // the reader asks: the packet delay does not apply).
  std::vector<std::string> Answer(const std::string& payload);

 private:
  struct Pending {
    int64_t due;
    std::string frame;
    bool held = false;  // a measurement packet kept back while holding_
  };
  void Run();
  void OnPayload(const std::string& payload, std::vector<Pending>& out);
  std::string Query(const std::string& command, uint32_t& code) const;
  void Measure(std::vector<Pending>& out, int64_t now);

  Config config_;
  LoopbackListener listener_;
  std::atomic<size_t> measures_{0};
  // Read by the connection loop without the lock, set under it.
  std::atomic<bool> holding_{false};

  mutable std::mutex m_;
  CellModel cell_;
  double currentAmplitude_ = 0.001;
  bool silent_ = false;
  int silentAfter_ = -1;
  int64_t delayMs_ = 0;
  uint32_t extraStatus_ = 0;
  int lengthError_ = 0;
  int failAcks_ = 0;
  int holdAfter_ = -1;
  std::vector<std::string> commands_;
  std::vector<double> measured_;
  // Set-up of the measurement, as the commands left it.
  double frequency_ = 1000.0;
  int mode_ = 0;  // 0 correlation, 1 FFT
  int fft_ = 11;  // "FT" value: the FFT exponent of the packets
  bool inputs_[6] = {true, true, false, false, false, false};
  int currentRange_ = 3;
  int voltageRange_ = 2;
};

// Makes a simulated unit keep a channel in an impedance step (a Hold of its
// reading stream) until "CHn;ST;" skips it, and answer "RIr" with the
// current-range header of range r in the channel's stream.
void AttachImpedanceHandling(SimulatedUnit& unit);

}  // namespace gsim
