/*
 * Builds the strings that start a run from the experiment's schedules, then sends them unit by
 * unit and hands impedance steps to the engine along the way. TransmitSchedules drives both
 * halves: BuildRunTransmission yields plain data, and SendRunTransmission walks it through a
 * TransmitPath, here CommandPathTransmit. When a send lists impedance steps, that path moves the
 * experiment's cursors to the step and calls SetupEthernetFra, which reads the step back through
 * the same cursors. Two unit numberings run side by side: experiment slots reach the schedules,
 * system slots address the instrument and the engine. Failures travel back as false, with
 * exceptions stopped at platform::Guard.
 */
#include "run/TransmitSchedules.h"

#include <functional>

#include "control/interface/GalvoraTypes.h"
#include "control/interface/IGalvoraCtrl.h"
#include "hardware/System.h"
#include "link/ActiveXHost.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "run/frmExpRunning.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "shared/Conversions.h"
#include "shared/FileOptions.h"
#include "shared/Diagnostics.h"
#include "shared/DbgTrace.h"
#include "shared/TextHelpers.h"
#include "shared/InstrumentCommand.h"

namespace run {

// ---- Sends of a run ------------------------------------------------------

namespace {

// Copies the booster slots into plain records in slot order, unnamed ones included with an empty
// name, so the later lookup can pass over them without touching the experiment.
std::vector<transmit::BoosterAssignment> BoostersOf(ExperimentClass& experiment) {
  std::vector<transmit::BoosterAssignment> boosters;
  boosters.reserve(ExperimentClass::kPowerBoosterSlots);
  for (int b = 0; b < ExperimentClass::kPowerBoosterSlots; ++b) {
    PowerBoosterClass& booster = experiment.PowerBoosterAt(b);
    // A slot never named holds NUL bytes, which only TrimString clears: an
    // empty slot must never count as a booster of unit 0, channel 1.
    boosters.push_back({TrimString(booster.Name()), booster.AssignedToUnit(), booster.AssignedToMainChannel(), booster.Model()});
  }
  return boosters;
}

}  // namespace

std::vector<UnitTransmission> BuildRunTransmission(ExperimentClass& experiment, const UnitMap& units,
                                                   int16_t commsMode, bool averageFilter,
                                                   const std::vector<PowerBoosterLimitsType>& boosterModels) {
  // Boosters and safety limits belong to the whole experiment, so they are read once and shared by
  // the units built below.
  const auto boosters = BoostersOf(experiment);
  const transmit::SafetyLimitSettings limits = transmit::SafetyLimitsOf(experiment);
  std::vector<UnitTransmission> run;
  for (int i = 0; i < ExperimentClass::kUnitSlots; ++i) {
    UnitClass& unit = experiment.UnitAt(i);
    const std::string name = TrimString(unit.Name());
    if (name.empty()) continue;
    // A named unit whose unique id is blank also ends here, because the pairing maps such a slot
    // to kNone. The throw discards the units already built, so no partial list reaches the caller.
    const int systemUnit = units.System(i);
    if (systemUnit == UnitMap::kNone)
      throw transmit::ScheduleRefused("The schedules cannot be sent: unit " + name +
                                      " of the experiment is not in the hardware list.");
    transmit::UnitInput input;
    // The builder gets a unit number counted from 1, while the booster lookup below uses the slot
    // counted from 0: system slot 3 is unit 4 here and unit 3 there.
    input.unitNumber = systemUnit + 1;
    input.optionCard = unit.OptionCard();
    input.cardNumber = unit.CardNumber();
    input.gpibAddress = unit.GpibAddress();
    for (int j = 0; j < UnitClass::kMainChannels; ++j) {
      MainChannelClass& channel = unit.MainChannelAt(j);
      // A channel that is not configured keeps its default entry in input.channels, so positions
      // in that array still match channel numbers.
      if (!channel.Configured()) continue;
      transmit::ChannelSettings settings;
      settings.weGrounded = channel.WeGrounded();
      settings.repeat = channel.Repeat();
      settings.repetitions = channel.Repetitions();
      settings.firmware7360 = unit.Firmware7360();
      // Boosters are matched by system slot, not by the experiment's slot i, since their
      // AssignedToUnit refers to the hardware list. Passing i would pick the wrong booster as soon
      // as the two numberings differ.
      settings.boosterModelCode =
          transmit::FindChannelBooster(boosters, static_cast<int16_t>(systemUnit), j);
      settings.commsMode = commsMode;
      settings.averageFilter = averageFilter;
      // The schedule goes in by pointer, so range choices and booster scaling made by the builder
      // land in the experiment itself. The impedance hand-over later reads its step from that same
      // schedule and so sees the rewritten values.
      input.channels[j] = {true, settings, &channel.Schedule()};
    }
    // Auxiliary inputs are filled in for a named unit even when none of its main channels is
    // configured.
    for (int k = 0; k < UnitClass::kAuxTChannels; ++k) input.thermocouples[k] = unit.AuxTChannelAt(k).Thermocouple();
    for (int k = 0; k < UnitClass::kAuxVChannels; ++k)
      input.voltageLinks[k] = unit.AuxVChannelAt(k).UsedWithMainChannel();
    run.push_back({i, systemUnit, transmit::BuildUnitTransmission(input, limits, boosterModels)});
  }
  return run;
}

bool SendRunTransmission(const std::vector<UnitTransmission>& units, TransmitPath& path) {
  path.Show({transmit::TransmitNote::Kind::Trace, "Transmitting schedule(s)"});
  for (const UnitTransmission& unit : units) {
    const auto instrument = static_cast<int16_t>(unit.systemUnit);
    // Voltage-input sends carry progress values from 80 up, temperature
    // inputs below it: the meter shows 80 when the temperature inputs end.
    bool temperatureInputsDone = false;
    for (const transmit::TransmitSend& send : unit.sends) {
      if (!temperatureInputsDone && send.progressAfter >= 80) {
        path.Progress(80);
        temperatureInputsDone = true;
      }
      // A negative progressBefore or progressAfter means the send has no value of its own and
      // leaves the meter alone.
      if (send.progressBefore >= 0) path.Progress(static_cast<float>(send.progressBefore));
      for (const transmit::TransmitNote& note : send.notes) path.Show(note);
      // The engine must know an impedance step before the string that contains it goes out, so
      // registration comes first and a refusal keeps that string from being sent.
      for (int step : send.impedanceSteps)
        if (!path.RegisterImpedanceStep(unit, send.channelIndex, step)) return false;
      if (!path.Send(instrument, send.text)) return false;
      if (send.progressAfter >= 0) path.Progress(static_cast<float>(send.progressAfter));
    }
    if (!temperatureInputsDone) path.Progress(80);
    path.Progress(100);
  }
  path.Progress(0);
  return true;
}

// ---- Impedance step hand-over ------------------------------------------------

std::vector<float> ImpedanceStepFrequencies(const StepClass& step) {
  // Tested before the point count, so a multisine step yields one measurement point whatever
  // NumFreqPoints holds.
  if (step.SpectralAnalysis) return {step.BaseFreq};
  // A single point takes FreqStart and ignores FreqEnd, without going through the sweep
  // calculation.
  if (step.NumFreqPoints == 1) return {step.FreqStart};
  std::vector<float> list;
  CreateLogLinList(step.LogSweep, step.FreqStart, step.FreqEnd, step.NumFreqPoints, list);
  return list;
}

// UsedWithMainChannel counts channels from 1 and iChan from 0: for iChan 0 the inputs holding 1
// are counted, and an input holding 0 matches no channel.
int16_t LinkedAuxChannels(const StepClass& step, UnitClass& unit, int iChan) {
  if (step.ImpedanceChannelSelection != 1) return 0;
  int16_t count = 0;
  for (int k = 0; k < UnitClass::kAuxVChannels; ++k)
    if (unit.AuxVChannelAt(k).UsedWithMainChannel() == iChan + 1) ++count;
  return count;
}

// Packs ids and values side by side, so the engine identifies a parameter by its id. For 3
// frequencies the measurements array is 3 x 2 x 4: the last point's frequency id sits at {2, 0, 0}
// and its value at {2, 1, 0}. Amplitude and integration settings do not vary over a sweep and are
// repeated for each point.
ImpedanceStepArrays BuildImpedanceStepArrays(const StepClass& step, int16_t auxChannels) {
  using gctl::Variant;
  ImpedanceStepArrays out;
  const std::vector<float> frequencies = ImpedanceStepFrequencies(step);
  constexpr int kParams = 4;
  out.measurements = Variant::MakeArray(
      {{0, static_cast<uint32_t>(frequencies.size())}, {0, 2}, {0, static_cast<uint32_t>(kParams)}});
  // IntegrationPeriod is one number with two possible units; the id chosen here tells the engine
  // whether it means seconds or cycles.
  const int32_t integrationId = step.IntegrationSeconds ? gctl::IMPEDANCE_MEASUREMENT_PARAMS_INTEGRATION_TIME
                                                        : gctl::IMPEDANCE_MEASUREMENT_PARAMS_INTEGRATION_CYCLES;
  for (size_t p = 0; p < frequencies.size(); ++p) {
    const std::array<std::pair<int32_t, Variant>, kParams> params{{
        {gctl::IMPEDANCE_MEASUREMENT_PARAMS_FREQUENCY, Variant::R8(frequencies[p])},
        {gctl::IMPEDANCE_MEASUREMENT_PARAMS_AMPLITUDE, Variant::R4(step.AcLevel)},
        {integrationId, Variant::R4(step.IntegrationPeriod)},
        {gctl::IMPEDANCE_MEASUREMENT_PARAMS_AUTO_INTEGRATION, Variant::I2(step.IntegrationMode)},
    }};
    const auto point = static_cast<int32_t>(p);
    for (int32_t slot = 0; slot < kParams; ++slot) {
      *out.measurements.At({point, 0, slot}) = Variant::I4(params[slot].first);
      *out.measurements.At({point, 1, slot}) = params[slot].second;
    }
  }

  const bool multisine = step.SpectralAnalysis;
  int16_t outputs = 0;
  const std::array<std::pair<bool, const char*>, 3> outputBits{{
      {step.FraControlOutputAStatus, "A = ON so Bit 1 set"},
      {step.FraControlOutputBStatus, "B = ON so Bit 2 set"},
      {step.FraControlOutputCStatus, "C = ON so Bit 3 set"},
  }};
  // Output A adds 1, B adds 2 and C adds 4, so A and C together give 5. The trace lines are
  // collected rather than written, which keeps this function free of side effects.
  for (size_t b = 0; b < outputBits.size(); ++b) {
    if (!outputBits[b].first) continue;
    outputs = static_cast<int16_t>(outputs | (1 << b));
    out.traces.emplace_back(outputBits[b].second);
  }
  const Variant none = Variant::I2(0);
  // The list has a fixed length of 14: an option that does not apply is filled with the NONE id
  // and a zero, so the array keeps its size for both waveforms. CurrentRange does double duty.
  // With mode 0, a value of 0 or above 6 turns automatic ranging on, and a value above 6 also
  // names the minimum range as the value less 5: 8 gives automatic ranging with minimum 3, while 4
  // gives neither.
  const std::array<std::pair<int32_t, Variant>, 14> options{{
      {gctl::IMPEDANCE_STEP_OPTIONS_NUM_AUX_CHANNELS, Variant::I2(auxChannels)},
      {gctl::IMPEDANCE_STEP_OPTIONS_WAVEFORM,
       Variant::I4(multisine ? gctl::IMPEDANCE_WAVEFORM_MULTISINE : gctl::IMPEDANCE_WAVEFORM_SINGLE_SINE)},
      multisine ? std::pair{gctl::IMPEDANCE_STEP_OPTIONS_NUMBER_OF_DECADES, Variant::I2(step.NumDecades)}
                : std::pair{gctl::IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE,
                            Variant::I4(gctl::IMPEDANCE_MEASUREMENT_MODE_CORRELATION)},
      multisine ? std::pair{gctl::IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE,
                            Variant::I4(gctl::IMPEDANCE_MEASUREMENT_MODE_FFT)}
                : std::pair{gctl::IMPEDANCE_STEP_OPTIONS_NONE, none},
      {gctl::IMPEDANCE_STEP_OPTIONS_NONE, none},
      multisine ? std::pair{gctl::IMPEDANCE_STEP_OPTIONS_MULTISIGN_HARMONICS_ENABLED,
                            Variant::Str(step.GenerateHarmonicString())}
                : std::pair{gctl::IMPEDANCE_STEP_OPTIONS_NONE, none},
      {gctl::IMPEDANCE_STEP_OPTIONS_PSTAT_AUTO_CURRENT_RANGE,
       Variant::Bool((step.CurrentRange == 0 || step.CurrentRange > 6) && step.mode == 0)},
      {gctl::IMPEDANCE_STEP_OPTIONS_MEASUREMENT_DELAY_TIME, Variant::R4(step.PreMeasurementDelay)},
      {gctl::IMPEDANCE_STEP_OPTIONS_CONTROL_OUTPUTS, Variant::I2(outputs)},
      step.CurrentRange > 6
          ? std::pair{gctl::IMPEDANCE_STEP_OPTIONS_PSTAT_MINIMUM_CURRENT_RANGE,
                      Variant::I2(static_cast<int16_t>(step.CurrentRange - 5))}
          : std::pair{gctl::IMPEDANCE_STEP_OPTIONS_NONE, none},
      {gctl::IMPEDANCE_STEP_OPTIONS_VOLTAGE_RANGE, Variant::I2(step.MainInputRange)},
      {gctl::IMPEDANCE_STEP_OPTIONS_CURRENT_RANGE, Variant::I2(step.RefInputRange)},
      {gctl::IMPEDANCE_STEP_OPTIONS_STORE_ALL_HARMONICS, Variant::Bool(step.MeasureUnstimulated)},
      {gctl::IMPEDANCE_STEP_OPTIONS_PSTAT_MODE,
       Variant::I4(step.SubType == 0 ? gctl::IMPEDANCE_PSTAT_MODE_PSTAT : gctl::IMPEDANCE_PSTAT_MODE_GSTAT)},
  }};
  // Ids are in row 0 and values in row 1, so here the id/value index comes first, unlike in the
  // measurements array, where it is the middle one.
  out.options = Variant::MakeArray({{0, 2}, {0, static_cast<uint32_t>(options.size())}});
  for (size_t s = 0; s < options.size(); ++s) {
    const auto slot = static_cast<int32_t>(s);
    *out.options.At({0, slot}) = Variant::I4(options[s].first);
    *out.options.At({1, slot}) = options[s].second;
  }
  return out;
}

// Several analysers may share a channel, so the result can hold more than one id: matches in slots
// 0 and 2 give 100 and 102. Unnamed slots are passed over whatever their assignment fields hold.
std::vector<int16_t> AnalysersOfChannel(SystemClass& system, int16_t iUnit, int16_t iChan) {
  std::vector<int16_t> ids;
  for (int j = 0; j < SystemClass::kFraSlots; ++j) {
    FraClass& fra = system.FraAt(j);
    if (!TrimString(fra.Name()).empty() && fra.AssignedToUnit() == iUnit && fra.AssignedToMainChannel() == iChan)
      ids.push_back(static_cast<int16_t>(j + 100));
  }
  return ids;
}

namespace {

// The engine control of the host that serves the command path.
class HostImpedanceStepEngine : public ImpedanceStepEngine {
 public:
  // Holds a reference to the owner's pointer, not a copy of it, so a later change of command path
  // is seen without rebuilding this object. The owner must therefore outlive it.
  explicit HostImpedanceStepEngine(CommandHost* const& commands) : commands_(commands) {}
  void AddImpedanceStep(int16_t experimentID, int16_t pstatID, int16_t pstatChannel, int16_t stepNumber,
                        int16_t fraID, int16_t fraChannel, const gctl::Variant& measurements,
                        const gctl::Variant& options) override {
    // The control is looked up afresh on each call. No command path, a serving engine that is not
    // an ActiveXHost, or a host without a control all end in the same error 91.
    auto* host = commands_ ? dynamic_cast<ActiveXHost*>(commandEngine(*commands_)) : nullptr;
    gctl::IGalvoraCtrl* ctrl = host ? host->ControlDLL() : nullptr;
    if (!ctrl) throw platform::AppError(91, "The communications ActiveX is not loaded");
    const gctl::HRESULT hr =
        ctrl->AddImpedanceStep(experimentID, pstatID, pstatChannel, stepNumber, fraID, fraChannel, measurements, options);
    if (gctl::SUCCEEDED(hr)) return;
    // The text is fetched from the control that just failed, and the fallback keeps the reported
    // error from being blank.
    std::string text = ctrl->GetErrorDescription();
    if (text.empty()) text = "AddImpedanceStep failed";
    throw platform::AppError(static_cast<int>(hr), text);
  }

