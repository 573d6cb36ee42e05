// The shell: process-wide state of the loaded plug-in, the exports the host calls, the ribbon
// and the host event callbacks.
#pragma once

#include <cstdint>

#include "host/entry_guard.h"
#include "host/host_records.h"
#include "platform/os/os.h"

class TProjectModel;
class TDtModXML;
class TFormViewer;
class TFormWorks;
class TFormSelParams;
class TFormObjParams;

// The host's and the plug-in's interface version: major at offset 0, minor at offset 4.
struct ApiVersion {
  int32_t Major;
  int32_t Minor;
};
static_assert(sizeof(ApiVersion) == 8);

// Five pointers to texts that stay valid while the module is loaded.
struct PluginInfo {
  const char16_t* Name;
  const char16_t* Company;
  const char16_t* WebAddress;
  const char16_t* Email;
  const char16_t* Description;
};
static_assert(sizeof(PluginInfo) == 40);

#if defined(_WIN32)
#define KORVEX_EXPORT extern "C" __declspec(dllexport)
#else
#define KORVEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

KORVEX_EXPORT void get_api_verion(const ApiVersion* host, ApiVersion* plugin);
KORVEX_EXPORT void get_plugin_info(PluginInfo* info);
KORVEX_EXPORT void on_plugin_load(PluginRef plugin, void* reserved1, void* hostWindow, void* reserved2);
KORVEX_EXPORT void on_plugin_unload();
KORVEX_EXPORT int32_t on_drag_enter();
KORVEX_EXPORT int32_t on_drag_over();
KORVEX_EXPORT int32_t on_drop();

namespace shell {

extern os::ModuleHandle PluginModule;
extern PluginRef PluginHandle;
extern os::WindowHandle HostWindow;
extern TProjectModel* ProjectModel;
extern TDtModXML* DtModXML;
extern TFormViewer* FormViewer;
extern TFormWorks* FormWorks;
extern TFormSelParams* FormSelParams;
extern TFormObjParams* FormObjParams;
extern uint32_t RB_Inspector, RB_Sync, RB_IfcCsv, RB_Import, RB_Open, RB_Viewer, RB_Opacity;
extern bool SyncOn, OpacityOn;
// True from on_plugin_load to on_plugin_unload. The host keeps the callbacks it was given after
// unload; they must then do nothing, since the model and the windows are gone.
extern bool Loaded;

// What the host is given as a callback: F runs only while loaded, and never throws into the host.
template <void (*F)()>
void Guarded() noexcept {
  if (!Loaded) return;
  host::RunGuarded(PluginHandle, F);
}

// The module's folder, without a trailing separator.
WideString ModuleFolder(os::ModuleHandle module);
// <module folder>\korvex_4d\<image>; the file's existence is not checked.
WideString IconPath(const WideString& image);

// Ribbon and host event callbacks.
void RB_InspectorClick();
void RB_SyncClick();
void RB_IfcCsvClick();
void RB_ImportClick();
void RB_OpenClick();
void RB_ViewerClick();
void RB_OpacityClick();
void HostModelLoaded();
void HostSelectionChanged();
void ImportProjectFile(const WideString& path, int32_t project);

// The viewer's callbacks.
void NotifyOtherViewers();
void ToggleOpacity();
void ShowWorksAt(int32_t tab, int32_t row);

// Opens the schedule named on the host's command line (last step of a model load).
void OpenFromCommandLine();

}  // namespace shell
