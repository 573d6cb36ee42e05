// Edit, button, tree view and list box: their state, the user's actions and their drawing.
#include "platform/ui/lists.h"

#include <algorithm>

namespace ui {

namespace {
// Returned by reference for an index out of range, so it has to outlive every call.
const WideString kNoText;
}

// ---- edit ----

TEdit::TEdit(Control& parent) : Control(&parent, ControlKind::Edit) {
  bounds_ = {0, 0, 121, 21};
  color_ = clWindow;
  Created();
}
TEdit::~TEdit() = default;

void TEdit::SetText(const WideString& text) {
  // The same text changes nothing and OnChange stays silent, so a handler that sets the same text
  // again does not fire it a second time.
  if (text == caption_) return;
  SetCaption(text);
  Fire(OnChange, this);
}

char16_t TEdit::KeyPress(char16_t key) {
  if (!Enabled()) return 0;
  // A disabled edit takes no keys. When Fire reports false, the key counts as taken and 0 is given
  // back.
  if (!Fire(OnKeyPress, this, key)) return 0;
  return key;
}

void TEdit::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  canvas.FillRect(r, Color());
  canvas.FrameRect(r, clBtnShadow);
  const TRect inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  // The text starts 4 pixels in and is centred vertically (height 21 with a text 13 high gives y
  // 4). It is clipped to the inside of the frame, so a long text cannot draw over the frame.
  canvas.TextOut(4, (r.Height() - canvas.TextExtent(caption_, Font()).Height) / 2, caption_, Font(),
                 clNone, &inner);
}

// ---- button ----

TButton::TButton(Control& parent) : Control(&parent, ControlKind::PushButton) {
  bounds_ = {0, 0, 75, 25};
  Created();
}
TButton::~TButton() = default;

// The index is not checked here; Paint draws a picture only when the list has one at that index.
void TButton::SetImage(TImageList* images, int index) {
  images_ = images;
  imageIndex_ = index;
  Invalidate();
}

void TButton::Click() {
  if (!Enabled()) return;
  Fire(OnClick, this);
}

void TButton::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  canvas.GradientFill(r, 0xFDFDFD, 0xE5E5E5, true);
  canvas.FrameRect(r, Enabled() ? 0xADADAD : 0xBFBFBF);
  const TSize text = canvas.TextExtent(caption_, Font());
  const bool picture = images_ && images_->Picture(imageIndex_);
  const int pictureWidth = picture ? images_->Width() + 4 : 0;
  // Picture and text are centred as one block, with a 4-pixel gap after the picture: width 75, a
  // text 30 wide and pictures 16 wide give pictureWidth 20, the picture at 12 and the text at 32.
  int x = (r.Width() - text.Width - pictureWidth) / 2;
  if (picture) {
    canvas.DrawImage(*images_, imageIndex_, x, (r.Height() - images_->Height()) / 2, Enabled());
    x += pictureWidth;
  }
  TFont font = Font();
  // A disabled caption turns grey; the picture is dimmed through DrawImage's enabled flag.
  if (!Enabled()) font.Color = clGrayText;
  // The focus frame sits 3 pixels in and is drawn only when both sides exceed 6, so the inset
  // rectangle stays non-empty.
  canvas.TextOut(x, (r.Height() - text.Height) / 2, caption_, font);  if (Focused() && r.Width() > 6 && r.Height() > 6)  // where Enter and Space act
    canvas.FrameRect({r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3}, clGray);
}

// ---- tree view ----

TTreeView::TTreeView(Control& parent) : Control(&parent, ControlKind::TreeView) {
  bounds_ = {0, 0, 121, 97};
  color_ = clWindow;
  Created();
}
TTreeView::~TTreeView() = default;

TTreeNode* TTreeView::Add(TTreeNode* parent, const WideString& text) {
  auto node = std::make_unique<TTreeNode>();
  node->text_ = text;
  node->parent_ = parent;
  auto& list = parent ? parent->children_ : roots_;
  // index_ is the node's place among its siblings, and Next and Select use it to find neighbours.
  // Nodes are only ever appended, so it stays equal to the position. count_ counts nodes at every
  // depth.
  node->index_ = static_cast<int>(list.size());
  list.push_back(std::move(node));
  ++count_;
  Changed(Change::Items);
  return list.back().get();
}

void TTreeView::Clear() {
  // The selection pointers and the anchor are dropped before roots_ frees the nodes they point at.
  selections_.clear();
  anchor_ = nullptr;
  roots_.clear();
  count_ = 0;
  TopItem = 0;
  Changed(Change::Items);
}

