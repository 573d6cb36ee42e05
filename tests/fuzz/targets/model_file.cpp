// The simulated host's model file, then the plug-in gathering whatever objects it made.
#include <string>

#include "fuzz_target.h"
#include "model/project_model.h"
#include "sim/sim_host.h"

KORVEX_FUZZ_TARGET(model_file) {
  fuzz::InitOnce();
  sim::SimHost& host = sim::SimHost::Instance();
  host.Reset();
  std::string error;
  if (!host.LoadModelText(std::string(reinterpret_cast<const char*>(data), size), &error))
    return 0;
  TProjectModel model{nullptr};
  model.LoadSettings();
  model.GatherAll();
  return 0;
}
