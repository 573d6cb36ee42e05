// Edit, button with a picture, tree view and list box, with the drag and drop between them.
// Like the other widgets, they keep their state here; the user's actions are entry points
// (Click, ClickNode, MouseDown, DropOn, ...) that the headless build's tests and the Win32
// backend call alike.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/ui.h"

namespace ui {

struct TShiftState {
  bool Ctrl = false;
  bool Shift = false;
};

using TMouseDownEvent =
    std::function<void(Component* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TDragOverEvent =
    std::function<void(Component* sender, Component* source, int x, int y, bool& accept)>;
using TDragDropEvent = std::function<void(Component* sender, Component* source, int x, int y)>;
// A typed character before it reaches the text; setting it to 0 takes it.
using TKeyPressEvent = std::function<void(Component* sender, char16_t& key)>;

class TEdit : public Control {
 public:
  explicit TEdit(Control& parent);
  ~TEdit() override;
  const WideString& Text() const { return caption_; }
  void SetText(const WideString& text);  // fires OnChange when it changes
  TNotifyEvent OnChange;
  TKeyPressEvent OnKeyPress;
  // User action: typing that leaves this text.
  void UserType(const WideString& text) { SetText(text); }
  // User action: a character typed (Enter is u'\r'); OnKeyPress sees it first. Gives the key
  // left for the edit itself, 0 when a handler took it.
  char16_t KeyPress(char16_t key);
  void Paint(TCanvas& canvas) override;
};

// A push button with an optional picture left of its caption.
class TButton : public Control {
 public:
  explicit TButton(Control& parent);
  ~TButton() override;
  void SetImage(TImageList* images, int index);
  TImageList* Images() const { return images_; }
  int ImageIndex() const { return imageIndex_; }
  TNotifyEvent OnClick;
  void Click();  // ignored when disabled
  void Paint(TCanvas& canvas) override;

 private:
  TImageList* images_ = nullptr;
  int imageIndex_ = -1;
};

class TTreeView;

class TTreeNode {
 public:
  const WideString& Text() const { return text_; }
  TTreeNode* Parent() const { return parent_; }
  bool HasChildren() const { return !children_.empty(); }
  const std::vector<std::unique_ptr<TTreeNode>>& Children() const { return children_; }
  bool Enabled() const { return enabled_; }
  bool Selected() const { return selected_; }
  bool Expanded() const { return expanded_; }
  int Index() const { return index_; }  // among its siblings

 private:
  friend class TTreeView;
  WideString text_;
  TTreeNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TTreeNode>> children_;
  bool enabled_ = true, selected_ = false, expanded_ = false;
  int index_ = 0;
};

// A tree whose nodes may be selected together with Ctrl (add or remove one) and Shift (a range),
// among the siblings of the node selected first.
class TTreeView : public Control {
 public:
  explicit TTreeView(Control& parent);
  ~TTreeView() override;

  TTreeNode* Add(TTreeNode* parent, const WideString& text);  // appended as the last child
  void Clear();
  bool Empty() const { return roots_.empty(); }
  int Count() const { return count_; }
  TTreeNode* First() const { return roots_.empty() ? nullptr : roots_.front().get(); }
  // Depth-first order: a node, its children, then its next sibling.
  TTreeNode* Next(TTreeNode* node) const;
  void SetNodeEnabled(TTreeNode* node, bool enabled);
  void SetExpanded(TTreeNode* node, bool expanded);
  // Opens the node's parents and scrolls its row into view.
  void MakeVisible(TTreeNode* node);

  // The selection, in the order the nodes were selected; Selected() is the last one chosen.
  const std::vector<TTreeNode*>& Selections() const { return selections_; }
  TTreeNode* Selected() const { return selections_.empty() ? nullptr : selections_.back(); }
  void Select(TTreeNode* node, TShiftState shift = {});  // null clears the selection

  int Indent = 19;
  int ItemHeight = 17;
  int TopItem = 0;  // rows scrolled out of view at the top
  // The node drawn on the row under a point of the client area, or null.
  TTreeNode* NodeAt(TPoint point) const;
  std::vector<TTreeNode*> VisibleNodes() const;  // rows in order (expanded parents' children)

  TNotifyEvent OnClick;
  TMouseDownEvent OnMouseDown;
  TDragOverEvent OnDragOver;

  // User actions: a mouse press (OnMouseDown, then selection and OnClick), a click on a node.
  void MouseDown(TPoint point, TShiftState shift = {}, TMouseButton button = TMouseButton::Left);
  void ClickNode(TTreeNode* node, TShiftState shift = {});
  void Paint(TCanvas& canvas) override;

 private:
  void Unselect(TTreeNode* node);
  std::vector<std::unique_ptr<TTreeNode>> roots_;
  std::vector<TTreeNode*> selections_;
  TTreeNode* anchor_ = nullptr;
  int count_ = 0;
};

class TListBox : public Control {
 public:
  explicit TListBox(Control& parent);
  ~TListBox() override;

  int Count() const { return static_cast<int>(items_.size()); }
  const std::vector<WideString>& Items() const { return items_; }
  const WideString& Item(int index) const;
  void SetItems(std::vector<WideString> items);  // selection and current item cleared
  void Insert(int index, const WideString& text);  // clamped into 0..Count
  void Delete(int index);
  void Move(int from, int to);  // to -1 or past the end: the end
  void Clear() { SetItems({}); }

  bool MultiSelect = true;
  bool ItemSelected(int index) const;
  void SetItemSelected(int index, bool selected);
  int ItemIndex() const { return itemIndex_; }  // the current item, -1 when none
  void SetItemIndex(int index);
  int ItemHeight = 13;
  int TopIndex = 0;
  // The item under a point of the client area, -1 when none.
  int ItemAtPos(TPoint point) const;

  TMouseDownEvent OnMouseDown;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;

  // User action: a press on the list (OnMouseDown, then the current item and the selection
  // change as a click makes them).
  void MouseDown(TPoint point, TShiftState shift = {}, TMouseButton button = TMouseButton::Left);
  void Paint(TCanvas& canvas) override;

 private:
  std::vector<WideString> items_;
  std::vector<char> selected_;
  int itemIndex_ = -1;
};

// A drag from `source` released over `target` at a point of the target's client area: the
// target's OnDragOver decides, then its OnDragDrop runs. True when it was accepted.
bool DragOver(Control& target, Component* source, TPoint point);
bool DropOn(Control& target, Component* source, TPoint point);

}  // namespace ui
