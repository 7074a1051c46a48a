#pragma once
// The calibration tables a simulated unit keeps in its flash: 33 tables
// (0 the unit table of 84 bytes, 1-8 main channels of 392, 9-16 auxiliary
// temperature channels of 68, 17-32 auxiliary voltage channels of 140),
// selected by the channel prefix "CH<n>;". "YR;" answers "00:" and the
// selected table's bytes; "YW" followed by exactly the selected table's
// size in bytes (a ";" among them is data) stores them and answers "00:".
// A calibrated unit starts with "7350CAL", its place code and its date in
// every table that has an ID, and distinct constants in every table; a
// blank unit starts with every byte zero. Faults for tests: a refused
// selection, a refused write, a changed byte in what a read returns, a
// reply cut short.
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

  std::string Table(int n) const;
  void SetTable(int n, std::string bytes);  // fitted to the table's size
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
  std::array<std::string, kTables> tables_;
  std::map<int, bool> refusedSelection_, refusedWrite_;
  std::map<int, size_t> changedByte_, cutReply_;
  int writes_ = 0;
};

}  // namespace gsim
