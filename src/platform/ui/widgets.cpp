// The widgets' state and rules, shared by both backends: every setter clamps, ignores an unchanged
// value and only then tells the backend and fires the event.
#include <algorithm>
#include <utility>

#include "platform/ui/backend.h"
#include "platform/ui/ui.h"

namespace ui {

// ---- Component --------------------------------------------------------------------------------

Component::Component() : alive_(std::make_shared<bool>(true)) {}
// The alive flag is shared, so anything holding a copy of it sees false once the component is gone
// and can stop before touching its members.
Component::~Component() { *alive_ = false; }

// ---- Control ----------------------------------------------------------------------------------

Control::Control(Control* parent, ControlKind kind) : kind_(kind), parent_(parent) {
  if (parent_) {
    parent_->children_.push_back(this);
    font_ = parent_->font_;
    color_ = parent_->color_;
  }
}

// The order matters. The backend hears of the destruction while the control is still linked into
// the tree. Children are only unhooked, not deleted, so they never reach a freed parent. parent_
// is still set after the sibling removal, so Form() can still find the owning form and clear its
// active control.
Control::~Control() {
  DestroyNative();
  for (Control* child : children_) child->parent_ = nullptr;
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  if (parent_) {  // a form being destroyed is no TForm any more here
    if (TForm* form = Form(); form && form->activeControl_ == this) form->activeControl_ = nullptr;
  }
}

// The call can be repeated safely because created_ guards it. The flag is cleared before the
// backend call, so any Changed raised while the native side is torn down is dropped.
void Control::DestroyNative() {
  if (!created_) return;
  created_ = false;
  backend::ControlDestroying(*this);
}

// Constructors call this last, once bounds and state are set, so the backend builds the native
// side from the final initial values.
void Control::Created() {
  created_ = true;
  backend::ControlCreated(*this);
}

// Before Created or after DestroyNative, setters still update the state but nothing reaches the
// backend.
void Control::Changed(Change what) {
  if (created_) backend::ControlChanged(*this, what);
}

// Walks up to the root. The result is null when the root is not a form, for example a control
// whose parent was destroyed and left it detached.
TForm* Control::Form() {
  Control* c = this;
  while (c->parent_) c = c->parent_;
  return c->kind_ == ControlKind::Form ? static_cast<TForm*>(c) : nullptr;
}

// Form sizes are also held at their minimum. For example, with minWidth_ 200, SetBounds(10, 10,
// 150, 100) gives width 200. A pure move only reports Change::Bounds. A change of size also
// recomputes derived sizes, lays out the children and, for a form, fires OnResize after the
// children are placed.
void Control::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (kind_ == ControlKind::Form) {
    auto* form = static_cast<TForm*>(this);
    width = std::max(width, form->minWidth_);
    height = std::max(height, form->minHeight_);
  }
  const TRect next{left, top, left + width, top + height};
  if (next == bounds_) return;
  const bool resized = next.Width() != bounds_.Width() || next.Height() != bounds_.Height();
  bounds_ = next;
  Changed(Change::Bounds);
  if (!resized) return;
  BoundsChanged();
  Realign();
  if (kind_ == ControlKind::Form) Fire(static_cast<TForm*>(this)->OnResize, this);
}

// Alignment is applied by the parent's layout, so the parent realigns. A control set back to None
// keeps whatever bounds the last layout gave it.
void Control::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_) parent_->Realign();
}

// Records the current gaps to the parent's client right and bottom edges, and Realign keeps these
// gaps. For example, client right 300 and control right 280 give anchorRight_ 20. Later SetBounds
// calls do not update the gaps, so anchors are set once the control is placed.
void Control::SetAnchors(const TAnchors& anchors) {
  anchors_ = anchors;
  if (!parent_) return;
  const TRect area = parent_->ClientRect();
  anchorRight_ = area.Right - bounds_.Right;
  anchorBottom_ = area.Bottom - bounds_.Bottom;
}

