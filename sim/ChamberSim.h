#pragma once
// Simulated chamber controllers on pseudo-terminals, for the chamber
// drivers' tests and for trying the program without chambers. Each
// simulator opens a pty pair; the driver opens the slave side (SlavePath)
// as its serial device, the simulator serves the master side from its own
// thread, logging every request and reply.
//
// Kestrova: Modbus RTU slaves (one or more addresses on the line) with the
// registers the Kestrova driver uses, a chamber moving to its set point at a
// chosen rate and an auto-tune that runs for a chosen number of polls.
// Polvenn: ASCII chambers (temperature-only or with humidity) that answer
// the read command and take set points, and can lose their set point.
// Faults are queued per request.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gsim {

enum class ChamberFault {
  None,
  Silence,         // no reply at all
  LateReply,       // the reply comes after LateDelayMs
  BadCrc,          // Modbus: the CRC bytes are wrong
  OtherAddress,    // Modbus: the reply names another slave
  OtherFunction,   // Modbus: the reply carries another function code
  ShortByteCount,  // Modbus: a read reply with one register fewer than asked
  Exception,       // Modbus: exception reply (illegal data address)
  Garbage,         // bytes that are no reply
  FewNumbers,      // Polvenn: a reply line with only three numbers
};

// A pty pair served by a thread.
class PtyPeer {
 public:
  virtual ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  // Every request and reply as one line of text ("request: ...", "reply: ...").
  void SetLog(std::function<void(const std::string&)> log);
  // Faults for the next requests, in order.
  void QueueFault(ChamberFault fault, int times = 1);
  void SetLateDelayMs(int ms);
  // Requests received so far.
  int Requests() const;
  // Late replies written to the line so far: once counted, the bytes are in
  // the line's input, where the driver finds them or flushes them.
  int LateRepliesSent() const;
  std::vector<std::string> LogLines() const;

 protected:
  PtyPeer();
  void Start();
  void Stop();
  // Called on the peer's thread with the received bytes not yet consumed;
  // returns how many bytes it consumed (0: wait for more).
  virtual size_t Consume(const std::vector<uint8_t>& input) = 0;
  // Takes the next queued fault (None when the queue is empty); counts the request.
  ChamberFault NextFault();
  void Send(const std::string& bytes, ChamberFault fault);
  void Log(const std::string& line);

  mutable std::mutex mu_;

 private:
  void Run();

  int master_ = -1;
  int slave_ = -1;  // kept open so the line stays up between driver opens
  int wake_[2] = {-1, -1};
  std::string slavePath_;
  std::thread thread_;
  std::deque<ChamberFault> faults_;
  int lateMs_ = 1500;
  int requests_ = 0;
  int lateSent_ = 0;
  std::vector<uint8_t> input_;
  struct Pending {
    int64_t dueMs;
    std::string bytes;
  };
  std::vector<Pending> pending_;
  std::function<void(const std::string&)> log_;
  std::vector<std::string> lines_;
};

std::string HexBytes(const std::string& bytes);

class KestrovaSim : public PtyPeer {
 public:
  struct Controller {
    uint16_t identity = 0x2601;  // 0x26x1: single loop; 0x2600: two loops
    uint16_t units = 0;          // 0 °C, 1 °F, other kelvin
    uint16_t manual = 0;         // 1: found in manual mode
    float temperature = 20.0f;   // controller units
    float sampleOffset = 0.0f;   // sample temperature = control + offset (two loops)
    float ratePerSecond = 0.0f;  // 0: the chamber is at its set point at once
    int tunePolls = 0;           // polls the tune register reads non-zero after a start
  };

  // A controller at address 1 unless others are added.
  KestrovaSim();
  explicit KestrovaSim(Controller first, int address = 1);
  ~KestrovaSim() override;

  void AddController(int address, Controller c);
  uint16_t Register(int address, uint16_t reg) const;
  void SetRegister(int address, uint16_t reg, uint16_t value);
  float Float(int address, uint16_t reg) const;
  void SetFloat(int address, uint16_t reg, float value);
  // Every write as (address, first register, words).
  struct Write {
    int address;
    uint16_t first;
    std::vector<uint16_t> words;
  };
  std::vector<Write> Writes() const;
  void SetTemperature(int address, float value);

  static bool TwoLoop(uint16_t identity) { return (identity & 0xFF0F) == 0x2600 || (identity & 0xFF0F) == 0x2700; }

 protected:
  size_t Consume(const std::vector<uint8_t>& input) override;

 private:
  struct State {
    Controller c;
    std::map<uint16_t, uint16_t> regs;
    int64_t lastUpdateMs = 0;
    int tuneLeft = 0;
  };
  void Init(State& s);
  void Update(State& s);
  std::string Handle(State& s, uint8_t address, const std::vector<uint8_t>& frame, ChamberFault fault);
  std::map<int, State> slaves_;
  std::vector<Write> writes_;
};

class PolvennSim : public PtyPeer {
 public:
  struct Chamber {
    bool hasHumidity = false;
    float temperatureSetPoint = 25.0f;  // °C
    float temperature = 20.0f;
    float humiditySetPoint = 50.0f;
    float humidity = 40.0f;
    float ratePerSecond = 0.0f;  // 0: at the set point at once
    int replyLength = 0;         // >0: read replies blank-padded or cut to this length, CR included
  };

  PolvennSim();
  explicit PolvennSim(Chamber first, int address = 1);
  ~PolvennSim() override;

  void AddChamber(int address, Chamber c);
  Chamber Get(int address) const;
  // The chamber forgets the driver's set point (a power cut, a hand at the panel).
  void LoseSetPoint(int address, float celsius);
  // Every set-point command received.
  std::vector<std::string> Commands() const;

 protected:
  size_t Consume(const std::vector<uint8_t>& input) override;

 private:
  struct State {
    Chamber c;
    int64_t lastUpdateMs = 0;
  };
  void Update(State& s);
  std::map<int, State> chambers_;
  std::vector<std::string> commands_;
};

}  // namespace gsim
