#include "TcDriver.h"

#include <cstdarg>
#include <cstdio>

#include <cctype>

#include "CLocale.h"
#include "DriverLifecycle.h"

namespace tc {

std::string FormatC(const char* format, ...) {
  CLocaleScope c;
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

short IdentifyAs(const char* identityText, short lowestK, short highestK, const char* model, char* identity,
                 short identityLength, short* minimumK, short* maximumK) {
  if (minimumK) *minimumK = lowestK;
  if (maximumK) *maximumK = highestK;
  if (model) {
    const char* a = model;
    const char* b = identityText;
    while (*a && *b && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b)))
      ++a, ++b;
    if (*a == '\0' && *b == '\0') return -1;
  }
  CopyMessage(identity, identityLength, identityText);
  return 0;
}

}  // namespace tc
