#pragma once
// The loop dialog (frmLoop) as a model: the repeat count box and its
// checks, and the result the editor reads.
#include <cstdint>
#include <string>

class LoopForm {
 public:
  static constexpr const char* kCaption = "Add loop markers...";
  static constexpr int kHelpContextId = 8;
  static constexpr int32_t kMaxRepetitions = 65536;

  // `decimal`: the user's decimal character, in which the count is read.
  explicit LoopForm(char decimal) : Decimal(decimal) {}

  const char Decimal;

  std::string RepetitionsText = "1";
  // 0 when cancelled or closed, else the accepted count 1 to 65536.
  int32_t Action = 0;

  // OK: true when the count is accepted (Action set; the text rewritten as
  // the whole count). `message` receives the text to show: the refusal,
  // or the warning that a count above the maximum became the maximum.
  bool Ok(std::string& message);
  void Cancel() { Action = 0; }
};
