// The parameter selection window: building the tree, moving parameters between the tree and the
// chosen list, the search, the list files and the start of the CSV export.
#include "parameters/form_sel_params.h"

#include <unordered_set>
#include <vector>

#include "host/host_api.h"
#include "host/progress_teller.h"
#include "model/project_model.h"
#include "model/text_helpers.h"
#include "parameters/param_pictures.h"
#include "platform/os/user_case.h"

namespace {

constexpr const char16_t* kPleaseWait = u"Please Wait ...";

ui::TFormArgs SelParamsFormArgs(os::WindowHandle parentWindow) {
  ui::TFormArgs args;
  args.ClassName = u"TFormSelParams";
  args.Caption = kSelParamsCaption;
  args.ParentWindow = parentWindow;
  args.ClientWidth = 600;
  args.ClientHeight = 600;
  // Room for the search row, the three columns and the bottom buttons without overlap.
  args.MinWidth = 500;
  args.MinHeight = 420;
  args.ToolWindow = false;
  args.Sizeable = true;
  args.MaximizeBox = true;
  args.Position = ui::TPosition::OwnerCenter;
  args.Font.Name = u"Tahoma";
  args.Font.Height = -11;
  return args;
}

WideString HostText(const char16_t* text) { return text ? WideString(text) : WideString(); }

}  // namespace

// Members are built in their declaration order, and each control receives a parent declared before
// it, so every panel exists before the controls placed on it.
TFormSelParams::TFormSelParams(os::WindowHandle parentWindow, TProjectModel* model)
    : ui::TForm(SelParamsFormArgs(parentWindow)),
      IL_Buttons(kParamPictureSize, kParamPictureSize),
      P_Search(*this),
      E_Search(P_Search),
      B_Search(P_Search),
      P_Buttons(*this),
      L_Sel(P_Buttons),
      B_Export(P_Buttons),
      B_Import(P_Buttons),
      B_Save(P_Buttons),
      LB_PrmSel(*this),
      P_SellBtn(*this),
      B_Select(P_SellBtn),
      B_Unsel(P_SellBtn),
      TV_PrmAll(*this),
      Model(model) {
  // The order of adding fixes the image indices used below: Save 0, Export 1, Import 2, Find 3.
  // Reordering this list changes the picture on every button.
  for (TParamPicture picture :
       {TParamPicture::Save, TParamPicture::Export, TParamPicture::Import, TParamPicture::Find})
    IL_Buttons.Add(ParamPicture(picture));

  P_Search.SetAlign(ui::TAlign::Top);
  P_Search.SetHeight(40);
  E_Search.SetBounds(12, 10, 230, 21);
  B_Search.SetBounds(260, 9, 80, 25);
  B_Search.SetCaption(u"Find Next");
  B_Search.SetImage(&IL_Buttons, 3);
  E_Search.SetAnchors({true, true, true, false});
  B_Search.SetAnchors({false, true, true, false});
  DefaultButton = &B_Search;  // Enter in the search box finds the next entry

  P_Buttons.SetAlign(ui::TAlign::Bottom);
  P_Buttons.SetHeight(40);
  // The counter label gets a copy of the form's font with only the height changed, so it keeps the
  // Tahoma face.
  ui::TFont counterFont = Font();
  counterFont.Height = -15;
  L_Sel.SetFont(counterFont);
  L_Sel.SetBounds(20, 11, 60, 17);
  // This caption is replaced by "0 / N" on the first showing, once the tree is built.
  L_Sel.SetCaption(u"Step 0");
  B_Export.SetBounds(300, 7, 80, 25);
  B_Export.SetCaption(u"Export ...");
  B_Export.SetImage(&IL_Buttons, 1);
  B_Import.SetBounds(400, 7, 80, 25);
  B_Import.SetCaption(u"Import ...");
  B_Import.SetImage(&IL_Buttons, 2);
  B_Save.SetBounds(500, 7, 80, 25);
  B_Save.SetCaption(u"Save ...");
  B_Save.SetHint(u"Save Parameters to CSV file");
  B_Save.SetShowHint(true);
  B_Save.SetImage(&IL_Buttons, 0);
  for (ui::Control* button : {static_cast<ui::Control*>(&B_Export), static_cast<ui::Control*>(&B_Import),
                              static_cast<ui::Control*>(&B_Save)})
    button->SetAnchors({false, true, true, false});

  // The list and the button column are both aligned to the right, and the tree takes whatever
  // width they leave, so only the tree grows when the window is resized.
  LB_PrmSel.SetAlign(ui::TAlign::Right);
  LB_PrmSel.SetWidth(250);
  P_SellBtn.SetAlign(ui::TAlign::Right);
  P_SellBtn.SetWidth(100);
  B_Select.SetBounds(10, 200, 80, 25);
  B_Select.SetCaption(u">>");
  B_Unsel.SetBounds(10, 300, 80, 25);
  B_Unsel.SetCaption(u"<<");
  TV_PrmAll.SetAlign(ui::TAlign::Client);
  TV_PrmAll.Indent = 19;
  // What a screen reader says for the controls without a caption.
  E_Search.SetAccessibleName(u"Search parameter");
  TV_PrmAll.SetAccessibleName(u"Parameters of the model");
  LB_PrmSel.SetAccessibleName(u"Chosen parameters");

  // Each event forwards to a member method, so the automation code and the user's actions reach
  // the same code.
  OnShow = [this](ui::Component* s) { FormShow(s); };
  OnClose = [this](ui::Component* s, ui::TCloseAction& a) { FormClose(s, a); };
  B_Search.OnClick = [this](ui::Component* s) { B_SearchClick(s); };
  // Enter in the search box is "Find Next".
  E_Search.OnKeyPress = [this](ui::Component*, char16_t& key) {
    if (key != u'\r') return;
    // Zeroing the key consumes it, so the edit does nothing more with the Enter.
    key = 0;
    B_SearchClick(&B_Search);
  };
  B_Select.OnClick = [this](ui::Component* s) { B_SelectClick(s); };
  B_Unsel.OnClick = [this](ui::Component* s) { B_UnselClick(s); };
  B_Save.OnClick = [this](ui::Component* s) { B_SaveClick(s); };
  B_Export.OnClick = [this](ui::Component* s) { B_ExportClick(s); };
  B_Import.OnClick = [this](ui::Component* s) { B_ImportClick(s); };
  TV_PrmAll.OnClick = [this](ui::Component* s) { TV_PrmAllClick(s); };
  TV_PrmAll.OnMouseDown = [this](ui::Component* s, ui::TMouseButton b, ui::TShiftState sh, int x,
                                 int y) { TV_PrmAllMouseDown(s, b, sh, x, y); };
  TV_PrmAll.OnDragOver = [this](ui::Component* s, ui::Component* src, int x, int y, bool& a) {
    TV_PrmAllDragOver(s, src, x, y, a);
  };
  LB_PrmSel.OnMouseDown = [this](ui::Component* s, ui::TMouseButton b, ui::TShiftState sh, int x,
                                 int y) { LB_PrmSelMouseDown(s, b, sh, x, y); };
  LB_PrmSel.OnDragOver = [this](ui::Component* s, ui::Component* src, int x, int y, bool& a) {
    LB_PrmSelDragOver(s, src, x, y, a);
  };
  LB_PrmSel.OnDragDrop = [this](ui::Component* s, ui::Component* src, int x, int y) {
    LB_PrmSelDragDrop(s, src, x, y);
  };
}

