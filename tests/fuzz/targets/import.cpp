// The project XML as opened by the user: PROJECT or UNITY, with the fixtures' works databases,
// member project files and RZK files beside it, over the fixtures' host model.
#include "data/dt_mod_xml.h"
#include "fuzz_target.h"

KORVEX_FUZZ_TARGET(import) {
  fuzz::InitOnce();
  static const std::filesystem::path input = fuzz::WorkspaceFile("Base7/Site/DATA/Joint/Joint.xml");
  fuzz::WriteInput(input, data, size);
  fuzz::ReadIntoFreshModel("import", [](TDtModXML& reader) {
    reader.LoadProjectXml(fuzz::WidePath(input), 0);
  });
  return 0;
}
