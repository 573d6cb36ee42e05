/*
 * Runs a program as a child process with standard output and standard error sent to two files in a
 * temporary folder, waits for it up to a guard time, and then reads both files back into the
 * result. On Windows the arguments are joined into one quoted command line, and the files are
 * opened as inheritable handles that the child receives. On POSIX, posix_spawn opens the files
 * inside the child, and the parent polls waitpid. A child that is still running at the deadline is
 * killed and waited for, and Error says so. Started is set only after a successful launch.
 */
#include "e2e_child_process.h"

#include <chrono>
#include <thread>

#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace e2e {

namespace {

// A child running longer than three minutes is killed.
constexpr auto kGuard = std::chrono::seconds(180);

#ifdef _WIN32
// One argument quoted as CommandLineToArgvW reads it back.
std::wstring QuoteArgument(const WideString& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += static_cast<wchar_t>(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

HANDLE InheritableFile(const WideString& path) {
  // bInheritHandle TRUE lets CreateProcessW, called with inheritance on, hand these handles to the
  // child. CREATE_ALWAYS truncates an earlier file of the same name.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

}  // namespace

ChildResult RunChild(const WideString& program, const std::vector<WideString>& args) {
  ChildResult result;
  // Both files live in this temporary folder and are read back at the end of the call.
  testing_support::TempDir dir;
  const WideString outPath = dir.File("stdout.txt"), errPath = dir.File("stderr.txt");
#ifdef _WIN32
  // The program is also named as the application, but the command line still starts with it
  // quoted, so the child's first argument is the program.
  std::wstring commandLine = QuoteArgument(program);
  for (const auto& a : args) commandLine += L" " + QuoteArgument(a);
  HANDLE out = InheritableFile(outPath), err = InheritableFile(errPath);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    result.Error = "cannot create the output files";
    return result;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const std::wstring app(program.begin(), program.end());
  // The inherit flag TRUE passes the two file handles, and the parent's standard input, to the
  // child as its standard handles.
  const BOOL started = ::CreateProcessW(app.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &si, &pi);
  ::CloseHandle(out);
  ::CloseHandle(err);
  // The parent's copies of the file handles are closed before this check, whether or not the
  // launch succeeded.
  if (!started) {
    result.Error = "CreateProcessW failed with error " + std::to_string(::GetLastError());
    return result;
  }
  result.Started = true;
  const DWORD waited = ::WaitForSingleObject(
      pi.hProcess, static_cast<DWORD>(std::chrono::milliseconds(kGuard).count()));
  // Any result other than signalled, whether a timeout or a failure, kills the child and waits
  // without limit, so the exit code read next is final.
  if (waited != WAIT_OBJECT_0) {
    ::TerminateProcess(pi.hProcess, 99);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    result.Error = "the child did not end and was stopped";
  }
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  result.ExitCode = static_cast<int>(code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
#else
  const std::string path = testing_support::Narrow(program);
  std::vector<std::string> storage{path};
  for (const auto& a : args) storage.push_back(testing_support::Narrow(a));
  std::vector<char*> argv;
  // argv points into storage, which stays alive through posix_spawn; the list ends with a null
  // pointer.
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = testing_support::Narrow(outPath), err = testing_support::Narrow(errPath);
  // Descriptors 1 and 2 are opened in the child only, truncated, and readable by the owner only.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.Error = "posix_spawn failed with error " + std::to_string(rc);
    return result;
  }
  result.Started = true;
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  int status = 0;
  // Polls every 10 ms; waitpid with WNOHANG returns 0 while the child still runs.
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // A waitpid error returns at once, without reading the output files.
    if (done < 0) {
      result.Error = "waitpid failed";
      return result;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.Error = "the child did not end and was stopped";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Only a normal exit sets ExitCode. A signal, including the SIGKILL from the guard, leaves it at
  // -1 and appends the signal number to Error.
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.Error += " (killed by signal " + std::to_string(WTERMSIG(status)) + ")";
#endif
  result.Output = testing_support::ReadAll(outPath);
  result.Errors = testing_support::ReadAll(errPath);
  return result;
}

}  // namespace e2e
