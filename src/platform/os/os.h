// What the plug-in borrows from the operating system. One interface, two backends:
// posix/ (Linux build, tests) and win32/ (the real DLL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wide.h"

namespace os {

// ---- text conversions (nothing else in the code base converts encodings) ----
WideString Utf8ToWide(std::string_view utf8);   // invalid sequences become U+FFFD
std::string WideToUtf8(WideStringView wide);    // lone surrogates become U+FFFD
// Bytes in the system's ANSI code page (Windows) or the environment locale's character set (POSIX).
// On POSIX the variable KORVEX_ANSI_CHARSET (an iconv name such as CP1251) overrides the locale,
// and a plain-ASCII locale decodes as UTF-8.
WideString AnsiToWide(std::string_view bytes);
// The reverse; a character the code page lacks becomes '?'.
std::string WideToAnsi(WideStringView wide);
// Bytes in a Windows code page named by its number (1252, 1251, 65001 for UTF-8 ...), as files
// from other programs name it; a byte the page does not define becomes U+FFFD. False when the
// system cannot decode that code page.
bool CodePageToWide(unsigned codePage, std::string_view bytes, WideString& out);
// 8-bit host texts: each byte is one character.
WideString Latin1ToWide(const char* text);
// The user's decimal separator (user locale on Windows, LC_NUMERIC of the environment on POSIX).
char16_t UserDecimalSeparator();
// The C run-time locale, all categories; false when the run time does not know the name.
bool SetCRuntimeLocale(const char* name);

// ---- files (paths use the build's separator: '\' on Windows, '/' on POSIX) ----
constexpr char16_t kPathSeparator =
#ifdef _WIN32
    u'\\';
#else
    u'/';
#endif
bool FileExists(const WideString& path);        // a regular file is there
// False when the file cannot be opened or read; std::bad_alloc when memory runs out.
bool ReadFileBytes(const WideString& path, std::string& bytes);
// Writes a temporary file beside the target and replaces the target only after a complete write.
bool WriteFileAtomic(const WideString& path, std::string_view bytes);
// Opens a file for reading in binary mode (the C run time's FILE), or null.
std::FILE* OpenFileForReading(const WideString& path);

// ---- memory ----
// A block of zeroed memory straight from the system, for tables of many megabytes that live as
// long as a schedule: on Linux in huge pages where the system allows it, so that filling it
// does not fault once per 4 kB page. std::bad_alloc when there is none.
void* AllocateLargeBlock(size_t bytes);
void FreeLargeBlock(void* block, size_t bytes);  // bytes as allocated
// Tests: from now on a large block of at least this many bytes fails as when memory runs out
// (0: none fails).
void FailLargeBlocksFromForTests(size_t bytes);

// ---- modules and exports ----
// Windows: the HMODULE. POSIX: a dlopen handle (dlopen(null) for the main program).
using ModuleHandle = void*;
ModuleHandle MainExecutableModule();                     // GetModuleHandleW(0) / dlopen(0)
// GetProcAddress / dlsym; null if absent. Only the module's own symbols count, on both builds.
void* FindExport(ModuleHandle module, const char* name);
WideString ModuleFileName(ModuleHandle module);          // full path of a loaded module
ModuleHandle ModuleOfAddress(const void* address);       // the module holding an address

// ---- user interface and process ----
using WindowHandle = void*;
// The system's own message box (only the version check uses it; everything else goes through
// the host). On POSIX there is no window: the message goes to the hook, or to standard error.
void SystemMessageBox(WindowHandle owner, const WideString& text, const WideString& caption,
                      unsigned style);
using MessageBoxHook = std::function<void(const WideString& text, const WideString& caption)>;
void SetSystemMessageBoxHook(MessageBoxHook hook); // POSIX tests; ignored on Windows
[[noreturn]] void ExitProcessNormally(int code);   // the run time's exit: exit handlers run
WideString ProcessCommandLine();                   // the command line as one text
// Tests stand in another command line for ProcessCommandLine; null gives the real one back.
void SetProcessCommandLineForTests(const WideString* line);

// ---- registry of the current user (HKEY_CURRENT_USER; a per-user file store on POSIX) ----
// Keys are written as in Windows, e.g. u"Software\\Korvex4D\\".
// POSIX store: folder $KORVEX_REGISTRY_DIR, else $XDG_CONFIG_HOME/korvex4d/registry, else
// ~/.config/korvex4d/registry; a key is a folder, a string value a file "<name>.sz" holding UTF-8.
void SetRegistryRootForTests(const std::string& folder); // POSIX only; empty = back to default
std::string RegistryRoot();  // the POSIX store's folder now in use; empty on Windows
// Empty text when the key or the value is missing or not a string.
WideString RegistryReadString(const WideString& key, const WideString& name);
// Creates the key when needed; false when it cannot be created or written.
bool RegistryWriteString(const WideString& key, const WideString& name, const WideString& value);
bool RegistryKeyExists(const WideString& key);
// The value is there and holds a string (an empty one included).
bool RegistryHasString(const WideString& key, const WideString& name);
// Removes a key with its values and subkeys (tests clean up with it); false when it could not.
bool RegistryDeleteTree(const WideString& key);

}  // namespace os
