#pragma once
// A simulated multichannel unit for tests and for trying the program
// without hardware. It listens on 127.0.0.1 only (an ephemeral port unless
// one is asked for), speaks the unit's TCP framing (0x5555, 32-bit
// big-endian length, payload, 0xAAAA), answers the identity, version,
// calibration, hardware and status queries, acknowledges every other
// section with "00:", keeps the sticky channel prefix ("CHn;"), runs the
// schedules it is sent (ScheduleRunner), records every frame it receives
// with a time stamp, and injects faults on request. Its main channels
// report what their calibration in RAM makes of the true values (see
// CalTableStore), so calibrating the unit changes its readings.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/CalTableStore.h"
#include "sim/Loopback.h"
#include "sim/ReadingStream.h"
#include "sim/ScheduleExecutor.h"

namespace gsim {

// Noon thirty days before today as an OLE date: a unit calibrated a little
// while ago, so a run on it asks nothing about its calibration.
double RecentCalibrationDate();

struct FrameLogEntry {
  int64_t timeMs = 0;   // steady clock, milliseconds
  std::string payload;  // the section as received
};

// One-off faults applied to the next reply.
enum class ReplyFault {
  None,
  BadStartWord,    // start word is not 0x5555
  BadEndWord,      // end word is not 0xAAAA
  LengthTooShort,  // length field below 8
  LengthTooLong,   // length field larger than any receive buffer
  GarbageBefore,   // random bytes in front of a good frame
};

class SimulatedUnit {
 public:
  struct Config {
    // "ID;" data: the model first ("7350" or "7360"), as a unit answers.
    std::string identity = "7350 Galvora simulated unit";
    // "VN;" data: 12 characters, then "<major>.<minor>".
    std::string version = "7350 FW Ver 1.6 (simulated)";
    std::string calibPlace = "LAB01";  // 5 characters
    double calibDate = RecentCalibrationDate();  // OLE date
    bool calibrated = true;            // false: every calibration table blank
    int hardware = 3;
    int status = 0;
    uint16_t port = 0;                 // 0: ephemeral
  };

  // A reply for one command of a section, or nullopt for the default.
  // channel is the sticky channel prefix (0 = the unit itself).
  using CommandHandler = std::function<std::optional<std::string>(int channel, const std::string& command)>;

  SimulatedUnit();
  explicit SimulatedUnit(Config config);
  ~SimulatedUnit();
  SimulatedUnit(const SimulatedUnit&) = delete;
  SimulatedUnit& operator=(const SimulatedUnit&) = delete;

  bool Start();  // binds 127.0.0.1 and starts serving
  void Stop();
  uint16_t Port() const { return listener_.Port(); }
  // The port as the engine's address arguments want 127.0.0.1: network
  // byte order as it lies in memory (first octet in the lowest byte).
  static int32_t LoopbackAddress() { return 0x0100007F; }

  // Faults.
  void SetSilent(bool silent);
  void SetReplyDelayMs(int64_t ms);
  void InjectReplyFault(ReplyFault fault);  // for the next reply only
  void CloseConnections();                  // closes every open connection now
  // A paused unit takes every command and answers none (a unit that has
  // stopped answering, or a network that holds its replies) until it is
  // resumed; then the replies it holds go out, in order.
  void Pause();
  void Resume();
  void SendRaw(const std::string& bytes);   // to every open connection

  // A handler sees each command first; what it answers, the unit does not
  // act on.
  void SetCommandHandler(CommandHandler handler);

  // The unit's calibration tables ("YR;" and "YW" on the selected table,
  // "YV"/"YP" on its RAM copy).
  CalTableStore& CalTables() { return cal_; }
  // The location in a main channel's table of the gain a reading on a
  // range uses: voltage ranges 1-3 (10 V, 1 V, 100 mV), current ranges 1-6
  // (5 A down to 50 uA); the positive or the negative gain. -1 for range 0.
  static int GainLocation(bool voltage, int range, bool negative);
  // Gives main channel 1-8's hidden true gains of a range (positive and
  // negative) an error of `percent` against the tables the unit started
  // with: it reads 1 / (1 + percent / 100) of the true value until it is
  // calibrated again.
  void SetGainError(int channel, bool voltage, int range, double percent);

  // The unit runs the schedules it is sent (on by default): the cell and
  // time scale of its channels are set here. A channel given a scripted
  // reading stream plays that stream instead.
  ScheduleRunner& Schedules() { return schedules_; }
  void SetScheduleExecution(bool on);

  // Reading streams: "GRnn,wwwww;" for channel nn (1-8) is answered from
  // its stream (at most wwwww words); a channel without one answers "00:".
  void SetReadingStream(int channel, std::shared_ptr<ReadingStream> stream);
  std::shared_ptr<ReadingStream> Stream(int channel) const;
  // The next reading request closes every connection instead of being
  // answered; its words stay for the request after the reconnection.
  void DropConnectionOnNextReadingRequest();
  // The unit restarts on the next reading request: it closes every
  // connection instead of answering (the request's words stay) and takes
  // no new connection for `ms` milliseconds (they wait to be taken); its
  // channels go on producing readings meanwhile.
  void RestartOnNextReadingRequest(int64_t ms);

  // The unit's answer to one section (its command core, whatever carries
  // the section): the first query's reply, or "00:" when it only sets things.
  std::string Answer(const std::string& payload);

  std::vector<FrameLogEntry> FrameLog() const;
  void ClearFrameLog();
  size_t ConnectionsAccepted() const { return accepted_.load(); }
  size_t OpenConnections() const;
  int CurrentChannel() const { return channel_.load(); }
  std::string LastAddressCommand() const;

  static constexpr size_t kMaxLog = 100000;
  static std::string PackFrame(const std::string& payload);
  static int64_t NowMs();

 private:
  struct Conn {
    int fd;
    std::vector<unsigned char> buf;
  };
  struct Pending {
    int64_t due;
    int fd;
    std::string bytes;
  };
  void Run();
  void OnFrame(Conn& c, const std::string& payload);
  void Write(int fd, const std::string& bytes);

  Config config_;
  LoopbackListener listener_;
  std::atomic<size_t> accepted_{0};
  std::atomic<int> channel_{0};

  mutable std::mutex m_;
  std::vector<Conn> conns_;
  std::vector<Pending> pending_;
  std::vector<FrameLogEntry> log_;
  bool silent_ = false;
  bool paused_ = false;
  int64_t delayMs_ = 0;
  ReplyFault fault_ = ReplyFault::None;
  bool closeRequested_ = false;
  std::vector<std::string> raw_;
  CommandHandler handler_;
  std::string lastAddress_;
  std::map<int, std::shared_ptr<ReadingStream>> streams_;
  bool dropOnRead_ = false;
  int64_t restartMs_ = 0;          // the restart the next reading request begins
  int64_t restartUntilMs_ = 0;     // no connection is taken before this
  CalTableStore cal_;
  bool executeSchedules_ = true;
  ScheduleRunner schedules_;
};

}  // namespace gsim