// A pre-order walk that ignores Expanded: the first child, else the next sibling, else the next
// sibling of the nearest ancestor that has one. For roots A (children A1, A2) and B, the order is
// A, A1, A2, B, then null.
TTreeNode* TTreeView::Next(TTreeNode* node) const {
  if (!node) return nullptr;
  if (!node->children_.empty()) return node->children_.front().get();
  while (node) {
    const auto& siblings = node->parent_ ? node->parent_->children_ : roots_;
    if (static_cast<size_t>(node->index_ + 1) < siblings.size())
      return siblings[node->index_ + 1].get();
    node = node->parent_;
  }
  return nullptr;
}

void TTreeView::SetNodeEnabled(TTreeNode* node, bool enabled) {
  if (!node || node->enabled_ == enabled) return;
  node->enabled_ = enabled;
  Changed(Change::Repaint);
}

void TTreeView::SetExpanded(TTreeNode* node, bool expanded) {
  if (!node || node->expanded_ == expanded) return;
  // TopItem is left as it is, even when rows vanish.
  node->expanded_ = expanded;
  Changed(Change::Repaint);
}

void TTreeView::MakeVisible(TTreeNode* node) {
  if (!node) return;
  // Ancestors are opened directly, without a repaint each, so the node is sure to be among
  // VisibleNodes; a single repaint follows.
  for (TTreeNode* p = node->parent_; p; p = p->parent_) p->expanded_ = true;
  const std::vector<TTreeNode*> rows = VisibleNodes();
  const int row = static_cast<int>(std::find(rows.begin(), rows.end(), node) - rows.begin());
  // The number of rows that fit, at least 1. Height 100 and ItemHeight 17 give 5, so from TopItem
  // 0, row 7 scrolls TopItem to 3 and sits on the last row shown.
  const int shown = std::max(1, Height() / ItemHeight);
  if (row < TopItem) TopItem = row;
  else if (row >= TopItem + shown) TopItem = row - shown + 1;
  Changed(Change::Repaint);
}

// Removes one node from the selection without a change notice; the caller sends it.
void TTreeView::Unselect(TTreeNode* node) {
  node->selected_ = false;
  selections_.erase(std::remove(selections_.begin(), selections_.end(), node), selections_.end());
}

void TTreeView::Select(TTreeNode* node, TShiftState shift) {
  // Ctrl and Shift act only when the node shares a parent with the anchor. Any other case,
  // including a null node, is a plain click that replaces the selection and makes the node the
  // anchor. Ctrl wins over Shift.
  const bool sibling = node && anchor_ && anchor_->parent_ == node->parent_;
  if (node && shift.Ctrl && sibling) {
    // Ctrl toggles one node and leaves the anchor where it was.
    if (node->selected_) {
      Unselect(node);
    } else {
      node->selected_ = true;
      selections_.push_back(node);
    }
  } else if (node && shift.Shift && sibling) {
    for (TTreeNode* n : selections_) n->selected_ = false;
    selections_.clear();
    const auto& siblings = node->parent_ ? node->parent_->children_ : roots_;
    // Shift replaces the selection with the run from the anchor to the node, walking toward the
    // node so it is added last and becomes Selected(): an anchor at 4 and a node at 1 give 4, 3,
    // 2, 1.
    const int step = node->index_ >= anchor_->index_ ? 1 : -1;
    for (int i = anchor_->index_;; i += step) {
      siblings[i]->selected_ = true;
      selections_.push_back(siblings[i].get());
      if (i == node->index_) break;
    }
  } else {
    for (TTreeNode* n : selections_) n->selected_ = false;
    selections_.clear();
    if (node) {
      node->selected_ = true;
      selections_.push_back(node);
    }
    anchor_ = node;
  }
  Changed(Change::Selection);
}

std::vector<TTreeNode*> TTreeView::VisibleNodes() const {
  std::vector<TTreeNode*> rows;
  std::vector<TTreeNode*> stack;
  // An explicit stack with children pushed in reverse, so they pop in order; the children of
  // collapsed nodes never enter it.
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    TTreeNode* node = stack.back();
    stack.pop_back();
    rows.push_back(node);
    if (node->expanded_)
      for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it)
        stack.push_back(it->get());
  }
  return rows;
}

TTreeNode* TTreeView::NodeAt(TPoint point) const {
  if (point.X < 0 || point.Y < 0 || point.X >= Width() || point.Y >= Height()) return nullptr;
  const std::vector<TTreeNode*> rows = VisibleNodes();
  // The row under the point is counted from TopItem: Y 40 with ItemHeight 17 is row TopItem + 2.
  const size_t row = static_cast<size_t>(TopItem + point.Y / ItemHeight);
  return row < rows.size() ? rows[row] : nullptr;
}

