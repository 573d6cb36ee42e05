// Requests are lines of words: "<window> <verb> <arguments>", e.g. "viewer day 12",
// "viewer click SB_Play", "viewer dump". Every action goes through the same entry point that a
// user's click or key reaches, so what the host sees is what a user would get.
#include "shell/automation.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <vector>

#include "host/automation_abi.h"
#include "platform/os/os.h"
#include "parameters/params_automation.h"
#include "platform/os/window_directory.h"
#include "shell/plugin_shell.h"
#include "platform/ui/colour_dialog.h"
#include "tasks/form_works.h"
#include "viewer/form_viewer.h"

namespace shell {

namespace {

// Splits on any run of whitespace, so extra spaces disappear and a blank or all-space line gives
// an empty list, which Automate reports as an empty request.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Accepts an optional leading '-' and then a 0x or 0X prefix only when at least one character
// follows it: "0x1F" gives 31 and "-0x10" gives -16. "0x" alone is read in base 10, stops after
// the 0 and is refused because the whole text was not used. An empty text, a '+' or a second '-'
// are refused too.
bool ToInt64(const std::string& text, int64_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  int base = 10;
  bool negative = false;
  if (first != last && *first == '-') {
    negative = true;
    ++first;
  }
  if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
    base = 16;
    first += 2;
  }
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(first, last, magnitude, base);
  if (error != std::errc() || end != last || first == last) return false;
  value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// Uppercase hex padded with zeros to at least the given width: 255 gives "0000FF". Wider values
// are printed in full.
std::string Hex(uint32_t value, int digits = 6) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// Puts the UTF-8 form of the text between double quotes, as it stands, so dumps show where a
// caption begins and ends.
std::string Text(const WideString& text) {
  std::string quoted(1, '"');
  quoted += os::WideToUtf8(text);
  quoted += '"';
  return quoted;
}

std::string YesNo(bool on) { return on ? "yes" : "no"; }

// Gives, for example, "SB_Play down disabled" or "SB_02 up".
std::string SpeedButton(const char* name, const ui::TSpeedButton& b) {
  return std::string(name) + (b.Down() ? " down" : " up") + (b.Enabled() ? "" : " disabled");
}

// What one cell shows when drawn: the operations of its draw handler, in order.
std::string DrawnCell(ui::TStringGrid& grid, int col, int row) {
  // A cell with no draw handler gives empty text; DumpWorks prints "-" for it and DumpViewer
  // leaves the line out.
  if (!grid.OnDrawCell) return {};
  // The handler draws on a recording canvas, so its operations can be listed without painting the
  // window.
  ui::TRecordingCanvas canvas;
  const ui::TRect rect = grid.CellRect(col, row);
  grid.OnDrawCell(&grid, col, row, rect, ui::TGridDrawState{}, canvas);
  std::string out;
  for (const ui::TCanvasOp& op : canvas.Ops) {
    if (!out.empty()) out += ", ";
    switch (op.kind) {
      case ui::TCanvasOp::Kind::Fill: out += "fill "; break;
      case ui::TCanvasOp::Kind::Frame: out += "frame "; break;
      case ui::TCanvasOp::Kind::Gradient: out += "gradient "; break;
      case ui::TCanvasOp::Kind::Line: out += "line "; break;
      case ui::TCanvasOp::Kind::Text: out += "text " + Text(op.text) + " "; break;
      case ui::TCanvasOp::Kind::Image: out += "image " + std::to_string(op.image) + " "; break;
    }
    // Each operation ends with its size and colour: a 20 by 10 fill in 0x0000FF reads "fill 20x10
    // #0000FF".
    out += std::to_string(op.rect.Width()) + "x" + std::to_string(op.rect.Height()) + " #" +
           Hex(op.color);
  }
  return out;
}

// Grid rows are listed from 1, leaving out row 0. Each row shows every cell's text and then what
// column 3 draws.
std::string DumpViewer(TFormViewer& v) {
  std::ostringstream o;
  o << "viewer: visible " << YesNo(v.Visible()) << ", caption " << Text(v.Caption()) << ", size "
    << v.Width() << "x" << v.Height() << "\n";
  o << "  " << Text(v.P_Btns.Caption()) << ", " << Text(v.L_Start.Caption()) << ", "
    << Text(v.L_Finish.Caption()) << "\n";
  o << "  Days: min " << v.Days.Min() << " max " << v.Days.Max() << " position " << v.Days.Position()
    << " selection " << v.Days.SelStart() << ".." << v.Days.SelEnd() << "\n";
  o << "  speed: " << SpeedButton("SB_02", v.SB_02) << ", " << SpeedButton("SB_05", v.SB_05) << ", "
    << SpeedButton("SB_10", v.SB_10) << ", " << SpeedButton("SB_20", v.SB_20) << ", "
    << SpeedButton("SB_40", v.SB_40) << "; timer " << (v.Timer.Enabled() ? "on" : "off") << " "
    << v.Timer.Interval() << " ms\n";
  o << "  playback: " << SpeedButton("SB_Play", v.SB_Play) << ", " << SpeedButton("SB_Pause", v.SB_Pause)
    << ", " << SpeedButton("SB_Replay", v.SB_Replay) << "; CB_Show "
    << (v.CB_Show.Checked() ? "checked" : "unchecked") << "\n";
  o << "  TS_Works:";
  for (const WideString& tab : v.TS_Works.Tabs()) o << " " << Text(tab);
  o << ", index " << v.TS_Works.TabIndex() << "\n";
  ui::TStringGrid& g = v.SG_Works;
  o << "  SG_Works: " << g.RowCount() << " rows, selected row " << g.Row() << "\n";
  for (int row = 1; row < g.RowCount(); ++row) {
    o << "    row " << row << ":";
    for (int col = 0; col < g.ColCount(); ++col) o << (col ? " | " : " ") << os::WideToUtf8(g.Cell(col, row));
    const std::string drawn = DrawnCell(g, 3, row);
    if (!drawn.empty()) o << "\n      drawn: " << drawn;
    o << "\n";
  }
  return o.str();
}

// Sets the reply and returns false, so a handler can refuse and leave in one statement.
bool Fail(std::string& reply, const std::string& why) {
  reply = why;
  return false;
}

// Each verb acts only when its word count and numbers match. Anything else, including a known verb
// with bad arguments, falls through to the usage reply.
bool ViewerRequest(const std::vector<std::string>& w, std::string& reply) {
  TFormViewer* v = FormViewer;
  if (!v) return Fail(reply, "no viewer");
  // A request of one word gives an empty verb, which ends in the usage reply.
  const std::string verb = w.size() > 1 ? w[1] : "";
  int64_t n = 0;
  if (verb == "show") v->Show();
  else if (verb == "hide") v->Hide();
  else if (verb == "close") v->Close();
  else if (verb == "dump") reply = DumpViewer(*v);
  else if (verb == "range") reply = std::to_string(v->Days.Min()) + " " + std::to_string(v->Days.Max());
  else if (verb == "shown") {
    // The works the grid lists for the shown day, by name.
    const ui::TStringGrid& g = v->SG_Works;
    // A row counts only when column 0 is not empty, and its name comes from column 4: two such
    // rows give "day 12, 2 works shown: A; B".
    int listed = 0;
    std::string names;
    for (int row = 1; row < g.RowCount(); ++row) {
      if (g.Cell(0, row).empty()) continue;
      names += (listed++ ? "; " : "") + os::WideToUtf8(g.Cell(4, row));
    }
    reply = "day " + std::to_string(v->Days.Position()) + ", " + std::to_string(listed) + " works shown" +
            (listed ? ": " + names : "");
  } else if (verb == "capture" && w.size() >= 3) {
    // The path's words are joined again with single spaces, so a path that holds double spaces
    // changes.
    std::string path = w[2];
    for (size_t i = 3; i < w.size(); ++i) path += " " + w[i];
    if (!ui::CaptureFormToPng(*v, os::Utf8ToWide(path))) return Fail(reply, "cannot capture the viewer into " + path);
  }
  else if (verb == "handle") {
    // The window handle's value is printed in decimal.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llu",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v->Handle())));
    reply = buffer;
  } else if (verb == "day" && w.size() == 3 && ToInt64(w[2], n)) {
    // Large values are clamped, not wrapped: "day 5000000000" sets INT32_MAX. The position goes
    // through the same setter a user's change uses.
    v->Days.UserSetPosition(static_cast<int>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)));
  } else if (verb == "click" && w.size() == 3) {
    const std::pair<const char*, ui::TSpeedButton*> buttons[] = {
        {"SB_02", &v->SB_02}, {"SB_05", &v->SB_05}, {"SB_10", &v->SB_10},   {"SB_20", &v->SB_20},
        {"SB_40", &v->SB_40}, {"SB_Play", &v->SB_Play}, {"SB_Pause", &v->SB_Pause}, {"SB_Replay", &v->SB_Replay}};
    // CB_Show is checked before the button table and is clicked whether or not it is enabled.
    if (w[2] == "CB_Show") {
      v->CB_Show.Click();
      return true;
    }
    for (const auto& [name, button] : buttons) {
      if (w[2] != name) continue;
      // A disabled button is refused, as a user could not click it either.
      if (!button->Enabled()) return Fail(reply, w[2] + " is disabled");
      button->Click();
      return true;
    }
    return Fail(reply, "no button " + w[2]);
  } else if (verb == "tab" && w.size() == 3 && ToInt64(w[2], n)) {
    // Only indexes of existing tabs are accepted; ClickTab then acts as a user's click on that
    // tab.
    if (n < 0 || n >= static_cast<int64_t>(v->TS_Works.Tabs().size())) return Fail(reply, "no tab " + w[2]);
    v->TS_Works.ClickTab(static_cast<int>(n));
  } else if (verb == "dblclick" && w.size() == 3 && ToInt64(w[2], n)) {
    // Only rows 1 to RowCount - 1 are accepted, and the double click lands in column 1.
    if (n < 1 || n >= v->SG_Works.RowCount()) return Fail(reply, "no row " + w[2]);
    v->SG_Works.DblClickCell(1, static_cast<int>(n));
  } else if (verb == "tick" && w.size() <= 3) {
    int64_t count = 1;
    // With no count one tick runs. A given count must lie between 0 and 1000000.
    if (w.size() == 3 && (!ToInt64(w[2], count) || count < 0 || count > 1000000))
      return Fail(reply, "tick takes a count");
    // Stops as soon as the global viewer is no longer v, since a tick may close or replace it and
    // v would then not be used again.
    for (int64_t i = 0; i < count && FormViewer == v; ++i) v->Timer.Tick();
  } else if (verb == "message" && w.size() == 5) {
    // The three numbers may be decimal, hex or negative. The message number is narrowed to
    // unsigned when delivered.
    int64_t message = 0, wParam = 0, lParam = 0;
    if (!ToInt64(w[2], message) || !ToInt64(w[3], wParam) || !ToInt64(w[4], lParam))
      return Fail(reply, "message takes three numbers");
    bool handled = false;
    const std::intptr_t result = v->DeliverMessage(static_cast<unsigned>(message),
                                                    static_cast<std::uintptr_t>(wParam),
                                                    static_cast<std::intptr_t>(lParam), handled);
    // The reply is the handler's result in decimal; whether it was handled is not reported.
    reply = std::to_string(result);
  } else if (verb == "copydata" && w.size() >= 3 && ToInt64(w[2], n)) {
    // The rest of the line is the text sent, without a NUL; the count covers it exactly.
    std::string text;
    // "copydata 7 hello world" gives kind 7, the text "hello world" and size 11.
    for (size_t i = 3; i < w.size(); ++i) text += (i > 3 ? " " : "") + w[i];
    os::CopyDataRecord record;
    record.Kind = static_cast<std::uintptr_t>(n);
    record.Size = static_cast<uint32_t>(text.size());
    // The record points into text, which lives until the synchronous delivery below returns.
    record.Data = text.data();
    bool handled = false;
    v->DeliverMessage(os::kCopyDataMessage, 0, reinterpret_cast<std::intptr_t>(&record), handled);
  } else {
    return Fail(reply, "viewer: show, hide, close, dump, handle, day N, click NAME, tab I, "
                       "dblclick ROW, tick [N], message M W L, copydata KIND TEXT, shown, range or capture PATH");
  }
  return true;
}

