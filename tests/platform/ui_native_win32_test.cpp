// Windows' own list box and tree view behind TListBox and TTreeView: what code sets reaches the
// control, what the user does to the control reaches the widget, and the events come in the
// order the headless build fires them.
#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/lists.h"
#include "support/win32_input.h"

using namespace ui;
using namespace win32_input;

namespace {

HWND H(const Control& c) { return static_cast<HWND>(c.NativeHandle()); }

TFormArgs Args() {
  TFormArgs args;
  args.ClassName = u"KorvexTestNativeForm";
  args.Caption = u"Native controls";
  args.ClientWidth = 400;
  args.ClientHeight = 300;
  return args;
}

std::vector<int> NativeSelection(HWND list, int count) {
  std::vector<int> selected;
  for (int i = 0; i < count; ++i)
    if (::SendMessageW(list, LB_GETSEL, i, 0) > 0) selected.push_back(i);
  return selected;
}

std::vector<int> WidgetSelection(const TListBox& list) {
  std::vector<int> selected;
  for (int i = 0; i < list.Count(); ++i)
    if (list.ItemSelected(i)) selected.push_back(i);
  return selected;
}

std::wstring NativeItem(HWND list, int index) {
  wchar_t text[64] = {};
  ::SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
  return text;
}

}  // namespace

TEST(Win32NativeList, MirrorsItemsAndSelectionBothWays) {
  TForm form(Args());
  TListBox list(form);
  list.SetBounds(10, 10, 200, 200);
  form.Show();
  HWND window = H(list);
  std::vector<std::string> events;
  list.OnMouseDown = [&](Component*, TMouseButton, TShiftState shift, int, int) {
    events.push_back(std::string("down") + (shift.Ctrl ? " ctrl" : ""));
  };

  // Code: items, a selection, an insertion before it.
  list.SetItems({u"a", u"b", u"c", u"d"});
  ASSERT_EQ(::SendMessageW(window, LB_GETCOUNT, 0, 0), 4);
  list.SetItemSelected(2, true);
  list.SetItemIndex(2);
  EXPECT_EQ(NativeSelection(window, 4), std::vector<int>{2});
  list.Insert(0, u"z");
  ASSERT_EQ(::SendMessageW(window, LB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(NativeItem(window, 0), L"z");
  EXPECT_EQ(NativeSelection(window, 5), std::vector<int>{3});

  // Keys: Shift with the down arrow extends from the current item; the widget takes it over.
  ::SetFocus(window);
  Key(window, VK_DOWN, false, true);
  EXPECT_EQ(WidgetSelection(list), (std::vector<int>{3, 4}));
  EXPECT_EQ(list.ItemIndex(), 4);

  // The mouse: a press with Ctrl goes through the widget's rules (one item added) after its
  // OnMouseDown.
  RECT item{};
  ::SendMessageW(window, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  Click(window, {item.left + 5, (item.top + item.bottom) / 2}, MK_CONTROL);
  EXPECT_EQ(events, std::vector<std::string>{"down ctrl"});
  EXPECT_EQ(WidgetSelection(list), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(NativeSelection(window, 5), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(list.ItemIndex(), 1);

  // Deleting and moving by code.
  list.Delete(0);
  list.Move(0, -1);
  std::vector<std::wstring> shown;
  for (int i = 0; i < 4; ++i) shown.push_back(NativeItem(window, i));
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"b", L"c", L"d", L"a"}));
  EXPECT_EQ(NativeSelection(window, 4), WidgetSelection(list));

  // A name longer than the list is wide can be scrolled to.
  EXPECT_FALSE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_HSCROLL);
  list.Insert(0, u"A name of a parameter far longer than the list is wide, seen by scrolling");
  EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_HSCROLL);
}