// Anchored children are placed against the full client rect, before and independent of the space
// the aligned children take. They are moved even when hidden, while hidden aligned children are
// skipped and take no space.
void Control::Realign() {
  TRect area = ClientRect();
  // Anchored children first: they keep their distances to the edges they follow.
  for (Control* c : children_) {
    if (c->align_ != TAlign::None || (!c->anchors_.Right && !c->anchors_.Bottom)) continue;
    TRect r = c->bounds_;
    // With a left anchor as well, the left edge stays and the control stretches. Otherwise it
    // moves and keeps its width. For example, area.Right 400 and anchorRight_ 20 give a right edge
    // of 380, and a 50-wide control then gets Left 330. The max keeps the width from going
    // negative.
    if (c->anchors_.Right) {
      const int right = area.Right - c->anchorRight_;
      r.Left = c->anchors_.Left ? r.Left : right - c->Width();
      r.Right = std::max(right, r.Left);
    }
    if (c->anchors_.Bottom) {
      const int bottom = area.Bottom - c->anchorBottom_;
      r.Top = c->anchors_.Top ? r.Top : bottom - c->Height();
      r.Bottom = std::max(bottom, r.Top);
    }
    // If this resizes the child, SetBounds lays out the child's own children in turn.
    c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
  auto place = [](Control* c, int l, int t, int w, int h) { c->SetBounds(l, t, w, h); };
  // Top and bottom bars are taken first, so they span the full width, and left and right bars fit
  // between them. Within a pass, children go in list order, each shrinking the remaining area.
  for (TAlign pass : {TAlign::Top, TAlign::Bottom, TAlign::Left, TAlign::Right, TAlign::Client}) {
    for (Control* c : children_) {
      if (c->align_ != pass || !c->visible_) continue;
      switch (pass) {
        case TAlign::Top:
          // A top-aligned child keeps its own height and is stretched to the remaining width. The
          // area's top then moves down past it.
          place(c, area.Left, area.Top, area.Width(), c->Height());
          area.Top += c->Height();
          break;
        case TAlign::Bottom:
          place(c, area.Left, area.Bottom - c->Height(), area.Width(), c->Height());
          area.Bottom -= c->Height();
          break;
        case TAlign::Left:
          place(c, area.Left, area.Top, c->Width(), area.Height());
          area.Left += c->Width();
          break;
        case TAlign::Right:
          place(c, area.Right - c->Width(), area.Top, c->Width(), area.Height());
          area.Right -= c->Width();
          break;
        default:
          // A Client child gets whatever is left. When the earlier bars overflow the area, this
          // becomes zero size instead of negative. Several Client children all get the same rect.
          place(c, area.Left, area.Top, std::max(area.Width(), 0), std::max(area.Height(), 0));
          break;
      }
    }
  }
}

// Only an aligned child changes the parent's layout when shown or hidden, because a hidden aligned
// child frees its space.
void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Changed(Change::Visible);
  if (parent_ && align_ != TAlign::None) parent_->Realign();
}

// True only when this control and every ancestor are visible.
bool Control::Showing() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed(Change::Enabled);
}

// The control stops following its parent even when the colour is unchanged. Direct children that
// still follow are assigned here without going through SetColor, so their parentColor_ stays set.
// An unchanged colour returns before any child is touched.
void Control::SetColor(TColor color) {
  parentColor_ = false;
  if (color == color_) return;
  color_ = color;
  Changed(Change::Color);
  // Children that never got a colour of their own follow.
  for (Control* child : children_)
    if (child->parentColor_ && child->color_ != color) {
      child->color_ = color;
      child->Changed(Change::Color);
    }
}

// A label's auto size depends on its font, so it refits.
void Control::SetFont(const TFont& font) {
  if (font == font_) return;
  font_ = font;
  Changed(Change::Font);
  if (kind_ == ControlKind::Label) static_cast<TLabel*>(this)->Fit();
}

// Hint, ShowHint and the accessible name all report Change::Hint, so the backend refreshes them
// together.
void Control::SetHint(const WideString& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  Changed(Change::Hint);
}

void Control::SetShowHint(bool show) {
  if (show == showHint_) return;
  showHint_ = show;
  Changed(Change::Hint);
}

void Control::SetAccessibleName(const WideString& name) {
  if (name == accessibleName_) return;
  accessibleName_ = name;
  Changed(Change::Hint);
}

// A label refits because its auto size follows the caption.
void Control::SetCaption(const WideString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed(Change::Caption);
  if (kind_ == ControlKind::Label) static_cast<TLabel*>(this)->Fit();
}

// Only records the control as the form's active control and tells the backend about this control.
// A control with no form is ignored, and enabled or visible state is not checked.
void Control::SetFocus() {
  TForm* form = Form();
  if (!form) return;
  form->activeControl_ = this;
  Changed(Change::Focus);
}

// Compares against the root form's active control, so a detached control is never focused.
bool Control::Focused() const {
  const Control* c = this;
  while (c->parent_) c = c->parent_;
  return c->kind_ == ControlKind::Form && static_cast<const TForm*>(c)->activeControl_ == this;
}

void Control::Invalidate() { Changed(Change::Repaint); }

void Control::Paint(TCanvas& canvas) { canvas.FillRect(ClientRect(), color_); }

// ---- TForm ------------------------------------------------------------------------------------

