#pragma once
// Whether a library is loaded in this process (GnrlFunc).
#include <string>

// True when a library of that file name is loaded in this process (nothing
// is loaded by asking).
bool IsDllLoaded(const std::string& Name);
