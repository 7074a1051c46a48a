#pragma once
// Numbers in settings, replies, commands and the PID file are read and
// written with a decimal point whatever locale the program runs in: this
// scope switches the calling thread to the C locale and back.
#include <clocale>
#include <locale.h>

namespace tc {

class CLocaleScope {
 public:
  CLocaleScope() : c_(::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (c_) previous_ = ::uselocale(c_);
  }
  ~CLocaleScope() {
    if (c_) {
      ::uselocale(previous_);
      ::freelocale(c_);
    }
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t c_;
  locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace tc
