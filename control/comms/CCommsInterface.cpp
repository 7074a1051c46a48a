/*
 * Splits a command text into sections and sends them one by one. SendCommand drops a prefix and
 * suffix the text already carries, asks NextSectionCut for each chunk, frames the chunk again and
 * passes it to the derived class, which does the actual write and the pause between sections.
 */
#include "control/comms/CCommsInterface.h"

#include "control/instruments/CInstrument.h"

namespace gctl {

SectionCut NextSectionCut(std::string_view text, size_t pos, size_t budget, std::string_view separator) {
  size_t remaining = pos < text.size() ? text.size() - pos : 0;
  if (remaining <= budget) return {remaining, false};
  if (!separator.empty()) {
    // The match may start right at pos + budget, since the separator itself is not sent. With
    // "AB;CD;EF", budget 5 and pos 0 it is found at index 5: "AB;CD" goes out and the next chunk
    // starts at 6.
    size_t j = text.rfind(separator, pos + budget);
    if (j != std::string_view::npos && j >= pos) return {j - pos, true};
  }
  return {budget, false};
}

CCommsInterface::CCommsInterface(CInstrument* owner, size_t bufferSize)
    : buffer_(bufferSize),
      owner_(owner),
      timings_(owner ? owner->Timings() : EngineTimings{}),
      clock_(owner ? owner->Context().clock : SteadyEngineClock()) {
  lock_.SetTimeout(timings_.lockTimeoutMs);
}

HRESULT CCommsInterface::SetMaxSection(uint32_t bytes) {
  if (bytes > kMaxSectionLimit) return E_FAIL;
  CLockScope l(lock_);
  maxSection_ = bytes;
  return S_OK;
}

void CCommsInterface::SetPrefix(std::string p) { CLockScope l(lock_); prefix_ = std::move(p); }
void CCommsInterface::SetSeparator(std::string s) { CLockScope l(lock_); separator_ = std::move(s); }
void CCommsInterface::SetSuffix(std::string s) { CLockScope l(lock_); suffix_ = std::move(s); }

static bool StartsWith(std::string_view t, std::string_view p) { return !p.empty() && t.substr(0, p.size()) == p; }
static bool EndsWith(std::string_view t, std::string_view s) {
  return !s.empty() && t.size() >= s.size() && t.substr(t.size() - s.size()) == s;
}

HRESULT CCommsInterface::SendCommand(const std::string& text, int32_t* sections) {
  // Called with the transport's lock held by the derived SendCommand.
  if (text.empty()) return E_INVALIDARG;
  std::string_view t(text);
  size_t pos = 0;
  size_t end = t.size();
  if (StartsWith(t, prefix_)) pos = prefix_.size();
  // The length check keeps prefix and suffix from claiming the same bytes of a short text.
  if (EndsWith(t, suffix_) && end - pos >= suffix_.size()) end -= suffix_.size();
  std::string_view body = t.substr(0, end);
  // Keeps the unsigned subtraction below from wrapping and leaves a budget of at least one byte.
  if (maxSection_ <= prefix_.size() + suffix_.size()) return E_FAIL;
  size_t budget = maxSection_ - suffix_.size() - prefix_.size();
  int32_t sent = 0;
  HRESULT hr = S_OK;
  while (pos < end) {
    SectionCut cut = NextSectionCut(body, pos, budget, separator_);
    // A separator right at pos with no later one in reach gives length 0, which ends the send as
    // failed.
    if (cut.length == 0) {
      hr = E_FAIL;
      break;
    }
    if (sent > 0) PauseBetweenSections();
    std::string section = prefix_;
    section.append(body.substr(pos, cut.length));
    section.append(suffix_);
    pos += cut.length + (cut.atSeparator ? separator_.size() : 0);
    hr = SendCommandSection(section.data(), section.size());
    if (FAILED(hr)) break;
    ++sent;
  }
  // Set after a failure too, so the caller learns how many sections went out before it.
  if (sections) *sections = sent;
  return hr;
}

}  // namespace gctl
