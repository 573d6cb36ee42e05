// korvex-host: a stand-in for the viewer. It loads a plug-in library by path, runs the version
// handshake, the information query and the load, plays a scenario against it, unloads it and
// prints what it saw. See README.md beside this file for the options and the scenario commands.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include "plugin_loader.h"
#include "viewer_commands.h"
#include "sim/sim_host.h"
#include "sim/utf.h"
#ifdef KORVEX_HOST_READS_IFC
#include "ifc_reader.h"  // tools/ifc, linked into the native build when IFC++ is there
#endif
#ifdef KORVEX_HOST_RENDERS
#include "render_commands.h"  // tools/render, linked into the native build
#endif

using namespace hostapp;

namespace {

constexpr const char* kInfoLabels[5] = {"name", "company", "web address", "e-mail address",
                                        "description"};
// The trailing backslash lets value names follow directly. The Windows readers strip it, and
// KeyFolder skips the empty part it leaves.
constexpr const char* kKorvexKey = "Software\\Korvex4D\\";
constexpr const char* kQuillmarkKey = "Software\\Quillmark\\";
constexpr const char* kSettingNames[4] = {"XmlOpenPath", "CsvSavePath", "CsvImportPath",
                                          "CsvExportPath"};

// A null text prints as null without quotes, so a missing text can be told apart from an empty
// one, which prints as "".
std::string Quote(const char16_t* text) {
  if (!text) return "null";
  std::string out(1, '"');
  out += sim::Utf16ToUtf8(text);
  return out += '"';
}

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// A leading slash or backslash counts as absolute, and so does a colon in second place, as in C:.
bool IsAbsolute(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  return path.size() >= 2 && path[1] == ':';
}

// A path without a separator yields ".", so a scenario named without a folder resolves its paths
// against the current folder.
std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// Relative paths are joined to the folder with the native separator. For example, folder "s" and
// "m.txt" give s/m.txt, or s\m.txt on Windows.
std::string Resolve(const std::string& folder, const std::string& path) {
  return NativeSeparators(IsAbsolute(path) ? path : folder + kSep + path);
}

#ifdef _WIN32
// Finds the plug-in's own "Warning" message box, prints its text and presses OK.
void DismissMessageBoxes() {
  // A detached thread polls every 50 ms for the rest of the run.
  std::thread([] {
    std::vector<HWND> dismissed;  // a closing box can still be found for a moment
    for (;;) {
      HWND box = nullptr;
      // Walks the dialog-class windows titled Warning and stops at the first one that belongs to
      // this process, is visible and has not yet been pressed. If none qualifies, box ends null
      // and the thread sleeps.
      while ((box = ::FindWindowExW(nullptr, box, L"#32770", L"Warning")) != nullptr) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(box, &pid);
        // Shown only once its text is in place.
        if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(box) &&
            std::find(dismissed.begin(), dismissed.end(), box) == dismissed.end())
          break;
      }
      if (!box) {
        ::Sleep(50);
        continue;
      }
      std::u16string text;
      ::EnumChildWindows(
          box,
          [](HWND child, LPARAM out) -> BOOL {
            wchar_t cls[32] = {};
            ::GetClassNameW(child, cls, 32);
            if (::lstrcmpiW(cls, L"Static") != 0) return TRUE;
            wchar_t buf[1024] = {};
            int n = ::GetWindowTextW(child, buf, 1024);
            // Returning FALSE stops at the first Static child that has text, and that text is
            // taken as the message.
            if (n <= 0) return TRUE;  // the icon
            reinterpret_cast<std::u16string*>(out)->assign(reinterpret_cast<char16_t*>(buf), n);
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&text));
      Out("system message box: Warning: " + sim::Utf16ToUtf8(text) + "\n");
      // The box is remembered because it can still be found for a moment after OK is posted.
      // Posting does not wait for the box's thread.
      dismissed.push_back(box);
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }).detach();
}
#endif

// ---- the settings store ----

