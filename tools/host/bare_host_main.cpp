// korvex-bare-host: a host that exports none of the host functions. Loading must still complete:
// every host call of the plug-in then answers with its default.
#include <string>

#include "plugin_loader.h"

using namespace hostapp;

int main(int argc, char** argv) {
  const auto args = Arguments(argc, argv);
  std::string library, registry, error;
  // The first argument that is not an option becomes the library. A second such argument, or any
  // other option, clears the library and ends the scan, so the usage message follows.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--registry" && i + 1 < args.size()) registry = args[++i];
    else if (library.empty() && args[i].rfind("--", 0) != 0) library = NativeSeparators(args[i]);
    else library.clear(), i = args.size();
  }
  if (library.empty()) {
    Err("usage: korvex-bare-host [--registry WHERE] PLUGIN_LIBRARY\n");
    return 2;
  }
  if (!registry.empty() && !UseRegistry(registry, error)) {
    Err("korvex-bare-host: " + error + "\n");
    return 2;
  }
  PluginExports plugin;
  if (!LoadPlugin(library, plugin, error)) {
    Err("korvex-bare-host: " + error + "\n");
    return 2;
  }
  void* window = CreateHostWindow();
  // The plug-in's version starts at -1.-1, so a plug-in that writes nothing into it prints as
  // -1.-1.
  ApiVersion hostVersion{5, 47}, pluginVersion{-1, -1};
  plugin.GetApiVersion(&hostVersion, &pluginVersion);
  Out("plug-in api version: " + std::to_string(pluginVersion.Major) + "." +
      std::to_string(pluginVersion.Minor) + "\n");
  PluginInfo info{};
  plugin.GetPluginInfo(&info);
  // Static, so the address handed to the plug-in stays valid until the program exits.
  static int pluginHandle = 0;
  plugin.OnPluginLoad(&pluginHandle, nullptr, window, nullptr);
  Out("plug-in loaded\n");
  plugin.OnDragEnter();
  plugin.OnDragOver();
  // The three drag calls run once each, and their results are ignored here.
  plugin.OnDrop();
  plugin.OnPluginUnload();
  Out("plug-in unloaded\n");
  RestoreRegistry();
  DestroyHostWindow(window);
  Out("loading completed\n");
  return 0;
}
