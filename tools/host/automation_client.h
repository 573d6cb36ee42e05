// The stand-in host's side of the plug-in's automation entry: the host exports
// `korvex_automation_register`, the plug-in gives its entry at load, and scenario commands send
// it requests such as "viewer day 3" or "viewer dump".
#pragma once

#include <string>

namespace hostapp {

// True when the plug-in offered its entry (and has not taken it back).
bool AutomationAvailable();
// Runs one request; false with the plug-in's reason in `reply` when it was refused.
bool Automate(const std::string& request, std::string& reply);

}  // namespace hostapp
