#pragma once
// A simulated 7350 boot monitor on a pseudo-terminal's master side: the
// program opens the slave side (SlavePath) as its serial port.
//   "!Q"      -> "Boot monitor ..." CR LF, optionally "FCLEAN required" CR LF, "~"
//   "goram"   -> "~";  "fclean" -> "~" (the code is erased: memory cleared)
//   "ed"      -> no reply; the lines that follow are S-records, each checked
//                for form and checksum and stored by address, bad ones counted
//   "b"       -> "Running main app" CR LF and the scripted boot lines
// Every line received is kept with its exact ending. Faults per command:
// silence, or the reply without its end character.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/ChamberSim.h"

namespace gsim {

enum class BootMonitorFault {
  None,
  Silence,  // no reply
  NoEnd,    // the reply's text without its end character ("~" or the "p" of "app")
};

class BootMonitorSim : public PtyPeer {
 public:
  BootMonitorSim();
  ~BootMonitorSim() override;

  void SetFcleanRequired(bool required);
  // Lines the unit sends after "Running main app", each ended by CR LF.
  void SetBootLines(std::vector<std::string> lines);
  // A fault for every later `command` ("!Q", "goram", "fclean", "b").
  void SetFault(const std::string& command, BootMonitorFault fault);

  // Data bytes stored by address.
  std::map<uint32_t, uint8_t> Memory() const;
  int BadRecords() const;
  int GoodRecords() const;
  // Every line received, with its ending as received (CR LF, LF or CR).
  std::vector<std::string> RawLines() const;

 protected:
  size_t Consume(const std::vector<uint8_t>& input) override;

 private:
  void Line(const std::string& text);
  void Record(const std::string& text);
  BootMonitorFault FaultFor(const std::string& command) const;

  bool fcleanRequired_ = false;
  bool recording_ = false;
  std::vector<std::string> bootLines_;
  std::map<std::string, BootMonitorFault> faults_;
  std::map<uint32_t, uint8_t> memory_;
  int bad_ = 0;
  int good_ = 0;
  std::vector<std::string> raw_;
};

}  // namespace gsim
