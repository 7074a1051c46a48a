#pragma once
// The conversion progress window's shared state: the cancel flag its Cancel
// button sets and the converters poll, and the one-at-a-time rule of
// conversions (a second one started while the window is up would clear
// the running one's flag, close its window or write over its file).

// Cleared by each conversion command before it starts; set only by the
// progress window's Cancel.
bool& TransferCancelled();  // the program session's

namespace dialogs {

inline constexpr const char* kConversionBusy =
    "A file conversion is already in progress. Please wait for it to finish, or cancel it, first.";

// True while a conversion runs.
bool ConversionInProgress();

// Claims the one conversion for the life of the scope; Claimed() is false
// when another conversion already runs (nothing is claimed then).
class ConversionScope {
 public:
  ConversionScope();
  ~ConversionScope();
  ConversionScope(const ConversionScope&) = delete;
  ConversionScope& operator=(const ConversionScope&) = delete;
  bool Claimed() const { return claimed_; }

 private:
  bool claimed_ = false;
};

}  // namespace dialogs
