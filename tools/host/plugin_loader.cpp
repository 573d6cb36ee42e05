/*
 * Wraps the platform calls the host needs behind one interface: loading a plug-in library and
 * resolving its exports into a PluginExports table, making the window handed to the plug-in,
 * redirecting where the process keeps its settings, writing output under a shared lock, and
 * reading the command line as UTF-8. On Windows, UseRegistry sets a file-level flag that
 * RestoreRegistry reads, so the restore only undoes an override that actually succeeded. Out and
 * Err share one lock, which is created on first use.
 */
#include "plugin_loader.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <dlfcn.h>
#endif

#include "sim/utf.h"

namespace hostapp {

namespace {

// Stores the looked-up address even when it is null, and appends the name with a leading space to
// missing. This lets a caller try every export and report all the absent names in one message.
template <typename F>
bool Find(void* module, const char* name, F& into, std::string& missing) {
#ifdef _WIN32
  void* address = reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
#else
  void* address = ::dlsym(module, name);
#endif
  into = reinterpret_cast<F>(address);
  if (!address) missing += std::string(" ") + name;
  return address != nullptr;
}

// Creating the lock also switches both standard streams to binary mode on Windows, so the mode is
// set once, before the first locked write.
std::mutex* NewOutputLock() {
#ifdef _WIN32
  // Same bytes on every platform: no "\r\n" for "\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  return new std::mutex;
}

std::mutex& OutputLock() {
  // The mutex is allocated on the heap and never deleted, so no static destructor can tear it down
  // while later writers still take it.
  static std::mutex* lock = NewOutputLock();  // used until the very end, exit handlers included
  return *lock;
}

#ifdef _WIN32
// Set only after RegOverridePredefKey succeeds.
bool g_registryRedirected = false;
#endif

}  // namespace

bool LoadPlugin(const std::string& path, PluginExports& e, std::string& error) {
#ifdef _WIN32
  const WideString wide = sim::Utf8ToUtf16(path);
  void* module = ::LoadLibraryW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  if (!module) {
    error = "cannot load " + path + " (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
#else
  // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here rather
  // than at the first call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    error = "cannot load " + path + (why ? std::string(": ") + why : std::string());
    return false;
  }
#endif
  // Every lookup runs even after one fails. For example, with two exports absent, error reads
  // "PATH does not export: on_drag_over on_drop".
  std::string missing;
  Find(module, "get_api_verion", e.GetApiVersion, missing);
  Find(module, "get_plugin_info", e.GetPluginInfo, missing);
  Find(module, "on_plugin_load", e.OnPluginLoad, missing);
  Find(module, "on_plugin_unload", e.OnPluginUnload, missing);
  Find(module, "on_drag_enter", e.OnDragEnter, missing);
  Find(module, "on_drag_over", e.OnDragOver, missing);
  Find(module, "on_drop", e.OnDrop, missing);
  if (!missing.empty()) {
    error = path + " does not export:" + missing;
    return false;
  }
  return true;
}

// Ignores the result of the class registration. Elsewhere it returns the address of a static int,
// which is non-null and the same on every call.
void* CreateHostWindow() {
#ifdef _WIN32
  WNDCLASSW wc{};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KorvexHostWindow";
  ::RegisterClassW(&wc);
  // Top-level and hidden: the plug-in's forms float above it as owned windows.
  return ::CreateWindowExW(0, wc.lpszClassName, L"Korvex Host", WS_OVERLAPPEDWINDOW, 0, 0, 1280,
                           900, nullptr, nullptr, wc.hInstance, nullptr);
#else
  static int standIn = 0;
  return &standIn;
#endif
}

void DestroyHostWindow(void* window) {
#ifdef _WIN32
  if (window) ::DestroyWindow(static_cast<HWND>(window));
#endif
}

bool UseRegistry(const std::string& where, std::string& error) {
#ifdef _WIN32
  const WideString key = sim::Utf8ToUtf16(where);
  HKEY h = nullptr;
  // Creates the key if it is absent and opens it if it exists.
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(key.c_str()), 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS) {
    error = "cannot create the registry key " + where;
    return false;
  }
  // The handle is closed whatever rc is.
  const LONG rc = ::RegOverridePredefKey(HKEY_CURRENT_USER, h);
  ::RegCloseKey(h);
  if (rc != ERROR_SUCCESS) {
    error = "cannot redirect the user's registry to " + where + " (error " + std::to_string(rc) + ")";
    return false;
  }
  g_registryRedirected = true;
  return true;
#else
  // The last argument of 1 overwrites any value the variable already had.
  if (::setenv("KORVEX_REGISTRY_DIR", where.c_str(), 1) != 0) {
    error = "cannot set KORVEX_REGISTRY_DIR";
    return false;
  }
  return true;
#endif
}

void RestoreRegistry() {
#ifdef _WIN32
  // A null key puts back the default mapping. The flag is cleared in either case, so a second call
  // does nothing.
  if (g_registryRedirected) ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  g_registryRedirected = false;
#endif
}

void Out(const std::string& text) {
  std::lock_guard<std::mutex> guard(OutputLock());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Err(const std::string& text) {
  std::lock_guard<std::mutex> guard(OutputLock());
  // Flushes stdout first, so text already written there appears before the error when both streams
  // go to the same place.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  int n = 0;
  // On Windows, argc and argv are ignored and the UTF-16 command line is split again. If splitting
  // fails, the list comes back empty.
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  for (int i = 0; wide && i < n; ++i)
    args.push_back(sim::Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
  if (wide) ::LocalFree(wide);
#else
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
#endif
  return args;
}

std::string NativeSeparators(std::string path) {
#ifdef _WIN32
  for (auto& c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

}  // namespace hostapp
