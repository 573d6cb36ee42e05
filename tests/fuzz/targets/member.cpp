// A member project file of the fixtures' UNITY file (its first project), read through the
// UNITY file with the fixtures' works databases and RZK files.
#include "data/dt_mod_xml.h"
#include "fuzz_target.h"

KORVEX_FUZZ_TARGET(member) {
  fuzz::InitOnce();
  static const std::filesystem::path input = fuzz::WorkspaceFile("Base7/Site/DATA/A1/A1.xml");
  static const WideString unity = fuzz::WidePath(fuzz::WorkspaceFile("Base7/Site/DATA/Joint/Joint.xml"));
  fuzz::WriteInput(input, data, size);
  fuzz::ReadIntoFreshModel("member", [](TDtModXML& reader) { reader.LoadProjectXml(unity, 1); });
  return 0;
}
