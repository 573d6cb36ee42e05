// TTreeView as Windows' own SysTreeView32. The control has no multi-selection: the widget's
// selection (Ctrl and Shift among siblings) is shown with the item state TVIS_SELECTED, and the
// control's caret follows the node chosen last. Presses go through our code (the widget's
// OnMouseDown, then its selection rules and OnClick), keys through the control, whose caret
// moves come back as the widget's selection. Nodes are only ever appended or all cleared, so
// the control is brought up to date by one walk when it is next needed, not once per node.
// The rows keep the widget's item height, and TopItem follows the control's scrolling, so the
// widget's NodeAt names the row under a point.
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>
#include <windowsx.h>

#include "platform/os/win32/wide_win.h"
#include "platform/ui/win32/native_internal.h"

namespace ui::win32::native {

namespace {

struct Mirror {
  HTREEITEM item = nullptr;
  bool expanded = false;
  bool marked = false;         // the control knows the node has children (its button shows)
  bool childrenShown = false;  // the node's children are in the control
};

struct TreeData : NativeData {
  std::unordered_map<const TTreeNode*, Mirror> items;
  bool stale = false;                 // nodes were added since the last walk
  std::vector<TTreeNode*> shown;      // nodes shown with TVIS_SELECTED
  TTreeNode* caret = nullptr;         // the control's caret
  int shownTop = 0;                   // the row the control shows first
  // A press on a node of a multi-selection without Ctrl or Shift: the selection stays for a
  // drag, and the click (one node chosen) happens at the release when no drag came of it.
  TTreeNode* pendingClick = nullptr;
};

TTreeView& T(Control& c) { return static_cast<TTreeView&>(c); }
TreeData& D(Control& c) { return *static_cast<TreeData*>(DataOf(c)); }

TTreeNode* NodeOf(HWND window, HTREEITEM item) {
  if (!item) return nullptr;
  TVITEMW info{};
  info.mask = TVIF_PARAM | TVIF_HANDLE;
  info.hItem = item;
  if (!::SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return nullptr;
  return reinterpret_cast<TTreeNode*>(info.lParam);
}

HTREEITEM ItemOf(TreeData& data, const TTreeNode* node) {
  if (!node) return nullptr;
  auto it = data.items.find(node);
  return it == data.items.end() ? nullptr : it->second.item;
}

void ReadTop(TTreeView& tree) {
  HWND window = HandleOf(tree);
  TreeData& data = D(tree);
  TTreeNode* first = NodeOf(window, TreeView_GetFirstVisible(window));
  int row = 0;
  if (first) {
    const std::vector<TTreeNode*> rows = tree.VisibleNodes();
    row = static_cast<int>(std::find(rows.begin(), rows.end(), first) - rows.begin());
    if (row >= static_cast<int>(rows.size())) row = 0;
  }
  tree.TopItem = data.shownTop = row;
}

void Forget(TreeData& data) {
  data.items.clear();
  data.shown.clear();
  data.caret = nullptr;
  data.pendingClick = nullptr;
  data.shownTop = 0;
  data.stale = false;
}

// Appends a node under its parent (whose item exists).
HTREEITEM Insert(HWND window, TreeData& data, TTreeNode* node) {
  Mirror& mirror = data.items[node];
  if (mirror.item) return mirror.item;
  TVINSERTSTRUCTW insert{};
  const HTREEITEM parent = ItemOf(data, node->Parent());
  insert.hParent = parent ? parent : TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  insert.item.pszText = const_cast<wchar_t*>(os::win32::W(node->Text()));
  insert.item.lParam = reinterpret_cast<LPARAM>(node);
  insert.item.cChildren = node->HasChildren() ? 1 : 0;
  mirror.marked = node->HasChildren();
  mirror.item = reinterpret_cast<HTREEITEM>(
      ::SendMessageW(window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  return mirror.item;
}

// The children of a set go into the control when it is first opened: inserting tens of
// thousands of parameters nobody looked at would cost the window's opening its speed.
void ShowChildren(HWND window, TreeData& data, TTreeNode* node) {
  Mirror& mirror = data.items[node];
  if (mirror.childrenShown || !mirror.item) return;
  mirror.childrenShown = true;
  for (const auto& child : node->Children()) Insert(window, data, child.get());
}

// The node's item, its parents' children put into the control first when they are not.
HTREEITEM Realize(HWND window, TreeData& data, TTreeNode* node) {
  if (!node) return nullptr;
  if (HTREEITEM item = ItemOf(data, node)) return item;
  if (!node->Parent()) return Insert(window, data, node);
  if (!Realize(window, data, node->Parent())) return nullptr;
  ShowChildren(window, data, node->Parent());
  return ItemOf(data, node);
}

// The nodes in the control as the widget has them: every root, the children of every set that
// is open or was opened, each set open or closed. Depth-first order meets a parent before its
// children and siblings in their order, so appending is enough.
void ShowNodes(TTreeView& tree) {
  HWND window = HandleOf(tree);
  TreeData& data = D(tree);
  Syncing syncing(data);
  const bool adding = data.stale;
  if (adding) ::SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  std::vector<TTreeNode*> sets;
  for (TTreeNode* node = tree.First(); node; node = tree.Next(node)) {
    if (TTreeNode* parent = node->Parent()) {
      auto it = data.items.find(parent);
      if (it == data.items.end() || !it->second.childrenShown) continue;
    }
    Mirror& mirror = data.items[node];
    if (!mirror.item && !Insert(window, data, node)) continue;
    if (!node->HasChildren()) continue;
    if (!mirror.marked) {
      TVITEMW info{};
      info.mask = TVIF_CHILDREN | TVIF_HANDLE;
      info.hItem = mirror.item;
      info.cChildren = 1;
      ::SendMessageW(window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
      mirror.marked = true;
    }
    if (node->Expanded()) mirror.childrenShown = true;  // the walk inserts them next
    sets.push_back(node);
  }
  for (TTreeNode* node : sets) {
    Mirror& mirror = data.items[node];
    if (mirror.expanded == node->Expanded()) continue;
    ::SendMessageW(window, TVM_EXPAND, node->Expanded() ? TVE_EXPAND : TVE_COLLAPSE,
                   reinterpret_cast<LPARAM>(mirror.item));
    mirror.expanded = node->Expanded();
  }
  data.stale = false;
  if (adding) ::SendMessageW(window, WM_SETREDRAW, TRUE, 0);
  // The widget's code scrolled (MakeVisible, Clear): the control follows, and the widget takes
  // the row the control could show first.
  if (tree.TopItem != data.shownTop) {
    const std::vector<TTreeNode*> rows = tree.VisibleNodes();
    if (tree.TopItem >= 0 && tree.TopItem < static_cast<int>(rows.size()))
      ::SendMessageW(window, TVM_SELECTITEM, TVGN_FIRSTVISIBLE,
                     reinterpret_cast<LPARAM>(ItemOf(data, rows[static_cast<size_t>(tree.TopItem)])));
    ReadTop(tree);
  }
  ::InvalidateRect(window, nullptr, TRUE);
}

void SetShownSelected(HWND window, HTREEITEM item, bool selected) {
  if (!item) return;
  TVITEMW info{};
  info.mask = TVIF_STATE | TVIF_HANDLE;
  info.hItem = item;
  info.state = selected ? TVIS_SELECTED : 0;
  info.stateMask = TVIS_SELECTED;
  ::SendMessageW(window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
}

// The widget's selection as item states; the caret moves to the node chosen last when the
// widget's choice changed it (`moveCaret`), which also scrolls that node into view.
void ShowSelection(TTreeView& tree, bool moveCaret) {
  HWND window = HandleOf(tree);
  TreeData& data = D(tree);
  Syncing syncing(data);
  TTreeNode* chosen = tree.Selected();
  if (moveCaret && data.caret != chosen) {
    ::SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Realize(window, data, chosen)));
    data.caret = chosen;
  }
  std::vector<TTreeNode*> touched = data.shown;
  touched.insert(touched.end(), tree.Selections().begin(), tree.Selections().end());
  if (data.caret) touched.push_back(data.caret);
  for (TTreeNode* node : touched) SetShownSelected(window, Realize(window, data, node), node->Selected());
  data.shown = tree.Selections();
  ReadTop(tree);
}

void EnsureShown(TTreeView& tree) {
  if (D(tree).stale) ShowNodes(tree);
}

// A press of the mouse: the widget's OnMouseDown, then the control's button or the node's
// selection, as the widget's MouseDown does in the headless build.
void Press(TTreeView& tree, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TreeData& data = D(tree);
  EnsureShown(tree);
  const TPoint point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  TShiftState shift;
  shift.Ctrl = (wParam & MK_CONTROL) != 0;
  shift.Shift = (wParam & MK_SHIFT) != 0;
  const TMouseButton button = message == WM_RBUTTONDOWN ? TMouseButton::Right : TMouseButton::Left;
  if (!tree.Enabled()) return;
  std::shared_ptr<const bool> alive = tree.AliveToken();
  if (!tree.Fire(tree.OnMouseDown, &tree, button, shift, point.X, point.Y)) return;
  if (button != TMouseButton::Left) return;
  TVHITTESTINFO hit{};
  hit.pt = {point.X, point.Y};
  TTreeNode* node = NodeOf(window, reinterpret_cast<HTREEITEM>(
                                       ::SendMessageW(window, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))));
  if (!node || !(hit.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT)))
    return;
  if (hit.flags & TVHT_ONITEMBUTTON) {
    tree.SetExpanded(node, !node->Expanded());
    return;
  }
  if (message == WM_LBUTTONDBLCLK) {
    // A double click opens or closes a set, as the control's own does; it is a click too. Its
    // OnClick may have emptied the tree: the node is looked up again.
    tree.ClickNode(node, shift);
    if (!*alive) return;
    TVHITTESTINFO again{};
    again.pt = hit.pt;
    if (NodeOf(window, reinterpret_cast<HTREEITEM>(::SendMessageW(window, TVM_HITTEST, 0,
                                                                  reinterpret_cast<LPARAM>(&again)))) == node &&
        node->HasChildren())
      tree.SetExpanded(node, !node->Expanded());
    return;
  }
  if (node->Selected() && !shift.Ctrl && !shift.Shift && tree.Selections().size() > 1)
    data.pendingClick = node;
  else
    tree.ClickNode(node, shift);
  if (*alive && ::IsWindow(window)) DragArm(tree, window, {point.X, point.Y});
}

// The control moved its caret (keys, type-ahead): Shift extends the widget's selection among
// siblings, Ctrl only moves the caret, otherwise the node alone is chosen.
void CaretMoved(TTreeView& tree, TTreeNode* node) {
  TreeData& data = D(tree);
  data.caret = node;
  const TShiftState keys = KeyShift();
  if (node && keys.Ctrl && !keys.Shift) {
    ShowSelection(tree, false);
    return;
  }
  TShiftState shift;
  shift.Shift = keys.Shift;
  tree.Select(node, shift);
}

}  // namespace

void TreeCreated(Control& c, HWND window) {
  auto* data = new TreeData;
  Attach(c, window, data);
  TTreeView& tree = T(c);
  ApplyFont(c);
  ::SendMessageW(window, TVM_SETITEMHEIGHT, tree.ItemHeight, 0);
  ::SendMessageW(window, TVM_SETINDENT, tree.Indent, 0);
  ::SendMessageW(window, TVM_SETBKCOLOR, 0, c.Color());
  ::SendMessageW(window, TVM_SETTEXTCOLOR, 0, c.Font().Color);
  data->stale = true;
  ShowNodes(tree);
  ShowSelection(tree, true);
}

bool TreeChanged(Control& c, Change what) {
  TTreeView& tree = T(c);
  TreeData& data = D(c);
  HWND window = HandleOf(c);
  if (what == Change::Items && tree.Count() == 0) {
    Syncing syncing(data);
    ::SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    Forget(data);
    return true;
  }
  if (what == Change::Items) {
    // Appended nodes: the walk waits until the control is needed (its painting at the latest).
    if (!data.stale) ::InvalidateRect(window, nullptr, FALSE);
    data.stale = true;
    return true;
  }
  if (data.syncing > 0 && what == Change::Repaint) return true;
  switch (what) {
    case Change::Selection:
      EnsureShown(tree);
      ShowSelection(tree, true);
      return true;
    case Change::Repaint:
      ShowNodes(tree);  // open or closed sets, enabled states, code-driven scrolling
      return true;
    case Change::Font:
      ApplyFont(c);
      ::SendMessageW(window, TVM_SETITEMHEIGHT, tree.ItemHeight, 0);
      ::SendMessageW(window, TVM_SETTEXTCOLOR, 0, c.Font().Color);
      return true;
    case Change::Color:
      EnsureShown(tree);
      ::SendMessageW(window, TVM_SETBKCOLOR, 0, c.Color());
      return true;
    default: return false;
  }
}

bool TreeMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  TTreeView& tree = T(c);
  TreeData& data = D(c);
  std::shared_ptr<const bool> alive = tree.AliveToken();
  TTreeNode* pending = nullptr;
  if (message == WM_LBUTTONUP) std::swap(pending, data.pendingClick);
  bool dragged = false;
  const bool dragMessage = DragMessage(c, window, message, wParam, lParam, dragged);
  // A drop runs the target's handlers, which may close the window.
  if (!*alive) {
    result = 0;
    return true;
  }
  // No drag came of the press: it was a click (no handler ran meanwhile, so the node is there).
  if (pending && !dragged) tree.ClickNode(pending, {});
  if (dragMessage) {
    result = 0;
    return true;
  }
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      ::SetFocus(window);
      Press(tree, window, message, wParam, lParam);
      result = 0;
      return true;
    case WM_LBUTTONUP:
      result = 0;
      return true;
    case WM_PAINT:
      EnsureShown(tree);
      return false;
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SIZE:
      EnsureShown(tree);
      result = ::DefSubclassProc(window, message, wParam, lParam);
      // While our code fills or scrolls the control (a scroll bar that appears resizes it),
      // the widget's first row is what the code set; the walk reads it back at its end.
      if (data.syncing == 0) ReadTop(tree);
      return true;
    default: return false;
  }
}