void TTreeView::MouseDown(TPoint point, TShiftState shift, TMouseButton button) {
  if (!Enabled()) return;
  // OnMouseDown runs first for any button, and nothing more happens when Fire reports false. Only
  // the left button selects.
  if (!Fire(OnMouseDown, this, button, shift, point.X, point.Y)) return;
  if (button != TMouseButton::Left) return;
  if (TTreeNode* node = NodeAt(point)) {
    int depth = 0;
    for (TTreeNode* p = node->parent_; p; p = p->parent_) ++depth;
    // The button left of a node with children opens or closes it.
    if (node->HasChildren() && point.X < depth * Indent + 16) {
      SetExpanded(node, !node->expanded_);
      return;
    }
    ClickNode(node, shift);
  }
}

void TTreeView::ClickNode(TTreeNode* node, TShiftState shift) {
  // Checks Enabled itself, since it is also called directly as a user action.
  if (!Enabled()) return;
  Select(node, shift);
  Fire(OnClick, this);
}

void TTreeView::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  canvas.FillRect(r, Color());
  const std::vector<TTreeNode*> rows = VisibleNodes();
  int y = 0;
  // Draws from TopItem until a row starts below the client area.
  for (size_t i = static_cast<size_t>(std::max(TopItem, 0)); i < rows.size() && y < r.Bottom; ++i) {
    TTreeNode* node = rows[i];
    int depth = 0;
    for (TTreeNode* p = node->parent_; p; p = p->parent_) ++depth;
    const int x = depth * Indent;
    if (node->HasChildren()) {
      // The expander box holds a minus sign; a vertical stroke turns it into a plus while the node
      // is collapsed.
      const TRect box{x + 4, y + 4, x + 13, y + 13};
      canvas.FillRect(box, clWindow);
      canvas.FrameRect(box, clBtnShadow);
      canvas.Line(box.Left + 2, y + 8, box.Right - 2, y + 8, clWindowText);
      if (!node->expanded_) canvas.Line(x + 8, box.Top + 2, x + 8, box.Bottom - 2, clWindowText);
    }
    TFont font = Font();
    const TSize extent = canvas.TextExtent(node->text_, font);
    // The label highlight spans the text width plus 4 pixels and starts 18 pixels past the indent.
    const TRect label{x + 18, y, x + 22 + extent.Width, y + ItemHeight};
    // The selected look wins over the disabled grey.
    if (node->selected_) {
      canvas.FillRect(label, clHighlight);
      font.Color = clHighlightText;
    } else if (!node->enabled_) {
      font.Color = clGrayText;
    }
    canvas.TextOut(label.Left + 2, y + (ItemHeight - extent.Height) / 2, node->text_, font);
    y += ItemHeight;
  }
}

// ---- list box ----

TListBox::TListBox(Control& parent) : Control(&parent, ControlKind::ListBox) {
  bounds_ = {0, 0, 121, 97};
  color_ = clWindow;
  Created();
}
TListBox::~TListBox() = default;

const WideString& TListBox::Item(int index) const {
  return index >= 0 && index < Count() ? items_[index] : kNoText;
}

void TListBox::SetItems(std::vector<WideString> items) {
  items_ = std::move(items);
  // selected_ holds one flag per item and is kept the same length as items_ by every edit below;
  // here all flags start cleared.
  selected_.assign(items_.size(), 0);
  itemIndex_ = -1;
  TopIndex = 0;
  Changed(Change::Items);
}

void TListBox::Insert(int index, const WideString& text) {
  // Clamping turns any index past the end into an append: 10 into 3 items inserts at 3.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, text);
  selected_.insert(selected_.begin() + index, 0);
  // The current item keeps pointing at the same text when an item goes in at or before it.
  if (itemIndex_ >= index) ++itemIndex_;
  Changed(Change::Items);
}

void TListBox::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  selected_.erase(selected_.begin() + index);
  // Deleting the current item leaves none current; a current item after the deleted one shifts
  // down by one.
  if (itemIndex_ == index) itemIndex_ = -1;
  else if (itemIndex_ > index) --itemIndex_;
  Changed(Change::Items);
}

