// Files: existence, exact binary reads, and the atomic replace that must never leave a target
// truncated or a temporary file behind, whatever fails, however long the name, through links.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/os/os.h"
#include "platform/os/replacing_file.h"
#include "platform/os/write_faults.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::ToFsPath;

namespace {

// Lists the bare file names directly inside the temporary folder or one of its subfolders, without
// recursing. Tests compare the count with the files they expect, so any temporary a save leaves
// beside its target shows up as an extra entry.
std::vector<std::string> Entries(const TempDir& dir, std::string_view sub = "") {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path() / std::string(sub)))
    names.push_back(e.path().filename().string());
  return names;
}

// The length is passed explicitly because the literal holds a NUL, and a plain C-string
// constructor would stop there. CRLF and LF line endings, the NUL and the high bytes make any
// text-mode translation or early cut change what is read back.
const std::string kBinary("line 1\r\nline 2\n\0\xFF\x1A end", 22);

// A file name in Cyrillic, which the system's narrow API would not reach on Windows.
WideString CyrillicFile(const TempDir& dir) {
  // The name is built as a wide string, so reaching the file depends on the code under test
  // accepting wide paths rather than a narrow conversion.
  return dir.Wide() + os::kPathSeparator + u"\u041A\u0438\u0457\u0432.xml";
}

// Writes through std::ofstream rather than the os functions, so a reading test does not depend on
// the writer it checks. The temporary stream is flushed and closed at the end of the statement.
// The path is returned so the call can sit inside an initializer.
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
  // A path with an embedded NUL must not be cut back to the existing file before it, so it counts
  // as missing.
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
  // Asking for up to 64 bytes and getting exactly 22 shows the stream is binary; a text-mode
  // stream on Windows would turn each CRLF into LF and return fewer bytes.
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, stream), kBinary.size());  // binary mode
  std::fclose(stream);

  fs::create_directories(dir.Path() / "DATA");
  // A missing file and a folder both fail the same way, through the reader and through the stream
  // opener.
  for (const WideString& bad : {dir.File("Missing.xml"), dir.File("DATA")}) {
    SCOPED_TRACE(testing_support::Narrow(bad));
    // The sentinel shows that a failed read leaves the caller's buffer as it was instead of
    // clearing or partly filling it.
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
  // The order matters, because each step replaces the previous file. Going from 44 bytes to
  // "short" checks that no tail of the longer content survives, and the empty step checks that a
  // zero-length replace still produces the file.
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
    // The only entry is the target itself, so the temporary was renamed or removed.
    EXPECT_EQ(Entries(dir).size(), 1u) << "a temporary file was left behind";
  }
}

TEST(WriteFileAtomic, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
  TempDir dir;
  // The folder DATA ends up holding Base.xml and the folder Folder.xml, which is why two entries
  // are expected after each failed save.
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
    // A failed save must not create the missing parent folder as a side effect.
    EXPECT_FALSE(fs::exists(dir.Path() / "Missing"));
  }
}

// A file marked read-only is never replaced, also by a user whom permission bits do not stop
// (root, as CI runs): POSIX modes without any write bit, Windows' read-only attribute (set here
// through the run time's chmod, which is how the user's "read-only" box sets it).
TEST(WriteFileAtomic, AReadOnlyTargetIsRefusedAndKeepsItsBytes) {
  struct Case {
    const char* what;
    fs::perms perms;
  };
  const Case cases[] = {
      {"read-only for everyone", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read},
      {"readable by its owner only", fs::perms::owner_read},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const WideString target = dir.Write("Base.xml", "old content");
    // Both modes drop every write bit. The owner-only case also drops group and other read.
    fs::permissions(ToFsPath(target), c.perms);
    EXPECT_FALSE(os::WriteFileAtomic(target, "new content"));
    {
      // ReplacingFile::Open applies the same refusal. The inner scope ends the object before write
      // access is restored below.
      os::ReplacingFile file;
      EXPECT_FALSE(file.Open(target));
    }
    // Owner write is restored so the content can be checked and the follow-up save can succeed.
    fs::permissions(ToFsPath(target), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadAll(target), "old content");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"Base.xml"});
    // Writable again, it is replaced.
    EXPECT_TRUE(os::WriteFileAtomic(target, "new content"));
    EXPECT_EQ(ReadAll(target), "new content");
  }
