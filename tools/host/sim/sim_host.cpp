#include "sim/sim_host.h"

namespace sim {

SimHost& SimHost::Instance() {
  static SimHost host;
  return host;
}

void SimHost::Reset() { *this = SimHost(); }

}  // namespace sim
