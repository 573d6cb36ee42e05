// Automation verbs of the two parameter windows: "inspector <verb>" and "selparams <verb>". The
// shell routes the requests here with the windows it owns (null when there is none).
#pragma once

#include <string>
#include <vector>

class TFormObjParams;
class TFormSelParams;

namespace params_automation {

// w: the request's words, w[0] the window; false with the reason in the reply when it cannot be done.
bool InspectorRequest(TFormObjParams* form, const std::vector<std::string>& w, std::string& reply);
bool SelParamsRequest(TFormSelParams* form, const std::vector<std::string>& w, std::string& reply);

}  // namespace params_automation
