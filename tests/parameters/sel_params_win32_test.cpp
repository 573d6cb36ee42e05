// The parameter selection window on the Windows build, driven as a user drives it: keys and
// characters posted to Windows' own edit, tree and list, mouse presses and a drag, the
// clipboard, the scroll bars. What the user did is read back through the widgets.
#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_api.h"
#include "model/project_model.h"
#include "parameters/form_sel_params.h"
#include "sim/sim_host.h"
#include "support/test_support.h"
#include "support/win32_input.h"

namespace {

using namespace win32_input;
using testing_support::Narrow;

int g_pluginToken = 0;
PluginRef const kPlugin = &g_pluginToken;

HWND H(const ui::Control& c) { return static_cast<HWND>(c.NativeHandle()); }

sim::Property Prop(const char16_t* name) {
  sim::Property p;
  p.Name = name;
  return p;
}

// Dims (Width, Height, Wide, a very long name), Info (Tag) and 40 more sets, so the tree
// scrolls.
std::vector<sim::Object> Model() {
  sim::Object wall;
  wall.Id = 11;
  wall.Guid = u"GUID-WALL";
  wall.Name = "Wall";
  wall.Sets = {{u"Dims", {Prop(u"Width"), Prop(u"Height"), Prop(u"Wide"),
                          Prop(u"A parameter name far longer than the tree is wide, so that it scrolls sideways")}},
               {u"Info", {Prop(u"Tag")}}};
  for (int i = 0; i < 40; ++i) {
    const std::string name = "Set " + std::to_string(100 + i);
    wall.Sets.push_back({WideString(name.begin(), name.end()), {Prop(u"Value")}});
  }
  return {wall};
}

struct Window {
  sim::SimHost& host = sim::SimHost::Instance();
  TProjectModel model{kPlugin};
  TFormSelParams sel{nullptr, &model};

