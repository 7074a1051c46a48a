/*
 * Holds three copies of the calibration tables: flash, the RAM the unit works with, and the hidden
 * true constants. Take parses one table command from the host and changes RAM, or flash and RAM
 * together; Reported turns the gap between RAM and true constants into a reading error. Public
 * calls that touch this state lock m_, while the static helpers work on what they are passed and
 * rely on the caller's lock.
 */
#include "sim/CalTableStore.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace gsim {

size_t CalTableStore::TableSize(int n) { return n == 0 ? 84 : n <= 8 ? 392 : n <= 16 ? 68 : 140; }

CalTableStore::CalTableStore(bool calibrated, const std::string& place, double date) {
  for (int n = 0; n < kTables; ++n) {
    std::string& t = tables_[static_cast<size_t>(n)];
    t.assign(TableSize(n), '\0');
    if (!calibrated) continue;
    // Unit and auxiliary tables: ID "7350CAL" with the place code, then the
    // date; their constants start after Extra_text (offset 64) or at 20.
    size_t first = 0;
    // The ID fills bytes 0-11, padded with spaces when the place code is short, and the date bytes
    // 12-19.
    if (n == 0 || n >= 9) {
      std::string id = "7350CAL" + place.substr(0, 5);
      id.resize(12, ' ');
      std::memcpy(t.data(), id.data(), 12);
      std::memcpy(t.data() + 12, &date, 8);
      first = n == 0 ? 20 : 64;
    }
    // Table 2's third constant, at offset 8, is 1 + 0.02 + 0.0002 = 1.0202. The largest table has
    // 98 constants, so the last term stays below 0.01 and neighbouring tables share no values.
    for (size_t off = first, i = 0; off + 4 <= t.size(); off += 4, ++i) {
      const float v = 1.0f + static_cast<float>(n) / 100.0f + static_cast<float>(i) / 10000.0f;
      std::memcpy(t.data() + off, &v, 4);
    }
  }
  ram_ = tables_;
  true_ = tables_;
}

// Copies the bytes because a string's buffer at an offset need not be aligned for a float.
float CalTableStore::ConstantAt(const std::string& table, size_t location) {
  float v = 0;
  if (location + 4 <= table.size()) std::memcpy(&v, table.data() + location, 4);
  return v;
}

// "YV<location>" or "YP<value>" on the RAM copy of a table; the location a
// constant of the table (not its ID, date or text).
std::optional<std::string> CalTableStore::RamCommand(std::string& table, const std::string& cmd, int& location) {
  // Answers "02:" for an argument that is not wholly a number and "03:" for a location that does
  // not fit; both leave table and location unchanged.
  const std::string arg = cmd.substr(2);
  if (cmd[1] == 'V') {
    int loc = -1;
    auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), loc);
    if (arg.empty() || ec != std::errc() || end != arg.data() + arg.size()) return "02:" + cmd;
    // The first constant's offset follows from the table's size. A 68-byte table therefore has a
    // single valid location, 64.
    const size_t first = table.size() == 84 ? 20 : table.size() == 392 ? 0 : 64;
    if (loc < static_cast<int>(first) || loc % 4 != 0 || static_cast<size_t>(loc) + 4 > table.size())
      return "03:" + cmd;
    location = loc;
    return std::string("00:");
  }
  double v = 0;
  auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), v);
  // from_chars also accepts "inf" and "nan", hence the finite check.
  if (arg.empty() || ec != std::errc() || end != arg.data() + arg.size() || !std::isfinite(v)) return "02:" + cmd;
  // The location outlives a change of table, so it is checked against the one now selected: 388
  // fits a table of 392 bytes but not one of 140. It is -1 until a "YV" succeeds.
  if (location < 0 || static_cast<size_t>(location) + 4 > table.size()) return "03:" + cmd;
  const float f = static_cast<float>(v);
  std::memcpy(table.data() + location, &f, 4);
  return std::string("00:");
}

