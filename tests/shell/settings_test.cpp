// The five settings in the current user's registry, under their real key names. Each test starts
// as a first run (neither key present); the values found before are put back afterwards.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/project_model.h"
#include "platform/os/os.h"
#include "support/test_support.h"

using testing_support::Narrow;

namespace {

const WideString kCompanyKey = u"Software\\Quillmark\\";
const WideString kPluginKey = u"Software\\Korvex4D\\";
const WideString kFolderNames[] = {u"XmlOpenPath", u"CsvSavePath", u"CsvImportPath",
                                   u"CsvExportPath"};

struct Folders {
  WideString Xml, CsvSave, CsvImport, CsvExport;
};

void SetFolders(TProjectModel& m, const Folders& f) {
  m.XmlOpenPath = f.Xml;
  m.CsvSavePath = f.CsvSave;
  m.CsvImportPath = f.CsvImport;
  m.CsvExportPath = f.CsvExport;
}

void ExpectFolders(const TProjectModel& m, const Folders& f) {
  EXPECT_EQ(Narrow(m.XmlOpenPath), Narrow(f.Xml));
  EXPECT_EQ(Narrow(m.CsvSavePath), Narrow(f.CsvSave));
  EXPECT_EQ(Narrow(m.CsvImportPath), Narrow(f.CsvImport));
  EXPECT_EQ(Narrow(m.CsvExportPath), Narrow(f.CsvExport));
}

// What a key held before the test, to be put back after it.
struct SavedKey {
  WideString key;
  bool existed = false;
  std::vector<std::pair<WideString, std::optional<WideString>>> values;

  SavedKey(WideString k, std::vector<WideString> names) : key(std::move(k)) {
    existed = os::RegistryKeyExists(key);
    for (auto& n : names)
      values.emplace_back(n, os::RegistryHasString(key, n)
                                 ? std::optional<WideString>(os::RegistryReadString(key, n))
                                 : std::nullopt);
  }
  void Restore() const {
    os::RegistryDeleteTree(key);
    if (!existed) return;
    for (const auto& [name, value] : values)
      if (value) os::RegistryWriteString(key, name, *value);
  }
};

class Settings : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os::RegistryDeleteTree(kCompanyKey));
    ASSERT_TRUE(os::RegistryDeleteTree(kPluginKey));
  }
  void TearDown() override {
    company_.Restore();
    plugin_.Restore();
  }

  const Folders chosen_{u"D:\\Site\\DATA", u"C:\\\u0417\u0432\u0456\u0442\u0438",
                        u"\\\\server\\share\\cfg", u"E:\\Export"};

 private:
  SavedKey company_{kCompanyKey, {u"LanguageCode"}};
  SavedKey plugin_{kPluginKey, {std::begin(kFolderNames), std::end(kFolderNames)}};
};

}  // namespace

TEST_F(Settings, FirstRunLoadsEmptyAndUnloadWritesFourEmptyFolders) {
  TProjectModel model(nullptr);
  model.LanguageCode = u"stale";
  SetFolders(model, {u"a", u"b", u"c", u"d"});

  model.LoadSettings();
  EXPECT_EQ(model.LanguageCode, u"");
  ExpectFolders(model, {});
  EXPECT_FALSE(os::RegistryKeyExists(kCompanyKey));
  EXPECT_FALSE(os::RegistryKeyExists(kPluginKey));

  model.SaveSettings();
  EXPECT_TRUE(os::RegistryKeyExists(kPluginKey));
  for (const auto& name : kFolderNames) {
    SCOPED_TRACE(Narrow(name));
    EXPECT_TRUE(os::RegistryHasString(kPluginKey, name));
    EXPECT_EQ(os::RegistryReadString(kPluginKey, name), u"");
  }
  EXPECT_FALSE(os::RegistryKeyExists(kCompanyKey));
}

TEST_F(Settings, FoldersReachTheRegistryOnlyAtUnload) {
  TProjectModel model(nullptr);
  model.LoadSettings();
  SetFolders(model, chosen_);
  model.SaveSettings();

  // A folder picked later lives in memory until the next save; a reload takes the saved one back.
  model.CsvSavePath = u"F:\\Elsewhere";
  model.XmlOpenPath = u"";
  model.LoadSettings();
  ExpectFolders(model, chosen_);

  // The next plug-in load sees what the last unload saved.
  TProjectModel next(nullptr);
  next.LoadSettings();
  ExpectFolders(next, chosen_);
}

TEST_F(Settings, LanguageCodeIsTakenOverAtTheNextLoadAndNeverWritten) {
  ASSERT_TRUE(os::RegistryWriteString(kCompanyKey, u"LanguageCode", u"uk"));
  TProjectModel model(nullptr);
  model.LoadSettings();
  EXPECT_EQ(model.LanguageCode, u"uk");

  // Another application of the maker switches the language.
  ASSERT_TRUE(os::RegistryWriteString(kCompanyKey, u"LanguageCode", u"en"));
  EXPECT_EQ(model.LanguageCode, u"uk");
  model.LoadSettings();
  EXPECT_EQ(model.LanguageCode, u"en");

  model.LanguageCode = u"de";
  model.SaveSettings();
  EXPECT_EQ(os::RegistryReadString(kCompanyKey, u"LanguageCode"), u"en");
  EXPECT_FALSE(os::RegistryHasString(kPluginKey, u"LanguageCode"));
}
