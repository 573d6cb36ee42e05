// Reading IFC (STEP) files with IFC++ into the objects of the host's model: one object per
// product that has a representation (what a viewer draws), in the order of the file.
#pragma once

#include <string>
#include <vector>

#include "model_text.h"

namespace ifctools {

// False with a reason when IFC++ reads no entity from the text. Faults IFC++ reads past (an
// entity it cannot make, a reference to a missing one) leave those entities out and are told
// in `warning`, when given.
bool ReadIfcText(const std::string& stepText, std::vector<ModelObject>& objects, std::string& error,
                 std::string* warning = nullptr);
bool ReadIfcFile(const std::string& path, std::vector<ModelObject>& objects, std::string& error,
                 std::string* warning = nullptr);

// The host's model text of an IFC file, made in memory (korvex-host loads .ifc files so).
bool ConvertIfcFileToModelText(const std::string& path, std::string& modelText, std::string& error);

}  // namespace ifctools
