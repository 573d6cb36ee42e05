// Ribbon commands and host events: each flips a switch, keeps the buttons' states right and
// hands the work to the part that owns it. The windows join as they are built.
#include "data/dt_mod_xml.h"
#include "model/project_model.h"
#include "model/text_helpers.h"
#include "host/host_api.h"
#include "shell/plugin_shell.h"

namespace shell {

void RB_InspectorClick() {}

void RB_SyncClick() {
  SyncOn = !SyncOn;
  host::set_button_down(PluginHandle, RB_Sync, SyncOn);
}

void RB_IfcCsvClick() {}

void RB_ImportClick() {
  host::set_open_dialog_params(PluginHandle, u"XML Files|*.xml", ProjectModel->XmlOpenPath.c_str());
  if (!host::open_file_dialog(PluginHandle, false)) return;
  const char16_t* chosen = host::get_open_dialog_file_nr(PluginHandle, 0);
  const WideString path = chosen ? chosen : u"";
  ProjectModel->ClearProject();
  ImportProjectFile(path, 0);
  ProjectModel->XmlOpenPath = FileFolder(path);
}

void RB_OpenClick() {}

void RB_ViewerClick() {
  SyncOn = false;
  host::set_button_down(PluginHandle, RB_Sync, false);
}

void RB_OpacityClick() {
  OpacityOn = !OpacityOn;
  host::set_button_down(PluginHandle, RB_Opacity, OpacityOn);
}

void ImportProjectFile(const WideString& path, int32_t project) {
  if (!DtModXML->LoadProjectXml(path, project)) return;
  host::enable_button(PluginHandle, RB_Viewer, true);
  host::enable_button(PluginHandle, RB_Open, true);
}

void HostModelLoaded() {
  host::enable_button(PluginHandle, RB_Inspector, true);
  host::enable_button(PluginHandle, RB_Sync, true);
  host::enable_button(PluginHandle, RB_IfcCsv, true);
  host::enable_button(PluginHandle, RB_Import, true);
  host::enable_button(PluginHandle, RB_Open, false);
  host::enable_button(PluginHandle, RB_Viewer, false);
  host::enable_button(PluginHandle, RB_Opacity, true);
  ProjectModel->GatherAll();
}

void HostSelectionChanged() {}

}  // namespace shell
