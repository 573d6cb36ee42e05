// The host's command line as the companion programs write it: every argument in double
// quotes, one space between arguments. Argument 2 names the schedule file, argument 3 the
// project to open.
#include <cstdint>
#include <limits>

#include "data/dt_mod_xml.h"

namespace {

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Leading white space, an optional sign, then digits up to the first other character;
// no digits give 0. Values beyond int32 stop at its limits.
int32_t LeadingInteger(WideStringView text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > limit) {
      value = limit;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

std::vector<WideString> SplitCommandLine(const WideString& commandLine) {
  std::vector<WideString> arguments;
  WideStringView rest = commandLine;
  for (;;) {
    const size_t quote = rest.find(u"\" ");
    if (quote == WideStringView::npos) {
      // The last argument: the remaining text without its first and last characters.
      arguments.emplace_back(rest.size() >= 2 ? rest.substr(1, rest.size() - 2) : WideStringView());
      break;
    }
    arguments.emplace_back(quote >= 1 ? rest.substr(1, quote - 1) : WideStringView());
    rest.remove_prefix(quote + 2);
  }
  return arguments;
}

TCommandLineRequest ParseCommandLine(const WideString& commandLine) {
  const std::vector<WideString> arguments = SplitCommandLine(commandLine);
  TCommandLineRequest request;
  if (arguments.size() < 3) return request;
  request.HasFile = true;
  request.Path = arguments[2];
  const size_t dot = request.Path.rfind(u'.');
  if (dot != WideString::npos) request.Extension = request.Path.substr(dot);
  if (arguments.size() >= 4 && !arguments[3].empty()) request.Project = LeadingInteger(arguments[3]);
  return request;
}