// Lists the header row as drawn, then each row's cell texts and what columns 0, 4, 6 and 8 draw,
// with "-" for a cell that draws nothing.
std::string DumpWorks(TFormWorks& f) {
  std::ostringstream o;
  o << "works: visible " << YesNo(f.Visible()) << ", caption " << Text(f.Caption()) << ", size "
    << f.Width() << "x" << f.Height() << "\n";
  o << "  P_Top " << Text(f.P_Top.Caption()) << ", L_Record " << Text(f.L_Record.Caption())
    << ", CurrentTab " << f.CurrentTab << ", SelectedRow " << f.SelectedRow << "\n";
  o << "  TS_Works:";
  for (const WideString& tab : f.TS_Works.Tabs()) o << " " << Text(tab);
  o << ", index " << f.TS_Works.TabIndex() << "\n";
  o << "  CB_Trans: " << (f.CB_Trans.Visible() ? "shown" : "hidden") << ", item "
    << f.CB_Trans.ItemIndex() << " " << Text(f.CB_Trans.Text()) << "\n";
  ui::TStringGrid& g = f.SG_Works;
  o << "  SG_Works: " << g.RowCount() << " rows, selected row " << g.Row() << "\n";
  o << "    header:";
  for (int col = 0; col < g.ColCount(); ++col) o << (col ? " | " : " ") << DrawnCell(g, col, 0);
  o << "\n";
  for (int row = 1; row < g.RowCount(); ++row) {
    o << "    row " << row << ":";
    for (int col = 0; col < g.ColCount(); ++col) o << (col ? " | " : " ") << os::WideToUtf8(g.Cell(col, row));
    o << "\n      drawn:";
    for (int col : {0, 4, 6, 8}) {
      const std::string drawn = DrawnCell(g, col, row);
      o << " [" << col << "] " << (drawn.empty() ? "-" : drawn);
    }
    o << "\n";
  }
  return o.str();
}

