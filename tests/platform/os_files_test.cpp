// Files: existence, exact binary reads, and the atomic replace that must never leave a target
// truncated or a temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/os/os.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::ToFsPath;

namespace {

std::vector<std::string> Entries(const TempDir& dir, std::string_view sub = "") {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path() / std::string(sub)))
    names.push_back(e.path().filename().string());
  return names;
}

const std::string kBinary("line 1\r\nline 2\n\0\xFF\x1A end", 22);

// A file name in Cyrillic, which the system's narrow API would not reach on Windows.
WideString CyrillicFile(const TempDir& dir) {
  return dir.Wide() + os::kPathSeparator + u"\u041A\u0438\u0457\u0432.xml";
}

WideString WritePlain(const WideString& path, const std::string& bytes) {
  std::ofstream(ToFsPath(path), std::ios::binary) << bytes;
  return path;
}

}  // namespace

TEST(Files, ExistenceMeansARegularFile) {
  TempDir dir;
  const WideString file = dir.Write("Tower.rzk", "1");
  fs::create_directories(dir.Path() / "DATA");
  struct Case {
    const char* what;
    WideString path;
    bool exists;
  };
  const Case cases[] = {
      {"file", file, true},
      {"folder", dir.File("DATA"), false},
      {"missing", dir.File("Missing.rzk"), false},
      {"empty path", u"", false},
      {"path with a NUL", file + WideString(1, u'\0') + u"x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(os::FileExists(c.path), c.exists);
  }
}

TEST(Files, ReadsBytesExactlyAndRefusesWhatIsNoFile) {
  TempDir dir;
  const WideString file = WritePlain(CyrillicFile(dir), kBinary);
  std::string bytes;
  ASSERT_TRUE(os::ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, kBinary);

  std::FILE* stream = os::OpenFileForReading(file);
  ASSERT_NE(stream, nullptr);
  char buffer[64];
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, stream), kBinary.size());  // binary mode
  std::fclose(stream);

  fs::create_directories(dir.Path() / "DATA");
  for (const WideString& bad : {dir.File("Missing.xml"), dir.File("DATA")}) {
    SCOPED_TRACE(testing_support::Narrow(bad));
    bytes = "untouched";
    EXPECT_FALSE(os::ReadFileBytes(bad, bytes));
    EXPECT_EQ(bytes, "untouched");
    EXPECT_EQ(os::OpenFileForReading(bad), nullptr);
  }
}

TEST(WriteFileAtomic, CreatesAndReplacesWholeFiles) {
  TempDir dir;
  const WideString target = CyrillicFile(dir);
  struct Step {
    const char* what;
    std::string bytes;
  };
  const Step steps[] = {
      {"new file", kBinary},
      {"longer content", kBinary + kBinary},
      {"shorter content leaves no tail", "short"},
      {"empty content", ""},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(os::WriteFileAtomic(target, s.bytes));
    EXPECT_EQ(ReadAll(target), s.bytes);
    EXPECT_EQ(Entries(dir).size(), 1u) << "a temporary file was left behind";
  }
}

TEST(WriteFileAtomic, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
  TempDir dir;
  const WideString existing = dir.Write("DATA/Base.xml", "old content");
  fs::create_directories(dir.Path() / "DATA" / "Folder.xml");
  struct Case {
    const char* what;
    WideString target;
  };
  const Case cases[] = {
      {"target folder missing", dir.File("Missing/Base.xml")},
      {"target is a folder", dir.File("DATA/Folder.xml")},
      {"empty path", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(os::WriteFileAtomic(c.target, "new content"));
    EXPECT_EQ(ReadAll(existing), "old content");
    EXPECT_TRUE(fs::is_directory(dir.Path() / "DATA" / "Folder.xml"));
    EXPECT_EQ(Entries(dir, "DATA").size(), 2u) << "a temporary file was left behind";
    EXPECT_FALSE(fs::exists(dir.Path() / "Missing"));
  }
}

#ifndef _WIN32
TEST(WriteFileAtomic, KeepsThePermissionsOfTheReplacedFile) {
  TempDir dir;
  const WideString target = dir.Write("Base.xml", "old");
  ASSERT_EQ(::chmod(ToFsPath(target).c_str(), 0640), 0);
  ASSERT_TRUE(os::WriteFileAtomic(target, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(ToFsPath(target).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}
#endif