TEST(Win32NativeTree, MirrorsNodesSelectionAndOpenSetsBothWays) {
  TForm form(Args());
  TTreeView tree(form);
  tree.SetBounds(10, 10, 200, 200);
  form.Show();
  HWND window = H(tree);
  std::vector<std::string> events;
  tree.OnMouseDown = [&](Component*, TMouseButton, TShiftState, int, int) { events.push_back("down"); };
  tree.OnClick = [&](Component*) { events.push_back("click " + std::to_string(tree.Selections().size())); };

  auto fill = [&] {
    std::vector<TTreeNode*> sets;
    for (const char16_t* name : {u"One", u"Two", u"Three"}) {
      TTreeNode* set = tree.Add(nullptr, name);
      tree.Add(set, u"x");
      tree.Add(set, u"y");
      sets.push_back(set);
    }
    return sets;
  };
  std::vector<TTreeNode*> sets = fill();
  Pump();  // new nodes reach the control by its next painting at the latest
  EXPECT_EQ(TreeView_GetCount(window), 3u);  // a set's children when it is first opened
  // A selection by code is the control's caret and item state.
  TTreeNode* y = sets[1]->Children()[1].get();
  tree.MakeVisible(y);
  tree.Select(y);
  EXPECT_EQ(TreeView_GetCount(window), 5u);
  HTREEITEM caret = TreeView_GetSelection(window);
  ASSERT_NE(caret, nullptr);
  EXPECT_TRUE(TreeView_GetItemState(window, TreeView_GetParent(window, caret), TVIS_EXPANDED) & TVIS_EXPANDED);
  // Ctrl with a click on the sibling adds it, after the widget's OnMouseDown.
  HTREEITEM xItem = TreeView_GetPrevSibling(window, caret);
  RECT r{};
  TreeView_GetItemRect(window, xItem, &r, TRUE);
  Click(window, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, MK_CONTROL);
  EXPECT_EQ(events, (std::vector<std::string>{"down", "click 2"}));
  EXPECT_TRUE(TreeView_GetItemState(window, xItem, TVIS_SELECTED) & TVIS_SELECTED);
  EXPECT_TRUE(TreeView_GetItemState(window, caret, TVIS_SELECTED) & TVIS_SELECTED);
  // The left arrow on a parameter goes to its set; on the open set it closes it.
  ::SetFocus(window);
  Key(window, VK_LEFT);
  EXPECT_EQ(tree.Selected(), sets[1]);
  Key(window, VK_LEFT);
  EXPECT_FALSE(sets[1]->Expanded());
  // Typing a name's first letters goes to it, as a choice of the keys.
  Type(window, u"th");
  EXPECT_EQ(tree.Selected(), sets[2]);
  EXPECT_EQ(tree.Selections().size(), 1u);
  // Clearing empties the control; new nodes come in again.
  tree.Clear();
  EXPECT_EQ(TreeView_GetCount(window), 0u);
  sets = fill();
  tree.Select(sets[2]);
  EXPECT_EQ(TreeView_GetCount(window), 3u);
  caret = TreeView_GetSelection(window);
  TVITEMW info{};
  wchar_t text[16] = {};
  info.mask = TVIF_TEXT;
  info.hItem = caret;
  info.pszText = text;
  info.cchTextMax = 16;
  TreeView_GetItem(window, &info);
  EXPECT_EQ(std::wstring(text), L"Three");
}

TEST(Win32NativeTree, AClickHandlerMayEmptyTheTreeDuringADoubleClickOrAPress) {
  TForm form(Args());
  TTreeView tree(form);
  tree.SetBounds(10, 10, 200, 200);
  form.Show();
  HWND window = H(tree);
  for (UINT second : {static_cast<UINT>(WM_LBUTTONDBLCLK), static_cast<UINT>(WM_LBUTTONDOWN)}) {
    SCOPED_TRACE(second == WM_LBUTTONDBLCLK ? "double click" : "press on a chosen node");
    TTreeNode* set = tree.Add(nullptr, u"Set");
    tree.Add(set, u"x");
    TTreeNode* other = tree.Add(nullptr, u"Other");
    tree.Select(set);
    tree.Select(other, {false, true});  // two chosen: a press on one waits for the release
    int clicks = 0;
    tree.OnClick = [&](Component*) {
      ++clicks;
      tree.Clear();
    };
    RECT r{};
    TreeView_GetItemRect(window, TreeView_GetRoot(window), &r, TRUE);
    const LPARAM at = At((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Post(window, second, MK_LBUTTON, at);
    Post(window, WM_LBUTTONUP, 0, at);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(tree.Empty());
    EXPECT_EQ(TreeView_GetCount(window), 0u);
    tree.OnClick = nullptr;
  }
}

#endif  // _WIN32