// The native window is destroyed in this body, while all member controls still exist. The controls
// are destroyed only after the body returns.
TFormSelParams::~TFormSelParams() { DestroyNative(); }

// Without a model there is no host handle. Every method that talks to the host either checks Model
// first or passes this null along.
PluginRef TFormSelParams::HostHandle() const { return Model ? Model->PluginHandle : nullptr; }

// The chosen count comes before the total. For example, 3 chosen out of 120 parameters shows "3 /
// 120".
void TFormSelParams::UpdateCounter() {
  L_Sel.SetCaption(IntToText(LB_PrmSel.Count()) + u" / " + IntToText(ParamCount));
}

// SearchNode is cleared because the nodes it could point to are freed. The count of -1 never
// equals a tree count, so the index is rebuilt at the next look-up. The generation bump stops a
// ChooseEntries loop that is still running, and TreeStale makes the next FormShow build the tree
// again.
void TFormSelParams::ResetParamsTree() {
  SearchNode = nullptr;
  paramIndex_.clear();
  indexedCount_ = -1;
  ++treeGeneration_;
  TV_PrmAll.Clear();
  LB_PrmSel.Clear();
  TreeStale = true;
  ParamCount = 0;
}

// The panels and the form get the host's window colour, and the three input controls get its field
// colour.
void TFormSelParams::ApplyHostColors() {
  if (!Model) return;
  const ui::TColor window = host::get_gui_color(HostHandle(), 1);
  const ui::TColor field = host::get_gui_color(HostHandle(), 6);
  SetColor(window);
  P_Search.SetColor(window);
  P_Buttons.SetColor(window);
  P_SellBtn.SetColor(window);
  LB_PrmSel.SetColor(field);
  TV_PrmAll.SetColor(field);
  E_Search.SetColor(field);
}

