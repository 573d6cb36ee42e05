/*
 * Checks how the viewer's command line is split into arguments, and which arguments give the
 * schedule file's path, its extension and the project number. SplitCommandLine is tested on its
 * own, and ParseCommandLine is tested on whole lines that begin with the program and model
 * arguments.
 */
#include <gtest/gtest.h>

#include <vector>

#include "data/dt_mod_xml.h"

namespace {

TEST(CommandLine, SplitsQuotedArgumentsAndShearsTheLast) {
  struct Case {
    const char* name;
    WideString line;
    std::vector<WideString> expected;
  };
  // Each case is the complete expected list of arguments. An empty line still gives one empty
  // argument, and a trailing space after a closing quote adds one more empty argument.
  const Case cases[] = {
      {"all quoted", u"\"C:\\V\\viewer.exe\" \"D:\\m.ifc\" \"D:\\x.xml\" \"2\"",
       {u"C:\\V\\viewer.exe", u"D:\\m.ifc", u"D:\\x.xml", u"2"}},
      // The unquoted rest is one argument without its first and last characters.
      {"first quoted, others not", u"\"C:\\viewer.exe\" D:\\m.ifc D:\\x.xml",
       {u"C:\\viewer.exe", u":\\m.ifc D:\\x.xm"}},
      {"empty line", u"", {u""}},
      {"one character", u"x", {u""}},
      {"quote and space first", u"\" \"a\"", {u"", u"a"}},
      {"trailing space", u"\"a\" ", {u"a", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitCommandLine(c.line), c.expected);
  }
}

// A file is named only when there are at least three arguments: the program, the model and the
// schedule file. The optional fourth argument is the project number.
TEST(CommandLine, NamesTheScheduleFileAndProject) {
  struct Case {
    const char* name;
    WideString line;
    bool hasFile;
    WideString path, extension;
    int32_t project;
  };
  const WideString head = u"\"C:\\Program Files\\Viewer\\viewer.exe\" \"D:\\Site\\model.ifc\" ";
  const WideString u1 = u"\"D:\\Site\\DATA\\U1\\U1.xml\"";
  // The extension starts at the last dot, so "T.v2.rzk" gives ".rzk". The project number skips
  // leading tabs, takes an optional sign and reads digits up to the first non-digit. Anything that
  // is not a number reads as 0, and values beyond int32 stop at 2147483647.
  const Case cases[] = {
      {"file and project", head + u1 + u" \"2\"", true, u"D:\\Site\\DATA\\U1\\U1.xml", u".xml", 2},
      {"file alone", head + u1, true, u"D:\\Site\\DATA\\U1\\U1.xml", u".xml", 0},
      {"empty project", head + u1 + u" \"\"", true, u"D:\\Site\\DATA\\U1\\U1.xml", u".xml", 0},
      {"upper-case extension kept as written", head + u"\"D:\\A.XML\"", true, u"D:\\A.XML", u".XML", 0},
      {"RZK file", head + u"\"D:\\Site\\T.v2.rzk\"", true, u"D:\\Site\\T.v2.rzk", u".rzk", 0},
      {"no dot", head + u"\"D:\\Site\\README\"", true, u"D:\\Site\\README", u"", 0},
      {"project read up to the first non-digit", head + u1 + u" \"\t-7x\"", true,
       u"D:\\Site\\DATA\\U1\\U1.xml", u".xml", -7},
      {"project with a plus sign", head + u1 + u" \"+12\"", true, u"D:\\Site\\DATA\\U1\\U1.xml",
       u".xml", 12},
      // A quote followed by a space always ends an argument, even the opening quote.
      {"project opening with a space", head + u1 + u" \" -7x\"", true,
       u"D:\\Site\\DATA\\U1\\U1.xml", u".xml", 0},
      {"project not a number", head + u1 + u" \"x7\"", true, u"D:\\Site\\DATA\\U1\\U1.xml", u".xml", 0},
      {"project beyond int32", head + u1 + u" \"99999999999\"", true, u"D:\\Site\\DATA\\U1\\U1.xml",
       u".xml", 2147483647},
      {"two arguments", u"\"C:\\viewer.exe\" \"D:\\x.xml\"", false, u"", u"", 0},
      {"unquoted after the first", u"\"C:\\viewer.exe\" D:\\m.ifc D:\\x.xml", false, u"", u"", 0},
      {"empty", u"", false, u"", u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TCommandLineRequest request = ParseCommandLine(c.line);
    EXPECT_EQ(request.HasFile, c.hasFile);
    EXPECT_EQ(request.Path, c.path);
    EXPECT_EQ(request.Extension, c.extension);
    EXPECT_EQ(request.Project, c.project);
  }
}

}  // namespace