 private:
  CommandHost* const& commands_;  // the owner's, bound when the engine is asked for
};

}  // namespace

// Binds the host engine to this object's own commands_ member, which Engine() sets before
// returning. This is why the class cannot be copied: a copied engine would still refer to the
// first object's pointer.
ImpedanceStepEngines::ImpedanceStepEngines() : host_(std::make_unique<HostImpedanceStepEngine>(commands_)) {}
ImpedanceStepEngines::~ImpedanceStepEngines() = default;

// iUnit is the system slot, while experimentUnit is the experiment's own record, needed for its
// auxiliary links. The arrays are built once and shared by the analysers. If a later analyser is
// refused, the earlier ones have already been given the step.
void HandOverImpedanceStep(int16_t experimentId, int16_t iUnit, int16_t iChan, const StepClass& step,
                           UnitClass& experimentUnit, SystemClass& system, ImpedanceStepEngine& engine,
                           const std::function<void(const std::string&)>& trace) {
  const ImpedanceStepArrays arrays = BuildImpedanceStepArrays(step, LinkedAuxChannels(step, experimentUnit, iChan));
  if (trace)
    for (const auto& line : arrays.traces) trace(line);
  // The engine receives the step number counted from 0, so firmware step 1 is passed as 0.
  const auto stepNumber = static_cast<int16_t>(step.FirmwareStepNumber - 1);
  for (int16_t fraId : AnalysersOfChannel(system, iUnit, iChan))
    engine.AddImpedanceStep(experimentId, iUnit, iChan, stepNumber, fraId, 0, arrays.measurements, arrays.options);
}

namespace {

// The program's side of the transmission: the instrument command path,
// message boxes, the diagnostics trace, the status bar's progress meter
// and the engine's impedance steps.
class CommandPathTransmit : public TransmitPath {
 public:
  explicit CommandPathTransmit(frmExpRunning& run) : run_(run) {}