// The tree is built only when TreeStale is set. Each property set becomes a root entry and each of
// its parameter names becomes a child. ParamCount is only added to here; it starts from zero
// because the constructor and ResetParamsTree, the only places that set TreeStale, both leave it
// at zero. A name that appears in two sets is counted twice.
void TFormSelParams::FormShow(ui::Component*) {
  if (!Model) return;
  if (TreeStale) {
    host::show_progress_bar(HostHandle(), true, 0, kPleaseWait);
    const auto sets = static_cast<uint64_t>(Model->PropertySets.size());
    uint64_t k = 0;
    for (const auto& [name, params] : Model->PropertySets) {
      ui::TTreeNode* set = TV_PrmAll.Add(nullptr, name);
      if (params) {
        for (const WideString& param : *params) {
          TV_PrmAll.Add(set, param);
          ++ParamCount;
        }
      }
      // The progress bar advances once per property set, not once per parameter.
      host::update_progress_bar(HostHandle(), Percent(++k, sets), u"Parameters Preparing", 0, nullptr);
    }
    host::show_progress_bar(HostHandle(), false, 0, kPleaseWait);
    L_Sel.SetCaption(u"0 / " + IntToText(ParamCount));
    TreeStale = false;
  }
  // Colours are applied on every showing, not just the first, so a change of host colours takes
  // effect the next time the window is shown.
  ApplyHostColors();
}

// Closing the window always hands the current list to the model, whatever close action is chosen.
void TFormSelParams::FormClose(ui::Component*, ui::TCloseAction&) { CommitSelection(); }

// The model keeps the list only once its objects have been gathered, and then appends its own
// "MATERIALS" entry to it.
void TFormSelParams::CommitSelection() {
  if (Model) Model->SetSelectedParams(LB_PrmSel.Items());
}

// The index holds leaf entries only, keyed by their exact text. For example, "Width (mm)" under
// two property sets maps to both nodes, so enabling or disabling it affects both.
const std::vector<ui::TTreeNode*>& TFormSelParams::ParamNodes(const WideString& text) {
  // The tree is only ever built whole or emptied, so its count tells when it changed.
  if (indexedCount_ != TV_PrmAll.Count()) {
    paramIndex_.clear();
    for (ui::TTreeNode* node = TV_PrmAll.First(); node; node = TV_PrmAll.Next(node))
      if (!node->HasChildren()) paramIndex_[node->Text()].push_back(node);
    indexedCount_ = TV_PrmAll.Count();
  }
  // A static empty vector lets a miss return a reference that stays valid after the call returns.
  static const std::vector<ui::TTreeNode*> kNone;
  const auto found = paramIndex_.find(text);
  return found == paramIndex_.end() ? kNone : found->second;
}

void TFormSelParams::SetParamEnabled(const WideString& text, bool enabled) {
  for (ui::TTreeNode* node : ParamNodes(text)) TV_PrmAll.SetNodeEnabled(node, enabled);
}

// The match is a case-insensitive prefix match over leaf entries. It runs from SearchNode, or from
// the first entry if SearchNode is null, to the end of the tree, without wrapping. For example,
// "wi" finds "Width (mm)". An empty search text matches the first leaf reached.
ui::TTreeNode* TFormSelParams::FindParam(const WideString& text) {
  if (TV_PrmAll.Empty()) return nullptr;
  const WideString wanted = os::UserUpperCase(text);
  for (ui::TTreeNode* node = SearchNode ? SearchNode : TV_PrmAll.First(); node;
       node = TV_PrmAll.Next(node)) {
    if (node->HasChildren()) continue;
    // Only as many characters of the entry as the search text has are compared. substr clamps the
    // length, so an entry shorter than the text simply compares unequal.
    if (os::UserUpperCase(WideStringView(node->Text()).substr(0, text.size())) == wanted) return node;
  }
  return nullptr;
}

