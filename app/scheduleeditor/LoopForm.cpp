/*
 * Turns the typed repeat count into a whole number from 1 to 65536; a refusal leaves Action as it
 * was.
 */
#include "scheduleeditor/LoopForm.h"

#include <cmath>
#include <limits>

#include "stepeditors/StepForms.h"

bool LoopForm::Ok(std::string& message) {
  message.clear();
  if (RepetitionsText.empty()) {
    message = "You must enter the number of times to repeat this loop.";
    return false;
  }
  std::optional<double> number = stepforms::DoubleOf(RepetitionsText, Decimal);
  if (!number) {
    message = "The number of repetitions must be zero or a whole positive value.";
    return false;
  }
  // A number beyond a single's range counts as more than the maximum.
  const double value =
      std::fabs(*number) > std::numeric_limits<float>::max() ? *number : static_cast<double>(static_cast<float>(*number));
  // The count was rounded to single above, so 0.99999999 becomes 1 and passes.
  if (value < 1) {
    message = "The number of repetitions must be greater than zero";
    return false;
  }
  // Too large a count is accepted with a warning, 70000 as 65536; fractions are cut, 2.7 to 2.
  if (value > kMaxRepetitions) {
    message = "The maximum number of loop repetitions allowed is " + std::to_string(kMaxRepetitions);
    RepetitionsText = std::to_string(kMaxRepetitions);
  } else {
    RepetitionsText = std::to_string(static_cast<int32_t>(std::trunc(value)));
  }
  Action = std::stoi(RepetitionsText);
  return true;
}
