// Modules, exports, the system message box, the exit and the command line.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
// extern "C" keeps the name unmangled, and dllexport puts the function in the executable's export
// table where FindExport can look it up by name.
#define KORVEX_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#include "platform/os/posix/command_line.h"
// Default visibility keeps the symbol visible even when the build hides symbols by default.
#define KORVEX_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#include "platform/os/os.h"
#include "support/test_support.h"

using testing_support::Narrow;

// Tests compare its address with what lookups return, so the returned value does not matter.
KORVEX_TEST_EXPORT int korvex_os_test_probe() { return 42; }

namespace {

// Compares case-insensitively. Both strings are taken by value, so lowercasing them does not touch
// the caller's.
bool EndsWith(std::string text, std::string tail) {
  for (auto* s : {&text, &tail})
    for (auto& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The size check comes first, so text.size() - tail.size() cannot wrap around for a short text.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Bytes of a literal, NULs included, without the literal's own final NUL.
template <size_t N>
std::string Raw(const char (&text)[N]) {
  // N - 1 drops only the literal's terminating NUL and keeps the ones inside it; for example,
  // Raw("viewer\0last") yields 11 bytes.
  return std::string(text, N - 1);
}

}  // namespace

TEST(Modules, FindExportSeesOnlyTheModulesOwnExports) {
  os::ModuleHandle main = os::MainExecutableModule();
  ASSERT_NE(main, nullptr);
  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"korvex_os_test_probe", true},
      {"message_box", true},   // a host function of the simulated host
      {"no_such_export_anywhere", false},
      // A host lacking a host function must not be bound to a C library function of that name
      // (select is one); these are C library functions that this program does not export.
      {"strlen", false},
      {"fclose", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(os::FindExport(main, c.name) != nullptr, c.found);
  }
  // The lookup must return the function's actual address, not just some non-null value.
  EXPECT_EQ(os::FindExport(main, "korvex_os_test_probe"),
            reinterpret_cast<void*>(&korvex_os_test_probe));
  // A null module or a null name gives null instead of searching elsewhere.
  EXPECT_EQ(os::FindExport(nullptr, "korvex_os_test_probe"), nullptr);
  EXPECT_EQ(os::FindExport(main, nullptr), nullptr);
}

TEST(Modules, AnAddressLeadsToItsModuleAndItsFile) {
  os::ModuleHandle main = os::MainExecutableModule();
  // An address inside the executable maps back to the same handle MainExecutableModule returns.
  EXPECT_EQ(os::ModuleOfAddress(reinterpret_cast<const void*>(&korvex_os_test_probe)), main);
  EXPECT_EQ(os::ModuleOfAddress(nullptr), nullptr);

  const WideString exe = os::ModuleFileName(main);
#ifdef _WIN32
  EXPECT_TRUE(EndsWith(Narrow(exe), "\\test_platform.exe")) << Narrow(exe);
#else
  EXPECT_TRUE(EndsWith(Narrow(exe), "/test_platform")) << Narrow(exe);
#endif
  EXPECT_TRUE(os::FileExists(exe));

  // A system library: its handle works with FindExport and names its own file.
#ifdef _WIN32
  os::ModuleHandle system = os::ModuleOfAddress(reinterpret_cast<const void*>(&::GetCurrentProcessId));
  const char* function = "GetCurrentProcessId";
  const char* fileTail = "kernel32.dll";
#else
  os::ModuleHandle system = os::ModuleOfAddress(reinterpret_cast<const void*>(&std::fclose));
  // A sanitizer build may intercept fclose, so the handle can belong to the sanitizer runtime
  // rather than the C library.
  const char* function = "fclose";  // the C library's, or a sanitizer's that stands in for it
#endif
  ASSERT_NE(system, nullptr);
  EXPECT_NE(system, main);
  EXPECT_NE(os::FindExport(system, function), nullptr);
  const WideString library = os::ModuleFileName(system);
#ifdef _WIN32
  EXPECT_TRUE(EndsWith(Narrow(library), fileTail)) << Narrow(library);
#else
  // Only ".so" is checked, since shared library file names often carry a version after it.
  EXPECT_NE(Narrow(library).find(".so"), std::string::npos) << Narrow(library);
#endif
  EXPECT_TRUE(os::FileExists(library));
}

TEST(Process, ExitRunsTheExitHandlersWithTheCode) {
  // The threadsafe death-test style re-runs the test binary for the death test instead of forking
  // the current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 3 together with the handler's stderr line shows a normal exit that runs std::atexit
  // handlers.
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("exit handler ran\n", stderr); });
        os::ExitProcessNormally(3);
      },
      testing::ExitedWithCode(3), "exit handler ran");
}

TEST(Process, CommandLineNamesThisProgram) {
  const std::string line = Narrow(os::ProcessCommandLine());
  EXPECT_NE(line.find("test_platform"), std::string::npos) << line;
#ifndef _WIN32
  // On POSIX the command line is built from quoted arguments, so it starts and ends with a quote.
  EXPECT_EQ(line.front(), '"');
  EXPECT_EQ(line.back(), '"');
#endif
}

#ifndef _WIN32
TEST(Process, ArgumentsAreQuotedAndJoinedBySingleSpaces) {
  struct Case {
    const char* what;
    std::string raw;
    WideString line;
  };
  // Each raw input is a sequence of NUL-terminated arguments. Each argument is wrapped in double
  // quotes, and the quoted arguments are joined by single spaces.
  const Case cases[] = {
      {"none", "", u""},
      {"one", Raw("/opt/viewer\0"), u"\"/opt/viewer\""},
      {"host, model, schedule, project",
       Raw("viewer\0/m/House.ifc\0/s/DATA/U1/U1.xml\0" "2\0"),
       u"\"viewer\" \"/m/House.ifc\" \"/s/DATA/U1/U1.xml\" \"2\""},
      {"empty argument kept", Raw("viewer\0\0x\0"), u"\"viewer\" \"\" \"x\""},
      {"spaces and UTF-8", Raw("v\0/My Plans/\xD0\x9A.xml\0"),
       u"\"v\" \"/My Plans/\u041A.xml\""},
      {"no final NUL", Raw("viewer\0last"), u"\"viewer\" \"last\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both sides are narrowed so a failure prints readable text.
    EXPECT_EQ(Narrow(os::posix::JoinQuotedArguments(c.raw)), Narrow(c.line));
  }
}

TEST(SystemMessageBox, GoesToTheHookOrToStandardError) {
  WideString gotText, gotCaption;
  // While a hook is set, the message goes to it and nothing is printed.
  os::SetSystemMessageBoxHook([&](const WideString& text, const WideString& caption) {
    gotText = text;
    gotCaption = caption;
  });
  os::SystemMessageBox(nullptr, u"API Version is not supported!", u"Warning", 0);
  // Clearing the hook sends the next call to standard error, written as the caption, a colon and
  // the text on one line.
  os::SetSystemMessageBoxHook(nullptr);
  EXPECT_EQ(gotText, u"API Version is not supported!");
  EXPECT_EQ(gotCaption, u"Warning");

  testing::internal::CaptureStderr();
  os::SystemMessageBox(nullptr, u"API Version is not supported!", u"Warning", 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: API Version is not supported!\n");
}
#endif