template <typename Place>
void TFormSelParams::ChooseEntries(std::vector<ui::TTreeNode*> entries, Place at) {
  // treeGeneration_ is captured before the first host call; the loop below ends as soon as it
  // changes.
  const uint64_t generation = treeGeneration_;
  const PluginRef h = HostHandle();
  host::show_progress_bar(h, true, 1, kPleaseWait);
  const auto c = static_cast<uint64_t>(entries.size());
  ProgressTeller progress(h, c);
  progress.Tell(0, u"Checking Selected Parameters", 0, nullptr);
  // A parameter already in the list (disabled in the tree, but still selectable there) is not
  // chosen again: a second copy would be a CSV column that stays empty.
  std::unordered_set<WideString> chosen(LB_PrmSel.Items().begin(), LB_PrmSel.Items().end());
  for (uint64_t j = 0; j < c && generation == treeGeneration_; ++j) {
    const WideString text = entries[j]->Text();
    // Property-set entries are skipped, and so is a second copy of the same text within a single
    // selection, because the set already holds it.
    if (entries[j]->HasChildren() || !chosen.insert(text).second) continue;
    LB_PrmSel.Insert(at(), text);
    SetParamEnabled(text, false);
    progress.Tell(Percent(j, c), nullptr, 0, nullptr);
    // After any insertion, the next search starts again from the first entry.
    SearchNode = nullptr;
  }
  host::show_progress_bar(h, false, 1, kPleaseWait);
  UpdateCounter();
}

void TFormSelParams::B_SelectClick(ui::Component*) {
  // Each entry goes after the list's current item. With no current item (index -1), it goes to
  // position 0.
  ChooseEntries(TV_PrmAll.Selections(), [this] { return LB_PrmSel.ItemIndex() + 1; });
}

// Removes the selected list items and re-enables their tree entries. The progress shown is
// relative to the shrinking list.
void TFormSelParams::B_UnselClick(ui::Component*) {
  const PluginRef h = HostHandle();
  host::show_progress_bar(h, true, 1, kPleaseWait);
  ProgressTeller progress(h, static_cast<uint64_t>(LB_PrmSel.Count()));
  progress.Tell(0, u"Checking Unselected Parameters", 0, nullptr);
  // An imported file may name a parameter twice: its entry is enabled with the last copy gone.
  std::unordered_map<WideString, int> copies;
  // For example, a list "A, B, A" with only the first "A" selected takes copies["A"] from 2 to 1.
  // The tree's "A" stays disabled because the other copy remains.
  for (const WideString& item : LB_PrmSel.Items()) ++copies[item];
  for (int i = 0; i < LB_PrmSel.Count();) {
    if (!LB_PrmSel.ItemSelected(i)) {
      // i advances only past kept items, because Delete shifts the following items down into slot
      // i.
      ++i;
      continue;
    }
    const WideString text = LB_PrmSel.Item(i);
    if (--copies[text] == 0) SetParamEnabled(text, true);
    progress.Tell(Percent(static_cast<uint64_t>(i), static_cast<uint64_t>(LB_PrmSel.Count())),
                  nullptr, 0, nullptr);
    LB_PrmSel.Delete(i);
  }
  UpdateCounter();
  host::show_progress_bar(h, false, 1, kPleaseWait);
}

void TFormSelParams::B_SearchClick(ui::Component*) {
  // The focus moves to the tree even when nothing is found.
  ui::TTreeNode* node = FindParam(E_Search.Text());
  TV_PrmAll.SetFocus();
  if (!node) return;
  TV_PrmAll.MakeVisible(node);
  TV_PrmAll.Select(node);
  // Repeated clicks step through the matches. After a match on the last entry, Next is null, so
  // the next search starts again from the first entry.
  SearchNode = TV_PrmAll.Next(node);
}

// A click makes the clicked entry both the start of the next search and the entry that a drag is
// judged by.
void TFormSelParams::TV_PrmAllClick(ui::Component*) { SearchNode = TV_PrmAll.Selected(); }

void TFormSelParams::TV_PrmAllMouseDown(ui::Component*, ui::TMouseButton, ui::TShiftState, int x,
                                        int y) {
  // The entry under the pointer when the button is pressed, or null over empty space.
  // SearchNodeCanBeChosen judges the drag by this entry.
  SearchNode = TV_PrmAll.NodeAt({x, y});
}

void TFormSelParams::TV_PrmAllDragOver(ui::Component*, ui::Component*, int, int, bool& accept) {
  accept = SearchNodeCanBeChosen();
}

void TFormSelParams::LB_PrmSelMouseDown(ui::Component*, ui::TMouseButton, ui::TShiftState, int x,
                                        int y) {
  // The item under the pointer, or -1 below the last item. A drop inside the list moves this item.
  DragIndex = LB_PrmSel.ItemAtPos({x, y});
}

void TFormSelParams::LB_PrmSelDragOver(ui::Component*, ui::Component* source, int, int,
                                       bool& accept) {
  // A drag from the tree is accepted only for an enabled parameter entry, while a reorder within
  // the list is always accepted.
  accept = (source == &TV_PrmAll && SearchNodeCanBeChosen()) || source == &LB_PrmSel;
  UpdateCounter();
}

