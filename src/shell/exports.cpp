// The seven functions the host calls, and the plug-in's life from load to unload.
#include "data/dt_mod_xml.h"
#include "model/project_model.h"
#include "model/text_helpers.h"
#include "shell/automation.h"
#include "parameters/form_obj_params.h"
#include "parameters/form_sel_params.h"
#include "tasks/form_works.h"
#include "viewer/form_viewer.h"
#include "host/host_api.h"
#include "shell/plugin_shell.h"

namespace shell {

os::ModuleHandle PluginModule = nullptr;
PluginRef PluginHandle = nullptr;
os::WindowHandle HostWindow = nullptr;
TProjectModel* ProjectModel = nullptr;
TDtModXML* DtModXML = nullptr;
TFormViewer* FormViewer = nullptr;
TFormWorks* FormWorks = nullptr;
TFormSelParams* FormSelParams = nullptr;
TFormObjParams* FormObjParams = nullptr;
uint32_t RB_Inspector = 0, RB_Sync = 0, RB_IfcCsv = 0, RB_Import = 0, RB_Open = 0, RB_Viewer = 0,
         RB_Opacity = 0;
bool SyncOn = false, OpacityOn = false;
bool Loaded = false;

namespace {

constexpr ApiVersion kPluginVersion{5, 47};

constexpr const char16_t* kInfoName = u"Korvex 4D";
constexpr const char16_t* kInfoCompany = u"Quillmark";
constexpr const char16_t* kInfoWeb = u"www.quillmark.com";
constexpr const char16_t* kInfoEmail = u"support@quillmark.com";
constexpr const char16_t* kInfoDescription = u"Korvex 4D Viewer";

struct RibbonButton {
  uint32_t* Id;
  const char16_t* Caption;
  const char16_t* Description;
  const char16_t* Image;
  HostCallback Click;  // a Guarded<> entry
};
struct RibbonGroup {
  const char16_t* Caption;
  RibbonButton Buttons[3];
  int Count;
};

const RibbonGroup kRibbon[] = {
    {u"Parameters",
     {{&RB_Inspector, u"Inspector", u"Show Object Parameters...", u"params_32.png", Guarded<RB_InspectorClick>},
      {&RB_Sync, u"Sync", u"Sync Selection with Korvex", u"sync_32.png", Guarded<RB_SyncClick>},
      {&RB_IfcCsv, u"IFC->CSV", u"Save IFC Parameters as CSV file...", u"save_32.png", Guarded<RB_IfcCsvClick>}},
     3},
    {u"Project Tasks",
     {{&RB_Import, u"Import", u"Import XML File...", u"xml_32.png", Guarded<RB_ImportClick>},
      {&RB_Open, u"Open", u"Open Project Tasks...", u"db_local_32.png", Guarded<RB_OpenClick>}},
     2},
    {u"Viewer",
     {{&RB_Viewer, u"4D-Viewer", u"4D-Viewer...", u"Korvex4D_32.png", Guarded<RB_ViewerClick>},
      {&RB_Opacity, u"Opacity", u"Model Opacity", u"opacity_32.png", Guarded<RB_OpacityClick>}},
     2},
};

}  // namespace

WideString ModuleFolder(os::ModuleHandle module) { return FileFolder(os::ModuleFileName(module)); }

WideString IconPath(const WideString& image) {
  WideString path = ModuleFolder(PluginModule);
  path += os::kPathSeparator;
  path += u"korvex_4d";
  path += os::kPathSeparator;
  path += image;
  return path;
}

}  // namespace shell

using namespace shell;

void get_api_verion(const ApiVersion* hostVersion, ApiVersion* pluginVersion) {
  if (pluginVersion) *pluginVersion = kPluginVersion;
  if (hostVersion && hostVersion->Major == 5 && hostVersion->Minor > 46) return;
  os::SystemMessageBox(HostWindow, u"API Version is not supported!", u"Warning", 0);
  os::ExitProcessNormally(0);
}

void get_plugin_info(PluginInfo* info) {
  if (!info) return;
  info->Name = kInfoName;
  info->Company = kInfoCompany;
  info->WebAddress = kInfoWeb;
  info->Email = kInfoEmail;
  info->Description = kInfoDescription;
}