std::optional<std::string> CalTableStore::Take(int selected, const std::string& text, size_t& pos) {
  const bool read = text.compare(pos, 2, "YR") == 0;
  const bool write = text.compare(pos, 2, "YW") == 0;
  const bool ram = text.compare(pos, 2, "YV") == 0 || text.compare(pos, 2, "YP") == 0;
  if (!read && !write && !ram) return std::nullopt;
  std::lock_guard<std::mutex> g(m_);
  const bool validTable = selected >= 0 && selected < kTables;
  const size_t size = validTable ? TableSize(selected) : 0;
  const size_t data = pos + 2;
  // A write's data runs for exactly the table's size; a ";" after it ends it.
  size_t end = !write || !validTable ? text.find(';', pos) : data + size;
  if (end > text.size()) end = text.size();
  const std::string cmd = text.substr(pos, end - pos);
  pos = end < text.size() && text[end] == ';' ? end + 1 : end;
  // Checked after pos has moved, so a refused command is still consumed and parsing goes on behind
  // it.
  if (!validTable || refusedSelection_.count(selected)) return "01:CH" + std::to_string(selected);
  if (ram) return RamCommand(ram_[static_cast<size_t>(selected)], cmd, ramLocation_);
  std::string& table = tables_[static_cast<size_t>(selected)];
  if (read) {
    // Faults alter a copy of the reply; the table in flash stays intact.
    std::string bytes = table;
    if (auto it = changedByte_.find(selected); it != changedByte_.end() && it->second < bytes.size())
      bytes[it->second] = static_cast<char>(~bytes[it->second]);
    if (auto it = cutReply_.find(selected); it != cutReply_.end() && it->second < bytes.size())
      bytes.resize(it->second);
    return "00:" + bytes;
  }
  // Data cut off by the end of the text is shorter than the table and is refused whole, leaving
  // flash and RAM as they were.
  if (refusedWrite_.count(selected) || end - data != size) return std::string("01:YW");
  table = text.substr(data, size);
  ram_[static_cast<size_t>(selected)] = table;  // the unit works with what it has just stored
  ++writes_;
  return std::string("00:");
}

std::string CalTableStore::Table(int n) const {
  std::lock_guard<std::mutex> g(m_);
  return tables_.at(static_cast<size_t>(n));
}

std::string CalTableStore::RamTable(int n) const {
  std::lock_guard<std::mutex> g(m_);
  return ram_.at(static_cast<size_t>(n));
}

// Short input is padded with zeros and long input cut. The true constants and the write count stay
// as they are.
void CalTableStore::SetTable(int n, std::string bytes) {
  std::lock_guard<std::mutex> g(m_);
  bytes.resize(TableSize(n), '\0');
  ram_.at(static_cast<size_t>(n)) = bytes;
  tables_.at(static_cast<size_t>(n)) = std::move(bytes);
}

float CalTableStore::RamConstant(int n, size_t location) const {
  std::lock_guard<std::mutex> g(m_);
  return ConstantAt(ram_.at(static_cast<size_t>(n)), location);
}

float CalTableStore::TrueConstant(int n, size_t location) const {
  std::lock_guard<std::mutex> g(m_);
  return ConstantAt(true_.at(static_cast<size_t>(n)), location);
}

void CalTableStore::SetTrueConstant(int n, size_t location, float value) {
  std::lock_guard<std::mutex> g(m_);
  std::string& t = true_.at(static_cast<size_t>(n));
  if (location + 4 <= t.size()) std::memcpy(t.data() + location, &value, 4);
}

void CalTableStore::SetTrueError(int n, size_t location, double percent) {
  // The inner scope releases the lock before SetTrueConstant takes it again; std::mutex is not
  // recursive. The base value comes from flash, so repeated calls do not add up: 1.01 with 2
  // percent gives 1.0302 each time.
  const float start = [&] {
    std::lock_guard<std::mutex> g(m_);
    return ConstantAt(tables_.at(static_cast<size_t>(n)), location);
  }();
  SetTrueConstant(n, location, static_cast<float>(start * (1 + percent / 100)));
}

// With RAM at 1.00 and a true constant of 1.02, a value of 5 reads about 4.902; once RAM holds
// 1.02 it reads 5.
double CalTableStore::Reported(int n, size_t location, double value) const {
  if (n < 0 || n >= kTables) return value;
  std::lock_guard<std::mutex> g(m_);
  const double ram = ConstantAt(ram_[static_cast<size_t>(n)], location);
  const double truth = ConstantAt(true_[static_cast<size_t>(n)], location);
  if (truth == 0 || !std::isfinite(truth) || !std::isfinite(ram)) return value;
  return value * ram / truth;
}

int CalTableStore::Writes() const {
  std::lock_guard<std::mutex> g(m_);
  return writes_;
}

void CalTableStore::RefuseSelection(int n) { std::lock_guard<std::mutex> g(m_); refusedSelection_[n] = true; }
void CalTableStore::RefuseWrite(int n) { std::lock_guard<std::mutex> g(m_); refusedWrite_[n] = true; }
void CalTableStore::ChangeReadByte(int n, size_t offset) { std::lock_guard<std::mutex> g(m_); changedByte_[n] = offset; }
void CalTableStore::CutReadReply(int n, size_t bytes) { std::lock_guard<std::mutex> g(m_); cutReply_[n] = bytes; }

// Gain errors set through the true constants are not faults in this sense and remain.
void CalTableStore::ClearFaults() {
  std::lock_guard<std::mutex> g(m_);
  refusedSelection_.clear();
  refusedWrite_.clear();
  changedByte_.clear();
  cutReply_.clear();
}

}  // namespace gsim
