// The widget library that the plug-in's windows are written against. Each widget holds its own
// state and events; both backends share the setters (clamp, ignore an unchanged value, then
// fire), so a form behaves the same on both builds. The headless backend keeps only the state and
// gives tests the entry points a user would use (Click, UserSetPosition, ClickTab, ...); the
// Win32 backend mirrors the state into real windows and turns native notifications into the same
// calls.
//
// Lifetime: a control is created with its parent and must be destroyed before it (declare the
// members of a form parent first). A handler may destroy the control that fired it; the library
// touches nothing of a destroyed control afterwards. Handlers are copied before they run, so a
// handler may also replace or detach itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/os/os.h"
#include "platform/ui/canvas.h"
#include "platform/ui/types.h"

namespace ui {

class Component;
class Control;
class TForm;

using TNotifyEvent = std::function<void(Component* sender)>;

// Detaches a handler for a scope and attaches it again at its end (code-driven changes that must
// not run the handler): `{ DetachedHandler keep(CB_Show.OnClick); CB_Show.SetChecked(on); }`.
template <class Handler>
class DetachedHandler {
 public:
  explicit DetachedHandler(Handler& slot) : slot_(slot), saved_(std::move(slot)) { slot_ = nullptr; }
  ~DetachedHandler() { slot_ = std::move(saved_); }
  DetachedHandler(const DetachedHandler&) = delete;
  DetachedHandler& operator=(const DetachedHandler&) = delete;
 private:
  Handler& slot_;
  Handler saved_;
};

// Anything that can be the sender of an event.
class Component {
 public:
  Component();
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Runs a handler with a copy of it; false when this component was destroyed meanwhile.
  template <class Handler, class... Args>
  bool Fire(const Handler& handler, Args&&... args) {
    if (!handler) return true;
    std::shared_ptr<bool> alive = alive_;
    Handler copy = handler;
    copy(std::forward<Args>(args)...);
    return *alive;
  }
  // True until the component is destroyed (a handler may check it after running code that can
  // destroy its sender).
  std::shared_ptr<const bool> AliveToken() const { return alive_; }

 private:
  std::shared_ptr<bool> alive_;
};

enum class ControlKind { Form, Panel, StringGrid, TrackBar, TabSet, SpeedButton, CheckBox, Label,
                         ComboBox, Button, Edit, PushButton, TreeView, ListBox };

// What changed, for the backend that mirrors the state.
enum class Change { Bounds, Visible, Enabled, Color, Font, Caption, Hint, Value, Range, Selection,
                    Items, Repaint, Owner, MinSize, Scroll, Focus };

class Control : public Component {
 public:
  ~Control() override;

  ControlKind Kind() const { return kind_; }
  Control* Parent() const { return parent_; }
  TForm* Form();  // the form holding this control (itself for a form)
  const std::vector<Control*>& Controls() const { return children_; }

  // Position and size in the parent's client area (a form: on the screen, outer size).
  int Left() const { return bounds_.Left; }
  int Top() const { return bounds_.Top; }
  int Width() const { return bounds_.Width(); }
  int Height() const { return bounds_.Height(); }
  TRect BoundsRect() const { return bounds_; }
  virtual TRect ClientRect() const {
    if (nativeClient_.Width >= 0) return {0, 0, nativeClient_.Width, nativeClient_.Height};
    return {0, 0, Width(), Height()};
  }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  // Edges of the parent that the control follows when the parent is resized (a control that is
  // not aligned): right alone keeps its distance to the right edge, left and right stretch it.
  // The distances are those at the time the anchors are set.
  const TAnchors& Anchors() const { return anchors_; }
  void SetAnchors(const TAnchors& anchors);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  // Shown on the screen: visible, and so is every parent.
  bool Showing() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  const WideString& Hint() const { return hint_; }
  void SetHint(const WideString& hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show);
  // What a screen reader says for the control; its hint when none is given.
  const WideString& AccessibleName() const { return accessibleName_.empty() ? hint_ : accessibleName_; }
  void SetAccessibleName(const WideString& name);

  // Gives the keyboard focus to this control (remembered by the form while it is hidden).
  void SetFocus();
  bool Focused() const;
  void Invalidate();  // draw again

  // The text shown as the control's caption (panel, label, speed button, check box, form).
  const WideString& Caption() const { return caption_; }
  void SetCaption(const WideString& caption);

  // Backend use: the native window (HWND) and the backend's own data.
  void* NativeHandle() const { return native_; }
  void SetNativeHandle(void* handle) { native_ = handle; }
  void* BackendData() const { return backendData_; }
  void SetBackendData(void* data) { backendData_ = data; }
  // Places the aligned children in the client area (called on every size change).
  void Realign();
  // Lets the backend draw the control with the shared drawing code.
  virtual void Paint(TCanvas& canvas);

