// An RZK file opened alone (its lines make the works), and the same file read as the RZK file
// of the fixtures' PROJECT file.
#include "data/dt_mod_xml.h"
#include "fuzz_target.h"

KORVEX_FUZZ_TARGET(rzk) {
  fuzz::InitOnce();
  static const std::filesystem::path input = fuzz::WorkspaceFile("Base7/Tower/Tower.rzk");
  static const WideString project = fuzz::WidePath(fuzz::WorkspaceFile("Base7/Tower/Tower.xml"));
  fuzz::WriteInput(input, data, size);
  fuzz::ReadIntoFreshModel("rzk alone", [](TDtModXML& reader) {
    reader.OpenRzkFile(fuzz::WidePath(input));
  });
  fuzz::ReadIntoFreshModel("rzk of a project", [](TDtModXML& reader) {
    reader.LoadProjectXml(project, 0);
  });
  return 0;
}
