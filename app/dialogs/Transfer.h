#pragma once
// The one-at-a-time rule of conversions: a second one started while the
// progress window is up would clear the running one's cancel flag, close
// its window or write over its file. The window's state (its cancel flag,
// whether a conversion runs) is the session's: shared/DialogState.h.
#include <cstdint>
#include <functional>
#include <optional>

#include "shared/DialogState.h"
#include "shared/WindowRegistry.h"

namespace dialogs {

inline constexpr const char* kConversionBusy =
    "A file conversion is already in progress. Please wait for it to finish, or cancel it, first.";

// The conversion progress window, which the dialogs' windows register: a
// conversion run behind it (dialogs::RunBehindTransferWindow in
// dialogs/frmTransfer.h says how). Nothing when another conversion runs.
inline constexpr app::WindowCall<std::optional<int16_t>(bool waitFirst, const std::function<int16_t()>& convert)>
    kRunBehindTransferWindow{"RunBehindTransferWindow", "The conversion progress window"};

// Claims the one conversion of `state` for the life of the scope; Claimed()
// is false when another conversion already runs (nothing is claimed then).
class ConversionScope {
 public:
  explicit ConversionScope(TransferState& state);
  ~ConversionScope();
  ConversionScope(const ConversionScope&) = delete;
  ConversionScope& operator=(const ConversionScope&) = delete;
  bool Claimed() const { return claimed_; }

 private:
  TransferState& state_;
  bool claimed_ = false;
};

}  // namespace dialogs
