// An RZK file opened alone (its lines make the works), and the same file read as the RZK file
// of the fixtures' PROJECT file.
#include "data/dt_mod_xml.h"
#include "fuzz_target.h"

KORVEX_FUZZ_TARGET(rzk) {
  fuzz::InitOnce();
  static const std::filesystem::path input = fuzz::WorkspaceFile("Base7/Tower/Tower.rzk");
  static const WideString project = fuzz::WidePath(fuzz::WorkspaceFile("Base7/Tower/Tower.xml"));
  fuzz::WriteInput(input, data, size);
  {
    fuzz::ResetHostWithFixtureModel();
    TProjectModel model{nullptr};
    model.LoadSettings();
    model.GatherAll();
    TDtModXML reader{&model};
    reader.OpenRzkFile(fuzz::WidePath(input));
    fuzz::Trace("rzk alone", model);
  }
  {
    fuzz::ResetHostWithFixtureModel();
    TProjectModel model{nullptr};
    model.LoadSettings();
    model.GatherAll();
    TDtModXML reader{&model};
    reader.LoadProjectXml(project, 0);
    fuzz::Trace("rzk of a project", model);
  }
  return 0;
}
