#pragma once

// Loading a host model and importing a schedule through the plug-in's readers, as the
// command-line tools do it.

#include <string>
#include <vector>

#include "platform/wide.h"

class TProjectModel;
class TDtModXML;

namespace toolinputs {

std::string Narrow(WideStringView text);
std::string Lower(std::string text);
// Whether `text` ends with `tail` (given in lower case), ignoring case.
bool EndsWith(const std::string& text, const std::string& tail);

// The tools word some failures differently; each keeps its own messages.
struct Wording {
  // Unreadable files: opened and reported with the system's reason, or only looked for.
  bool UnreadableWithReason = false;
  // The error for an IFC file where the build reads none (after "<path>: ").
  std::string NoIfc;
  // Whether the model reader's errors get the file's path in front.
  bool ModelErrorsWithPath = false;
};

bool Readable(const std::string& path, const Wording& wording, std::string& error);
bool LoadModel(const std::string& path, const Wording& wording, std::string& error);

// Resets the simulated host, checks the schedule can be read and loads the model.
bool LoadInputs(const std::string& schedulePath, const std::string& modelPath, const Wording& wording,
                std::string& error);

// Imports the schedule into `model` (its language already set) as the plug-in does; the host's
// messages are added to `messages` one per line.
bool ImportSchedule(TProjectModel& model, TDtModXML& data, const std::string& schedulePath,
                    std::vector<std::string>& messages, std::string& error);

}  // namespace toolinputs
