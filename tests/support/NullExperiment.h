#pragma once
// Experiment double for engine tests: status 0, every request succeeds, no
// instrument held. Tests derive from it and override what they watch.
#include "control/experiments/CExperiment.h"

namespace testsupport {

struct NullExperiment : gctl::CExperiment {
  int32_t Status() const override { return 0; }
  gctl::HRESULT Enable(bool) override { return gctl::S_OK; }
  gctl::HRESULT Start() override { return gctl::S_OK; }
  gctl::HRESULT AddChannel(int32_t, int32_t) override { return gctl::S_OK; }
  gctl::HRESULT ControlChannel(int32_t, int32_t, int32_t) override { return gctl::S_OK; }
  gctl::HRESULT AddImpedanceStep(int32_t, int32_t, int32_t, int32_t, int32_t, const gctl::Variant&,
                                 const gctl::Variant&) override {
    return gctl::S_OK;
  }
  bool UsesInstrument(int32_t) const override { return false; }
  gctl::HRESULT NewData(int32_t, int32_t) override { return gctl::S_OK; }
  gctl::HRESULT CheckExperiment() override { return gctl::S_OK; }
};

}  // namespace testsupport