#ifndef _WIN32
  // Through a symbolic link, the file it names decides.
  TempDir dir;
  const WideString target = dir.Write("Base.xml", "old content");
  fs::create_symlink(ToFsPath(target), dir.Path() / "Link.xml");
  // On POSIX only the linked file's mode is made read-only; the link itself keeps its own
  // permissions.
  fs::permissions(ToFsPath(target), fs::perms::owner_read);
  EXPECT_FALSE(os::WriteFileAtomic(dir.File("Link.xml"), "new content"));
  fs::permissions(ToFsPath(target), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadAll(target), "old content");
#endif
}

#ifndef _WIN32
// A temporary renamed over the target would otherwise keep the mode it was created with, so the
// 0640 check shows the old mode is copied across.
TEST(WriteFileAtomic, KeepsThePermissionsOfTheReplacedFile) {
  TempDir dir;
  const WideString target = dir.Write("Base.xml", "old");
  ASSERT_EQ(::chmod(ToFsPath(target).c_str(), 0640), 0);
  ASSERT_TRUE(os::WriteFileAtomic(target, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(ToFsPath(target).c_str(), &st), 0);
  // The 0777 mask drops the file-type bits of st_mode, leaving only the permission bits to
  // compare.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}
#endif

namespace {

// What a test's fault hook fails: one step, or none.
std::optional<os::WriteStep> g_failingStep;
// Returns true only for the chosen step. An empty optional never equals a step, so with no choice
// nothing fails.
bool FailChosenStep(os::WriteStep step) { return g_failingStep == step; }

// Sets the failing step and installs the hook, then removes both on destruction, so a test that
// leaves early through a failed assertion does not pass the hook on to later tests.
struct FaultScope {
  explicit FaultScope(os::WriteStep step) {
    g_failingStep = step;
    os::SetWriteFaultHookForTests(FailChosenStep);
  }
  ~FaultScope() {
    os::SetWriteFaultHookForTests(nullptr);
    g_failingStep.reset();
  }
};

// The name a save of this target gives its temporary file.
std::string TemporaryNameOf(const std::string& targetName) {
#ifdef _WIN32
  // Derives the name from the same stem function the save uses. It gets a "~" prefix and a ".tmp"
  // suffix here, and a leading ".~" on POSIX, where the dot hides the file.
  return "~" + os::detail::TemporaryFileStem(targetName) + ".tmp";
#else
  return ".~" + os::detail::TemporaryFileStem(targetName) + ".tmp";
#endif
}

}  // namespace

TEST(WriteFileAtomic, TargetsWithNamesUpToTheSystemLimitAreSaved) {
  for (const size_t length : {244u, 255u}) {
    SCOPED_TRACE(length);
    TempDir dir;
    // The name's total length equals the case value; for 255 it is 251 'n' characters plus ".xml".
    // Saving twice covers both creating the file and replacing an existing one.
    const std::string name = std::string(length - 4, 'n') + ".xml";
    const WideString target = dir.File(name);
    ASSERT_TRUE(os::WriteFileAtomic(target, "first"));
    ASSERT_TRUE(os::WriteFileAtomic(target, "second"));
    std::string bytes;
    ASSERT_TRUE(os::ReadFileBytes(target, bytes));
    EXPECT_EQ(bytes, "second");
    EXPECT_TRUE(os::FileExists(target));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{name});
  }
}

TEST(WriteFileAtomic, EveryFailingStepKeepsTheTargetAndLeavesNothingBehind) {
  const os::WriteStep steps[] = {os::WriteStep::CreateTemporary, os::WriteStep::Write,
                                 os::WriteStep::Flush, os::WriteStep::Close,
                                 os::WriteStep::Replace};
  for (const os::WriteStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    TempDir dir;
    const WideString existing = dir.Write("Base.xml", "old content");
    const WideString fresh = dir.File("New.xml");
    {
      FaultScope fault(step);
      // The same failing step is applied to an existing target and to a new one. Neither save may
      // report success.
      EXPECT_FALSE(os::WriteFileAtomic(existing, std::string(100000, 'x')));
      EXPECT_FALSE(os::WriteFileAtomic(fresh, "new content"));
    }
    EXPECT_EQ(ReadAll(existing), "old content");
    // The new target was never created, and no temporary from either save remains.
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"Base.xml"});
    // With the hook gone, a normal save succeeds, so the failure left no lock or stale file that
    // blocks the next one.
    ASSERT_TRUE(os::WriteFileAtomic(existing, "after"));  // the failure left no obstacle
    EXPECT_EQ(ReadAll(existing), "after");
  }
}

