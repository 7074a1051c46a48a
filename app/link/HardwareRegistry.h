#pragma once
// The command path's view of the hardware list: which units and analysers
// exist in the engine, where each is reached, and the bookings of runs.
#include "shared/InstrumentCommand.h"

class SystemClass;

class HardwareRegistry : public InstrumentRegistry {
 public:
  explicit HardwareRegistry(SystemClass& system) : system_(system) {}
  bool CreatedInActiveX(int16_t instrumentId) override;
  void SetCreatedInActiveX(int16_t instrumentId, bool created) override;
  // GPIB mode: the item's board and primary address; Ethernet: board 4 and
  // the IPv4 address value. A unit is type 2; an analyser type 1 on GPIB,
  // 3 on Ethernet. A unit's own port is passed when it has one.
  InstrumentAddress Address(int16_t instrumentId) override;
  void ForgetAllCreated() override;
  void ReleaseAllBookings() override;

 private:
  SystemClass& system_;
};
