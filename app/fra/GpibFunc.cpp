#include "GpibFunc.h"

#include <algorithm>
#include <cstdio>

#include "platform/Gpib.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"

namespace GpibFunctions {

namespace gp = platform::gpib;

namespace {

constexpr int kReadTries = 6;

void ErrorBox(const GpibPorts& ports, const std::string& text) {
  ports.ui().MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
}
bool Failed(const gp::CallResult& r) { return (r.sta & gp::ERR) != 0; }
// The status word as the driver's signed 16-bit word reads.
std::string SignedIbsta(const gp::CallResult& r) { return std::to_string(static_cast<int16_t>(r.sta)); }
std::string HexIbsta(const gp::CallResult& r) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(r.sta & 0xFFFF));
  return text;
}

}  // namespace

int16_t GpibInitialiseDevice(const GpibPorts& ports, int16_t iCardNum, int16_t iAddress) {
  gp::CallResult r;
  const int handle = ports.bus().Dev(iCardNum, iAddress, gp::NO_SAD, gp::T1s, 1, 0, r);
  const std::string box = "The instrument on GPIB Card " + std::to_string(iCardNum) + ", Address " +
                          std::to_string(iAddress) + " could not be initialised.";
  if (Failed(r)) {
    DbgBox("GpibInitialiseDevice (ibdev) failed : " + HexIbsta(r));
    ErrorBox(ports, box);
    return -1;
  }
  // A descriptor outside 1..32767 cannot be held as a handle: the device
  // counts as not opened rather than as some other descriptor.
  if (handle < 1 || handle > INT16_MAX) {
    DbgBox("GpibInitialiseDevice (ibdev) failed : Gpib device already open");
    ErrorBox(ports, box + "\r\n\r\nThe device is already open.");
    return -1;
  }
  return static_cast<int16_t>(handle);
}

void GpibAssertEoi(const GpibPorts& ports, int16_t iGpibId) {
  if (!GpibHandleOpen(iGpibId)) {
    ErrorBox(ports, "Assert EOI : Device Not opened (GpibAssertEoi)");
    return;
  }
  if (Failed(ports.bus().EndOnWrite(iGpibId, 1))) ErrorBox(ports, "Error setting EOI state (GpibAssertEIO)");
}

bool GpibReadResult(const GpibPorts& ports, int16_t iGpibId, std::string& sBuffer, int16_t& iNumBytes, GpibReadEnd* ended) {
  const long wanted = std::max<int16_t>(iNumBytes, 0);
  if (sBuffer.size() < static_cast<size_t>(wanted)) sBuffer.assign(static_cast<size_t>(wanted), '\0');
  if (!GpibHandleOpen(iGpibId)) {
    ErrorBox(ports, "Read : Device Not opened (GpibReadResult)");
    return false;
  }
  gp::GpibBus& bus = ports.bus();
  GpibReadEnd outcome;
  for (int failures = 0;;) {
    std::fill(sBuffer.begin(), sBuffer.end(), '\0');
    const gp::CallResult r = bus.Read(iGpibId, sBuffer.data(), wanted);
    // The driver's count never makes the reply longer than asked or negative.
    const long count = std::clamp<long>(r.count, 0, wanted);
    if (!Failed(r)) {
      iNumBytes = static_cast<int16_t>(count);
      sBuffer.resize(static_cast<size_t>(count));
      outcome.end = (r.sta & gp::END) != 0;
      if (ended) *ended = outcome;
      return true;
    }
    // Bytes a failed read took are gone: what a later try reads is the rest.
    if (count > 0) outcome.bytesLost = true;
    DbgBox("GpibReadError ;Ibsta = " + SignedIbsta(r));
    if (++failures >= kReadTries) {
      ErrorBox(ports, "GPIB error reading device (GpibReadResult)");
      return false;
    }
  }
}

}  // namespace GpibFunctions