 protected:
  Control(Control* parent, ControlKind kind);
  // Tells the backend, after the concrete constructor has set the state up.
  void Created();
  // Removes the native window while the concrete object still exists (a form's destructor).
  void DestroyNative();
  void Changed(Change what);
  virtual void BoundsChanged() {}

  TRect bounds_;
  WideString caption_;
  ControlKind kind_;
  Control* parent_;
  std::vector<Control*> children_;
  TAlign align_ = TAlign::None;
  TAnchors anchors_;
  int anchorRight_ = 0, anchorBottom_ = 0;  // distances to the parent's right and bottom edges
  bool visible_ = true;
  bool enabled_ = true;
  bool showHint_ = false;
  WideString accessibleName_;
  TColor color_ = clBtnFace;
  TFont font_;
  WideString hint_;
  void* native_ = nullptr;
  void* backendData_ = nullptr;
  bool created_ = false;
  bool parentColor_ = false;  // follows the parent's colour until given one of its own
  TSize nativeClient_{-1, -1};

 public:
  // Backend use: the client size when the native window's differs from the bounds (scroll bars).
  void SetNativeClientSize(TSize size) { nativeClient_ = size; }
};

// ---------------------------------------------------------------------------------------------

using TCloseEvent = std::function<void(Component* sender, TCloseAction& action)>;
// Sees every message sent to the form's window before the default handling; setting handled
// keeps the default handling from running and makes the result the message's result.
using TMessageHook = std::function<std::intptr_t(unsigned message, std::uintptr_t wParam,
                                                 std::intptr_t lParam, bool& handled)>;

struct TFormArgs {
  WideString ClassName = u"TKorvexForm";  // the window class that other programs may look for
  WideString Caption;
  os::WindowHandle ParentWindow = nullptr;  // the owner window (the host's); never a parent
  int ClientWidth = 300, ClientHeight = 200;
  int MinWidth = 0, MinHeight = 0;  // outer size
  TColor Color = clBtnFace;
  TFont Font;
  bool ToolWindow = true;
  bool Sizeable = true;
  bool MaximizeBox = false;
  TPosition Position = TPosition::Designed;
};

// A top-level window owned by the host's window.
class TForm : public Control {
 public:
  explicit TForm(const TFormArgs& args);
  ~TForm() override;

  // The form's window: on Windows its HWND; in the headless build its entry in the in-process
  // window directory (class ClassName, title Caption), so messages sent there reach OnMessage.
  os::WindowHandle Handle() const;
  const WideString& ClassName() const { return className_; }
  bool ToolWindow() const { return toolWindow_; }
  bool Sizeable() const { return sizeable_; }
  bool MaximizeBox() const { return maximizeBox_; }
  TPosition Position() const { return position_; }
  os::WindowHandle ParentWindow() const { return parentWindow_; }
  void SetParentWindow(os::WindowHandle owner);

  TRect ClientRect() const override { return {0, 0, clientWidth_, clientHeight_}; }
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  void SetClientSize(int width, int height);
  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }
  void SetMinSize(int width, int height);
  // Outer size less client size (the frame and caption).
  TSize FrameSize() const { return frame_; }

  // Show runs OnShow first (the window appears after it); Close runs OnClose, whose action
  // (hide by default) decides what happens.
  void SetVisible(bool visible) override;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  void Close();
  Control* ActiveControl() const { return activeControl_; }
  // The button that Enter clicks when the focus is on no button (none: Enter does nothing).
  Control* DefaultButton = nullptr;
  // True while ShowModal runs.
  bool InModal() const { return inModal_; }

  // Modal showing: the headless build runs the installed driver (or returns 0 at once). While
  // it runs, every other form is disabled (on Windows the owner window too). A form already
  // shown is refused: 0 at once, nothing run.
  int ShowModal();
  bool InModalShowing() const { return inModal_; }
  using ModalDriver = std::function<int(TForm& form)>;
  static void SetModalDriver(ModalDriver driver);
  void SetModalResult(int result);
  int ModalResult() const { return modalResult_; }

  TNotifyEvent OnShow;
  TNotifyEvent OnResize;
  TCloseEvent OnClose;
  TMessageHook OnMessage;