namespace {
// The one driver for all forms is built on first use. It is empty until SetModalDriver stores one.
TForm::ModalDriver& Driver() {
  static TForm::ModalDriver driver;
  return driver;
}

// Every form alive, so that a modal showing can reach the others.
std::vector<TForm*>& AllForms() {
  // Forms add themselves at the end of their constructor and remove themselves in their
  // destructor.
  static std::vector<TForm*> forms;
  return forms;
}

// For the length of a modal showing: every other form of the plug-in that is enabled is
// disabled (so its events cannot re-enter the modal form or act on what it edits), the modal
// form itself is enabled (an outer modal showing may have disabled it), and afterwards exactly
// the forms changed here get their state back, those destroyed meanwhile left alone.
class ModalScope {
 public:
  // The forms to change are all gathered before any SetEnabled runs, so no backend call is made
  // while AllForms is being walked. For example, with A enabled, B disabled and modal form M
  // disabled by an outer modal showing, A is recorded as was=true and disabled, M as was=false and
  // enabled, and B is untouched.
  explicit ModalScope(TForm& modal) {
    for (TForm* form : AllForms()) {
      const bool wanted = form == &modal;
      if (form->Enabled() == wanted) continue;
      changed_.push_back({form, form->AliveToken(), form->Enabled()});
    }
    for (const Changed& c : changed_) c.form->SetEnabled(c.form == &modal);
  }
  // Only recorded forms are restored, and only if still alive. Forms created during the modal
  // showing are left as they are.
  ~ModalScope() {
    for (const Changed& c : changed_)
      if (*c.alive) c.form->SetEnabled(c.was);
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  struct Changed {
    // The raw pointer is used only while the alive token still reads true.
    TForm* form;
    std::shared_ptr<const bool> alive;
    bool was;
  };
  std::vector<Changed> changed_;
};
}  // namespace

// A form has no parent and starts hidden. The outer size is the client size plus frame_, but not
// below the minimum, and the client size is then taken back from that size. For example,
// ClientWidth 100, a frame width of 16 and MinWidth 200 give width 200 and clientWidth_ 184.
// bounds_ is set directly, so no layout or OnResize runs here.
TForm::TForm(const TFormArgs& args) : Control(nullptr, ControlKind::Form) {
  className_ = args.ClassName;
  caption_ = args.Caption;
  parentWindow_ = args.ParentWindow;
  toolWindow_ = args.ToolWindow;
  sizeable_ = args.Sizeable;
  maximizeBox_ = args.MaximizeBox;
  position_ = args.Position;
  minWidth_ = std::max(args.MinWidth, 0);
  minHeight_ = std::max(args.MinHeight, 0);
  color_ = args.Color;
  font_ = args.Font;
  visible_ = false;
  clientWidth_ = std::max(args.ClientWidth, 0);
  clientHeight_ = std::max(args.ClientHeight, 0);
  bounds_ = {0, 0, std::max(clientWidth_ + frame_.Width, minWidth_),
             std::max(clientHeight_ + frame_.Height, minHeight_)};
  clientWidth_ = bounds_.Width() - frame_.Width;
  clientHeight_ = bounds_.Height() - frame_.Height;
  Created();
  AllForms().push_back(this);
}

// DestroyNative runs here, while the object is still a TForm for the backend. Control's destructor
// then finds created_ false and does nothing native.
TForm::~TForm() {
  auto& forms = AllForms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  DestroyNative();
}

os::WindowHandle TForm::Handle() const { return NativeHandle(); }

// Only a real change of owner reaches the backend.
void TForm::SetParentWindow(os::WindowHandle owner) {
  if (owner == parentWindow_) return;
  parentWindow_ = owner;
  Changed(Change::Owner);
}

void TForm::SetClientSize(int width, int height) {
  // Goes through SetBounds, so the minimum size still applies. The client size BoundsChanged then
  // derives may be larger than asked.
  SetBounds(Left(), Top(), std::max(width, 0) + frame_.Width, std::max(height, 0) + frame_.Height);
}

// Change::MinSize is reported before the bounds are reapplied, so the backend has the new limit
// when the size change arrives.
void TForm::SetMinSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == minWidth_ && height == minHeight_) return;
  minWidth_ = width;
  minHeight_ = height;
  Changed(Change::MinSize);
  SetBounds(Left(), Top(), Width(), Height());  // grows to the minimum when below it
}

void TForm::BoundsChanged() {
  // The client size is never negative, even if the outer size is smaller than the frame.
  clientWidth_ = std::max(Width() - frame_.Width, 0);
  clientHeight_ = std::max(Height() - frame_.Height, 0);
  // OnResize runs after the children are placed (Control::SetBounds).
}

// Routed through SetBounds, so a user resize gets the same minimum, layout and OnResize as one
// made in code.
void TForm::UserResize(int width, int height) { SetBounds(Left(), Top(), width, height); }

void TForm::SetVisible(bool visible) {
  if (visible == visible_) return;
  if (visible) {
    // OnShow runs before the form is marked visible. A false result from Fire ends the call before
    // any member is touched.
    if (!Fire(OnShow, this)) return;
    if (visible_) return;  // the handler showed it already
    // If the backend cannot give the owner's rect, placed_ stays false and the next showing tries
    // again. For example, owner (100, 100, 800x600) and form 400x300 give a position of (300,
    // 250). That is a move only, so no OnResize fires.
    if (position_ == TPosition::OwnerCenter && !placed_) {
      // Centred over the owner on the first showing; later showings keep where the user put it.
      TRect owner;
      if (backend::OwnerRect(parentWindow_, owner)) {
        placed_ = true;
        SetBounds(owner.Left + (owner.Width() - Width()) / 2, owner.Top + (owner.Height() - Height()) / 2,
                  Width(), Height());
      }
    }
    visible_ = true;
  } else {
    // Hiding fires no event here.
    visible_ = false;
  }
  Changed(Change::Visible);
}

void TForm::Close() {
  // The flag stops an OnClose handler that calls Close from starting a second close.
  if (inClose_) return;
  inClose_ = true;
  std::shared_ptr<const bool> alive = AliveToken();
  // With no change from the handler the form is hidden. A handler that sets None keeps it open.
  TCloseAction action = TCloseAction::Hide;
  const bool stillHere = Fire(OnClose, this, action);
  // If the handler destroyed the form, the call ends without writing any member.
  if (!stillHere || !*alive) return;
  inClose_ = false;
  if (action == TCloseAction::None) return;
  if (modalResult_ == 0) modalResult_ = 2;  // a modal showing ends as cancelled
  Hide();
}

