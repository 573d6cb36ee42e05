// Automation of the two parameter windows: "inspector <verb>" and "selparams <verb>". Every
// action goes through the entry point a user's click, typing or drag reaches.
#include "parameters/params_automation.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "parameters/form_obj_params.h"
#include "parameters/form_sel_params.h"
#include "platform/os/os.h"

namespace params_automation {

namespace {

// The whole word must be a number between -1 and 100000000. For example, "12x" stops after 2
// characters and is refused. Leading spaces are skipped by stoll, so " 5" is accepted. Non-numbers
// and overflow throw, and both end up as false.
bool ToIndex(const std::string& text, int& value) {
  try {
    size_t used = 0;
    const long long v = std::stoll(text, &used);
    if (used != text.size() || v < -1 || v > 100000000) return false;
    value = static_cast<int>(v);
    return true;
  } catch (...) {
    return false;
  }
}

std::string Utf8(const WideString& text) { return os::WideToUtf8(text); }

// Joins the words from index from onward with single spaces. For example, {"selparams", "search",
// "a", "b"} from 2 gives "a b".
std::string Rest(const std::vector<std::string>& w, size_t from) {
  std::string text;
  for (size_t i = from; i < w.size(); ++i) text += (i > from ? " " : "") + w[i];
  return text;
}

std::string DumpInspector(TFormObjParams& f) {
  std::ostringstream o;
  o << "inspector: " << (f.Visible() ? "shown" : "hidden") << ", object \"" << Utf8(f.P_Top.Caption())
    << "\"\n";
  // Rows are listed from 1, each with its first three cells.
  for (int row = 1; row < f.SG_Prm.RowCount(); ++row) {
    o << "  row " << row << ":";
    for (int col = 0; col < 3; ++col) o << (col ? " | " : " ") << Utf8(f.SG_Prm.Cell(col, row));
    o << "\n";
  }
  return o.str();
}

std::string DumpSelParams(TFormSelParams& f) {
  std::ostringstream o;
  o << "selparams: " << (f.Visible() ? "shown" : "hidden") << ", counter \"" << Utf8(f.L_Sel.Caption())
    << "\", search \"" << Utf8(f.E_Search.Text()) << "\"\n  tree:\n";
  int k = 0;
  // k counts every entry in the same First/Next order that NodeByIndex uses, so a dumped index can
  // be passed to pick or drag. Child entries get two extra spaces of indent.
  for (ui::TTreeNode* n = f.TV_PrmAll.First(); n; n = f.TV_PrmAll.Next(n), ++k) {
    o << "    " << (n->Parent() ? "  " : "") << "[" << k << "] " << Utf8(n->Text())
      << (n->Enabled() ? "" : " (chosen)") << (n->Selected() ? " *" : "")
      << (n == f.SearchNode ? " <search>" : "") << "\n";
  }
  o << "  list:\n";
  for (int i = 0; i < f.LB_PrmSel.Count(); ++i)
    o << "    " << i << ": " << Utf8(f.LB_PrmSel.Item(i)) << (f.LB_PrmSel.ItemSelected(i) ? " *" : "")
      << "\n";
  return o.str();
}

// Walks the whole tree. An index of -1, or one past the last entry, gives null.
ui::TTreeNode* NodeByIndex(TFormSelParams& f, int index) {
  int k = 0;
  for (ui::TTreeNode* n = f.TV_PrmAll.First(); n; n = f.TV_PrmAll.Next(n), ++k)
    if (k == index) return n;
  return nullptr;
}

bool Fail(std::string& reply, const std::string& why) {
  reply = why;
  return false;
}

}  // namespace

bool InspectorRequest(TFormObjParams* f, const std::vector<std::string>& w, std::string& reply) {
  if (!f) return Fail(reply, "no inspector");
  // With no verb, the reply is the usage text.
  const std::string verb = w.size() > 1 ? w[1] : "";
  if (verb == "show") f->Show();
  else if (verb == "hide") f->Hide();
  else if (verb == "close") f->Close();
  else if (verb == "refresh") f->B_Refresh.Click();
  else if (verb == "add") f->B_AddPrm.Click();
  else if (verb == "dump") reply = DumpInspector(*f);
  else if (verb == "capture" && w.size() >= 3) {
    if (!ui::CaptureFormToPng(*f, os::Utf8ToWide(Rest(w, 2)))) return Fail(reply, "capture failed");
  } else {
    return Fail(reply, "inspector: show, hide, close, refresh, add, dump or capture PATH");
  }
  return true;
}

bool SelParamsRequest(TFormSelParams* f, const std::vector<std::string>& w, std::string& reply) {
  if (!f) return Fail(reply, "no parameter selection");
  const std::string verb = w.size() > 1 ? w[1] : "";
  int a = 0, b = 0;
  if (verb == "show") f->Show();
  else if (verb == "close") f->Close();
  else if (verb == "dump") reply = DumpSelParams(*f);
  else if (verb == "search") {  // types the text and presses Find Next
    f->E_Search.UserType(os::Utf8ToWide(Rest(w, 2)));
    f->B_Search.Click();
  } else if (verb == "pick" && w.size() >= 3 && ToIndex(w[2], a)) {  // pick N [ctrl|shift]
    ui::TTreeNode* node = NodeByIndex(*f, a);
    if (!node) return Fail(reply, "no tree entry " + w[2]);
    ui::TShiftState shift;
    shift.Ctrl = w.size() > 3 && w[3] == "ctrl";
    shift.Shift = w.size() > 3 && w[3] == "shift";
    f->TV_PrmAll.ClickNode(node, shift);
  } else if (verb == ">>") {
    f->B_Select.Click();
  } else if (verb == "<<") {  // << I J ...: the list items to remove
    // Every item is deselected first, so only the listed indices are removed. Words that are not
    // numbers are ignored.
    for (int i = 0; i < f->LB_PrmSel.Count(); ++i) f->LB_PrmSel.SetItemSelected(i, false);
    for (size_t i = 2; i < w.size(); ++i)
      if (ToIndex(w[i], a)) f->LB_PrmSel.SetItemSelected(a, true);
    f->B_Unsel.Click();
  } else if (verb == "drag" && w.size() == 4 && ToIndex(w[2], a) && ToIndex(w[3], b)) {
    // drag N I: the tree entry N (pressed on, as the drag starts) dropped on list item I (-1: below)
    ui::TTreeNode* node = NodeByIndex(*f, a);
    if (!node) return Fail(reply, "no tree entry " + w[2]);
    f->TV_PrmAll.ClickNode(node);
    // Setting SearchNode explicitly makes the drop judged by this entry, just as a real press on
    // it would.
    f->SearchNode = node;
    // The point lies 1 pixel inside item b's row, counted from the first visible item. For
    // example, TopIndex 0, ItemHeight 13 and b = 2 give y = 27. A b of -1 aims at the bottom edge,
    // below the last item when the list does not fill the box.
    const int y = b < 0 ? f->LB_PrmSel.Height() - 1 : (b - f->LB_PrmSel.TopIndex) * f->LB_PrmSel.ItemHeight + 1;
    reply = ui::DropOn(f->LB_PrmSel, &f->TV_PrmAll, {2, y}) ? "accepted" : "refused";
  } else if (verb == "move" && w.size() == 4 && ToIndex(w[2], a) && ToIndex(w[3], b)) {
    const int height = f->LB_PrmSel.ItemHeight;
    // The press on item a's row sets DragIndex, as a user's press would, before the drop.
    f->LB_PrmSel.MouseDown({2, (a - f->LB_PrmSel.TopIndex) * height + 1});
    const int y = b < 0 ? f->LB_PrmSel.Height() - 1 : (b - f->LB_PrmSel.TopIndex) * height + 1;
    reply = ui::DropOn(f->LB_PrmSel, &f->LB_PrmSel, {2, y}) ? "accepted" : "refused";
  } else if (verb == "save") f->B_Save.Click();
  else if (verb == "export") f->B_Export.Click();
  else if (verb == "import") f->B_Import.Click();
  else if (verb == "capture" && w.size() >= 3) {
    if (!ui::CaptureFormToPng(*f, os::Utf8ToWide(Rest(w, 2)))) return Fail(reply, "capture failed");
  } else {
    return Fail(reply, "selparams: show, close, dump, search TEXT, pick N [ctrl|shift], >>, << I..., "
                       "drag N I, move FROM TO, save, export, import or capture PATH");
  }
  return true;
}

}  // namespace params_automation