// Same scheme as ViewerRequest: a verb whose arguments do not match falls through to the usage
// reply.
bool WorksRequest(const std::vector<std::string>& w, std::string& reply) {
  TFormWorks* f = FormWorks;
  if (!f) return Fail(reply, "no tasks window");
  const std::string verb = w.size() > 1 ? w[1] : "";
  ui::TStringGrid& g = f->SG_Works;
  int64_t a = 0, b = 0;
  // Clicks on a cell go where the mouse would: its centre.
  const auto clickCell = [&](int col, int row) {
    const ui::TRect r = g.CellRect(col, row);
    if (r.Width() <= 0 || r.Height() <= 0) g.SetTopRow(row);
    const ui::TRect shown = g.CellRect(col, row);
    g.ClickAt({(shown.Left + shown.Right) / 2, (shown.Top + shown.Bottom) / 2});
  };
  if (verb == "show") f->Show();
  else if (verb == "close") f->Close();
  else if (verb == "dump") reply = DumpWorks(*f);
  else if (verb == "tab" && w.size() == 3 && ToInt64(w[2], a)) {
    if (a < 0 || a >= static_cast<int64_t>(f->TS_Works.Tabs().size())) return Fail(reply, "no tab " + w[2]);
    f->TS_Works.ClickTab(static_cast<int>(a));
  } else if (verb == "click" && w.size() == 4 && ToInt64(w[2], a) && ToInt64(w[3], b)) {
    // Data cells start at row 1; the header verb clicks row 0 of a column instead.
    if (a < 0 || a >= g.ColCount() || b < 1 || b >= g.RowCount()) return Fail(reply, "no cell " + w[2] + " " + w[3]);
    clickCell(static_cast<int>(a), static_cast<int>(b));
  } else if (verb == "header" && w.size() == 3 && ToInt64(w[2], a)) {
    if (a < 0 || a >= g.ColCount()) return Fail(reply, "no column " + w[2]);
    clickCell(static_cast<int>(a), 0);
  } else if (verb == "combo" && w.size() == 3 && ToInt64(w[2], a)) {
    // The list is refused while hidden, as a user could not pick from it.
    if (!f->CB_Trans.Visible()) return Fail(reply, "the opacity list is not shown");
    if (a < 0 || a >= static_cast<int64_t>(f->CB_Trans.Items().size())) return Fail(reply, "no item " + w[2]);
    f->CB_Trans.UserSelect(static_cast<int>(a));
  } else if (verb == "colour-answer" && w.size() == 3) {
    // The next colour dialogs answer by themselves: a colour, "cancel", or "none" for the user.
    if (w[2] == "none") {
      ui::TColorDialog::SetAnswer(nullptr);
    } else if (w[2] == "cancel") {
      ui::TColorDialog::SetAnswer([](const ui::TColorDialog&) { return std::optional<ui::TColor>(); });
    } else if (ToInt64(w[2], a) && a >= 0 && a <= 0xFFFFFF) {
      const ui::TColor colour = static_cast<ui::TColor>(a);
      ui::TColorDialog::SetAnswer([colour](const ui::TColorDialog&) { return std::optional<ui::TColor>(colour); });
    } else {
      return Fail(reply, "colour-answer takes 0xBBGGRR, cancel or none");
    }
  } else if (verb == "button" && w.size() == 3) {
    // Only B_Save and B_Reload can be clicked this way; any other name is refused.
    ui::TBitBtn* button = w[2] == "B_Save" ? &f->B_Save : w[2] == "B_Reload" ? &f->B_Reload : nullptr;
    if (!button) return Fail(reply, "no button " + w[2]);
    button->Click();
  } else if (verb == "capture" && w.size() >= 3) {
    std::string path = w[2];
    for (size_t i = 3; i < w.size(); ++i) path += " " + w[i];
    if (!ui::CaptureFormToPng(*f, os::Utf8ToWide(path))) return Fail(reply, "cannot capture the tasks window into " + path);
  } else {
    return Fail(reply, "works: show, close, dump, tab I, click COL ROW, header COL, combo INDEX, "
                       "colour-answer 0xBBGGRR|cancel|none, button B_Save|B_Reload or capture PATH");
  }
  return true;
}

