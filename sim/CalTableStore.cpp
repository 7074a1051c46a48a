#include "sim/CalTableStore.h"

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
    if (n == 0 || n >= 9) {
      std::string id = "7350CAL" + place.substr(0, 5);
      id.resize(12, ' ');
      std::memcpy(t.data(), id.data(), 12);
      std::memcpy(t.data() + 12, &date, 8);
      first = n == 0 ? 20 : 64;
    }
    for (size_t off = first, i = 0; off + 4 <= t.size(); off += 4, ++i) {
      const float v = 1.0f + static_cast<float>(n) / 100.0f + static_cast<float>(i) / 10000.0f;
      std::memcpy(t.data() + off, &v, 4);
    }
  }
}

std::optional<std::string> CalTableStore::Take(int selected, const std::string& text, size_t& pos) {
  const bool read = text.compare(pos, 2, "YR") == 0;
  const bool write = text.compare(pos, 2, "YW") == 0;
  if (!read && !write) return std::nullopt;
  std::lock_guard<std::mutex> g(m_);
  const bool validTable = selected >= 0 && selected < kTables;
  const size_t size = validTable ? TableSize(selected) : 0;
  const size_t data = pos + 2;
  // A write's data runs for exactly the table's size; a ";" after it ends it.
  size_t end = read || !validTable ? text.find(';', pos) : data + size;
  if (end > text.size()) end = text.size();
  pos = end < text.size() && text[end] == ';' ? end + 1 : end;
  if (!validTable || refusedSelection_.count(selected)) return "01:CH" + std::to_string(selected);
  std::string& table = tables_[static_cast<size_t>(selected)];
  if (read) {
    std::string bytes = table;
    if (auto it = changedByte_.find(selected); it != changedByte_.end() && it->second < bytes.size())
      bytes[it->second] = static_cast<char>(~bytes[it->second]);
    if (auto it = cutReply_.find(selected); it != cutReply_.end() && it->second < bytes.size())
      bytes.resize(it->second);
    return "00:" + bytes;
  }
  if (refusedWrite_.count(selected) || end - data != size) return std::string("01:YW");
  table = text.substr(data, size);
  ++writes_;
  return std::string("00:");
}

std::string CalTableStore::Table(int n) const {
  std::lock_guard<std::mutex> g(m_);
  return tables_.at(static_cast<size_t>(n));
}

void CalTableStore::SetTable(int n, std::string bytes) {
  std::lock_guard<std::mutex> g(m_);
  bytes.resize(TableSize(n), '\0');
  tables_.at(static_cast<size_t>(n)) = std::move(bytes);
}

int CalTableStore::Writes() const {
  std::lock_guard<std::mutex> g(m_);
  return writes_;
}

void CalTableStore::RefuseSelection(int n) { std::lock_guard<std::mutex> g(m_); refusedSelection_[n] = true; }
void CalTableStore::RefuseWrite(int n) { std::lock_guard<std::mutex> g(m_); refusedWrite_[n] = true; }
void CalTableStore::ChangeReadByte(int n, size_t offset) { std::lock_guard<std::mutex> g(m_); changedByte_[n] = offset; }
void CalTableStore::CutReadReply(int n, size_t bytes) { std::lock_guard<std::mutex> g(m_); cutReply_[n] = bytes; }

void CalTableStore::ClearFaults() {
  std::lock_guard<std::mutex> g(m_);
  refusedSelection_.clear();
  refusedWrite_.clear();
  changedByte_.clear();
  cutReply_.clear();
}

}  // namespace gsim
