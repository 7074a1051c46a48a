#include "ProjectEntries.h"

#include <cctype>

#include "StoredNames.h"
#include "TextHelpers.h"
#include "platform/ErrorReport.h"

namespace {

// The extension of the files a prefix names.
constexpr std::string_view kExperimentExt = ".exp";

std::string Trimmed(std::string_view s) { return TrimString(std::string(s)); }

// True when `name` begins as a stored name does: project-relative ("\"),
// a full Linux path ("/") or a full path of an old Windows file ("C:").
bool BeginsAsStoredName(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/') return true;
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool EndsWithExperimentExt(std::string_view parent) {
  const std::string p = Trimmed(parent);
  if (p.size() < kExperimentExt.size()) return false;
  for (size_t i = 0; i < kExperimentExt.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(p[p.size() - kExperimentExt.size() + i])) != kExperimentExt[i])
      return false;
  return true;
}

// How strongly the "]" at `close` of the trimmed entry `t` is preferred
// as the end of its prefix.
int Preference(const std::string& t, size_t close, const ListedExperiment& listed) {
  const std::string parent = t.substr(1, close - 1);
  if (listed && listed(parent)) return 3;
  if (!BeginsAsStoredName(Trimmed(std::string_view(t).substr(close + 1)))) return 0;
  return EndsWithExperimentExt(parent) ? 2 : 1;
}

}  // namespace

ProjectEntryParts SplitProjectEntry(std::string_view entry, const ListedExperiment& listed) {
  const std::string t = Trimmed(entry);
  if (t.empty() || t[0] != '[') return {false, {}, t};
  size_t best = std::string::npos;
  int bestPreference = -1;
  for (size_t close = t.find(']', 1); close != std::string::npos; close = t.find(']', close + 1)) {
    const int preference = Preference(t, close, listed);
    if (preference > bestPreference) {
      best = close;
      bestPreference = preference;
    }
  }
  if (best == std::string::npos) return {false, {}, t};
  return {true, t.substr(1, best - 1), Trimmed(std::string_view(t).substr(best + 1))};
}

std::string ConvertProjectEntry(std::string_view entry, const std::function<std::string(const std::string&)>& convert,
                                const ListedExperiment& listed) {
  const ProjectEntryParts parts = SplitProjectEntry(entry, listed);
  if (!parts.prefixed) return convert(parts.member);
  return WithParentExperiment(convert(parts.parent), convert(parts.member));
}

namespace {

// True when `stored` fits the record and reads back as `parent` and
// `member` by every reading.
bool ReadsBackAs(const std::string& stored, const std::string& parent, const std::string& member,
                 const ListedExperiment& listed) {
  if (!StoredNameProblem(stored).empty()) return false;
  auto same = [&](const ProjectEntryParts& parts) {
    return parts.member == member && parts.prefixed == !parent.empty() && parts.parent == parent;
  };
  return same(SplitProjectEntry(stored)) && (!listed || same(SplitProjectEntry(stored, listed)));
}

}  // namespace

std::string StorableProjectEntry(const std::string& parent, const std::string& member,
                                 const ListedExperiment& listed) {
  const std::string m = TrimString(member), p = TrimString(parent);
  if (!p.empty()) {
    const std::string whole = WithParentExperiment(p, m);
    if (ReadsBackAs(whole, p, m, listed)) return whole;
  }
  return ReadsBackAs(m, {}, m, listed) ? m : std::string();
}

std::string StorableProjectEntry(const std::string& entry, const ListedExperiment& listed) {
  const std::string t = TrimString(entry);
  if (StoredNameProblem(t).empty()) return t;
  const ProjectEntryParts parts = SplitProjectEntry(t, listed);
  if (parts.prefixed && StoredNameProblem(parts.member).empty() && !SplitProjectEntry(parts.member).prefixed)
    return parts.member;
  return {};
}

bool HasParentExperiment(const std::string& s) { return !s.empty() && s[0] == '['; }

std::string GetParentExperiment(const std::string& s) {
  const ProjectEntryParts parts = s.empty() ? ProjectEntryParts{} : SplitProjectEntry("[" + s.substr(1));
  if (!parts.prefixed) throw platform::AppError(5, "Invalid procedure call or argument");
  return parts.parent;
}

std::string TrimOffParentExperiment(const std::string& s) { return SplitProjectEntry(s).member; }

std::string WithParentExperiment(const std::string& parent, const std::string& member) {
  // Appended piece by piece: "[" + a temporary inserts in front of it,
  // which optimised GCC 12 builds report as an overlapping copy.
  std::string entry(1, '[');
  entry.append(parent).append(1, ']').append(member);
  return entry;
}

std::string TrimOffComment(const std::string& s) {
  std::string t = TrimString(s);
  if (t.empty() || t.back() != ']') return t;
  size_t p = t.rfind('[');
  if (p == std::string::npos) return {};
  return TrimString(t.substr(0, p));
}
