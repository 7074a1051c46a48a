/*
 * Passes a run's experiment calls on to the control of the engine host behind the command path,
 * and turns each failing result into an AppError. The control is looked up again for every call,
 * so nothing here holds on to one. RunEngines::Engine stores the command host first and then hands
 * out this object, which reads it through a reference.
 */
#include "run/RunEngine.h"

#include "link/ActiveXHost.h"
#include "platform/ErrorReport.h"
#include "shared/InstrumentCommand.h"

namespace run {
namespace {

// The engine control of the host that serves the command path.
class HostRunEngine : public RunEngine {
 public:
  explicit HostRunEngine(CommandHost* const& commands) : commands_(commands) {}
  void CreateExperiment(int16_t id, const std::string& fileName, const std::string& fileIdentifier,
                        int32_t flags) override {
    Check(Ctrl().CreateExperiment(id, fileName, fileIdentifier, flags), "CreateExperiment");
  }
  void AddChannelToExperiment(int16_t id, int16_t instrumentId, int16_t channelNumber) override {
    Check(Ctrl().AddChannelToExperiment(id, instrumentId, channelNumber), "AddChannelToExperiment");
  }
  void SetChannelAttribute(int16_t instrumentId, int16_t channelNumber, int32_t attributeId,
                           const gctl::Variant& value) override {
    Check(Ctrl().SetChannelAttribute(instrumentId, channelNumber, attributeId, value), "SetChannelAttribute");
  }
  void StartExperiment(int16_t id) override { Check(Ctrl().StartExperiment(id), "StartExperiment"); }
  void DeleteExperiment(int16_t id) override { Check(Ctrl().DeleteExperiment(id), "DeleteExperiment"); }

 private:
  gctl::IGalvoraCtrl& Ctrl() const {
    // A null command host, an engine of another type and a host without a control all end in the
    // same error 91.
    auto* host = commands_ ? dynamic_cast<ActiveXHost*>(commandEngine(*commands_)) : nullptr;
    gctl::IGalvoraCtrl* ctrl = host ? host->ControlDLL() : nullptr;
    if (!ctrl) throw platform::AppError(91, "The communications ActiveX is not loaded");
    return *ctrl;
  }
  // The text comes from the control itself; when it is empty, the call's name stands in, as in
  // "StartExperiment failed".
  void Check(gctl::HRESULT hr, const char* what) {
    if (gctl::SUCCEEDED(hr)) return;
    std::string text = Ctrl().GetErrorDescription();
    if (text.empty()) text = std::string(what) + " failed";
    throw platform::AppError(static_cast<int>(hr), text);
  }

  CommandHost* const& commands_;  // the owner's, bound when the engine is asked for
};

}  // namespace

// The host engine is bound to the pointer itself, still null here, so it sees whatever Engine()
// stores later.
RunEngines::RunEngines() : host_(std::make_unique<HostRunEngine>(commands_)) {}
RunEngines::~RunEngines() = default;

}  // namespace run