int TForm::ShowModal() {
  // A form already shown, modal or not, is not made modal on top of itself: that would nest a
  // second loop inside the first.
  if (visible_ || inModal_) return 0;
  // The alive token lets the flag reset below be skipped when the form was destroyed during the
  // modal run.
  std::shared_ptr<const bool> alive = AliveToken();
  // Cleared so that a result left from an earlier showing does not end this one.
  modalResult_ = 0;
  inModal_ = true;
  int result = 0;
  {
    // The scope lives in its own block, so the other forms get their enabled state back before
    // ShowModal returns. This also happens when RunModal throws.
    ModalScope others(*this);
    try {
      result = backend::RunModal(*this);
    } catch (...) {
      if (*alive) inModal_ = false;
      throw;
    }
  }
  if (*alive) inModal_ = false;
  return result;
}

// Replaces the one shared driver for every form. An empty driver makes HasModalDriver false.
void TForm::SetModalDriver(ModalDriver driver) { Driver() = std::move(driver); }

// Only stores the value. Nothing here hides the form.
void TForm::SetModalResult(int result) { modalResult_ = result; }

std::intptr_t TForm::DeliverMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                     bool& handled) {
  // handled starts false, so it stays false when there is no hook.
  handled = false;
  if (!OnMessage) return 0;
  // A local copy is called, so a hook that reassigns OnMessage while it runs does not destroy the
  // callable that is running.
  TMessageHook hook = OnMessage;
  return hook(message, wParam, lParam, handled);
}

void TForm::Paint(TCanvas& canvas) { canvas.FillRect(ClientRect(), Color()); }

// Shared with the backends' RunModal.
bool HasModalDriver() { return static_cast<bool>(Driver()); }
int RunModalDriver(TForm& form) {
  // Returns 0 when no driver is set. A local copy is run, so a driver that calls SetModalDriver
  // keeps running safely.
  if (!Driver()) return 0;
  TForm::ModalDriver driver = Driver();
  return driver(form);
}

// A modal form run by the driver instead of a message loop: shown, driven, then hidden unless
// the driver closed or destroyed it.
int RunDrivenModal(TForm& form) {
  std::shared_ptr<const bool> alive = form.AliveToken();
  // Show fires OnShow, which may destroy the form, so the alive token is checked before going on.
  form.Show();
  if (!*alive) return 0;
  const int result = RunModalDriver(form);
  if (!*alive) return result;
  // The driver's return value is used only when nothing else set a result. For example, if the
  // driver returns 1 after a Close set modalResult_ to 2, the call returns 2. Hide then does
  // nothing because Close already hid the form.
  if (form.ModalResult() == 0) form.SetModalResult(result);
  form.Hide();
  return form.ModalResult();
}

// ---- TPanel, TLabel, TCheckBox ----------------------------------------------------------------

TPanel::TPanel(Control& parent) : Control(&parent, ControlKind::Panel) {
  // Default size 185x41. Created comes last so the backend sees it.
  bounds_ = {0, 0, 185, 41};
  Created();
}
TPanel::~TPanel() = default;

void TPanel::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  canvas.FillRect(r, Color());
  // Highlight on the top and left edges and shadow on the bottom and right, drawn only when there
  // is room for both.
  if (r.Width() >= 2 && r.Height() >= 2) {  // a raised bevel
    canvas.Line(r.Left, r.Top, r.Right - 1, r.Top, clBtnHighlight);
    canvas.Line(r.Left, r.Top, r.Left, r.Bottom - 1, clBtnHighlight);
    canvas.Line(r.Left, r.Bottom - 1, r.Right, r.Bottom - 1, clBtnShadow);
    canvas.Line(r.Right - 1, r.Top, r.Right - 1, r.Bottom, clBtnShadow);
  }
  if (!caption_.empty()) {
    // The caption is centred in the client rect and clipped to it.
    const TSize size = canvas.TextExtent(caption_, Font());
    canvas.TextOut(r.Left + (r.Width() - size.Width) / 2, r.Top + (r.Height() - size.Height) / 2,
                   caption_, Font(), clNone, &r);
  }
}

TLabel::TLabel(Control& parent) : Control(&parent, ControlKind::Label) {
  // A label follows its parent's SetColor until it is given a colour of its own. Fit runs before
  // Created, so its SetBounds only sets the size and reaches no backend.
  parentColor_ = true;
  bounds_ = {0, 0, 0, 0};
  Fit();
  Created();
}
TLabel::~TLabel() = default;

// Goes through SetFont, so the backend is told and an auto-sized label refits.
void TLabel::SetFontColor(TColor color) {
  TFont font = Font();
  font.Color = color;
  SetFont(font);
}

// Turning auto size off keeps the current size. Turning it on fits at once.
void TLabel::SetAutoSize(bool on) {
  if (on == autoSize_) return;
  autoSize_ = on;
  Fit();
}

void TLabel::Fit() {
  if (!autoSize_) return;
  // An empty caption measures a single space, so the label keeps one line's height with zero
  // width.
  const TSize size = backend::MeasureText(caption_.empty() ? WideStringView(u" ") : caption_, font_);
  SetBounds(Left(), Top(), caption_.empty() ? 0 : size.Width, size.Height);
}

void TLabel::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  canvas.FillRect(r, Color());
  TFont font = Font();
  // A disabled label draws grey text from the client origin, clipped to the client rect.
  if (!Enabled()) font.Color = clGrayText;
  canvas.TextOut(0, 0, caption_, font, clNone, &r);
}

