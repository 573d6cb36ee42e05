// A parameter list file (.cfg) read as the selection window imports it, in one of the ANSI code
// pages Windows can have (the input's first byte picks it), then written in the encoding it was
// read in and read again: the second reading must give the same list.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "parameters/cfg_list.h"
#include "platform/os/code_pages.h"

KORVEX_FUZZ_TARGET(cfg) {
  fuzz::InitOnce();
  if (size == 0) return 0;
  constexpr size_t kPages = sizeof(os::kAnsiCodePages) / sizeof(os::kAnsiCodePages[0]);
  const uint32_t codePage = os::kAnsiCodePages[data[0] % kPages];
  const std::string charset = codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
  ::setenv("KORVEX_ANSI_CHARSET", charset.c_str(), 1);

  static const std::filesystem::path input = fuzz::WorkspaceFile("list.cfg");
  fuzz::WriteInput(input, data + 1, size - 1);
  std::vector<WideString> entries;
  CfgEncoding encoding = CfgEncoding::Ansi;
  if (ReadCfgFile(fuzz::WidePath(input), entries, encoding) != CfgReadResult::Read) std::abort();

  CfgEncoding again = encoding;
  if (ParseCfgBytes(CfgBytes(entries, encoding), again) != entries) std::abort();
  ::unsetenv("KORVEX_ANSI_CHARSET");
  return 0;
}
