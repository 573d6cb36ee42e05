// The current user's registry: string values under a key of the tests' own, removed before and
// after each test (on Windows this is the Wine prefix's registry).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/os/os.h"
#include "support/test_support.h"

using testing_support::Narrow;

namespace {

// Written with a trailing backslash; a case below shows the same key without it is treated as
// equal.
const WideString kKey = u"Software\\Korvex4DTest\\";
const WideString kSubKey = u"Software\\Korvex4DTest\\Sub\\";

// SetUp requires the delete to succeed even when the key is absent, so each test starts from
// nothing. TearDown ignores the result.
class Registry : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(os::RegistryDeleteTree(kKey)); }
  void TearDown() override { os::RegistryDeleteTree(kKey); }
};

}  // namespace

TEST_F(Registry, StringsComeBackAsWritten) {
  struct Case {
    const char* what;
    WideString key, name, value;
  };
  // The values cover an empty string, a UTF-16 surrogate pair and 1003 characters, so an
  // implementation that reads with a small buffer first must handle regrowth.
  const Case cases[] = {
      {"empty value", kKey, u"XmlOpenPath", u""},
      {"folder", kKey, u"CsvSavePath", u"D:\\Work\\Plans"},
      {"cyrillic and a pair", kKey, u"CsvImportPath", u"C:\\\u041F\u043B\u0430\u043D\\\U0001F600"},
      {"longer than a first read buffer", kKey, u"Long", WideString(1000, u'x') + u"end"},
      {"key without trailing backslash", u"Software\\Korvex4DTest", u"Plain", u"v"},
      {"subkey", kSubKey, u"Deep", u"d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(os::RegistryWriteString(c.key, c.name, c.value));
    EXPECT_EQ(Narrow(os::RegistryReadString(c.key, c.name)), Narrow(c.value));
    EXPECT_TRUE(os::RegistryHasString(c.key, c.name));
  }
  // The trailing backslash names the same key.
  EXPECT_EQ(os::RegistryReadString(kKey, u"Plain"), u"v");
  // Writing an existing name replaces its value.
  ASSERT_TRUE(os::RegistryWriteString(kKey, u"CsvSavePath", u"E:\\Other"));
  EXPECT_EQ(os::RegistryReadString(kKey, u"CsvSavePath"), u"E:\\Other");
}

TEST_F(Registry, MissingKeysAndValuesReadEmptyAndCreateNothing) {
  // Reading a missing value returns an empty string, and the key check afterwards shows the read
  // did not create the key.
  EXPECT_EQ(os::RegistryReadString(kKey, u"XmlOpenPath"), u"");
  EXPECT_FALSE(os::RegistryHasString(kKey, u"XmlOpenPath"));
  EXPECT_FALSE(os::RegistryKeyExists(kKey));

  ASSERT_TRUE(os::RegistryWriteString(kKey, u"XmlOpenPath", u"x"));
  EXPECT_TRUE(os::RegistryKeyExists(kKey));
  EXPECT_EQ(os::RegistryReadString(kKey, u"CsvSavePath"), u"");
  // Reading below an existing key does not create the subkey.
  EXPECT_EQ(os::RegistryReadString(kSubKey, u"XmlOpenPath"), u"");
  EXPECT_FALSE(os::RegistryKeyExists(kSubKey));

  ASSERT_TRUE(os::RegistryDeleteTree(kKey));
  EXPECT_FALSE(os::RegistryKeyExists(kKey));
  EXPECT_EQ(os::RegistryReadString(kKey, u"XmlOpenPath"), u"");
}

#ifdef _WIN32
TEST_F(Registry, OnlyStringValuesAreRead) {
  ASSERT_TRUE(os::RegistryWriteString(kKey, u"Seed", u""));
  HKEY key = nullptr;
  // Values of other types are written through the raw API, since RegistryWriteString only writes
  // strings.
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Korvex4DTest", 0, KEY_WRITE, &key),
            ERROR_SUCCESS);
  // The REG_EXPAND_SZ value takes 14 bytes, 7 UTF-16 units with its NUL. The unterminated "abc"
  // takes 6 bytes, 3 units without one.
  const DWORD number = 7;
  ::RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  ::RegSetValueExW(key, L"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(L"%TEMP%"), 14);
  // A string stored without its NUL, as some programs write them.
  ::RegSetValueExW(key, L"Unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"), 6);
  ::RegCloseKey(key);

  EXPECT_EQ(os::RegistryReadString(kKey, u"Number"), u"");
  EXPECT_FALSE(os::RegistryHasString(kKey, u"Number"));
  // An expandable string counts as not a string value, so it reads back empty rather than
  // expanded.
  EXPECT_EQ(os::RegistryReadString(kKey, u"Expand"), u"");
  // The reader supplies the missing NUL and keeps all three characters.
  EXPECT_EQ(os::RegistryReadString(kKey, u"Unterminated"), u"abc");
}
#else
namespace {

// Points the store at a folder through one environment variable instead of the tests' own root.
class StoreRootFromEnvironment {
 public:
  // Saves the current root and both variables, clears the tests' root override, unsets both
  // variables and sets only the chosen one. The store's root then depends on that one variable.
  StoreRootFromEnvironment(const char* variable, const std::string& value)
      : previous_(os::RegistryRoot()) {
    for (const char* name : kVariables)
      saved_.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                         : std::nullopt);
    os::SetRegistryRootForTests("");
    for (const char* name : kVariables) ::unsetenv(name);
    ::setenv(variable, value.c_str(), 1);
  }
  // Puts back each saved variable and unsets any that were unset before, then restores the
  // previous root.
  ~StoreRootFromEnvironment() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      else ::unsetenv(kVariables[i]);
    }
    os::SetRegistryRootForTests(previous_);
  }

 private:
  // The order must match saved_, since the destructor pairs them by index.
  static constexpr const char* kVariables[] = {"KORVEX_REGISTRY_DIR", "XDG_CONFIG_HOME"};
  std::string previous_;
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace

