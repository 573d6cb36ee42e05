/*
 * Two widgets drawn through TCanvas: a combo box that keeps a list of texts and a selected index
 * (-1 when nothing is selected), and a button whose caption can have a picture from an image list
 * beside it. Setters store their state and report it through Changed or Invalidate. The user
 * actions, UserSelect and Click, do nothing on a disabled control and otherwise fire their events.
 * Paint lays everything out from ClientRect.
 */
#include "platform/ui/combo_box.h"

namespace ui {

// ---- TComboBox ----------------------------------------------------------------------------------

TComboBox::TComboBox(Control& parent) : Control(&parent, ControlKind::ComboBox) {
  color_ = clWindow;
  bounds_ = {0, 0, 145, 21};
  Created();
}

TComboBox::~TComboBox() { DestroyNative(); }

void TComboBox::SetItems(std::vector<WideString> items) {
  items_ = std::move(items);
  // A selection past the end of the new list is cleared; for example, index 3 with two new items
  // becomes -1. A lower index is kept as it is.
  if (itemIndex_ >= static_cast<int>(items_.size())) itemIndex_ = -1;
  Changed(Change::Items);
}

void TComboBox::SetItemIndex(int index) {
  // Out-of-range and unchanged indexes do nothing and report no change. OnChange is never fired
  // from here.
  if (index < -1 || index >= static_cast<int>(items_.size()) || index == itemIndex_) return;
  itemIndex_ = index;
  Changed(Change::Value);
}

WideString TComboBox::Text() const {
  return itemIndex_ >= 0 ? items_[static_cast<size_t>(itemIndex_)] : WideString();
}

void TComboBox::UserSelect(int index) {
  // The user cannot clear the selection with -1. OnChange fires even when the index is the one
  // already selected.
  if (!Enabled() || index < 0 || index >= static_cast<int>(items_.size())) return;
  SetItemIndex(index);
  Fire(OnChange, this);
}

void TComboBox::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  canvas.FillRect(r, Color());
  canvas.FrameRect(r, clBtnShadow);
  // The drop-down arrow at the right.
  const int arrow = r.Height() < 17 ? r.Height() : 17;
  const TRect button{r.Right - arrow, r.Top + 1, r.Right - 1, r.Bottom - 1};
  canvas.FillRect(button, clBtnFace);
  const int cx = (button.Left + button.Right) / 2, cy = (button.Top + button.Bottom) / 2;
  // Each of the four rows is one pixel shorter at both ends. The rows run from 7 pixels down to 1,
  // which draws a downward triangle.
  for (int i = 0; i < 4; ++i) canvas.Line(cx - 3 + i, cy - 1 + i, cx + 4 - i, cy - 1 + i, clBlack);
  TFont font = Font();
  if (!Enabled()) font.Color = clGrayText;
  const WideString text = Text();
  const TSize size = canvas.TextExtent(text, font);
  // The clip stops the text at the button's left edge.
  const TRect clip{r.Left + 1, r.Top + 1, button.Left, r.Bottom - 1};
  canvas.TextOut(r.Left + 3, (r.Height() - size.Height) / 2, text, font, clNone, &clip);
}

// ---- TBitBtn ------------------------------------------------------------------------------------

TBitBtn::TBitBtn(Control& parent) : Control(&parent, ControlKind::Button) {
  bounds_ = {0, 0, 75, 25};
  Created();
}

TBitBtn::~TBitBtn() { DestroyNative(); }

void TBitBtn::SetImage(TImageList* images, int index) {
  images_ = images;
  imageIndex_ = index;
  Invalidate();
}

void TBitBtn::Click() {
  if (!Enabled()) return;
  Fire(OnClick, this);
}

void TBitBtn::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  canvas.FillRect(r, Color());
  canvas.Line(r.Left, r.Top, r.Right - 1, r.Top, clBtnHighlight);
  canvas.Line(r.Left, r.Top, r.Left, r.Bottom - 1, clBtnHighlight);
  canvas.Line(r.Left, r.Bottom - 1, r.Right, r.Bottom - 1, clBtnShadow);
  canvas.Line(r.Right - 1, r.Top, r.Right - 1, r.Bottom, clBtnShadow);
  TFont font = Font();
  if (!Enabled()) font.Color = clGrayText;
  const TSize size = canvas.TextExtent(caption_, font);
  // The picture shows only when a list is set and it has a picture at imageIndex_.
  const bool picture = images_ && images_->Picture(imageIndex_);
  const int gap = picture ? 4 : 0;
  const int pictureWidth = picture ? images_->Width() : 0;
  // The picture, the gap and the text are centred together. With a width of 75, a 16-pixel
  // picture, a gap of 4 and 30 pixels of text, left = (75 - 50) / 2 = 12.
  const int left = (r.Width() - (pictureWidth + gap + size.Width)) / 2;
  if (picture)
    canvas.DrawImage(*images_, imageIndex_, left, (r.Height() - images_->Height()) / 2, Enabled());
  // The focus frame is inset by 3 pixels and is drawn only when the button is big enough for it.
  canvas.TextOut(left + pictureWidth + gap, (r.Height() - size.Height) / 2, caption_, font,
                 clNone, &r);  if (Focused() && r.Width() > 6 && r.Height() > 6)  // where Enter and Space act
    canvas.FrameRect({r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3}, clGray);
}

}  // namespace ui