TCheckBox::TCheckBox(Control& parent) : Control(&parent, ControlKind::CheckBox) {
  // Default size 97x17. The checkbox follows its parent's colour like a label.
  parentColor_ = true;
  bounds_ = {0, 0, 97, 17};
  Created();
}
TCheckBox::~TCheckBox() = default;

// OnClick fires for any real change, including one made in code. Setting the same state fires
// nothing.
void TCheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed(Change::Value);
  Fire(OnClick, this);
}

// A disabled checkbox ignores clicks.
void TCheckBox::Click() {
  if (!Enabled()) return;
  SetChecked(!checked_);
}

void TCheckBox::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  canvas.FillRect(r, Color());
  // The 13-pixel box is centred vertically. For example, height 17 gives top 2.
  const int top = (r.Height() - 13) / 2;
  const TRect box{0, top, 13, top + 13};
  canvas.FillRect(box, Enabled() ? clWindow : clBtnFace);
  canvas.FrameRect(box, 0x333333);
  if (checked_) {
    const TColor ink = Enabled() ? clWindowText : clGrayText;
    // The tick is two line segments, drawn twice one pixel apart.
    for (int i = 0; i < 2; ++i) {  // a tick, two pixels thick
      canvas.Line(box.Left + 3, box.Top + 6 + i, box.Left + 5, box.Top + 8 + i, ink);
      canvas.Line(box.Left + 5, box.Top + 8 + i, box.Left + 10, box.Top + 3 + i, ink);
    }
  }
  if (!caption_.empty()) {
    TFont font = Font();
    if (!Enabled()) font.Color = clGrayText;
    const TSize size = canvas.TextExtent(caption_, font);
    // The text starts at 17, which is the box width plus a 4-pixel gap.
    canvas.TextOut(17, (r.Height() - size.Height) / 2, caption_, font, clNone, &r);
  }
}

// ---- TImageList -------------------------------------------------------------------------------

TImageList::TImageList(int width, int height)
    : width_(std::clamp(width, 1, 256)), height_(std::clamp(height, 1, 256)) {}

// The backend is told before the pictures go, so it can drop anything built from this list.
TImageList::~TImageList() { backend::ImageListDestroying(*this); }

int TImageList::Add(const TPicture& picture) {
  // Only valid pictures of exactly the list's cell size are taken. Anything else gives -1.
  // version_ increases with each change to the contents, and the index of the new picture is
  // returned.
  if (!picture.Valid() || picture.Width != width_ || picture.Height != height_) return -1;
  pictures_.push_back(picture);
  ++version_;
  backend::ImageListChanged(*this);
  return Count() - 1;
}

const TPicture* TImageList::Picture(int index) const {
  // Any index outside the list, including -1, gives null. The pointer is valid only until the next
  // Add or Clear.
  if (index < 0 || index >= Count()) return nullptr;
  return &pictures_[static_cast<size_t>(index)];
}

void TImageList::Clear() {
  // Clearing an empty list changes nothing and does not bump the version.
  if (pictures_.empty()) return;
  pictures_.clear();
  ++version_;
  backend::ImageListChanged(*this);
}

// ---- TSpeedButton -----------------------------------------------------------------------------

TSpeedButton::TSpeedButton(Control& parent) : Control(&parent, ControlKind::SpeedButton) {
  // Default size 23x22. The button follows its parent's colour.
  parentColor_ = true;
  bounds_ = {0, 0, 23, 22};
  Created();
}
TSpeedButton::~TSpeedButton() = default;

namespace {
template <class F>
void ForGroup(TSpeedButton& button, F&& f) {
  if (!button.Parent() || button.GroupIndex() == 0) return;
  for (Control* c : button.Parent()->Controls())
    if (c != &button && c->Kind() == ControlKind::SpeedButton &&
        static_cast<TSpeedButton*>(c)->GroupIndex() == button.GroupIndex())
      f(*static_cast<TSpeedButton*>(c));
}
}  // namespace

// Leaving every group calls SetDown(false), which is subject to that method's rules. A down button
// joining a group releases any down members directly, bypassing their own SetDown checks. No
// OnClick fires.
void TSpeedButton::SetGroupIndex(int group) {
  if (group == groupIndex_) return;
  groupIndex_ = group;
  if (group == 0) {
    SetDown(false);
    return;
  }
  if (down_) {
    ForGroup(*this, [](TSpeedButton& other) {
      if (other.down_) {
        other.down_ = false;
        other.Changed(Change::Value);
      }
    });
  }
}

void TSpeedButton::SetDown(bool down) {
  // A button outside a group can never be down. A down button is released only when allowAllUp_ is
  // set. Pressing one releases the rest of its group directly. For example, in group 1 with A
  // down, B.SetDown(true) puts B down and A up. A.SetDown(false) with allowAllUp_ clear is then
  // ignored.
  if (groupIndex_ == 0) down = false;
  if (down == down_) return;
  if (down_ && !allowAllUp_) return;  // the one down button of a group stays down
  down_ = down;
  Changed(Change::Value);
  if (!down_) return;
  ForGroup(*this, [](TSpeedButton& other) {
    if (other.down_) {
      other.down_ = false;
      other.Changed(Change::Value);
    }
  });
}