  // Backend entry points (also the headless build's user actions).
  // The user (or the window manager) resized the form to this outer size.
  void UserResize(int width, int height);
  // A message arrived at the form's window: OnMessage first.
  std::intptr_t DeliverMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                bool& handled);
  void SetActiveControl(Control* control) { activeControl_ = control; }
  void SetFrameSize(TSize frame) { frame_ = frame; }
  void Paint(TCanvas& canvas) override;

 protected:
  void BoundsChanged() override;

 private:
  friend class Control;
  WideString className_;
  os::WindowHandle parentWindow_ = nullptr;
  int clientWidth_ = 0, clientHeight_ = 0;
  int minWidth_ = 0, minHeight_ = 0;
  TSize frame_{16, 39};
  Control* activeControl_ = nullptr;
  int modalResult_ = 0;
  bool inModal_ = false;
  bool inClose_ = false;
  bool placed_ = false;  // centred once; after that the place is the user's
  bool toolWindow_ = true, sizeable_ = true, maximizeBox_ = false;
  TPosition position_ = TPosition::Designed;
};

// ---------------------------------------------------------------------------------------------

class TPanel : public Control {
 public:
  explicit TPanel(Control& parent);
  ~TPanel() override;
  void Paint(TCanvas& canvas) override;  // colour, then the caption centred
};

class TLabel : public Control {
 public:
  explicit TLabel(Control& parent);
  ~TLabel() override;
  // The font's colour (what forms change on a label).
  void SetFontColor(TColor color);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  void Paint(TCanvas& canvas) override;
  // Fits the size to the caption when AutoSize (after a caption or font change).
  void Fit();

 private:
  bool autoSize_ = true;
};

class TCheckBox : public Control {
 public:
  explicit TCheckBox(Control& parent);
  ~TCheckBox() override;
  bool Checked() const { return checked_; }
  // Fires OnClick when the state changes, also when code changes it.
  void SetChecked(bool checked);
  TNotifyEvent OnClick;
  // User action: toggles.
  void Click();
  void Paint(TCanvas& canvas) override;

 private:
  bool checked_ = false;
};

class TImageList : public Component {
 public:
  TImageList(int width = 16, int height = 16);
  ~TImageList() override;
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Adds a picture of the list's size; gives its index, or -1 when the size does not fit.
  int Add(const TPicture& picture);
  int Count() const { return static_cast<int>(pictures_.size()); }
  const TPicture* Picture(int index) const;
  void Clear();
  // Backend use: native copies of the pictures, rebuilt when the list changes.
  void* BackendData() const { return backendData_; }
  void SetBackendData(void* data) { backendData_ = data; }
  std::uint64_t Version() const { return version_; }

 private:
  int width_, height_;
  std::vector<TPicture> pictures_;
  void* backendData_ = nullptr;
  std::uint64_t version_ = 0;
};

// A speed button: a flat button that can stay down. Buttons of one parent with the same group
// index (not 0) form a group in which at most one is down; unless AllowAllUp, clicking the down
// one leaves it down, so exactly one stays down once one is.
class TSpeedButton : public Control {
 public:
  explicit TSpeedButton(Control& parent);
  ~TSpeedButton() override;
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int group);
  bool Down() const { return down_; }
  // Down without a group is refused; raising the down button of a group is refused unless
  // AllowAllUp; going down raises the others of the group. Never fires OnClick.
  void SetDown(bool down);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool allow);  // for the whole group
  TImageList* Images() const { return images_; }
  int ImageIndex() const { return imageIndex_; }
  void SetImage(TImageList* images, int index);
  TNotifyEvent OnClick;
  // User action: a click (ignored when disabled): the group rule, then OnClick.
  void Click();
  void Paint(TCanvas& canvas) override;

 private:
  int groupIndex_ = 0;
  bool down_ = false;
  bool allowAllUp_ = false;
  TImageList* images_ = nullptr;
  int imageIndex_ = -1;
};

// A track bar. Min <= Max always; the position stays within them. Changing Min or Max moves the
// position into the new range and, when it moved, fires OnChange as a position change does.
class TTrackBar : public Control {
 public:
  explicit TTrackBar(Control& parent);
  ~TTrackBar() override;
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  // A Min above Max lifts Max; a Max below Min lowers Min.
  void SetMin(int min);
  void SetMax(int max);
  void SetRange(int min, int max);
  // Clamped to Min..Max; fires OnChange only when the position changes.
  void SetPosition(int position);
  int SelStart() const { return selStart_; }
  int SelEnd() const { return selEnd_; }
  void SetSelection(int start, int end);
  void SetSelStart(int v) { SetSelection(v, selEnd_); }
  void SetSelEnd(int v) { SetSelection(selStart_, v); }
  bool PositionToolTip() const { return toolTip_; }
  void SetPositionToolTip(bool on) { toolTip_ = on; }
  TNotifyEvent OnChange;
  // User action: dragging the thumb or pressing keys ends on this position.
  void UserSetPosition(int position) { SetPosition(position); }