void TFormSelParams::LB_PrmSelDragDrop(ui::Component*, ui::Component* source, int x, int y) {
  const int target = LB_PrmSel.ItemAtPos({x, y});
  // A target of -1 (a drop below the last item) appends to the end of the list.
  if (source == &TV_PrmAll && SearchNodeCanBeChosen()) {
    // Several entries dropped on one item end up in reverse order before it.
    ChooseEntries(TV_PrmAll.Selections(),
                  [this, target] { return target < 0 ? LB_PrmSel.Count() : target; });
  } else if (source == &LB_PrmSel) {
    LB_PrmSel.Move(DragIndex, target);
  }
}

// The suggested file name is the loaded model's base name with ".cfg", and the dialog opens in the
// last export folder.
void TFormSelParams::B_ExportClick(ui::Component*) {
  if (!Model) return;
  const PluginRef h = HostHandle();
  const WideString name = FileBaseName(HostText(host::get_loaded_ifc_filename(h, 0))) + u".cfg";
  host::set_save_dialog_params(h, u"CFG Files|*.cfg", Model->CsvExportPath.c_str(), name.c_str());
  host::set_save_dialog_default_extension(h, u"cfg");
  if (!host::save_dialog(h, false)) return;
  const WideString path = HostText(host::get_save_dialog_name(h));
  // The list is written in the encoding of the last imported file, or Ansi if nothing was
  // imported.
  if (!WriteCfgFile(path, LB_PrmSel.Items(), ListEncoding)) {
    const WideString text = u"The file\n" + path + u"\ncould not be written.";
    host::message_box(h, u"Warning", text.c_str(), 48);
  }
  // The folder is remembered even when writing failed.
  Model->CsvExportPath = FileFolder(path);
}

// On success, every tree entry is enabled, the list is replaced by the file's lines, and each
// line's tree entries are disabled again. Lines that match no tree entry stay in the list without
// any tree entry to disable.
void TFormSelParams::B_ImportClick(ui::Component*) {
  if (!Model) return;
  const PluginRef h = HostHandle();
  host::set_open_dialog_params(h, u"CFG Files|*.cfg", Model->CsvImportPath.c_str());
  if (!host::open_file_dialog(h, false)) return;
  const WideString path = HostText(host::get_open_dialog_file_nr(h, 0));

  std::vector<WideString> entries;
  CfgEncoding encoding = CfgEncoding::Ansi;
  const CfgReadResult read = ReadCfgFile(path, entries, encoding);
  if (read != CfgReadResult::Read) {
    // The list stays as it was rather than being replaced by nothing.
    const WideString text = u"The file\n" + path +
                            (read == CfgReadResult::TooLarge
                                 ? u"\nis too large for a list of parameters."
                                 : u"\ncannot be read.");
    host::message_box(h, u"Warning", text.c_str(), 48);
    return;
  }
  // The encoding is taken over only after a successful read, so a failed import leaves the next
  // export's encoding as it was.
  ListEncoding = encoding;
  for (ui::TTreeNode* node = TV_PrmAll.First(); node; node = TV_PrmAll.Next(node))
    TV_PrmAll.SetNodeEnabled(node, true);
  LB_PrmSel.SetItems(std::move(entries));
  UpdateCounter();

  host::show_progress_bar(h, true, 1, kPleaseWait);
  // One look-up per line, and the host told only when the shown percentage changes: a long
  // list against a large tree would otherwise keep the host busy for hours.
  const auto n = static_cast<uint64_t>(LB_PrmSel.Count());
  ProgressTeller progress(h, n);
  progress.Tell(0, u"Checking Imported Parameters", 0, nullptr);
  for (uint64_t i = 0; i < n; ++i) {
    SetParamEnabled(LB_PrmSel.Item(static_cast<int>(i)), false);
    progress.Tell(Percent(i, n), nullptr, 0, nullptr);
  }
  Model->CsvImportPath = FileFolder(path);
  host::show_progress_bar(h, false, 1, kPleaseWait);
}

// The list is committed before the export, so the CSV uses the current list even while the window
// stays open.
void TFormSelParams::B_SaveClick(ui::Component*) {
  if (!Model) return;
  const PluginRef h = HostHandle();
  const WideString name = FileBaseName(HostText(host::get_loaded_ifc_filename(h, 0))) + u".csv";
  host::set_save_dialog_params(h, u"CSV Files|*.csv", Model->CsvSavePath.c_str(), name.c_str());
  host::set_save_dialog_default_extension(h, u"csv");
  if (!host::save_dialog(h, false)) return;
  const WideString path = HostText(host::get_save_dialog_name(h));
  CommitSelection();
  Model->ExportParamsCsv(path);
  Model->CsvSavePath = FileFolder(path);
}
