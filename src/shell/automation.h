// The automation entry offered to a stand-in host: requests that do what a user does in the
// plug-in's windows (show, click, move the day, pick a tab, double-click a row, step the timer,
// send a window message) and dumps of what the windows show.
#pragma once

#include <string>

namespace shell {

// Gives the entry to the host when it asks for it (an export of the main program), or takes it back.
void OfferAutomation(bool offer);

// One request; false with the reason in the reply when it cannot be done.
bool Automate(const std::string& request, std::string& reply);

}  // namespace shell
