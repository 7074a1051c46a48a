#pragma once
// The calibration tables a simulated unit keeps in its flash: 33 tables
// (0 the unit table of 84 bytes, 1-8 main channels of 392, 9-16 auxiliary
// temperature channels of 68, 17-32 auxiliary voltage channels of 140),
// selected by the channel prefix "CH<n>;", and the working copy of them in
// RAM that its measurements use. "YR;" answers "00:" and the selected
// table's bytes in flash; "YW" followed by exactly the selected table's
// size in bytes (a ";" among them is data) stores them in flash and RAM and
// answers "00:"; "YV<location>;" selects a constant of the selected table's
// RAM copy and "YP<value>;" puts a value there (flash unchanged).
// A calibrated unit starts with "7350CAL", its place code and its date in
// every table that has an ID, and distinct constants in every table; a
// blank unit starts with every byte zero.
//
// The unit's hardware has true constants of its own, hidden from the host:
// a reading is the true value times the RAM constant over the true one, so
// calibration changes what the unit reports. They start equal to the
// starting tables (readings unchanged); a gain error makes one differ. A
// true constant of zero (a blank unit) leaves its readings as they are.
//
// Faults for tests: a refused selection, a refused write, a changed byte in
// what a read returns, a reply cut short.
#include <array>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace gsim {

class CalTableStore {
 public:
  static constexpr int kTables = 33;
  static size_t TableSize(int n);

  CalTableStore(bool calibrated, const std::string& place, double date);

  // The answer to a table command at text[pos] ("YR" or "YW..."), moving
  // pos past it and its ";"; nullopt (pos unchanged) for any other command.
  std::optional<std::string> Take(int selected, const std::string& text, size_t& pos);

  // Table n in flash, as "YR;" reads it, and its working copy in RAM.
  std::string Table(int n) const;
  std::string RamTable(int n) const;
  // Sets table n in flash and RAM (fitted to the table's size), as a unit
  // that has just started from its flash.
  void SetTable(int n, std::string bytes);
  // The constant at a byte location of table n: in RAM, and the hidden
  // true one. Locations outside the table give 0.
  float RamConstant(int n, size_t location) const;
  float TrueConstant(int n, size_t location) const;
  void SetTrueConstant(int n, size_t location, float value);
  // Makes the true constant at that location its starting value times
  // (1 + percent / 100).
  void SetTrueError(int n, size_t location, double percent);
  // What the unit reports for a true value measured with the constant at
  // that location of table n: value x RAM / true (unchanged while the true
  // constant is zero or either is not a finite number).
  double Reported(int n, size_t location, double value) const;
  // How many tables "YW" has stored since the start.
  int Writes() const;

  // Faults, until ClearFaults.
  void RefuseSelection(int n);                  // "01:CH<n>" and nothing done
  void RefuseWrite(int n);                      // "YW" answers "01:YW", nothing stored
  void ChangeReadByte(int n, size_t offset);    // the read returns that byte inverted
  void CutReadReply(int n, size_t bytes);       // the read returns only that many bytes
  void ClearFaults();

 private:
  mutable std::mutex m_;
  // A constant of a table, 0 outside it.
  static float ConstantAt(const std::string& table, size_t location);
  static std::optional<std::string> RamCommand(std::string& table, const std::string& cmd, int& location);

  std::array<std::string, kTables> tables_, ram_, true_;
  int ramLocation_ = -1;  // selected by "YV", -1 none
  std::map<int, bool> refusedSelection_, refusedWrite_;
  std::map<int, size_t> changedByte_, cutReply_;
  int writes_ = 0;
};

}  // namespace gsim