  Window() {
    host.Reset();
    host.Plugin = kPlugin;
    host.Objects = Model();
    model.GatherAll();
    sel.ResetParamsTree();
    sel.SetBounds(20, 20, sel.Width(), sel.Height());
    ::SetCursorPos(1250, 1000);  // away from the window: the drag's scrolling reads the cursor
    sel.Show();
    ::SetForegroundWindow(H(sel));
    Pump();
  }
  ~Window() {
    sel.Hide();
    host.Reset();
  }
  HWND Tree() { return H(sel.TV_PrmAll); }
  HWND List() { return H(sel.LB_PrmSel); }
  HWND Search() { return H(sel.E_Search); }
  ui::TTreeNode* Node(const char16_t* set, const char16_t* param = nullptr) {
    for (ui::TTreeNode* n = sel.TV_PrmAll.First(); n; n = sel.TV_PrmAll.Next(n)) {
      if (!param && !n->Parent() && n->Text() == set) return n;
      if (param && n->Parent() && n->Parent()->Text() == set && n->Text() == param) return n;
    }
    return nullptr;
  }
  // The centre of a node's row in the native tree.
  POINT RowOf(const char16_t* text) {
    HTREEITEM item = TreeView_GetRoot(Tree());
    for (; item; item = TreeView_GetNextVisible(Tree(), item)) {
      wchar_t buffer[200] = {};
      TVITEMW info{};
      info.mask = TVIF_TEXT;
      info.hItem = item;
      info.pszText = buffer;
      info.cchTextMax = 200;
      TreeView_GetItem(Tree(), &info);
      if (std::u16string(reinterpret_cast<const char16_t*>(buffer)) == text) break;
    }
    RECT r{};
    if (item) TreeView_GetItemRect(Tree(), item, &r, TRUE);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<std::string> Chosen() {
    std::vector<std::string> out;
    for (ui::TTreeNode* n : sel.TV_PrmAll.Selections()) out.push_back(Narrow(n->Text()));
    return out;
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (const WideString& item : sel.LB_PrmSel.Items()) out.push_back(Narrow(item));
    return out;
  }
};

// "prefix 0", "prefix 1", ...
std::vector<WideString> Numbered(const std::string& prefix, int count) {
  std::vector<WideString> names;
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

std::u16string NativeText(HWND window) {
  wchar_t buffer[256] = {};
  ::GetWindowTextW(window, buffer, 256);
  return reinterpret_cast<const char16_t*>(buffer);
}

TEST(SelParamsWin32, TheControlsAreWindowsOwnTabStops) {
  Window w;
  const struct {
    const char* what;
    HWND window;
    const wchar_t* classPart;
  } cases[] = {{"search box", w.Search(), L"Edit"}, {"tree", w.Tree(), L"SysTreeView32"},
               {"list", w.List(), L"ListBox"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.window, nullptr);
    wchar_t name[64] = {};
    ::GetClassNameW(c.window, name, 64);
    // Classes of version 6 carry the version before the name.
    EXPECT_NE(std::wstring(name).find(c.classPart), std::wstring::npos) << Narrow(std::u16string(
        reinterpret_cast<const char16_t*>(name)));
    EXPECT_TRUE(::GetWindowLongPtrW(c.window, GWL_STYLE) & WS_TABSTOP);
  }
}

TEST(SelParamsWin32, TheFormsOwnPictureHoldsTheNativeControls) {
  Window w;
  w.sel.E_Search.SetText(u"Width");
  w.sel.B_Search.Click();
  w.sel.LB_PrmSel.SetItems({u"Tag", u"Height"});
  Pump();
  const WideString path = testing_support::Widen(std::string(KORVEX_BINARY_DIR) + "/sel_params_capture.png");
  ASSERT_TRUE(ui::CaptureFormToPng(w.sel, path));
  EXPECT_GT(testing_support::ReadAll(path).size(), 1000u);
}

TEST(SelParamsWin32, ScreenReadersHearTheControlsNames) {
  Window w;
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HMODULE oleacc = ::LoadLibraryW(L"oleacc.dll");
  ASSERT_NE(oleacc, nullptr);
  using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
  auto fromWindow = reinterpret_cast<FromWindow>(
      reinterpret_cast<void*>(::GetProcAddress(oleacc, "AccessibleObjectFromWindow")));
  ASSERT_NE(fromWindow, nullptr);
  const IID accessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  const struct {
    HWND window;
    const char* name;
  } cases[] = {{w.Search(), "Search parameter"},
               {w.Tree(), "Parameters of the model"},
               {w.List(), "Chosen parameters"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IAccessible* object = nullptr;
    ASSERT_EQ(fromWindow(c.window, static_cast<DWORD>(OBJID_CLIENT), accessible, reinterpret_cast<void**>(&object)), S_OK);
    ASSERT_NE(object, nullptr);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    ASSERT_EQ(object->get_accName(self, &name), S_OK);
    EXPECT_EQ(Narrow(std::u16string(reinterpret_cast<const char16_t*>(name))), c.name);
    ::SysFreeString(name);
    // The rest is the standard object's: its place is the control's.
    LONG left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(object->accLocation(&left, &top, &width, &height, self), S_OK);
    RECT r{};
    ::GetWindowRect(c.window, &r);
    EXPECT_GT(width, 0);
    EXPECT_LE(width, r.right - r.left);
    EXPECT_GE(left, r.left);
    object->Release();
  }
}

TEST(SelParamsWin32, SearchBoxTypesPastesSelectsAllDeletesAndEnterFinds) {
  Window w;
  int changes = 0;
  w.sel.E_Search.OnChange = [&](ui::Component*) { ++changes; };
  HWND edit = w.Search();
  ::SetFocus(edit);
  Type(edit, u"Hei");
  EXPECT_EQ(w.sel.E_Search.Text(), u"Hei");
  EXPECT_EQ(changes, 3);
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end, 3u);  // the caret after the typed text
  // Ctrl+A selects all (the character ^A), Delete removes it.
  Type(edit, u"\x01");
  Key(edit, VK_DELETE);
  EXPECT_EQ(w.sel.E_Search.Text(), u"");
  // Ctrl+V pastes a name from the clipboard (the character ^V).
  ASSERT_TRUE(SetClipboardText(H(w.sel), u"Wid"));
  Type(edit, u"\x16");
  EXPECT_EQ(w.sel.E_Search.Text(), u"Wid");
  // Ctrl+Z takes the deletion and the paste back (the control's one step of undo), and a second
  // Ctrl+Z brings them again.
  Type(edit, u"\x1A");
  EXPECT_EQ(w.sel.E_Search.Text(), u"Hei");
  Type(edit, u"\x1A");
  EXPECT_EQ(w.sel.E_Search.Text(), u"Wid");
  // Enter is Find Next, and puts nothing into the box.
  Key(edit, VK_RETURN);  // the message loop makes the character of it
  ASSERT_NE(w.sel.TV_PrmAll.Selected(), nullptr);
  EXPECT_EQ(Narrow(w.sel.TV_PrmAll.Selected()->Text()), "Width");
  EXPECT_EQ(w.sel.E_Search.Text(), u"Wid");
  // A text set by code reaches the control without an OnChange of its own making.
  changes = 0;
  w.sel.E_Search.SetText(u"Tag");
  EXPECT_EQ(NativeText(edit), u"Tag");
  EXPECT_EQ(changes, 1);
}

TEST(SelParamsWin32, BackspaceRemovesAWholeSurrogatePair) {
  Window w;
  HWND edit = w.Search();
  ::SetFocus(edit);
  Type(edit, u"a\U0001F600");
  EXPECT_EQ(w.sel.E_Search.Text(), u"a\U0001F600");
  Type(edit, u"\b");
  EXPECT_EQ(w.sel.E_Search.Text(), u"a");
  Type(edit, u"\b");
  EXPECT_EQ(w.sel.E_Search.Text(), u"");
}

TEST(SelParamsWin32, KeysWalkTheTreeShiftAndCtrlChooseAndTheChoiceIsDraggedIntoTheList) {
  Window w;
  HWND tree = w.Tree();
  // A click on the first set, the right arrow opens it, the down arrow walks into it.
  Click(tree, w.RowOf(u"Dims"));
  EXPECT_EQ(w.Chosen(), std::vector<std::string>{"Dims"});
  Key(tree, VK_RIGHT);
  EXPECT_TRUE(w.Node(u"Dims")->Expanded());
  Key(tree, VK_DOWN);
  EXPECT_EQ(w.Chosen(), std::vector<std::string>{"Width"});
  // Shift with the down arrow adds the next sibling; Ctrl with a click adds another.
  Key(tree, VK_DOWN, false, true);
  EXPECT_EQ(w.Chosen(), (std::vector<std::string>{"Width", "Height"}));
  Click(tree, w.RowOf(u"Wide"), MK_CONTROL);
  EXPECT_EQ(w.Chosen(), (std::vector<std::string>{"Width", "Height", "Wide"}));
  // The control shows the widget's choice.
  for (const char16_t* name : {u"Width", u"Height", u"Wide"}) {
    SCOPED_TRACE(Narrow(name));
    HTREEITEM item = nullptr;
    TVHITTESTINFO hit{};
    hit.pt = w.RowOf(name);
    item = TreeView_HitTest(tree, &hit);
    EXPECT_TRUE(TreeView_GetItemState(tree, item, TVIS_SELECTED) & TVIS_SELECTED);
  }

  // A drag that starts on one of the chosen entries, without Shift, takes all three.
  const POINT from = w.RowOf(u"Height");
  Post(tree, WM_LBUTTONDOWN, MK_LBUTTON, At(from.x, from.y));
  EXPECT_EQ(w.Chosen().size(), 3u);
  Post(tree, WM_MOUSEMOVE, MK_LBUTTON, At(from.x + 12, from.y + 6));
  RECT list{};
  ::GetWindowRect(w.List(), &list);
  POINT over{(list.left + list.right) / 2, (list.top + list.bottom) / 2};
  ::ScreenToClient(tree, &over);
  Post(tree, WM_MOUSEMOVE, MK_LBUTTON, At(over.x, over.y));
  Post(tree, WM_LBUTTONUP, 0, At(over.x, over.y));
  EXPECT_EQ(w.Listed(), (std::vector<std::string>{"Width", "Height", "Wide"}));
  EXPECT_EQ(::SendMessageW(w.List(), LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(Narrow(w.sel.L_Sel.Caption()), "3 / 45");
  EXPECT_FALSE(w.Node(u"Dims", u"Height")->Enabled());
  EXPECT_EQ(::GetCapture(), nullptr);
  // The window as the screen shows it, for a person to look at: three entries chosen and
  // shown disabled, the list holding them.
  RECT form{};
  ::GetWindowRect(H(w.sel), &form);
  ::UpdateWindow(H(w.sel));
  Pump();
  SaveBmp(GrabScreen(form), std::string(KORVEX_BINARY_DIR) + "/sel_params_drag_screen.bmp");
  // A press on a chosen entry that does not become a drag chooses that entry alone.
  Click(tree, w.RowOf(u"Wide"));
  EXPECT_EQ(w.Chosen(), std::vector<std::string>{"Wide"});
}

TEST(SelParamsWin32, ADragHeldNearTheListsBottomScrollsItAndDropsOnTheRowUnderIt) {
  Window w;
  w.sel.LB_PrmSel.SetItems(Numbered("Chosen ", 100));
  HWND tree = w.Tree(), list = w.List();
  Click(tree, w.RowOf(u"Info"));
  Key(tree, VK_RIGHT);
  // The real mouse: pressed on the entry, moved onto the list's bottom edge and held there.
  POINT from = w.RowOf(u"Tag");
  ::ClientToScreen(tree, &from);
  Mouse(from);
  Mouse(from, MOUSEEVENTF_LEFTDOWN);
  Mouse({from.x + 12, from.y + 6});
  RECT client{};
  ::GetClientRect(list, &client);
  auto onList = [&](int x, int y) {
    POINT p{x, y};
    ::ClientToScreen(list, &p);
    return p;
  };
  Mouse(onList(40, client.bottom - 3));
  PumpFor(600);
  const int top = w.sel.LB_PrmSel.TopIndex;
  EXPECT_GT(top, 1);
  EXPECT_EQ(top, ::SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  // Dropped on the third row shown: the entry goes before that item.
  const POINT drop = onList(40, 2 * w.sel.LB_PrmSel.ItemHeight + 3);
  Mouse(drop);
  const int target = w.sel.LB_PrmSel.TopIndex + 2;
  // The screen shows the dragged name right below the cursor, on the selection's blue (drawn
  // half see-through over the white list).
  PumpFor(100);
  const ScreenPicture image = GrabScreen({drop.x + 12, drop.y + 18, drop.x + 40, drop.y + 28});
  int blue = 0;
  for (std::uint32_t p : image.pixels) blue += (p & 0xFF) > ((p >> 16) & 0xFF) + 0x60 ? 1 : 0;
  EXPECT_GT(blue, image.width * image.height / 3);
  RECT form{};
  ::GetWindowRect(H(w.sel), &form);
  SaveBmp(GrabScreen(form), std::string(KORVEX_BINARY_DIR) + "/sel_params_drag_image_screen.bmp");
  Mouse(drop, MOUSEEVENTF_LEFTUP);
  ::SetCursorPos(1250, 1000);
  ASSERT_EQ(w.sel.LB_PrmSel.Count(), 101);
  EXPECT_EQ(Narrow(w.sel.LB_PrmSel.Item(target)), "Tag");
}

TEST(SelParamsWin32, AnEntryOfTheListIsDraggedToAnotherPlace) {
  Window w;
  w.sel.LB_PrmSel.SetItems({u"a", u"b", u"c", u"d"});
  HWND list = w.List();
  RECT first{}, third{};
  ::SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  ::SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
  Post(list, WM_LBUTTONDOWN, MK_LBUTTON, At(10, (first.top + first.bottom) / 2));
  EXPECT_EQ(w.sel.DragIndex, 0);
  Post(list, WM_MOUSEMOVE, MK_LBUTTON, At(10, (third.top + third.bottom) / 2));
  Post(list, WM_LBUTTONUP, 0, At(10, (third.top + third.bottom) / 2));
  EXPECT_EQ(w.Listed(), (std::vector<std::string>{"b", "c", "a", "d"}));
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) {
    wchar_t text[8] = {};
    ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    shown.push_back(Narrow(std::u16string(reinterpret_cast<const char16_t*>(text))));
  }
  EXPECT_EQ(shown, w.Listed());
}

TEST(SelParamsWin32, TheListScrollsByItsScrollBarAndTheWheel) {
  Window w;
  w.sel.LB_PrmSel.SetItems(Numbered("Parameter ", 200));
  HWND list = w.List();
  ASSERT_TRUE(::GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(w.sel.LB_PrmSel.TopIndex, 0);
  // A click on the lower arrow of the scroll bar, as the mouse makes it.
  RECT r{};
  ::GetWindowRect(list, &r);
  const int arrow = ::GetSystemMetrics(SM_CYVSCROLL);
  const int hbar = (::GetWindowLongPtrW(list, GWL_STYLE) & WS_HSCROLL) ? ::GetSystemMetrics(SM_CYHSCROLL) : 0;
  const POINT down{r.right - 2 - ::GetSystemMetrics(SM_CXVSCROLL) / 2, r.bottom - 2 - hbar - arrow / 2};
  ClickScreen(down);
  ClickScreen(down);
  ::SetCursorPos(1250, 1000);
  const int top = w.sel.LB_PrmSel.TopIndex;
  EXPECT_GT(top, 0);
  EXPECT_EQ(top, ::SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  // The widget names the same row under a point as the control.
  const LRESULT hit = ::SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 30));
  EXPECT_EQ(w.sel.LB_PrmSel.ItemAtPos({5, 30}), LOWORD(hit));
  // A touchpad's small wheel steps add up to a line.
  for (int i = 0; i < 3; ++i) Post(list, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-40)), MAKELPARAM(r.left + 5, r.top + 5));
  EXPECT_GT(w.sel.LB_PrmSel.TopIndex, top);
}

TEST(SelParamsWin32, TheTreeScrollsSidewaysAndShowsTheLastEntryWhole) {
  Window w;
  HWND tree = w.Tree();
  w.sel.E_Search.SetText(u"A parameter name");
  w.sel.B_Search.Click();
  ASSERT_NE(w.sel.TV_PrmAll.Selected(), nullptr);
  Pump();
  EXPECT_TRUE(::GetWindowLongPtrW(tree, GWL_STYLE) & WS_HSCROLL);
  // The last entry, found by the search, is shown whole.
  w.sel.E_Search.SetText(u"Value");
  for (int i = 0; i < 40; ++i) w.sel.B_Search.Click();
  Pump();
  ui::TTreeNode* last = w.sel.TV_PrmAll.Selected();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Narrow(last->Parent()->Text()), "Set 139");
  RECT client{}, row{};
  ::GetClientRect(tree, &client);
  HTREEITEM item = TreeView_GetSelection(tree);
  ASSERT_TRUE(TreeView_GetItemRect(tree, item, &row, FALSE));
  EXPECT_LE(row.bottom, client.bottom);
  EXPECT_GE(row.top, 0);
  // The widget's first row follows the control's scrolling.
  EXPECT_GT(w.sel.TV_PrmAll.TopItem, 0);
  EXPECT_EQ(w.sel.TV_PrmAll.NodeAt({(row.left + row.right) / 2, (row.top + row.bottom) / 2}), last);
  // A small wheel step scrolls once the steps add up.
  const int top = w.sel.TV_PrmAll.TopItem;
  for (int i = 0; i < 3; ++i) Post(tree, WM_MOUSEWHEEL, MAKEWPARAM(0, 40), 0);
  EXPECT_LT(w.sel.TV_PrmAll.TopItem, top);
  // The window as the screen shows it, for a person to look at.
  RECT form{};
  ::GetWindowRect(H(w.sel), &form);
  SaveBmp(GrabScreen(form), std::string(KORVEX_BINARY_DIR) + "/sel_params_screen.bmp");
}

TEST(SelParamsWin32, DoubleClickOpensAndClosesASet) {
  Window w;
  HWND tree = w.Tree();
  const POINT info = w.RowOf(u"Info");
  Post(tree, WM_LBUTTONDOWN, MK_LBUTTON, At(info.x, info.y));
  Post(tree, WM_LBUTTONUP, 0, At(info.x, info.y));
  Post(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, At(info.x, info.y));
  Post(tree, WM_LBUTTONUP, 0, At(info.x, info.y));
  EXPECT_TRUE(w.Node(u"Info")->Expanded());
  EXPECT_EQ(w.Chosen(), std::vector<std::string>{"Info"});
  Post(tree, WM_LBUTTONDOWN, MK_LBUTTON, At(info.x, info.y));
  Post(tree, WM_LBUTTONUP, 0, At(info.x, info.y));
  Post(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, At(info.x, info.y));
  Post(tree, WM_LBUTTONUP, 0, At(info.x, info.y));
  EXPECT_FALSE(w.Node(u"Info")->Expanded());
}

}  // namespace

#endif  // _WIN32
