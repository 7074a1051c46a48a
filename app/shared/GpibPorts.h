#pragma once
// What the program's own GPIB procedures speak through: the bus their
// calls go to and the prompt port their failures are shown through. Each
// is reached at every call, so a test may swap either meanwhile.
#include <functional>

namespace platform {
class Ui;
namespace gpib {
class GpibBus;
}
}  // namespace platform

namespace GpibFunctions {

struct GpibPorts {
  std::function<platform::gpib::GpibBus&()> bus;
  std::function<platform::Ui&()> ui;
};

}  // namespace GpibFunctions
