// Entry of every test program: the program plays the host, so it binds the host functions it
// exports, and it keeps the settings store away from the user's own.
#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/os/os.h"
#include "shell/host_api.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  host::BindHostFunctions();
#ifndef _WIN32
  auto registry = std::filesystem::temp_directory_path() /
                  ("korvex-test-registry-" + std::to_string(::getpid()));
  std::filesystem::create_directories(registry);
  os::SetRegistryRootForTests(registry.string());
  int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(registry, ec);
  return result;
#else
  return RUN_ALL_TESTS();
#endif
}
