// korvex-ifc2model IFC_FILE OUT_MODEL_TXT: an IFC file as a model of the simulated host, and
// beside it OUT_MODEL_TXT.storeys with each object's storey and IFC class.
#include <cstdio>
#include <string>
#include <vector>

#include "ifc_reader.h"
#include "model_text.h"

// Converts one IFC file into the simulated host's model text and a side file named after it with
// ".storeys" appended. Reading, writing the model and writing the side file run in that order, and
// the first failure prints its error and exits with 1. Unread parts and a file without usable
// products only warn. A successful run prints the object counts and exits with 0.
int main(int argc, char** argv) {
  // Exactly two arguments are needed; any other count prints the usage and exits with 2.
  if (argc != 3) {
    std::fputs("usage: korvex-ifc2model IFC_FILE OUT_MODEL_TXT\n"
               "  writes the host model text and OUT_MODEL_TXT.storeys (GUID, storey, elevation,\n"
               "  IFC class, predefined type per object)\n",
               stderr);
    return 2;
  }
  const std::string ifcPath = argv[1], modelPath = argv[2], sidePath = modelPath + ".storeys";
  std::vector<ifctools::ModelObject> objects;
  std::string error, warning;
  // The || chain stops at the first failing step, so a failed read writes no file and a failed
  // model write skips the side file; every step reports through the same error string.
  if (!ifctools::ReadIfcFile(ifcPath, objects, error, &warning) ||
      !ifctools::WriteTextFile(modelPath, ifctools::WriteModelText(objects, ifcPath), error) ||
      !ifctools::WriteTextFile(sidePath, ifctools::WriteSideText(objects), error)) {
    std::fprintf(stderr, "korvex-ifc2model: %s\n", error.c_str());
    return 1;
  }
  // Warnings go to stderr after both files are written and do not change the exit status.
  if (!warning.empty())
    std::fprintf(stderr, "korvex-ifc2model: warning: %s: what IFC++ could not read is left out: %s\n",
                 ifcPath.c_str(), warning.c_str());
  if (objects.empty())
    std::fprintf(stderr, "korvex-ifc2model: warning: %s has no product with a representation\n",
                 ifcPath.c_str());
  size_t withStorey = 0;
  // Only objects with a non-empty storey name are counted: 12 objects, 3 of them without a storey,
  // print "12 objects (9 on a storey)".
  for (const auto& o : objects) withStorey += o.Storey.empty() ? 0 : 1;
  std::printf("%zu objects (%zu on a storey) written to %s and %s\n", objects.size(), withStorey,
              modelPath.c_str(), sidePath.c_str());
  return 0;
}