void TSpeedButton::SetAllowAllUp(bool allow) {
  // The setting is copied to the whole group, so every member shares it. This happens even when
  // the value is unchanged, and the backend is not told.
  allowAllUp_ = allow;
  ForGroup(*this, [allow](TSpeedButton& other) { other.allowAllUp_ = allow; });
}

// The index is not checked here. Paint falls back to the caption when the list has no picture at
// it.
void TSpeedButton::SetImage(TImageList* images, int index) {
  if (images == images_ && index == imageIndex_) return;
  images_ = images;
  imageIndex_ = index;
  Changed(Change::Repaint);
}

// A grouped button goes down on click, or up if it is already down and all-up is allowed. OnClick
// fires on every enabled click, even when the down state did not change.
void TSpeedButton::Click() {
  if (!Enabled()) return;
  if (groupIndex_ != 0) {
    if (!down_)
      SetDown(true);
    else if (allowAllUp_)
      SetDown(false);
  }
  Fire(OnClick, this);
}

void TSpeedButton::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  // A down button gets a darker fill and a flat frame instead of the raised bevel.
  canvas.FillRect(r, down_ ? 0xE0D0C0 : Color());
  if (down_) {  // sunken
    canvas.FrameRect(r, 0x998877);
  } else {
    canvas.Line(r.Left, r.Top, r.Right - 1, r.Top, clBtnHighlight);
    canvas.Line(r.Left, r.Top, r.Left, r.Bottom - 1, clBtnHighlight);
    canvas.Line(r.Left, r.Bottom - 1, r.Right, r.Bottom - 1, clBtnShadow);
    canvas.Line(r.Right - 1, r.Top, r.Right - 1, r.Bottom, clBtnShadow);
  }
  // Content moves one pixel right and down while the button is pressed.
  const int shift = down_ ? 1 : 0;
  if (images_ && images_->Picture(imageIndex_)) {
    // The image is centred. Enabled() is passed on, so DrawImage can draw it disabled.
    canvas.DrawImage(*images_, imageIndex_, (r.Width() - images_->Width()) / 2 + shift,
                     (r.Height() - images_->Height()) / 2 + shift, Enabled());
  } else if (!caption_.empty()) {
    TFont font = Font();
    if (!Enabled()) font.Color = clGrayText;
    const TSize size = canvas.TextExtent(caption_, font);
    canvas.TextOut((r.Width() - size.Width) / 2 + shift, (r.Height() - size.Height) / 2 + shift,
                   caption_, font, clNone, &r);
  }
}

// ---- TTrackBar --------------------------------------------------------------------------------

TTrackBar::TTrackBar(Control& parent) : Control(&parent, ControlKind::TrackBar) {
  // Default size 150x45. The track bar follows its parent's colour.
  parentColor_ = true;
  bounds_ = {0, 0, 150, 45};
  Created();
}
TTrackBar::~TTrackBar() = default;

// SetMin raises the max to meet the new min, and SetMax lowers the min to meet the new max. For
// example, with range 0 to 10, SetMin(20) makes the range 20 to 20.
void TTrackBar::SetMin(int min) { SetRange(min, std::max(min, max_)); }
void TTrackBar::SetMax(int max) { SetRange(std::min(min_, max), max); }

void TTrackBar::SetRange(int min, int max) {
  // An inverted range collapses onto the min. When the new range moves the position, Value and
  // OnChange follow. For example, position 50 and SetRange(0, 30) give position 30.
  if (max < min) max = min;
  if (min == min_ && max == max_) return;
  min_ = min;
  max_ = max;
  Changed(Change::Range);
  const int position = std::clamp(position_, min_, max_);
  if (position == position_) return;
  position_ = position;
  Changed(Change::Value);
  Fire(OnChange, this);
}

void TTrackBar::SetPosition(int position) {
  // Out-of-range values are clamped before comparing. For example, with range 0 to 10,
  // SetPosition(15) gives 10, and fires nothing if the position was already 10.
  position = std::clamp(position, min_, max_);
  if (position == position_) return;
  position_ = position;
  Changed(Change::Value);
  Fire(OnChange, this);
}

void TTrackBar::SetSelection(int start, int end) {
  // Stored as given, without clamping or ordering.
  if (start == selStart_ && end == selEnd_) return;
  selStart_ = start;
  selEnd_ = end;
  Changed(Change::Selection);
}

// ---- TTabSet ----------------------------------------------------------------------------------

TTabSet::TTabSet(Control& parent) : Control(&parent, ControlKind::TabSet) {
  // Default size 185x21. Unlike the other widgets, the tab set does not follow its parent's
  // colour.
  bounds_ = {0, 0, 185, 21};
  Created();
}
TTabSet::~TTabSet() = default;

void TTabSet::SetTabs(std::vector<WideString> tabs) {
  if (tabs == tabs_) return;
  // The width cache is dropped for the new tabs. The selected index is kept when it is still
  // valid, pulled back to the last tab when beyond it, or set to -1 when there are no tabs. For
  // example, index 4 with three new tabs becomes 2. No OnChange fires for this adjustment.
  tabs_ = std::move(tabs);
  widths_.clear();
  const int count = static_cast<int>(tabs_.size());
  if (count == 0)
    tabIndex_ = -1;
  else if (tabIndex_ >= count)
    tabIndex_ = count - 1;
  firstIndex_ = std::clamp(firstIndex_, 0, LastFirstIndex());
  Changed(Change::Items);
}