// The entry the host calls. A null request counts as empty. When the plug-in is unloaded, or the
// guarded run of the request fails, the reply says so and the result is 0. The reply always goes
// back through replyTo, when one is given, as a pointer and a length; the return value is 1 only
// on success.
int AutomateEntry(const char* request, KorvexReplyFn replyTo, void* context) {
  std::string reply;
  bool ok = false;
  if (!Loaded) {
    reply = "the plug-in is unloaded";
  } else if (!host::RunGuarded(PluginHandle, [&] { ok = Automate(request ? request : "", reply); })) {
    reply = "the request failed";
    ok = false;
  }
  if (replyTo) replyTo(context, reply.data(), reply.size());
  return ok ? 1 : 0;
}

// Looks up the host's registration function among the main executable's exports; the result is
// null when the host has none.
KorvexAutomationRegisterFn HostRegistration() {
  return reinterpret_cast<KorvexAutomationRegisterFn>(
      os::FindExport(os::MainExecutableModule(), "korvex_automation_register"));
}

}  // namespace

// Passing true registers AutomateEntry and false registers null. Nothing happens when the host
// offers no registration.
void OfferAutomation(bool offer) {
  if (KorvexAutomationRegisterFn registerEntry = HostRegistration())
    registerEntry(offer ? AutomateEntry : nullptr);
}

// The reply is cleared first, so a successful verb that sets nothing answers with empty text. The
// first word picks the window, and the inspector and selparams windows are handed on with their
// own forms.
bool Automate(const std::string& request, std::string& reply) {
  reply.clear();
  const std::vector<std::string> w = Words(request);
  if (w.empty()) return Fail(reply, "empty request");
  if (w[0] == "viewer") return ViewerRequest(w, reply);
  if (w[0] == "works") return WorksRequest(w, reply);
  if (w[0] == "inspector") return params_automation::InspectorRequest(FormObjParams, w, reply);
  if (w[0] == "selparams") return params_automation::SelParamsRequest(FormSelParams, w, reply);
  return Fail(reply, "unknown window " + w[0]);
}

}  // namespace shell