bool TreeNotify(Control& c, NMHDR& header, LRESULT& result) {
  TTreeView& tree = T(c);
  TreeData& data = D(c);
  HWND window = HandleOf(c);
  switch (header.code) {
    case TVN_SELCHANGINGW:
      result = FALSE;  // "Return FALSE to allow the operation."
      return true;
    case TVN_ITEMEXPANDINGW: {
      // The keys or a double click open a set whose children are not in the control yet.
      auto& change = reinterpret_cast<NMTREEVIEWW&>(header);
      if ((change.action & TVE_EXPAND) && change.itemNew.lParam) {
        Syncing syncing(data);
        ShowChildren(window, data, reinterpret_cast<TTreeNode*>(change.itemNew.lParam));
      }
      result = FALSE;
      return true;
    }
    case TVN_SELCHANGEDW: {
      result = 0;
      if (data.syncing > 0) return true;
      auto& change = reinterpret_cast<NMTREEVIEWW&>(header);
      CaretMoved(tree, reinterpret_cast<TTreeNode*>(change.itemNew.lParam));
      return true;
    }
    case TVN_ITEMEXPANDEDW: {
      result = 0;
      if (data.syncing > 0) return true;
      auto& change = reinterpret_cast<NMTREEVIEWW&>(header);
      auto* node = reinterpret_cast<TTreeNode*>(change.itemNew.lParam);
      if (!node) return true;
      const bool expanded = (change.itemNew.state & TVIS_EXPANDED) != 0;
      data.items[node].expanded = expanded;
      {
        Syncing syncing(data);
        tree.SetExpanded(node, expanded);
      }
      ReadTop(tree);
      return true;
    }
    case NM_CUSTOMDRAW: {
      auto& draw = reinterpret_cast<NMTVCUSTOMDRAW&>(header);
      if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        result = CDRF_NOTIFYITEMDRAW;
        return true;
      }
      if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        // A parameter already chosen is shown disabled.
        auto* node = reinterpret_cast<TTreeNode*>(draw.nmcd.lItemlParam);
        if (node && !node->Enabled() && !node->Selected()) draw.clrText = ::GetSysColor(COLOR_GRAYTEXT);
        result = CDRF_DODEFAULT;
        return true;
      }
      result = CDRF_DODEFAULT;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ui::win32::native