void TTabSet::AddTab(const WideString& tab) {
  // Goes through SetTabs, so the index and scroll adjustments apply.
  auto tabs = tabs_;
  tabs.push_back(tab);
  SetTabs(std::move(tabs));
}

void TTabSet::ClearTabs() { SetTabs({}); }

bool TTabSet::SetTabIndex(int index) {
  // An unchanged index counts as success. -1 means no tab.
  if (index == tabIndex_) return true;
  if (index < -1 || index >= static_cast<int>(tabs_.size())) return false;
  bool allow = true;
  // The handler sees the proposed index and can veto it by clearing allow.
  if (!Fire(OnChange, this, index, allow)) return false;
  if (!allow) return false;
  tabIndex_ = index;
  // The new tab is scrolled into view before the backend is told.
  MakeTabVisible(index);
  Changed(Change::Value);
  return true;
}

void TTabSet::ClickTab(int index) {
  // A disabled tab set ignores clicks.
  if (!Enabled()) return;
  SetTabIndex(index);
}

void TTabSet::ClickAt(TPoint point) {
  if (!Enabled()) return;
  // The scroll arrows are checked before the tabs. SetFirstIndex clamps, so clicking an arrow at
  // the end does nothing.
  if (ScrollArrowRect(false).Contains(point)) {
    SetFirstIndex(firstIndex_ - 1);
  } else if (ScrollArrowRect(true).Contains(point)) {
    SetFirstIndex(firstIndex_ + 1);
  } else if (const int index = TabAt(point); index >= 0) {
    ClickTab(index);
  }
}

namespace {
// kTabsLeft is where the first tab starts, and kTabGap is the space between tabs.
constexpr int kTabsLeft = 4;
constexpr int kTabGap = 1;
}  // namespace

int TTabSet::TabWidth(int index) {
  // The cache is rebuilt when the tab count or the font differs from when it was measured. Each
  // width is the text width plus 12. The index is not range-checked.
  if (widths_.size() != tabs_.size() || !(widthsFont_ == Font())) {
    widths_.clear();
    for (const WideString& tab : tabs_) widths_.push_back(backend::MeasureText(tab, Font()).Width + 12);
    widthsFont_ = Font();
  }
  return widths_[static_cast<size_t>(index)];
}

bool TTabSet::ScrollArrowsShown() {
  int x = kTabsLeft;
  // Arrows show when the tabs from the left inset, with gaps but no trailing gap, exceed the
  // width. For example, width 100 and tabs of 40 and 50 give 4 + 41 + 51 - 1 = 95, so no arrows.
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) x += TabWidth(i) + kTabGap;
  return x - kTabGap > Width();
}

TRect TTabSet::ScrollArrowRect(bool right) {
  if (!ScrollArrowsShown()) return {};
  // Two square buttons sit at the right edge, each Height - 4 wide but at least 8. For example,
  // 185x21 gives size 17, a left arrow from 149 to 166, a right arrow from 166 to 183, and a top
  // of 1.
  const int size = std::max(Height() - 4, 8);
  const int left = Width() - 2 * size - 2 + (right ? size : 0);
  return {left, 1, left + size, 1 + size};
}

int TTabSet::TabsRight() {
  const TRect arrow = ScrollArrowRect(false);
  // With arrows shown, the tabs stop 2 pixels left of the left arrow.
  return arrow.Empty() ? Width() : arrow.Left - 2;
}

// The greatest first tab that still fills the room: the tabs from it to the last fit.
int TTabSet::LastFirstIndex() {
  const int count = static_cast<int>(tabs_.size());
  // With no arrows every tab fits, so no scrolling is needed.
  if (count == 0 || !ScrollArrowsShown()) return 0;
  const int room = TabsRight() - kTabsLeft;
  int used = 0, first = count;
  // Walks back from the last tab while the tabs still fit. For example, room 100 and widths 30,
  // 40, 50 take 50, then 41 for a total of 91, then stop because adding 31 exceeds 100, giving 1.
  // If even the last tab is too wide, it becomes the first.
  while (first > 0) {
    const int width = TabWidth(first - 1) + (used ? kTabGap : 0);
    if (used + width > room) break;
    used += width;
    --first;
  }
  return std::min(first, count - 1);
}

void TTabSet::SetFirstIndex(int index) {
  // Clamped to 0 through LastFirstIndex. The backend hears only of a real scroll.
  index = std::clamp(index, 0, LastFirstIndex());
  if (index == firstIndex_) return;
  firstIndex_ = index;
  Changed(Change::Scroll);
}

void TTabSet::MakeTabVisible(int index) {
  if (index < 0) return;
  if (index < firstIndex_) {
    SetFirstIndex(index);
    return;
  }
  // Move the first tab on until the tab ends within the room.
  const int right = TabsRight();
  // Each candidate first tab is tried in turn. If the tab does not fit even alone, it becomes the
  // first.
  for (int first = firstIndex_; first <= index; ++first) {
    int x = kTabsLeft;
    for (int i = first; i < index; ++i) x += TabWidth(i) + kTabGap;
    if (x + TabWidth(index) <= right || first == index) {
      SetFirstIndex(first);
      return;
    }
  }
}

