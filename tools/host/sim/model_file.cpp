#include "sim/sim_host.h"

namespace sim {

bool SimHost::LoadModelText(const std::string& text, std::string* error) {
  if (error) *error = "model files are not readable yet";
  return false;
}

bool SimHost::LoadModelFile(const WideString& path, std::string* error) {
  if (error) *error = "model files are not readable yet";
  return false;
}

}  // namespace sim