void TListBox::Move(int from, int to) {
  if (from < 0 || from >= Count()) return;
  // An out-of-range target means the last index; after the erase, inserting at Count()-1 of the
  // shorter list puts the item at the end.
  if (to < 0 || to >= Count()) to = Count() - 1;
  if (from == to) return;
  WideString text = std::move(items_[from]);
  // The selection flag travels with its text; the current item follows only when it is the item
  // being moved.
  const char selected = selected_[from];
  items_.erase(items_.begin() + from);
  selected_.erase(selected_.begin() + from);
  items_.insert(items_.begin() + to, std::move(text));
  selected_.insert(selected_.begin() + to, selected);
  if (itemIndex_ == from) itemIndex_ = to;
  Changed(Change::Items);
}

bool TListBox::ItemSelected(int index) const {
  return index >= 0 && index < Count() && selected_[index];
}

void TListBox::SetItemSelected(int index, bool selected) {
  // The flags are chars, so they are compared as bool; no notice is sent when nothing changes.
  if (index < 0 || index >= Count() || (selected_[index] != 0) == selected) return;
  selected_[index] = selected;
  Changed(Change::Selection);
}

void TListBox::SetItemIndex(int index) {
  // Any invalid index means none; the notice fires even when the index is unchanged.
  if (index < -1 || index >= Count()) index = -1;
  itemIndex_ = index;
  Changed(Change::Selection);
}

int TListBox::ItemAtPos(TPoint point) const {
  if (point.X < 0 || point.Y < 0 || point.X >= Width() || point.Y >= Height()) return -1;
  // TopIndex 2, Y 30 and ItemHeight 13 give item 4.
  const int index = TopIndex + point.Y / ItemHeight;
  return index < Count() ? index : -1;
}

void TListBox::MouseDown(TPoint point, TShiftState shift, TMouseButton button) {
  if (!Enabled()) return;
  if (!Fire(OnMouseDown, this, button, shift, point.X, point.Y)) return;
  const int index = ItemAtPos(point);
  if (index < 0 || button != TMouseButton::Left) return;
  // Ctrl toggles the clicked item. Shift selects the run between the current item and the clicked
  // one and clears the rest (current 5, click 2: items 2 to 5). Without MultiSelect, or with Shift
  // but no current item, a click selects just that item.
  if (MultiSelect && shift.Ctrl) {
    selected_[index] = !selected_[index];
  } else if (MultiSelect && shift.Shift && itemIndex_ >= 0) {
    std::fill(selected_.begin(), selected_.end(), 0);
    for (int i = std::min(index, itemIndex_); i <= std::max(index, itemIndex_); ++i) selected_[i] = 1;
  } else {
    std::fill(selected_.begin(), selected_.end(), 0);
    selected_[index] = 1;
  }
  // The clicked item becomes current in every case, so the next Shift range starts from it.
  itemIndex_ = index;
  Changed(Change::Selection);
}

void TListBox::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  canvas.FillRect(r, Color());
  int y = 0;
  for (int i = std::max(TopIndex, 0); i < Count() && y < r.Bottom; ++i, y += ItemHeight) {
    TFont font = Font();
    if (selected_[i]) {
      // The highlight covers the full row width, unlike the tree's label-only highlight.
      canvas.FillRect({0, y, r.Right, y + ItemHeight}, clHighlight);
      font.Color = clHighlightText;
    }
    canvas.TextOut(2, y + (ItemHeight - canvas.TextExtent(items_[i], font).Height) / 2, items_[i], font);
  }
}

// ---- drag and drop ----

bool DragOver(Control& target, Component* source, TPoint point) {
  // Only tree views and list boxes with an OnDragOver handler can accept. accept starts false, so
  // a handler that never sets it refuses.
  bool accept = false;
  if (!target.Enabled()) return false;
  if (target.Kind() == ControlKind::TreeView) {
    auto& tree = static_cast<TTreeView&>(target);
    if (!tree.OnDragOver) return false;
    tree.Fire(tree.OnDragOver, &tree, source, point.X, point.Y, accept);
  } else if (target.Kind() == ControlKind::ListBox) {
    auto& list = static_cast<TListBox&>(target);
    if (!list.OnDragOver) return false;
    list.Fire(list.OnDragOver, &list, source, point.X, point.Y, accept);
  }
  return accept;
}

bool DropOn(Control& target, Component* source, TPoint point) {
  // The token catches an OnDragOver that destroyed the target, so the drop never runs on a control
  // that is gone.
  auto alive = target.AliveToken();
  if (!DragOver(target, source, point) || !*alive) return false;
  // Only list boxes get OnDragDrop; an accepted drop on a tree view returns true with no drop
  // event.
  if (target.Kind() == ControlKind::ListBox) {
    auto& list = static_cast<TListBox&>(target);
    list.Fire(list.OnDragDrop, &list, source, point.X, point.Y);
  }
  return true;
}

}  // namespace ui