TRect TTabSet::TabRect(int index) {
  if (index < firstIndex_ || index >= static_cast<int>(tabs_.size())) return {};
  int x = kTabsLeft;
  // The tab height leaves 2 pixels below.
  const int height = std::max(Height() - 2, 0);
  const int right = TabsRight();
  for (int i = firstIndex_; i <= index; ++i) {
    const int width = TabWidth(i);
    // A tab that does not fit whole after the first shown one gets an empty rect. The first shown
    // tab is cut at the right edge instead.
    if (x + width > right && i > firstIndex_) return {};  // only whole tabs are shown
    if (i == index) return {x, 0, std::min(x + width, right), height};
    x += width + kTabGap;
  }
  return {};
}

int TTabSet::TabAt(TPoint point) {
  for (int i = firstIndex_; i < static_cast<int>(tabs_.size()); ++i) {
    const TRect r = TabRect(i);
    // Tabs after the first one not shown are hidden too, so the search stops there.
    if (r.Empty()) break;
    if (r.Contains(point)) return i;
  }
  return -1;
}

void TTabSet::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  canvas.FillRect(r, Color());
  canvas.Line(r.Left, r.Top, r.Right, r.Top, clBtnShadow);  // the edge the tabs hang from
  TFont font = Font();
  if (!Enabled()) font.Color = clGrayText;
  for (int i = firstIndex_; i < static_cast<int>(tabs_.size()); ++i) {
    const TRect tab = TabRect(i);
    if (tab.Empty()) break;
    // The current tab is filled with the window colour. Its side lines start at the very top, and
    // a window-coloured line covers the edge there, so it joins the strip. Other tabs start one
    // pixel lower.
    const bool current = i == tabIndex_;
    const TRect face{tab.Left, tab.Top, tab.Right, tab.Bottom};
    canvas.FillRect(face, current ? clWindow : Color());
    canvas.Line(face.Left, face.Top + (current ? 0 : 1), face.Left, face.Bottom, clBtnShadow);
    canvas.Line(face.Right - 1, face.Top + (current ? 0 : 1), face.Right - 1, face.Bottom,
                clBtnShadow);
    canvas.Line(face.Left, face.Bottom - 1, face.Right, face.Bottom - 1, clBtnShadow);
    if (current) canvas.Line(face.Left + 1, face.Top, face.Right - 1, face.Top, clWindow);
    if (current && Focused() && face.Width() > 6 && face.Height() > 6)
      canvas.FrameRect({face.Left + 2, face.Top + 2, face.Right - 3, face.Bottom - 3}, clGray);
    const TSize size = canvas.TextExtent(tabs_[static_cast<size_t>(i)], font);
    // The text is centred but kept at least 2 pixels from the tab's left edge, and is clipped to
    // the tab.
    canvas.TextOut(face.Left + std::max((face.Width() - size.Width) / 2, 2),
                   face.Top + (face.Height() - size.Height) / 2, tabs_[static_cast<size_t>(i)],
                   font, clNone, &face);
  }
  // The scroll arrows: a left and a right pointing triangle on a button face, greyed at the end.
  for (bool right : {false, true}) {
    const TRect a = ScrollArrowRect(right);
    if (a.Empty()) continue;
    canvas.FillRect(a, clBtnFace);
    canvas.FrameRect(a, clBtnShadow);
    // An arrow is greyed when it cannot scroll further or the tab set is disabled.
    const bool can = right ? firstIndex_ < LastFirstIndex() : firstIndex_ > 0;
    const TColor ink = Enabled() && can ? clWindowText : clGrayText;
    const int cx = (a.Left + a.Right) / 2, cy = (a.Top + a.Bottom) / 2;
    const int half = std::max(a.Height() / 4, 2);
    // The triangle is half + 1 vertical lines of height 2(half - i) + 1, shrinking toward the tip.
    // For example, height 17 gives half 4 and heights 9, 7, 5, 3, 1, running rightward for the
    // right arrow.
    for (int i = 0; i <= half; ++i) {
      const int x = right ? cx - half / 2 + i : cx + half / 2 - i;
      canvas.Line(x, cy - (half - i), x, cy + (half - i) + 1, ink);
    }
  }
}

// ---- TTimer -----------------------------------------------------------------------------------

TTimer::TTimer(TForm& owner) : owner_(owner) { backend::TimerChanged(*this); }
// The backend is told before the timer goes.
TTimer::~TTimer() { backend::TimerDestroying(*this); }

// Only a real change of state is passed to the backend.
void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  backend::TimerChanged(*this);
}

// Only a real change of interval is passed to the backend.
void TTimer::SetInterval(unsigned milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  backend::TimerChanged(*this);
}

void TTimer::Tick() {
  // A tick that arrives while the timer is disabled or has a zero interval fires nothing.
  if (enabled_ && interval_ > 0) Fire(OnTimer, this);
}

// ---- capture ----------------------------------------------------------------------------------

bool CaptureFormToPng(TForm& form, const WideString& path) {
  // Captures the form through its native handle.
  return backend::CaptureWindowToPng(form.Handle(), path);
}

bool CaptureWindowToPng(os::WindowHandle window, const WideString& path) {
  // Captures any native window, not only a form of this library.
  return backend::CaptureWindowToPng(window, path);
}

}  // namespace ui
