// Entry of every test program: the program plays the host, so it binds the host functions it
// exports; and it keeps the settings store away from the user's own and from the other test
// programs running beside it (a temporary folder on POSIX; on Windows a key of its own that
// stands in for HKEY_CURRENT_USER for this process).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/os.h"
#include "host/host_api.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
class IsolatedSettings {
 public:
  IsolatedSettings() {
    name_ = L"Software\\KorvexTestRuns\\" + std::to_wstring(::GetCurrentProcessId());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key_, nullptr) == ERROR_SUCCESS)
      ::RegOverridePredefKey(HKEY_CURRENT_USER, key_);
  }
  ~IsolatedSettings() {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (key_) ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, name_.c_str());
  }
 private:
  std::wstring name_;
  HKEY key_ = nullptr;
};
#else
class IsolatedSettings {
 public:
  IsolatedSettings() {
    folder_ = std::filesystem::temp_directory_path() /
              ("korvex-test-registry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    os::SetRegistryRootForTests(folder_.string());
  }
  ~IsolatedSettings() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
 private:
  std::filesystem::path folder_;
};
#endif

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  host::BindHostFunctions();
  IsolatedSettings settings;
  return RUN_ALL_TESTS();
}
