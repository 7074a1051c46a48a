/*
 * Turns an experiment's units, channels and accessories into an ordered list of engine calls and
 * then carries that list out. PlanActiveXMap only reads the experiment and the slot maps and
 * returns the calls, the trace lines and the number of active channels, without touching the
 * engine. ProgramActiveXMap replays the plan on the run's engine in the same order. That order
 * matters: the experiment is created first, and a channel is added before its attributes are set.
 */
#include "run/ActiveXMap.h"

#include "platform/ErrorReport.h"
#include "run/RunEngine.h"
#include "run/frmExpRunning.h"
#include "schedule/Schedule.h"
#include "shared/DbgTrace.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"

namespace run {
namespace {

constexpr int32_t kAttributeAuxT = 4;           // CHANNEL_ATTRIBUTES_7350_AUXT
constexpr int32_t kAttributePowerBooster = 9;   // CHANNEL_ATTRIBUTES_7350_POWER_BOOSTER
constexpr int kAuxVoltagePerChannel = 4;        // attributes 0-3
// Analyser ids start here, so system analyser 2 becomes 102. Ids below 100 are units, by which
// ProgramActiveXMap tells the two apart.
constexpr int16_t kFirstAnalyserId = 100;
constexpr const char* kFileIdentifier = "Galvora";

bool Named(const std::string& name) { return !TrimString(name).empty(); }

bool RunHasImpedanceSteps(ExperimentClass& experiment) {
  for (int u = 0; u < SystemClass::kUnitSlots; ++u)
    for (int c = 0; c < UnitClass::kMainChannels; ++c)
      if (experiment.UnitAt(u).MainChannelAt(c).HasImpedanceSteps()) return true;
  return false;
}

// The rate code of the schedule's first step that is not a loop marker;
// `previous` when there is none.
int16_t InitialRate(ScheduleClass& schedule, int16_t previous) {
  for (int i = 0; i < schedule.StepCount; ++i) {
    StepClass& step = schedule.StepAt(i);
    // The rate comes from NormalRate or MaxMocRate, depending on the step's mode.
    if (step.StepType != StepTypeLoop) return step.NormalMode ? step.NormalRate : step.MaxMocRate;
  }
  return previous;
}

MapCall Attribute(int16_t instrument, int16_t channel, int32_t attribute, int32_t value) {
  MapCall call;
  call.kind = MapCall::Kind::SetAttribute;
  call.instrumentId = instrument;
  call.channel = channel;
  call.attribute = attribute;
  call.value = value;
  return call;
}

MapCall AddChannel(int16_t slot, int16_t instrument, int16_t channel) {
  MapCall call;
  call.kind = MapCall::Kind::AddChannel;
  call.experimentId = slot;
  call.instrumentId = instrument;
  call.channel = channel;
  return call;
}

}  // namespace

// With impedance steps, comms mode 0 gives both flags and any other mode the data flag alone.
// PlanActiveXMap adds analyser channels under the same mode test, so the two conditions have to
// change together.
int32_t ExperimentFileFlags(bool impedanceSteps, int16_t commsMode) {
  return impedanceSteps && commsMode == 0 ? kDatFileFlag | kFraFileFlag : kDatFileFlag;
}

// A model outside the list gives no value, and the caller then sets no booster attribute.
std::optional<int32_t> BoosterType(int16_t model) {
  switch (model) {
    case 0:
      return 2;  // ATTRIBUTE_POWER_BOOSTER_TYPE_2860
    case 1: case 2: case 3: case 4: case 8:
      return 3;  // ATTRIBUTE_POWER_BOOSTER_TYPE_2880
    case 5: case 6: case 7:
      return 7;  // ATTRIBUTE_POWER_BOOSTER_TYPE_X_IMP
    default:
      return std::nullopt;
  }
}

MapPlan PlanActiveXMap(ExperimentClass& experiment, const RunMaps& maps, int16_t slot, int16_t commsMode,
                       const std::string& dataFile) {
  MapPlan plan;
  MapCall create;
  create.kind = MapCall::Kind::CreateExperiment;
  create.experimentId = slot;
  // A data file name passed in takes precedence over the experiment's own.
  create.fileName = RunFileBase(dataFile.empty() ? experiment.FullPathOf(experiment.DataFile()) : dataFile);
  create.flags = ExperimentFileFlags(RunHasImpedanceSteps(experiment), commsMode);
  plan.calls.push_back(create);

  // Carried on from channel to channel and unit to unit: a channel whose schedule holds only loop
  // markers repeats the code before it, or 0 if it is the first.
  int16_t rate = 0;
  for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
    UnitClass& unit = experiment.UnitAt(u);
    // A unit without a name, or without any scheduled channel, takes no part in the run.
    if (!Named(unit.Name()) || unit.NumberOfChannelsWithSchedules() <= 0) continue;
    // The unit is reached as the system unit it is; one without a system
    // unit has been refused by the validation.
    if (!maps.units.Mapped(u)) continue;
    // u is the unit's place in the experiment and k its place in the system. Engine calls and the
    // booster and analyser assignments below go by k, while unit data is read by u.
    const int16_t k = static_cast<int16_t>(maps.units.System(u));
    for (int16_t c = 0; c < UnitClass::kMainChannels; ++c) {
      MainChannelClass& channel = unit.MainChannelAt(c);
      if (!channel.Configured()) continue;
      ++plan.numActiveChannels;
      rate = InitialRate(channel.Schedule(), rate);
      // One line for each unit channel, in the order of the AddChannel calls; ProgramActiveXMap
      // pairs them by that order alone.
      plan.traces.push_back("Initial rate code is " + std::to_string(rate));
      // Adding a channel resets its attributes in the engine: they follow it.
      plan.calls.push_back(AddChannel(slot, k, c));
      if (unit.OptionCard() > 0) {
        const int16_t thermocouple = unit.AuxTChannelAt(c).Thermocouple();
        // A thermocouple code of 0 or less sets no attribute.
        if (thermocouple > 0) plan.calls.push_back(Attribute(k, c, kAttributeAuxT, thermocouple));
      }
      if (unit.OptionCard() > 1) {
        // The linked inputs in ascending order, without gaps from attribute
        // 0; a fifth would land on the temperature attribute, so it is left out.
        int32_t n = 0;
        // UsedWithMainChannel counts from 1, hence c + 1. If inputs 1 and 5 are linked to this
        // channel, attribute 0 gets 1 and attribute 1 gets 5.
        for (int16_t input = 0; input < UnitClass::kAuxVChannels && n < kAuxVoltagePerChannel; ++input)
          if (unit.AuxVChannelAt(input).UsedWithMainChannel() == c + 1)
            plan.calls.push_back(Attribute(k, c, n++, input));
      }
      for (int b = 0; b < SystemClass::kPowerBoosterSlots; ++b) {
        PowerBoosterClass& booster = experiment.PowerBoosterAt(b);
        if (!Named(booster.Name()) || booster.AssignedToUnit() != k || booster.AssignedToMainChannel() != c)
          continue;
        if (auto type = BoosterType(booster.Model()))
          plan.calls.push_back(Attribute(k, c, kAttributePowerBooster, *type));
        // The first named booster assigned to the channel settles it, even when its model has no
        // type.
        break;
      }
      if (commsMode == 0 && channel.HasImpedanceSteps()) {
        // Unlike the boosters, this loop does not stop at a match: each mapped analyser assigned
        // to the channel is added, on its own channel 0.
        for (int f = 0; f < SystemClass::kFraSlots; ++f) {
          FraClass& fra = experiment.FraAt(f);
          if (!Named(fra.Name()) || fra.AssignedToUnit() != k || fra.AssignedToMainChannel() != c) continue;
          if (!maps.fras.Mapped(f)) continue;
          plan.calls.push_back(AddChannel(slot, static_cast<int16_t>(maps.fras.System(f) + kFirstAnalyserId), 0));
        }
      }
    }
  }
  return plan;
}

}  // namespace run

