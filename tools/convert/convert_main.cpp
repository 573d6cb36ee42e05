// korvex-convert [options] SCHEDULE OUT_FOLDER: an MS Project XML or P6 XER schedule as a
// PROJECT schedule set of the plug-in (README.md beside this file).
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "convert.h"
#include "platform/os/os.h"

namespace {

// Printed for --help and appended to argument errors.
const char kUsage[] =
    "usage: korvex-convert [options] SCHEDULE OUT_FOLDER\n"
    "  SCHEDULE is an MS Project XML file or a Primavera P6 XER file; the schedule set is written\n"
    "  to OUT_FOLDER/<base>/<base>.xml and OUT_FOLDER/<base>/<project>/<project>.xml and .rzk\n"
    "  --model FILE          the building model: a model text of korvex-host (with FILE.storeys)\n"
    "                        or, on Linux, an IFC file; its GUIDs are checked\n"
    "  --guid-field NAME     link works to elements by the IFC GlobalIds this custom field lists\n"
    "  --rules FILE          link works to elements by a rules file (needs --model)\n"
    "  --kind-field NAME     one catalogue entry per value of this field or activity code\n"
    "                        (default: one per task name)\n"
    "  --base NAME           works database name (default Works)\n"
    "  --project NAME        project name (default: the schedule file's name)\n"
    "  --language CODE       language code of the written names (default e)\n"
    "  --code-page CP        code page of an XER file (1252, windows-1251, UTF-8, ...)\n"
    "  --status-date DATE    YYYY-MM-DD: where the percentages complete stand (default: the file's)\n"
    "exit status: 0 converted, 1 converted but GUIDs the model lacks were left out, 2 bad input\n"
    "(nothing written)\n";

// The arguments after the program name, as UTF-8.
std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  // The wide command line: paths and names outside the ANSI code page survive.
  int count = 0;
  // On Windows the UTF-16 command line is converted to UTF-8; if it cannot be obtained, argv is
  // used instead.
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i)
      args.push_back(os::WideToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
    ::LocalFree(wide);
    return args;
  }
#endif
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// Exit status 2 means bad input and nothing written, as the usage text says.
int Fail(const std::string& message) {
  std::fprintf(stderr, "korvex-convert: %s\n", message.c_str());
  return 2;
}

}  // namespace

// On Windows console output is switched to UTF-8 first, so the report's names print unchanged.
int main(int argc, char** argv) {
#ifdef _WIN32
  ::SetConsoleOutputCP(CP_UTF8);
#endif
  const std::vector<std::string> args = Arguments(argc, argv);
  convert::ConvertOptions options;
  std::vector<std::string> positional;
  // Any argument starting with "--" takes the next one as its value, even one that itself starts
  // with "--"; everything else, "-x" included, is positional; --help or -h prints the usage and
  // stops at once.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!arg.starts_with("--")) {
      positional.push_back(arg);
      continue;
    }
    if (i + 1 >= args.size()) return Fail(arg + " needs a value\n" + kUsage);
    const std::string& value = args[++i];
    if (arg == "--model") options.ModelPath = value;
    else if (arg == "--guid-field") options.GuidField = value;
    else if (arg == "--rules") options.RulesPath = value;
    else if (arg == "--kind-field") options.KindField = value;
    else if (arg == "--base") options.Base = value;
    else if (arg == "--project") options.Project = value;
    else if (arg == "--language") options.Language = value;
    else if (arg == "--code-page") {
      // CodePageNamed gives 0 for an unknown name, which in the options would mean "the file's
      // own", so it is refused here.
      options.CodePage = convert::CodePageNamed(value);
      if (!options.CodePage) return Fail("--code-page: \"" + value + "\" names no code page");
    } else if (arg == "--status-date") {
      convert::Minutes when;
      if (!convert::ParseDateTime(value, when)) return Fail("--status-date: \"" + value + "\" is no date (YYYY-MM-DD)");
      options.StatusDate = when;
    } else {
      return Fail("unknown option " + arg + "\n" + kUsage);
    }
  }
  // Exactly a schedule file and an output folder.
  if (positional.size() != 2) return Fail(std::string("a schedule file and an output folder, please\n") + kUsage);
  options.Input = positional[0];
  options.OutFolder = positional[1];

  convert::ConvertResult result;
  std::string error;
  bool ok = false;
  // Out-of-memory and other exceptions from the conversion become messages with exit status 2.
  try {
    // Large schedules take a while: say what is under way.
    ok = convert::Convert(options, result, error, [](const std::string& phase) {
      std::fprintf(stderr, "korvex-convert: %s ...\n", phase.c_str());
      std::fflush(stderr);
    });
  } catch (const std::bad_alloc&) {
    error = "not enough memory for this schedule";
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!ok) return Fail(error + "\nnothing was written");
  std::fputs(convert::ReportText(result).c_str(), stdout);
  // 0, or 1 when GUIDs the model lacks were left out.
  return result.ExitStatus();
}