#ifdef _WIN32
std::optional<std::string> ReadSetting(const char* key, const char* name) {
  // The key is opened under the current user's hive, without its trailing backslashes.
  std::string k = key;
  while (!k.empty() && k.back() == '\\') k.pop_back();
  WideString wk = sim::Utf8ToUtf16(k), wn = sim::Utf8ToUtf16(name);
  HKEY h = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(wk.c_str()), 0, KEY_READ,
                      &h) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::string> value;
  // The first query only learns the type and byte size. Values of any type other than REG_SZ read
  // as absent.
  if (::RegQueryValueExW(h, reinterpret_cast<const wchar_t*>(wn.c_str()), nullptr, &type, nullptr,
                         &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // The size is in bytes, so half of it counts UTF-16 units. The extra zeroed unit makes sure
    // the text ends in a NUL even when the stored value lacks one.
    std::vector<char16_t> data(size / 2 + 1, u'\0');
    DWORD bytes = size;
    if (::RegQueryValueExW(h, reinterpret_cast<const wchar_t*>(wn.c_str()), nullptr, &type,
                           reinterpret_cast<BYTE*>(data.data()), &bytes) == ERROR_SUCCESS)
      value = sim::Utf16ToUtf8(data.data());
  }
  ::RegCloseKey(h);
  return value;
}

bool SettingKeyExists(const char* key) {
  std::string k = key;
  while (!k.empty() && k.back() == '\\') k.pop_back();
  WideString wk = sim::Utf8ToUtf16(k);
  HKEY h = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(wk.c_str()), 0, KEY_READ,
                      &h) != ERROR_SUCCESS)
    return false;
  ::RegCloseKey(h);
  return true;
}

