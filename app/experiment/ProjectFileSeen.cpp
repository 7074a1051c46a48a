#include "experiment/ProjectFileSeen.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>

namespace {

struct FileNow {
  platform::FileIdentity identity;
  int64_t modifiedNs = 0;
};

FileNow StatOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  return {platform::FileIdentity::Of(st),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

// The whole file's bytes; nothing when it cannot be read.
std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

uint64_t ContentDigest(const void* bytes, size_t n) {
  uint64_t h = 1469598103934665603ULL;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
  return h;
}

ProjectFileSeen ProjectFileSeen::Written(const std::string& path, const std::vector<uint8_t>& bytes) {
  const FileNow now = StatOf(path);
  return {path, now.identity, bytes.size(), now.modifiedNs, ContentDigest(bytes.data(), bytes.size())};
}

ProjectFileSeen ProjectFileSeen::Now(const std::string& path) {
  // The identity and time are taken before the bytes: a file replaced in
  // between shows as changed at the next save, never as unchanged.
  const FileNow now = StatOf(path);
  ProjectFileSeen seen{path, now.identity, 0, now.modifiedNs, 0};
  if (!now.identity.known) return seen;
  if (const auto bytes = ReadAll(path)) {
    seen.size = bytes->size();
    seen.digest = ContentDigest(bytes->data(), bytes->size());
  } else {
    seen.identity = {};
  }
  return seen;
}

bool ProjectFileSeen::Names(const std::string& other) const {
  if (Empty() || other.empty()) return false;
  if (other == path) return true;
  // Device and inode name one file only among the files there are now:
  // once the file seen is removed, a new file elsewhere may be given its
  // inode. Another name is the file seen only while the name seen still
  // leads to it too, which holds on every file system (a change or birth
  // time would tell a reused inode apart only where the file system keeps
  // one exactly).
  return platform::FileIdentity::OfPath(other).SameAs(identity) &&
         platform::FileIdentity::OfPath(path).SameAs(identity);
}

ProjectFileSeen::Change ProjectFileSeen::ChangeNow() const {
  if (!StatOf(path).identity.known) return Change::Removed;
  const ProjectFileSeen now = Now(path);
  if (!now.identity.known) return Change::Changed;  // there, but unreadable
  return now.size == size && now.digest == digest ? Change::None : Change::Changed;
}
