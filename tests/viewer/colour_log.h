// A log of the colour and selection calls that the plug-in makes to the host, in order, with
// their arguments. The calls are recorded and then handed on to the simulated host, so its
// objects change as before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_host.h"

namespace viewer_test {

struct HostCall {
  std::string Name;
  uint64_t Id = 0;
  uint32_t Colour = 0;
  bool Flag = false;
  bool operator==(const HostCall&) const = default;
};
std::string ToString(const HostCall& call);
std::string ToString(const std::vector<HostCall>& calls);

// While one lives, the host functions are bound through the log; afterwards as before.
class ColourLog {
 public:
  ColourLog();
  ~ColourLog();
  ColourLog(const ColourLog&) = delete;
  ColourLog& operator=(const ColourLog&) = delete;

  std::vector<HostCall>& Calls();
  void Clear() { Calls().clear(); }
  // The calls of one name only.
  std::vector<HostCall> Named(const std::string& name) const;
};

}  // namespace viewer_test