// Returns true only when the whole plan has been carried out, because ok is set as the last step.
bool ProgramActiveXMap(frmExpRunning& run) {
  bool ok = false;
  platform::Guard("frmExpRunning", "ProgramActiveXMap", [&] {
    const run::RunContext& context = run.Context();
    run::MapPlan plan =
        run::PlanActiveXMap(run.ExperimentBeingRun(), run.Maps(), run.MySlotNumber(), context.system.CommsMode(),
                            run.DataFile());
    run::RunEngine& engine = context.engine.Engine(context.commands);
    size_t trace = 0;
    for (const run::MapCall& call : plan.calls) {
      switch (call.kind) {
        case run::MapCall::Kind::CreateExperiment:
          engine.CreateExperiment(call.experimentId, call.fileName, run::kFileIdentifier, call.flags);
          // Told directly after the creation, so the run knows of its file even if a later call
          // fails.
          run.DataFileCreated();
          break;
        case run::MapCall::Kind::AddChannel:
          // Each unit channel added is announced by its rate line.
          if (call.instrumentId < run::kFirstAnalyserId && trace < plan.traces.size()) DbgBox(plan.traces[trace++]);
          engine.AddChannelToExperiment(call.experimentId, call.instrumentId, call.channel);
          break;
        case run::MapCall::Kind::SetAttribute:
          // The booster type is passed as a 32-bit variant and every other attribute as a 16-bit
          // one, so those values have to fit in 16 bits.
          engine.SetChannelAttribute(call.instrumentId, call.channel, call.attribute,
                                     call.attribute == run::kAttributePowerBooster
                                         ? gctl::Variant::I4(call.value)
                                         : gctl::Variant::I2(static_cast<int16_t>(call.value)));
          break;
      }
    }
    // Set after the last call, so a plan broken off by an exception leaves the run's count
    // unchanged.
    run.SetNumActiveChannels(plan.numActiveChannels);
    ok = true;
  });
  return ok;
}