 private:
  void MoveInto(int min, int max);
  int min_ = 0, max_ = 10, position_ = 0;
  int selStart_ = 0, selEnd_ = 0;
  bool toolTip_ = true;
};

// A tab set: a row of tabs under a panel. OnChange runs before the tab changes and may refuse it.
// When the tabs do not fit, two scroll arrows at the right end move the first tab shown
// (FirstIndex); the current tab is scrolled into view whenever it changes.
class TTabSet : public Control {
 public:
  using ChangeEvent = std::function<void(Component* sender, int newTab, bool& allowChange)>;
  explicit TTabSet(Control& parent);
  ~TTabSet() override;
  const std::vector<WideString>& Tabs() const { return tabs_; }
  // Changing the tabs keeps the index within them (-1 with no tabs) without firing.
  void SetTabs(std::vector<WideString> tabs);
  void AddTab(const WideString& tab);
  void ClearTabs();
  int TabIndex() const { return tabIndex_; }
  // Out of range (below -1, past the last tab) or unchanged: nothing. Otherwise OnChange decides.
  // True when the tab index is `index` afterwards.
  bool SetTabIndex(int index);
  bool SoftTabs() const { return softTabs_; }
  void SetSoftTabs(bool on) { softTabs_ = on; Invalidate(); }
  int FirstIndex() const { return firstIndex_; }
  void SetFirstIndex(int index);  // clamped so that no room is left unused at the end
  // The arrows are shown when the tabs do not all fit.
  bool ScrollArrowsShown();
  TRect ScrollArrowRect(bool right);  // empty when not shown
  ChangeEvent OnChange;
  // User actions: a click on a tab (ignored when disabled); a click at a point (a tab or an arrow).
  void ClickTab(int index);
  void ClickAt(TPoint point);
  // The tab under a point of the client area, or -1.
  int TabAt(TPoint point);
  // A tab's rectangle; empty when it is scrolled out of view.
  TRect TabRect(int index);
  void Paint(TCanvas& canvas) override;

 private:
  int TabWidth(int index);
  int TabsRight();  // where the room for tabs ends
  int LastFirstIndex();
  void MakeTabVisible(int index);
  std::vector<WideString> tabs_;
  int tabIndex_ = -1;
  int firstIndex_ = 0;
  bool softTabs_ = false;
  // The tabs' widths, measured once per set of tabs and font.
  std::vector<int> widths_;
  TFont widthsFont_;
};

// ---------------------------------------------------------------------------------------------

struct TGridRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // columns and rows, inclusive
  bool operator==(const TGridRect&) const = default;
};

struct TGridDrawState {
  bool Selected = false;
  bool Focused = false;
  bool Fixed = false;
};

enum class TGridDrawingStyle { Classic, Gradient };
enum class TScrollStyle { None, Horizontal, Vertical, Both };

struct TGridOptions {
  bool FixedVertLine = true, FixedHorzLine = true, VertLine = true, HorzLine = true;
  bool ColSizing = false;
  bool RowSelect = false;
  bool DrawFocusSelected = false;
  bool FixedClickable = false;  // clicks on the fixed row are reported (OnFixedCellClick)
};

// A grid of texts with fixed rows at the top (and fixed columns at the left). The grid draws a
// cell's background and text first; OnDrawCell may then draw over it.
class TStringGrid : public Control {
 public:
  using DrawCellEvent = std::function<void(Component* sender, int col, int row, const TRect& rect,
                                           TGridDrawState state, TCanvas& canvas)>;
  using SelectCellEvent = std::function<void(Component* sender, int col, int row, bool& canSelect)>;
  using MouseEvent =
      std::function<void(Component* sender, TMouseButton button, int x, int y)>;
  using MouseMoveEvent = std::function<void(Component* sender, int x, int y)>;
  using CellEvent = std::function<void(Component* sender, int col, int row)>;

  explicit TStringGrid(Control& parent);
  ~TStringGrid() override;

  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  // Counts are at least 1 and above the fixed counts; cells outside the new size are dropped.
  void SetColCount(int count);
  void SetRowCount(int count);
  int FixedRows() const { return fixedRows_; }
  int FixedCols() const { return fixedCols_; }
  void SetFixedRows(int count);
  void SetFixedCols(int count);

