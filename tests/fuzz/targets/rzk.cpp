// An RZK file opened alone (its lines make the works), and the same file read as the RZK file
// of the fixtures' PROJECT file; then opened alone again with one of the ANSI code pages Windows
// can have (picked by the input's size), so that its texts go through the ANSI decoder.
#include <cstdlib>
#include <string>

#include "data/dt_mod_xml.h"
#include "fuzz_target.h"
#include "platform/os/code_pages.h"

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
  constexpr size_t kPages = sizeof(os::kAnsiCodePages) / sizeof(os::kAnsiCodePages[0]);
  const uint32_t codePage = os::kAnsiCodePages[size % kPages];
  const std::string charset = codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
  ::setenv("KORVEX_ANSI_CHARSET", charset.c_str(), 1);
  fuzz::ReadIntoFreshModel("rzk alone in a code page", [](TDtModXML& reader) {
    reader.OpenRzkFile(fuzz::WidePath(input));
  });
  ::unsetenv("KORVEX_ANSI_CHARSET");
  return 0;
}
