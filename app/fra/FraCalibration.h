#pragma once
// Calibration corrections of the analyser's raw readings at a unit's
// channel: V1 into the cell voltage, V2 into the cell current less the
// current of the channel's stray admittance, and a requested AC current
// into the generator amplitude of a current-controlled sweep.
//
// The tables are the fields of the unit's channel calibration records that
// the corrections read, taken from the given copy of every unit's tables
// (FraCalTables) or given directly. An
// imaginary factor is given per hertz.
//
// A zero galvanostat gain, or a factor, reading or result that is not a
// finite 32-bit float, throws platform::AppError: such a value is never
// sent to an analyser or recorded.
#include <cmath>
#include <cstdint>

#include "caltables/CalRecords.h"
#include "shared/Mathsfun.h"

namespace platform {
class Ui;
}

// The fields of a main channel's calibration record the corrections read.
struct FraMainChannelCal {
  float V_const_x1_re = 1, V_const_x1_im = 0;
  float I_const_5a_x1_re = 0, I_const_5a_x1_im = 0;
  float I_const_500ma_x1_re = 0, I_const_500ma_x1_im = 0;
  float I_const_50ma_x1_re = 0, I_const_50ma_x1_im = 0;
  float I_const_5ma_x1_re = 0, I_const_5ma_x1_im = 0;
  float I_const_500ua_x1_re = 0, I_const_500ua_x1_im = 0;
  float I_const_50ua_x1_re = 0, I_const_50ua_x1_im = 0;
  float Gstat_5a = 0, Gstat_500ma = 0, Gstat_50ma = 0, Gstat_5ma = 0, Gstat_500ua = 0, Gstat_50ua = 0;
};

// The fields of an auxiliary voltage input's record.
struct FraAuxVChannelCal {
  float V_const_x1_re = 1, V_const_x1_im = 0;
};

// The fields the corrections read, from the calibration tables' records.
FraMainChannelCal FraMainChannelTable(const CalDataMainChannelType& record);
FraAuxVChannelCal FraAuxVChannelTable(const CalDataAuxVChannelType& record);

// ---- With the tables given ----------------------------------------------------

// V1 of a main channel into the cell voltage.
ComplexType CalVoltage(const ComplexType& Voltage, float nCurrentFreq, const FraMainChannelCal& T);
// V1 of an auxiliary voltage input into its voltage.
ComplexType CalAuxVoltage(const ComplexType& Voltage, float nCurrentFreq, const FraAuxVChannelCal& A);
// V2 (volts) on current range 1-6 into the cell current in amperes, less
// the current through the channel's stray admittance (siemens per hertz)
// at the point's voltage. Another range shows its box and counts no
// measured current.
ComplexType CalCurrent(platform::Ui& ui, const ComplexType& Current, const ComplexType& Voltage, float nCurrentFreq,
                       int16_t iCurrentRange, const FraMainChannelCal& T, float strayAdmittance);
// A requested rms AC current on range 1-6 into the generator amplitude in
// volts; another range shows its box and gives 0.
float ConvertAcAmpsToVolts(platform::Ui& ui, float nCurrent, int16_t iCurrentRange, const FraMainChannelCal& T);

// ---- With a copy of every unit's tables ---------------------------------------
// The program's copy of each unit's channel tables (the calibration
// state's), or a test's own.
struct FraCalTables {
  const CalDataMainChannelTables& main;
  const CalDataAuxVChannelTables& auxV;
};

// iUnit is the unit's place 0-11 in the hardware list, iChannel the main
// channel 0-7 (for CalAuxVoltage the auxiliary voltage input 0-15); one
// outside throws platform::AppError 9. CalCurrent takes the channel's
// stray admittance from ChannelStrayAdmittance.

ComplexType CalVoltage(const ComplexType& Voltage, float nCurrentFreq, const FraCalTables& tables, int16_t iUnit,
                       int16_t iChannel);
ComplexType CalAuxVoltage(const ComplexType& Voltage, float nCurrentFreq, const FraCalTables& tables, int16_t iUnit,
                          int16_t iChannel);
ComplexType CalCurrent(platform::Ui& ui, const ComplexType& Current, const ComplexType& Voltage, float nCurrentFreq,
                       int16_t iCurrentRange, const FraCalTables& tables, int16_t iUnit, int16_t iChannel);
float ConvertAcAmpsToVolts(platform::Ui& ui, float nCurrent, int16_t iCurrentRange, const FraCalTables& tables, int16_t iUnit,
                           int16_t iChannel);
