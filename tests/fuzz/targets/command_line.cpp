// The host's command line: the input's bytes taken in pairs as UTF-16 code units.
#include <cstdlib>
#include <cstring>

#include "data/dt_mod_xml.h"
#include "fuzz_target.h"

KORVEX_FUZZ_TARGET(command_line) {
  WideString line(size / 2, u'\0');
  if (!line.empty()) std::memcpy(line.data(), data, line.size() * sizeof(char16_t));
  const std::vector<WideString> arguments = SplitCommandLine(line);
  const TCommandLineRequest request = ParseCommandLine(line);
  // Splitting only takes away: the pieces never hold more than the line.
  size_t total = 0;
  for (const WideString& argument : arguments) total += argument.size();
  if (arguments.empty() || total > line.size()) std::abort();
  if (request.HasFile != (arguments.size() >= 3)) std::abort();
  if (request.HasFile && request.Path != arguments[2]) std::abort();
  if (request.Project < 0 && (arguments.size() < 4 || arguments[3].find(u'-') == WideString::npos))
    std::abort();
  return 0;
}
