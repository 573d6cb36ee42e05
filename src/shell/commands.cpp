// Ribbon commands and host events: each flips a switch, keeps the buttons' states right and
// hands the work to the part that owns it.
#include <algorithm>

#include "data/dt_mod_xml.h"
#include "host/host_api.h"
#include "model/project_model.h"
#include "model/text_helpers.h"
#include "parameters/form_obj_params.h"
#include "parameters/form_sel_params.h"
#include "platform/os/os.h"
#include "platform/os/window_directory.h"
#include "shell/plugin_shell.h"
#include "tasks/form_works.h"
#include "viewer/companion_messages.h"
#include "viewer/form_viewer.h"

namespace shell {

namespace {

// A missing viewer counts as hidden, so callers that refresh only a shown viewer need no null
// check of their own.
bool ViewerVisible() { return FormViewer && FormViewer->Visible(); }

// Keeps the ribbon button's pressed state equal to the switch; it touches neither the viewer's
// contours nor the model colours, and the viewer's own toggle callback relies on that.
void FlipOpacity() {
  OpacityOn = !OpacityOn;
  host::set_button_down(PluginHandle, RB_Opacity, OpacityOn);
}

// What the Opacity button does, also after a command-line RZK open.
void ApplyOpacityClick() {
  FlipOpacity();
  if (FormViewer) FormViewer->SetShowContours(OpacityOn);
  // Default colours come back only when opacity goes off and no project is loaded; with a project
  // loaded the colours are left as they are.
  if (!OpacityOn && !ProjectModel->ProjectLoaded) ProjectModel->RestoreDefaultColors();
}

}  // namespace

void RB_InspectorClick() {
  if (FormObjParams) FormObjParams->Show();
}

// HostSelectionChanged reads this switch to decide whether the selection is sent on; turning it on
// also restores the default colours.
void RB_SyncClick() {
  SyncOn = !SyncOn;
  host::set_button_down(PluginHandle, RB_Sync, SyncOn);
  if (SyncOn) ProjectModel->RestoreDefaultColors();
}

void RB_IfcCsvClick() {
  // Shown modally, so the click returns only after the window is closed.
  if (FormSelParams) FormSelParams->ShowModal();
}

void RB_ImportClick() {
  // The dialog opens in the folder remembered from the last import, which LoadSettings reads and
  // SaveSettings writes at unload.
  host::set_open_dialog_params(PluginHandle, u"XML Files|*.xml", ProjectModel->XmlOpenPath.c_str());
  if (host::open_file_dialog(PluginHandle, false)) {
    const char16_t* chosen = host::get_open_dialog_file_nr(PluginHandle, 0);
    // A null name from the host becomes an empty path instead of a null pointer being copied into
    // the string.
    const WideString path = chosen ? chosen : u"";
    // The viewer, the tasks grid and the project are emptied before the import, so the new file is
    // read into an empty project.
    if (FormViewer) FormViewer->ResetViewer();
    if (FormWorks) FormWorks->ResetGrid();
    ProjectModel->ClearProject();
    ImportProjectFile(path, 0);
    ProjectModel->XmlOpenPath = FileFolder(path);
  }
  // Runs after a cancelled dialog too.
  if (ViewerVisible()) FormViewer->DaysChange(nullptr);
}

void RB_OpenClick() {
  if (FormWorks) FormWorks->ShowModal();
  // The window is modal, so this refresh runs after its close, when FormClose has already stored
  // the grid into the model.
  if (ViewerVisible()) FormViewer->DaysChange(nullptr);
}

void RB_ViewerClick() {
  // Opening the viewer always turns sync off and releases its button first.
  SyncOn = false;
  host::set_button_down(PluginHandle, RB_Sync, false);
  if (FormViewer) FormViewer->Show();
}

void RB_OpacityClick() { ApplyOpacityClick(); }

void ImportProjectFile(const WideString& path, int32_t project) {
  // Viewer and Open are enabled only when the load succeeds and are never disabled here, so a
  // failed import leaves both buttons as they were.
  if (DtModXML->LoadProjectXml(path, project)) {
    host::enable_button(PluginHandle, RB_Viewer, true);
    host::enable_button(PluginHandle, RB_Open, true);
  }
  // A shown viewer is rebuilt even when the load failed.
  if (ViewerVisible()) {
    // Shown again, it rebuilds itself from the new project.
    FormViewer->Close();
    FormViewer->Show();
  }
}

void HostModelLoaded() {
  // Each window is emptied and the buttons reset before GatherAll; Open and Viewer stay disabled
  // until a project is imported.
  if (FormSelParams) FormSelParams->ResetParamsTree();
  if (FormObjParams) FormObjParams->ClearParamsGrid();
  if (FormViewer) FormViewer->ResetViewer();
  if (FormWorks) FormWorks->ResetGrid();
  host::enable_button(PluginHandle, RB_Inspector, true);
  host::enable_button(PluginHandle, RB_Sync, true);
  host::enable_button(PluginHandle, RB_IfcCsv, true);
  host::enable_button(PluginHandle, RB_Import, true);
  host::enable_button(PluginHandle, RB_Open, false);
  host::enable_button(PluginHandle, RB_Viewer, false);
  host::enable_button(PluginHandle, RB_Opacity, true);
  ProjectModel->GatherAll();
  // Only on the viewer's first showing; later model loads leave it hidden or shown as it was.
  if (FormViewer && FormViewer->FirstShow) {
    // The first showing places the viewer over the 3D view; it stays hidden until asked for.
    FormViewer->Show();
    FormViewer->Hide();
  }
  OpenFromCommandLine();
}

void HostSelectionChanged() {
  // The inspector follows the selection even while hidden, and knows the first object's GUID.
  const WideString guid = FormObjParams ? FormObjParams->RefreshParams() : WideString();
  // With sync off the selection is not sent, though the inspector above is still refreshed.
  if (SyncOn) SendSelectionToCompanions(guid);
}

void NotifyOtherViewers() {
  if (FormViewer) SendStateToOtherViewers(*FormViewer);
}

// Unlike the ribbon click, this neither passes the switch to the viewer's contours nor restores
// colours.
void ToggleOpacity() { FlipOpacity(); }

void ShowWorksAt(int32_t tab, int32_t row) {
  // Tab is a tab index counted from 0 and row a task counted from 0; the tasks window turns them
  // into its project number and grid row.
  if (FormWorks) FormWorks->ShowAtTask(tab, row);
}

void OpenFromCommandLine() {
  const TCommandLineRequest request = ParseCommandLine(os::ProcessCommandLine());
  // Everything is cleared even when the command line names no file, so each model load starts
  // without a schedule.
  if (FormViewer) FormViewer->ResetViewer();
  if (FormWorks) FormWorks->ResetGrid();
  ProjectModel->ClearProject();
  if (!request.HasFile) return;
  // Any other extension loads nothing and leaves the cleared state.
  if (request.Extension == u".xml") {
    ImportProjectFile(request.Path, request.Project);
    if (FormViewer) FormViewer->Show();
  } else if (request.Extension == u".rzk") {
    DtModXML->OpenRzkFile(request.Path);
    if (FormViewer) FormViewer->Hide();
    // Acts as a click on Opacity: the switch and its button flip, and the new value reaches the
    // viewer's contours.
    ApplyOpacityClick();
  }
}

}  // namespace shell
