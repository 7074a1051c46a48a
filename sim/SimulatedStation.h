#pragma once
// A simulated calibration station on the local station socket: it takes
// request texts poked into "setup" and answers in "read" after a set number
// of "processing" polls. "caldcv v" and "caldci i" set the calibrator (and
// tell onCalibrator) and answer "cal ok"; "dvm dc" and "dvm ac" answer
// "dvm dc " / "dvm ac " and the calibrator's true output; "fra a b amc"
// answers "mag <m> phase <p>" from the set values. "null" clears "read".
// It refuses to listen in the fallback runtime folder when that folder is
// another user's or others may write to it (Problem() says why).
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
class LocalSocket;
}

namespace gsim {

class SimulatedUnit;

class SimulatedStation {
 public:
  struct Faults {
    bool neverReady = false;  // "read" stays "processing"
    bool wrongCase = false;   // the calibrator answers "Cal OK"
    int trickleMs = 0;        // each answer goes one byte every trickleMs (a slow station)
    bool holdAnswers = false; // no answer goes before the station stops (a station too slow to wait for)
  };

  // Listens on socketPath (its folder is created, private to the user).
  explicit SimulatedStation(std::string socketPath);
  ~SimulatedStation();
  SimulatedStation(const SimulatedStation&) = delete;
  SimulatedStation& operator=(const SimulatedStation&) = delete;

  bool Listening() const { return fd_ >= 0; }
  // Why it does not listen ("" when it does).
  const std::string& Problem() const { return problem_; }
  void SetProcessingPolls(int n);
  void SetFaults(Faults f);
  void SetFraAnswer(double magnitude, double phase);
  // The calibrator's true output for a setting (a gain error, say).
  void SetTrueOutput(std::function<double(double)> f);
  // Called with (voltage mode, value) whenever the calibrator is set.
  void SetCalibratorHook(std::function<void(bool, double)> f);
  // Called when the program ends its conversation with the station
  // (TERMINATE): the calibrator is taken off the channel.
  void SetCalibratorReleaseHook(std::function<void()> f);

  std::string SetupItem() const;
  int Requests() const { return requests_.load(); }

 private:
  void Serve();
  void Handle(platform::LocalSocket& c);
  std::string Answer(const std::string& request);
  // Sends the answer, at once or trickled.
  void Send(platform::LocalSocket& c, const std::string& answer);
  bool ListenOn();

  std::string path_, problem_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex m_;
  std::condition_variable stopped_;  // woken when stop_ is set
  std::string setup_, read_;
  int pending_ = 0, processingPolls_ = 0;
  Faults faults_;
  double mag_ = 1, phase_ = 0, calValue_ = 0;
  std::function<double(double)> trueOutput_;
  std::function<void(bool, double)> calHook_;
  std::function<void()> releaseHook_;
  std::thread thread_;
};

// Wires the station's calibrator to main channel 1-8 of a simulated unit in
// place of its cell: each setting of the calibrator becomes the channel's
// cell for its next start, and the end of the program's conversation with
// the station gives the channel its own cell back. "null", the program's
// acknowledgement of each reply, leaves the calibrator where it is.
void ConnectCalibrator(SimulatedStation& station, SimulatedUnit& unit, int channel);

}  // namespace gsim