#else
// Same rule as the plug-in's file-backed store: a folder per key, "<name>.sz" per value.
std::string SettingsFolder() {
  // The folder comes from KORVEX_REGISTRY_DIR, else XDG_CONFIG_HOME, else HOME or the password
  // entry's home. With none of them the result is empty, and KeyFolder then yields paths from the
  // filesystem root.
  if (const char* dir = std::getenv("KORVEX_REGISTRY_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return std::string(xdg) + "/korvex4d/registry";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = ::getpwuid(::getuid());
    home = user ? user->pw_dir : nullptr;
  }
  return home && *home ? std::string(home) + "/.config/korvex4d/registry" : std::string();
}

std::string KeyFolder(const char* key) {
  std::string folder = SettingsFolder();
  // Each backslash-separated part becomes a subfolder, and empty parts add nothing. For example,
  // "Software\Korvex4D\" gives <store>/Software/Korvex4D.
  for (std::string k = key; !k.empty();) {
    size_t cut = k.find('\\');
    std::string part = k.substr(0, cut);
    if (!part.empty()) folder += "/" + part;
    k = cut == std::string::npos ? std::string() : k.substr(cut + 1);
  }
  return folder;
}

std::optional<std::string> ReadSetting(const char* key, const char* name) {
  // The value is the file's whole content read as binary, so a trailing newline stays part of it.
  std::ifstream in(KeyFolder(key) + "/" + name + ".sz", std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SettingKeyExists(const char* key) {
  // Only existence is tested, so any file system entry of that name counts.
  return ::access(KeyFolder(key).c_str(), F_OK) == 0;
}
#endif

// Each of the four values prints as name=value or as absent. The second key is only tested for
// existence.
void PrintSettings() {
#ifndef _WIN32
  Out("settings store folder: " + SettingsFolder() + "\n");
#endif
  for (const char* name : kSettingNames) {
    auto value = ReadSetting(kKorvexKey, name);
    Out(std::string("settings store: ") + kKorvexKey + name +
        (value ? "=" + *value : std::string(" absent")) + "\n");
  }
  Out(std::string("settings store: ") + kQuillmarkKey +
      (SettingKeyExists(kQuillmarkKey) ? " exists" : " absent") + "\n");
}

// ---- model files ----

bool HasIfcExtension(const std::string& path) {
  // The extension test ignores case, so model.IFC counts. Every other file goes to the host's own
  // model reader.
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".ifc";
}

// A model file: the host's own model text, or an IFC file, which is converted in memory.
bool LoadModel(sim::SimHost& host, const std::string& path, std::string& why) {
  if (!HasIfcExtension(path)) return host.LoadModelFile(sim::Utf8ToUtf16(path), &why);
#ifdef KORVEX_HOST_READS_IFC
  std::string text;
  // The IFC file is converted to model text in memory and then loads like a model file.
  if (!ifctools::ConvertIfcFileToModelText(path, text, why)) return false;
  if (host.LoadModelText(text, &why)) {
#ifdef KORVEX_HOST_RENDERS
    // The model keeps the file's shapes; a file without any still loads, with a word.
    std::string noShapes;
    if (!hostrender::AttachIfcGeometry(host, path, noShapes)) Out("geometry: " + noShapes + "\n");
#endif
    return true;
  }
  // Only a load failure gets the path prefixed here; the converter's message is passed on
  // unchanged.
  why = path + ": " + why;
  return false;
#else
  why = path + ": this korvex-host reads no IFC files (it was built without IFC++)";
  return false;
#endif
}

// ---- the scenario ----

struct Options {
  ApiVersion Api{5, 47};
  std::string Library, Scenario, Model, Registry;
  bool QuietProgress = false;
  bool AutoDismiss = false;
};

// An unknown name sets ok to false and returns an empty text, which the caller turns into an error
// line.
std::string Dump(const std::string& what, bool& ok) {
  auto& host = sim::SimHost::Instance();
  ok = true;
  if (what == "ribbon") return host.DumpRibbon();
  if (what == "messages") return host.DumpMessages();
  if (what == "colours") return host.DumpColours();
  if (what == "progress") return host.DumpProgress();
  ok = false;
  return {};
}

// Runs the scenario's commands in order; false (with a message) at the first bad line.
bool RunScenario(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the scenario " + path;
    return false;
  }
  auto& host = sim::SimHost::Instance();
  const std::string folder = FolderOf(path);
  std::string raw;
  int lineNo = 0;
  // fail puts the path and the current line number in front of the message and returns false, so
  // each error is a single return.
  auto fail = [&](const std::string& what) {
    error = path + ": line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = raw;
    // Trailing CR, spaces and tabs are dropped, so files with Windows line ends read the same.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    // Blank lines, and lines whose first visible character is #, are skipped.
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    size_t space = line.find_first_of(" \t");
    const std::string command = line.substr(0, space);
    std::string arg;
    // The argument is the rest of the line after the first run of blanks, with inner spaces kept.
    // Because trailing blanks were trimmed, this search always finds a character. A command alone
    // gives an empty argument.
    if (space != std::string::npos) arg = line.substr(line.find_first_not_of(" \t", space));

    // The viewer commands are tried first. Only NotMine falls through to the host's own commands
    // below, so a name both handle goes to the viewer commands.
    switch (RunViewerCommand(command, arg, folder, error)) {
      case CommandResult::Done: continue;
      // Quit ends the scenario early but counts as success.
      case CommandResult::Quit: return true;  // the host's message loop ends
      case CommandResult::Failed: return fail(error);
      case CommandResult::NotMine: break;
    }
    if (command == "model") {
      if (arg.empty()) return fail("model needs a file");
      std::string why;
      if (!LoadModel(host, Resolve(folder, arg), why)) return fail(why);
      Out("model loaded: " + std::to_string(host.Objects.size()) + " objects\n");
    } else if (command == "fire") {
      if (arg == "model-loaded") host.FireModelLoaded();
      else if (arg == "selection") host.FireSelectionChanged();
      else return fail("fire model-loaded or fire selection, not '" + arg + "'");
    } else if (command == "click") {
      const WideString caption = sim::Utf8ToUtf16(arg);
      sim::Button* button = host.FindButton(caption);
      if (!button) return fail("no button with the caption '" + arg + "'");
      // Clicking a disabled button is reported but is not a failure, and the scenario continues.
      if (!button->Enabled) Out("click \"" + arg + "\": disabled, nothing happens\n");
      else host.ClickButton(caption);
    } else if (command == "answer-open" || command == "answer-save") {
      if (arg.empty()) return fail(command + " needs a path");
      auto& answer = command == "answer-open" ? host.NextOpenAnswer : host.NextSaveAnswer;
      // The path is resolved against the scenario's folder before it is stored.
      answer = sim::Utf8ToUtf16(Resolve(folder, arg));
    } else if (command == "select") {
      std::vector<uint64_t> ids;
      // "none" passes an empty list to SelectOnly, which selects nothing.
      if (arg != "none") {
        size_t pos = 0;
        while (pos < arg.size()) {
          size_t end = arg.find_first_of(" \t", pos);
          std::string token = arg.substr(pos, end == std::string::npos ? end : end - pos);
          char* stop = nullptr;
          unsigned long long id = std::strtoull(token.c_str(), &stop, 10);
          // A token must parse completely as a decimal number. A leading minus is refused, because
          // strtoull would accept it and wrap it around; for example, "12 x" fails on x and "-3"
          // fails outright.
          if (token.empty() || *stop != '\0' || token[0] == '-') return fail("'" + token + "' is not an object id");
          ids.push_back(id);
          // Runs of blanks between ids are skipped. Since trailing blanks were trimmed, a tail
          // with no more ids only happens at the end.
          pos = end == std::string::npos ? arg.size() : arg.find_first_not_of(" \t", end);
          if (pos == std::string::npos) break;
        }
        if (ids.empty()) return fail("select needs object ids or none");
      }
      // Any id the model lacks fails the whole line.
      if (!host.SelectOnly(ids)) return fail("select names an object the model does not have");
    } else if (command == "dump") {
      bool ok = false;
      std::string text = Dump(arg, ok);
      if (!ok) return fail("dump ribbon, messages, colours or progress, not '" + arg + "'");
      Out(text);
#ifdef KORVEX_HOST_RENDERS
    } else if (bool done = false; hostrender::RunRenderCommand(command, arg, folder, done, error)) {
      if (!done) return fail(error);
#endif
    } else {
      return fail("unknown command '" + command + "'");
    }
  }
  return true;
}

const char kUsage[] =
    "usage: korvex-host [options] PLUGIN_LIBRARY [SCENARIO]\n"
    "  --api MAJOR.MINOR  host interface version offered to the plug-in (default 5.47)\n"
    "  --model FILE       load a model file, then fire the model-loaded event\n"
    "  --registry WHERE   settings store: a folder (POSIX) or a key under HKEY_CURRENT_USER\n"
    "                     that stands in for the user's hive (Windows)\n"
    "  --quiet-progress   leave out the summary of progress calls\n"
    "  --auto-dismiss     print and close the plug-in's own message boxes (Windows)\n";

// Options and positionals may come in any order. An unknown argument starting with -- fails, while
// a single leading dash passes as a positional.
bool ParseArgs(const std::vector<std::string>& args, Options& o, std::string& error) {
  std::vector<std::string> positional;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (a == "--api") {
      std::string v;
      if (!value(v)) return false;
      int major = 0, minor = 0;
      char tail = 0;
      // The %c must match nothing. "5.47x" makes sscanf return 3 and "5" makes it return 1, so
      // both are refused.
      if (std::sscanf(v.c_str(), "%d.%d%c", &major, &minor, &tail) != 2) {
        error = "--api takes MAJOR.MINOR, not '" + v + "'";
        return false;
      }
      o.Api = {major, minor};
    } else if (a == "--model") {
      if (!value(o.Model)) return false;
    } else if (a == "--registry") {
      if (!value(o.Registry)) return false;
    } else if (a == "--quiet-progress") {
      o.QuietProgress = true;
    } else if (a == "--auto-dismiss") {
      o.AutoDismiss = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      error = "unknown option " + a;
      return false;
    } else {
      positional.push_back(a);
    }
  }
  // Exactly one or two positionals are taken: the library, then an optional scenario.
  if (positional.empty() || positional.size() > 2) {
    error = "give the plug-in library and at most one scenario";
    return false;
  }
  o.Library = positional[0];
  if (positional.size() == 2) o.Scenario = positional[1];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::string error;
  if (!ParseArgs(Arguments(argc, argv), opt, error)) {
    Err("korvex-host: " + error + "\n" + kUsage);
    return 2;
  }
  // Separators become native before the load; the model and scenario paths are converted where
  // they are used.
  opt.Library = NativeSeparators(opt.Library);
  if (!opt.Registry.empty() && !UseRegistry(opt.Registry, error)) {
    Err("korvex-host: " + error + "\n");
    return 2;
  }

  auto& host = sim::SimHost::Instance();
  void* hostWindow = CreateHostWindow();
#ifdef _WIN32
  // Started before the plug-in loads, so boxes shown during the load are printed and closed too.
  if (opt.AutoDismiss) DismissMessageBoxes();
#endif

  Out("plug-in library: " + opt.Library + "\n");
  PluginExports plugin;
  if (!LoadPlugin(opt.Library, plugin, error)) {
    Err("korvex-host: " + error + "\n");
    return 2;
  }

  Out("host api version: " + std::to_string(opt.Api.Major) + "." + std::to_string(opt.Api.Minor) + "\n");
  ApiVersion pluginVersion{-1, -1};
  plugin.GetApiVersion(&opt.Api, &pluginVersion);  // an unsupported host ends here, in the plug-in
  Out("plug-in api version: " + std::to_string(pluginVersion.Major) + "." +
      std::to_string(pluginVersion.Minor) + "\n");

  PluginInfo info{};
  plugin.GetPluginInfo(&info);
  for (int i = 0; i < 5; ++i)
    Out(std::string("plug-in info: ") + kInfoLabels[i] + " " + Quote(info.Texts[i]) + "\n");

  static int pluginHandle = 0;  // opaque to the plug-in; the host functions check it comes back
  host.Plugin = &pluginHandle;
  plugin.OnPluginLoad(&pluginHandle, nullptr, hostWindow, nullptr);
  Out("plug-in loaded\n");
  ConnectRendererToViewer();
  // Each drag call's return value is printed as a number.
  Out("on_drag_enter: " + std::to_string(plugin.OnDragEnter()) + "\n");
  Out("on_drag_over: " + std::to_string(plugin.OnDragOver()) + "\n");
  Out("on_drop: " + std::to_string(plugin.OnDrop()) + "\n");

  bool ok = true;
  // A model given with --model is loaded before the scenario, and the model-loaded event follows.
  // If the load fails, the scenario is skipped, but unload and the report still run.
  if (!opt.Model.empty()) {
    std::string why;
    if (!LoadModel(host, NativeSeparators(opt.Model), why)) {
      Err("korvex-host: " + why + "\n");
      ok = false;
    } else {
      Out("model loaded: " + std::to_string(host.Objects.size()) + " objects\n");
      host.FireModelLoaded();
    }
  }
  if (ok && !opt.Scenario.empty() && !RunScenario(NativeSeparators(opt.Scenario), error)) {
    Err("korvex-host: " + error + "\n");
    ok = false;
  }

  // Unload happens whether or not the model or scenario failed, and before the report, so the
  // ribbon and messages show the state the plug-in left behind.
  plugin.OnPluginUnload();
  Out("plug-in unloaded\n");
  ResetViewerCommands();

  Out("ribbon:\n" + host.DumpRibbon());
  Out("message boxes: " + std::to_string(host.Messages.size()) + "\n" + host.DumpMessages());
  if (!opt.QuietProgress) Out(host.DumpProgress());
  // The mismatch line appears only when some host call came back with a handle other than
  // pluginHandle.
  if (host.HandleMismatchCount)
    Out("host calls with a foreign plugin handle: " + std::to_string(host.HandleMismatchCount) + "\n");
  // The store is printed before RestoreRegistry, so the report shows what the plug-in wrote.
  PrintSettings();

  RestoreRegistry();
  DestroyHostWindow(hostWindow);
  // A model or scenario failure gives exit code 2, the same code as a usage or load error.
  return ok ? 0 : 2;
}