TEST_F(Registry, StoreIsAFolderPerKeyAndAUtf8FilePerValue) {
  testing_support::TempDir home;
  struct Case {
    const char* variable;
    std::filesystem::path root;
  };
  // KORVEX_REGISTRY_DIR is used as the root itself, while XDG_CONFIG_HOME gets korvex4d/registry
  // appended.
  const Case cases[] = {
      {"KORVEX_REGISTRY_DIR", home.Path()},
      {"XDG_CONFIG_HOME", home.Path() / "korvex4d" / "registry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    StoreRootFromEnvironment env(c.variable, home.Path().string());
    // Each key segment becomes a folder and the value becomes a file named after it with ".sz".
    // The file holds the value's UTF-8 bytes and no terminator.
    ASSERT_TRUE(os::RegistryWriteString(kKey, u"CsvSavePath", u"/plans/\u041A"));
    EXPECT_EQ(testing_support::ReadAll(testing_support::FromFsPath(
                  c.root / "Software" / "Korvex4DTest" / "CsvSavePath.sz")),
              "/plans/\xD0\x9A");
  }
}

TEST_F(Registry, NamesCannotLeaveTheStore) {
  struct Case {
    const char* what;
    WideString key, name;
  };
  // Both ".." segments and slashes could climb out of the store's folder, in a key and in a value
  // name alike.
  const Case cases[] = {
      {"parent segment", u"Software\\..\\..\\Escaped\\", u"v"},
      {"slash in a segment", u"Software\\a/../../Escaped\\", u"v"},
      {"slash in a name", kKey, u"../../Escaped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Writes are refused, and reads of the same names return empty.
    EXPECT_FALSE(os::RegistryWriteString(c.key, c.name, u"x"));
    EXPECT_EQ(os::RegistryReadString(c.key, c.name), u"");
  }
  EXPECT_FALSE(os::RegistryDeleteTree(u"Software\\..\\..\\Escaped\\"));
  // A key of only a backslash has no segments and would name the store's root folder.
  EXPECT_FALSE(os::RegistryDeleteTree(u"\\"));  // never the whole store
}
#endif