TEST(WriteFileAtomic, ATemporaryLeftByAnInterruptedSaveIsCleared) {
  TempDir dir;
  const WideString target = dir.Write("Base.xml", "old content");
  // These are the temporaries that interrupted saves of Base.xml and Other.xml would have left.
  const std::string stale = TemporaryNameOf("Base.xml");
  const std::string otherStale = TemporaryNameOf("Other.xml");
  dir.Write(stale, "half a save");
  dir.Write(otherStale, "another target's");
  ASSERT_TRUE(os::WriteFileAtomic(target, "new content"));
  EXPECT_EQ(ReadAll(target), "new content");
  auto names = Entries(dir);
  // Both lists are sorted because directory iteration order is unspecified.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{"Base.xml", otherStale};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected) << "only this target's temporary is cleared";
}

#ifndef _WIN32
TEST(WriteFileAtomic, ASaveKilledHalfWayLeavesNothingTheNextSaveDoesNotClear) {
  TempDir dir;
  const WideString target = dir.Write("Base.xml", "old content");
  // The child process does the interrupted save; the parent checks the files afterwards.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The process dies in the middle of its save, as a crash or a kill would end it.
    os::SetWriteFaultHookForTests([](os::WriteStep step) -> bool {
      // _exit ends the child inside the Flush step without unwinding or running exit handlers, so
      // the save's own cleanup never runs. Exit code 0 marks that the hook was reached; the 1
      // below would mean the save returned before Flush.
      if (step == os::WriteStep::Flush) ::_exit(0);
      return false;
    });
    os::WriteFileAtomic(target, "new content");
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadAll(target), "old content");
  // The two entries are the target and the abandoned temporary.
  EXPECT_EQ(Entries(dir).size(), 2u) << "the killed save left its temporary";
  ASSERT_TRUE(os::WriteFileAtomic(target, "next content"));
  EXPECT_EQ(ReadAll(target), "next content");
  // The next save cleared the dead save's temporary along with its own.
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"Base.xml"});
}