  // Empty outside the grid; writes outside it are ignored.
  const WideString& Cell(int col, int row) const;
  void SetCell(int col, int row, const WideString& text);
  // Every cell of the rows from `fromRow` on becomes empty.
  void ClearRows(int fromRow);

  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int width);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int height);
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  int GridLineWidth() const { return 1; }

  // The current cell and the selection. Setting Row or Col asks OnSelectCell, selects the cell
  // (the whole row with RowSelect) and scrolls it into view; SetSelection changes only the
  // selection.
  int Row() const { return row_; }
  int Col() const { return col_; }
  bool SetRow(int row);
  bool SetCol(int col);
  const TGridRect& Selection() const { return selection_; }
  void SetSelection(const TGridRect& selection);
  int TopRow() const { return topRow_; }
  void SetTopRow(int row);
  // Rows below the fixed ones that fit wholly into the client area (at least 1).
  int VisibleRowCount() const;
  // The width the vertical scroll bar takes beside the cells (0 without one): it is always
  // there, disabled while every row fits, so that the columns can be laid out once.
  int VertScrollBarWidth() const;

  TGridOptions Options;
  TGridDrawingStyle DrawingStyle = TGridDrawingStyle::Classic;
  TScrollStyle ScrollBars = TScrollStyle::Both;
  bool DoubleBuffered = false;
  bool DefaultDrawing = true;
  TColor FixedColor = clBtnFace;
  TColor GradientStartColor = clWhite;
  TColor GradientEndColor = clBtnFace;
  TColor GridLineColor = 0xD0D0D0;
  void SetOptionsChanged() { Changed(Change::Repaint); }

  DrawCellEvent OnDrawCell;
  TNotifyEvent OnDblClick;
  SelectCellEvent OnSelectCell;
  MouseEvent OnMouseDown;
  MouseMoveEvent OnMouseMove;
  CellEvent OnFixedCellClick;

  // Geometry: a cell's rectangle in the client area (empty when scrolled out of view), and the
  // cell under a point (false outside the cells).
  TRect CellRect(int col, int row) const;
  bool MouseToCell(TPoint point, int& col, int& row) const;
  // With ColSizing: the column whose right edge in the fixed rows is under the point (the user
  // may drag it), else -1.
  int ColumnEdgeAt(TPoint point) const;

  // User actions: a click or double click on a cell (selects it first), a mouse move, a wheel
  // turn (rows to scroll, negative up).
  void ClickCell(int col, int row, TMouseButton button = TMouseButton::Left);
  void DblClickCell(int col, int row);
  // The same at a point of the client area (what the Win32 backend passes on).
  void ClickAt(TPoint point, TMouseButton button = TMouseButton::Left);
  void DblClickAt(TPoint point);
  void MouseMoveTo(int x, int y);
  void ScrollBy(int rows);
  // Draws every visible cell (the grid's drawing, then OnDrawCell) and the empty area.
  void Paint(TCanvas& canvas) override;
  // The grid's own drawing of one cell (background, text, lines), without OnDrawCell.
  void DefaultDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);

 private:
  bool SelectCell(int col, int row);
  void Click(int col, int row, TPoint point, TMouseButton button);
  void ClampView();
  int colCount_ = 5, rowCount_ = 5, fixedRows_ = 1, fixedCols_ = 1;
  int defaultColWidth_ = 64, defaultRowHeight_ = 24;
  std::vector<int> colWidths_;
  std::vector<std::vector<WideString>> cells_;  // [row][col]
  int row_ = 1, col_ = 1, topRow_ = 1;
  TGridRect selection_{1, 1, 1, 1};
};

// ---------------------------------------------------------------------------------------------

// A timer of a form (destroy it before the form). The headless build never fires by itself: the test or the host steps it with
// Tick(); on Windows it is a window timer of the form's window.
class TTimer : public Component {
 public:
  explicit TTimer(TForm& owner);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned milliseconds);  // 0 stops firing
  TNotifyEvent OnTimer;
  TForm& Owner() const { return owner_; }
  // One period has passed: runs OnTimer when enabled with an interval.
  void Tick();
  // Backend use.
  std::uintptr_t NativeId() const { return nativeId_; }
  void SetNativeId(std::uintptr_t id) { nativeId_ = id; }

 private:
  TForm& owner_;
  bool enabled_ = true;
  unsigned interval_ = 1000;
  std::uintptr_t nativeId_ = 0;
};

// ---------------------------------------------------------------------------------------------

// Writes a picture of the form's window (as a user would see it) into a PNG file. The headless
// build draws the form's controls with the shared drawing code into a plain raster.
bool CaptureFormToPng(TForm& form, const WideString& path);
// Any top-level window of this process (Windows); the headless build finds the form by handle.
bool CaptureWindowToPng(os::WindowHandle window, const WideString& path);

}  // namespace ui
