// A drop-down list: one of a fixed set of texts is chosen. Code that sets the item index fires
// nothing; a choice of the user fires OnChange.
#pragma once

#include <vector>

#include "platform/ui/ui.h"

namespace ui {

class TComboBox : public Control {
 public:
  explicit TComboBox(Control& parent);
  ~TComboBox() override;

  const std::vector<WideString>& Items() const { return items_; }
  // Keeps the index within the new items (-1 when it no longer fits).
  void SetItems(std::vector<WideString> items);
  int ItemIndex() const { return itemIndex_; }
  // -1 or an index of the items; anything else is ignored.
  void SetItemIndex(int index);
  // The text of the chosen item, empty with none.
  WideString Text() const;
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int count) { dropDownCount_ = count < 1 ? 1 : count; }

  TNotifyEvent OnChange;
  // User action: chooses an item from the list (ignored when disabled or out of range); fires
  // OnChange also when the same item is chosen again, as the list does.
  void UserSelect(int index);
  void Paint(TCanvas& canvas) override;

 private:
  std::vector<WideString> items_;
  int itemIndex_ = -1;
  int dropDownCount_ = 8;
};

// A push button with a picture of an image list at the left of its caption.
class TBitBtn : public Control {
 public:
  explicit TBitBtn(Control& parent);
  ~TBitBtn() override;
  TImageList* Images() const { return images_; }
  int ImageIndex() const { return imageIndex_; }
  void SetImage(TImageList* images, int index);
  TNotifyEvent OnClick;
  // User action: a click (ignored when disabled).
  void Click();
  void Paint(TCanvas& canvas) override;

 private:
  TImageList* images_ = nullptr;
  int imageIndex_ = -1;
};

}  // namespace ui
