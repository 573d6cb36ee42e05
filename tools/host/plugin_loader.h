// What korvex-host and korvex-bare-host share: loading a plug-in library and finding its seven
// exports, the host window, the settings store the run uses, and line output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_records.h"

namespace hostapp {

struct ApiVersion {
  int32_t Major;
  int32_t Minor;
};
struct PluginInfo {
  const char16_t* Texts[5];  // name, company, web address, e-mail address, description
};

// The seven exports of a plug-in library.
struct PluginExports {
  void (*GetApiVersion)(const ApiVersion* host, ApiVersion* plugin) = nullptr;
  void (*GetPluginInfo)(PluginInfo* info) = nullptr;
  void (*OnPluginLoad)(PluginRef plugin, void* reserved1, void* hostWindow, void* reserved2) = nullptr;
  void (*OnPluginUnload)() = nullptr;
  int32_t (*OnDragEnter)() = nullptr;
  int32_t (*OnDragOver)() = nullptr;
  int32_t (*OnDrop)() = nullptr;
};

// Loads the library by path (kept loaded to the end of the process: its exit handlers live in
// it) and looks the exports up; false with a reason when it cannot load or lacks an export.
bool LoadPlugin(const std::string& path, PluginExports& exports, std::string& error);

// The host window given to on_plugin_load: a hidden top-level window on Windows, a non-null
// stand-in elsewhere.
void* CreateHostWindow();
void DestroyHostWindow(void* window);

// Points the settings store of this process at WHERE before the plug-in loads: a folder on
// POSIX (KORVEX_REGISTRY_DIR), a key under HKEY_CURRENT_USER standing in for the whole hive
// on Windows. RestoreRegistry ends the Windows redirection.
bool UseRegistry(const std::string& where, std::string& error);
void RestoreRegistry();

// Lines to stdout / stderr, flushed at once and never interleaved between threads.
void Out(const std::string& text);
void Err(const std::string& text);

// The command line as UTF-8 (argv on POSIX, the UTF-16 command line on Windows).
std::vector<std::string> Arguments(int argc, char** argv);
// '/' becomes '\' on Windows.
std::string NativeSeparators(std::string path);

}  // namespace hostapp
