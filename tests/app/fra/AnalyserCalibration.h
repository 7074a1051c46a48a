#pragma once
// The calibration the simulated analyser measures through: the default
// tables of a unit's main and auxiliary voltage channels, so the program's
// corrections give back the model cell.
#include "caltables/CaliFunc.h"
#include "fra/FraCalibration.h"
#include "sim/SimulatedGpibFra.h"
#include "platform/Clock.h"

namespace fratest {

inline gsim::SimulatedGpibFra::Calibration DefaultUnitCalibration() {
  const FraMainChannelCal t = FraMainChannelTable(MakeDefaultCalDataMainChannel());
  const FraAuxVChannelCal a = FraAuxVChannelTable(MakeDefaultCalDataAuxVChannel(platform::clock()));
  gsim::SimulatedGpibFra::Calibration c;
  c.voltage = {t.V_const_x1_re, t.V_const_x1_im};
  c.auxVoltage = {a.V_const_x1_re, a.V_const_x1_im};
  c.current = {{{t.I_const_5a_x1_re, t.I_const_5a_x1_im},
                {t.I_const_500ma_x1_re, t.I_const_500ma_x1_im},
                {t.I_const_50ma_x1_re, t.I_const_50ma_x1_im},
                {t.I_const_5ma_x1_re, t.I_const_5ma_x1_im},
                {t.I_const_500ua_x1_re, t.I_const_500ua_x1_im},
                {t.I_const_50ua_x1_re, t.I_const_50ua_x1_im}}};
  return c;
}

}  // namespace fratest