  // The stop check runs again for each string, and its false ends the whole transmission in
  // SendRunTransmission. The instrument's reply is not used; success is judged by the return value
  // alone.
  bool Send(int16_t instrument, const std::string& text) override {
    // A run stopped while it starts sends nothing more.
    if (run_.ExperimentStopping()) return false;
    std::string response;
    return SendInstrumentCommand(run_.Context().commands, text, response, instrument);
  }
  void Show(const transmit::TransmitNote& note) override {
    switch (note.kind) {
      case transmit::TransmitNote::Kind::ErrorBox:
        run_.Context().ui().MsgBox(note.text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
        break;
      case transmit::TransmitNote::Kind::WarningBox:
        run_.Context().ui().MsgBox(note.text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        break;
      case transmit::TransmitNote::Kind::Trace:
        DbgBox(note.text);
        break;
    }
  }
  void Progress(float percent) override { SetProgressMeter(run_.Context().ui(), percent); }
  // Sets the cursors from the outside in, since Unit() and MainChannel() return whatever their
  // cursor selects. With experiment slot 0 mapped to system slot 3, the cursor goes to 0 while
  // SetupEthernetFra is given 3.
  bool RegisterImpedanceStep(const UnitTransmission& unit, int channel, int step) override {
    ExperimentClass& experiment = run_.ExperimentBeingRun();
    experiment.SetUnitIndex(static_cast<int16_t>(unit.experimentUnit));
    UnitClass& expUnit = experiment.Unit();
    expUnit.SetMainChannelIndex(static_cast<int16_t>(channel));
    expUnit.MainChannel().Schedule().StepIndex = static_cast<int16_t>(step);
    return SetupEthernetFra(run_, static_cast<int16_t>(unit.systemUnit), static_cast<int16_t>(channel));
  }

 private:
  frmExpRunning& run_;
};

}  // namespace

}  // namespace run

// The result needs both flags: ran is false when an exception reached the guard, sent is false
// when the build was refused or a send failed.
bool TransmitSchedules(frmExpRunning& run) {
  bool sent = false;
  const bool ran = platform::Guard("frmExpRunning", "TransmitSchedules", [&] {
    std::vector<run::UnitTransmission> units;
    const run::RunContext& context = run.Context();
    try {
      // Building finishes for all units before the path exists, so a refusal in the last unit
      // still means the first one has received nothing.
      units = run::BuildRunTransmission(run.ExperimentBeingRun(), run.Maps().units, context.system.CommsMode(),
                                        context.files.AverageFilter, context.boosters);
    } catch (const transmit::ScheduleRefused& e) {
      // A refused schedule is handled here with its own warning box instead of reaching the guard.
      // The return leaves only the lambda, so sent stays false.
      DbgBox(e.what());
      context.ui().MsgBox(e.what(), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
      return;
    }
    run::CommandPathTransmit path(run);
    sent = run::SendRunTransmission(units, path);
  });
  return ran && sent;
}

// The cursors must already be on the step, as RegisterImpedanceStep leaves them; iUnit and iChan
// just address the engine and select analysers, they do not move the cursors. An error thrown by
// the hand-over becomes false at the guard.
bool SetupEthernetFra(frmExpRunning& run, int16_t iUnit, int16_t iChan) {
  return platform::Guard("frmExpRunning", "SetupEthernetFra", [&] {
    ExperimentClass& experiment = run.ExperimentBeingRun();
    UnitClass& unit = experiment.Unit();
    const StepClass& step = unit.MainChannel().Schedule().Step();
    const run::RunContext& context = run.Context();
    // The run's slot number serves as the engine's experiment id.
    run::HandOverImpedanceStep(run.MySlotNumber(), iUnit, iChan, step, unit, context.system,
                               context.impedanceEngine.Engine(context.commands), [](const std::string& line) { DbgBox(line); });
  });
}