TEST(WriteFileAtomic, ARunningSaveOfTheSameTargetIsNotDisturbed) {
  TempDir dir;
  const WideString target = dir.Write("Base.xml", "old content");
  const fs::path temp = dir.Path() / TemporaryNameOf("Base.xml");
  // Creates the exact temporary a save of Base.xml uses and holds an exclusive flock on it.
  const int held = ::open(temp.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as a save in another process holds it
  // While the lock is held, the save must fail rather than delete or overwrite the other save's
  // temporary.
  EXPECT_FALSE(os::WriteFileAtomic(target, "new content"));
  EXPECT_EQ(ReadAll(target), "old content");
  EXPECT_TRUE(fs::exists(temp));
  ::close(held);
  ASSERT_TRUE(os::WriteFileAtomic(target, "new content"));
  // Once the lock is released, the same temporary is taken over and cleared by a successful save.
  EXPECT_FALSE(fs::exists(temp));
}

TEST(WriteFileAtomic, SavingThroughASymbolicLinkReplacesTheFileItNames) {
  TempDir dir;
  const WideString real = dir.Write("data/Base.xml", "old content");
  fs::create_directories(dir.Path() / "links");
  // Relative link targets resolve from the link's own folder, here links/.
  fs::create_symlink("../data/Base.xml", dir.Path() / "links" / "hop.xml");
  fs::create_symlink("hop.xml", dir.Path() / "links" / "Base.xml");  // a chain of relative links
  fs::create_symlink("../data/Later.xml", dir.Path() / "links" / "Later.xml");  // names no file yet
  // A link that names itself never resolves.
  fs::create_symlink("loop.xml", dir.Path() / "links" / "loop.xml");

  ASSERT_TRUE(os::WriteFileAtomic(dir.File("links/Base.xml"), "new content"));
  // Both links in the chain are still links; only the real file at the end got the new bytes.
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "links" / "Base.xml"));
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "links" / "hop.xml"));
  EXPECT_EQ(ReadAll(real), "new content");

  // A link whose target does not exist yet gets that file created at the target, not replaced by a
  // regular file.
  ASSERT_TRUE(os::WriteFileAtomic(dir.File("links/Later.xml"), "later"));
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "links" / "Later.xml"));
  EXPECT_EQ(ReadAll(dir.File("data/Later.xml")), "later");

  // The looping link must fail without replacing the link.
  EXPECT_FALSE(os::WriteFileAtomic(dir.File("links/loop.xml"), "x"));
  EXPECT_EQ(Entries(dir, "links").size(), 4u);
  // The data folder holds Base.xml and the newly created Later.xml, and nothing else.
  EXPECT_EQ(Entries(dir, "data").size(), 2u) << "a temporary file was left behind";
}

TEST(WriteFileAtomic, AFullDiskKeepsTheTargetAndLeavesNothingBehind) {
  TempDir dir;
  const WideString target = dir.Write("Base.xml", "old content");
  // A file size limit makes write() fail part-way, as a full disk does.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Ignoring SIGXFSZ makes a write past the size limit return an error instead of the signal
  // ending the process.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // With a 4096-byte limit, the 1 MiB write below fails part-way.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and signal are restored right after the save, before any assertion, so gtest's own
  // output is not subject to them.
  const bool saved_ok = os::WriteFileAtomic(target, std::string(1 << 20, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(ReadAll(target), "old content");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"Base.xml"});
}
#else
// Opening with a share mode of 0 keeps any other opener out of the temporary. CREATE_NEW fails if
// a file of that name already exists.
TEST(WriteFileAtomic, ARunningSaveOfTheSameTargetIsNotDisturbed) {
  TempDir dir;
  const WideString target = dir.Write("Base.xml", "old content");
  const fs::path temp = dir.Path() / TemporaryNameOf("Base.xml");
  // A save in another process holds its temporary open without sharing.
  HANDLE held = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(os::WriteFileAtomic(target, "new content"));
  EXPECT_EQ(ReadAll(target), "old content");
  ::CloseHandle(held);
  // The held temporary survives its handle being closed; the next successful save removes it.
  EXPECT_TRUE(fs::exists(temp));
  ASSERT_TRUE(os::WriteFileAtomic(target, "new content"));
  EXPECT_FALSE(fs::exists(temp));
}

TEST(WriteFileAtomic, SavingThroughASymbolicLinkReplacesTheFileItNames) {
  TempDir dir;
  const WideString real = dir.Write("data/Base.xml", "old content");
  fs::create_directories(dir.Path() / "links");
  std::error_code error;
  fs::create_symlink(dir.Path() / "data" / "Base.xml", dir.Path() / "links" / "Base.xml", error);
  // Creating symbolic links can need rights the user lacks. The test is skipped when no link was
  // made.
  if (error || !fs::is_symlink(dir.Path() / "links" / "Base.xml"))
    GTEST_SKIP() << "no symbolic links here: " << error.message();
  ASSERT_TRUE(os::WriteFileAtomic(dir.File("links/Base.xml"), "new content"));
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "links" / "Base.xml"));
  EXPECT_EQ(ReadAll(real), "new content");
}
#endif