namespace {

void LoadPlugin(PluginRef plugin, void* hostWindow) {
  PluginHandle = plugin;
  HostWindow = hostWindow;

  host::on_model_load(PluginHandle, Guarded<HostModelLoaded>);
  host::on_selection_change(PluginHandle, Guarded<HostSelectionChanged>);

  const uint32_t tab = host::create_tab(PluginHandle, u"Korvex 4D");
  for (const RibbonGroup& group : kRibbon) {
    const uint32_t groupId = host::create_group(PluginHandle, tab, group.Caption);
    for (int i = 0; i < group.Count; ++i) {
      const RibbonButton& button = group.Buttons[i];
      *button.Id = host::create_button(PluginHandle, groupId, button.Click);
      host::set_button_text(PluginHandle, *button.Id, button.Caption, button.Description);
      host::set_button_image(PluginHandle, *button.Id, IconPath(button.Image).c_str());
      host::enable_button(PluginHandle, *button.Id, false);
    }
  }

  ProjectModel = new TProjectModel(PluginHandle);
  DtModXML = new TDtModXML(ProjectModel);

  // The parameter windows are made owned by the host window from the start.
  FormSelParams = new TFormSelParams(HostWindow, ProjectModel);
  FormObjParams = new TFormObjParams(HostWindow, FormSelParams, ProjectModel);
  FormViewer = new TFormViewer(ProjectModel, DtModXML, NotifyOtherViewers, ToggleOpacity, ShowWorksAt);
  // Owned top-level windows of the host window, floating above it; none is shown yet.
  FormWorks = new TFormWorks(ProjectModel, DtModXML);
  FormViewer->SetParentWindow(HostWindow);
  FormWorks->SetParentWindow(HostWindow);
  // Every path that replaces the schedule ends here, also a reload that another program asks
  // for while the tasks window is open: its grid must not be stored into the new rows.
  DtModXML->OnScheduleReplaced = [] {
    if (FormWorks) FormWorks->ScheduleReplaced();
  };

  ProjectModel->LoadSettings();
  SyncOn = false;
  OpacityOn = false;
  Loaded = true;
  OfferAutomation(true);
}

// Destroys what the plug-in owns; safe on a partly built state.
void DestroyOwned() noexcept {
  if (Loaded) OfferAutomation(false);
  Loaded = false;
  // The forms go after the model; until then they must not reach it (a message may still
  // arrive while a window is being destroyed).
  if (FormViewer) {
    FormViewer->Timer.SetEnabled(false);
    FormViewer->Model = nullptr;
    FormViewer->DataModule = nullptr;
  }
  if (DtModXML) DtModXML->OnScheduleReplaced = nullptr;
  if (FormWorks) {
    FormWorks->Model = nullptr;
    FormWorks->DataModule = nullptr;
  }
  if (FormSelParams) FormSelParams->Model = nullptr;
  if (FormObjParams) {
    FormObjParams->Model = nullptr;
    FormObjParams->SelParams = nullptr;
  }
  delete ProjectModel;
  ProjectModel = nullptr;
  delete DtModXML;
  DtModXML = nullptr;
  delete FormSelParams;
  FormSelParams = nullptr;
  delete FormObjParams;
  FormObjParams = nullptr;
  delete FormViewer;
  FormViewer = nullptr;
  delete FormWorks;
  FormWorks = nullptr;
}

}  // namespace

void on_plugin_load(PluginRef plugin, void*, void* hostWindow, void*) {
  // A second load without an unload between starts afresh rather than leaking the first.
  if (Loaded || ProjectModel) DestroyOwned();
  if (!host::RunGuarded(plugin, [&] { LoadPlugin(plugin, hostWindow); })) DestroyOwned();
}

void on_plugin_unload() {
  if (ProjectModel) host::RunGuarded(PluginHandle, [] { ProjectModel->SaveSettings(); });
  DestroyOwned();
}

int32_t on_drag_enter() { return 0; }
int32_t on_drag_over() { return 0; }
int32_t on_drop() { return 0; }
