#include "run/frmExpRunning.h"

frmExpRunning::frmExpRunning() = default;
frmExpRunning::~frmExpRunning() = default;

bool frmExpRunning::StartExperiment(const std::string& sFilename) {
  experimentFile_ = sFilename;
  return false;
}

graph::GraphDisplay* frmExpRunning::LiveGraphOf(int) const { return nullptr; }
LiveGraph* frmExpRunning::Graph() { return nullptr; }
LiveGraph* frmExpRunning::Graph2() { return nullptr; }
LiveGraph* frmExpRunning::Graph3() { return nullptr; }

void frmExpRunning::RefreshExperiment() {}
void frmExpRunning::RefreshMultisinePlots(int16_t&, int16_t&, int16_t&) {}
void frmExpRunning::StopExperiment() {}
void frmExpRunning::TidyUp() {}
void frmExpRunning::ConvertRealTimeGraphsToHistoric() {}
bool frmExpRunning::TriggerChannels() { return true; }

std::string frmExpRunning::DataFile() const { return {}; }
