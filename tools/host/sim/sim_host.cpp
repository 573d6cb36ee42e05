/*
 * Holds the simulated host's single shared state and the operations the scenario tools use on it:
 * firing the plug-in's model and selection callbacks, finding and clicking ribbon buttons, finding
 * and selecting objects, answering theme colours, counting handle mismatches, and printing the
 * ribbon, message boxes, object colours and progress log as text. Callbacks and clicks run from
 * copies, so a plug-in may change the host's lists while it is being called. Object lookups go
 * through a private id-to-index map that is rebuilt whenever it no longer matches Objects.
 * SetObjects and Reset clear that map.
 */
#include "sim/sim_host.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "sim/utf.h"

namespace sim {

SimHost& SimHost::Instance() {
  // Never destroyed: a plug-in may still call the host from its own exit handlers (the version
  // check ends the process with the run time's exit).
  static SimHost* host = new SimHost();
  return *host;
}

// Assigns a default-built host over the singleton, so every field, index_ included, returns to its
// starting value while references from Instance stay valid.
void SimHost::Reset() { *this = SimHost(); }

void SimHost::FireModelLoaded() {
  // Because the loop runs over a copy, a callback registered during firing first runs on the next
  // fire.
  auto callbacks = ModelLoadedCallbacks;  // a callback may register more
  for (auto cb : callbacks)
    if (cb) cb();
}

void SimHost::FireSelectionChanged() {
  auto callbacks = SelectionCallbacks;
  for (auto cb : callbacks)
    if (cb) cb();
}

// The first button whose caption matches exactly wins. The returned pointer points into Buttons
// and stops being valid once that vector reallocates.
Button* SimHost::FindButton(WideStringView caption) {
  for (auto& b : Buttons)
    if (b.Caption == caption) return &b;
  return nullptr;
}

// An enabled button with no click handler still counts as clicked and returns true.
bool SimHost::ClickButton(WideStringView caption) {
  Button* b = FindButton(caption);
  if (!b || !b->Enabled) return false;
  HostCallback click = b->Click;  // the click may rebuild the ribbon
  if (click) click();
  return true;
}

// Tries the cached index first and accepts an entry only if it is in range and still holds the
// same id. Otherwise the whole map is rebuilt from Objects and tried once more. For example, after
// a test erases Objects[0], the entry for id 7 may point at a slot now holding id 9, which forces
// a rebuild. An id that is not present costs a full rebuild on every call.
Object* SimHost::FindObject(uint64_t id) {
  auto lookup = [&]() -> Object* {
    auto it = index_.find(id);
    if (it == index_.end() || it->second >= Objects.size() || Objects[it->second].Id != id)
      return nullptr;
    return &Objects[it->second];
  };
  if (Object* o = lookup()) return o;
  index_.clear();
  index_.reserve(Objects.size());
  // emplace keeps an existing key, so when ids repeat, the lowest index is the one found.
  for (size_t i = 0; i < Objects.size(); ++i) index_.emplace(Objects[i].Id, i);  // first wins
  return lookup();
}

// All ids are checked before anything changes, so a failed call leaves the selection as it was. An
// empty list clears the selection and returns true, and a repeated id is harmless.
bool SimHost::SelectOnly(const std::vector<uint64_t>& ids) {
  for (uint64_t id : ids)
    if (!FindObject(id)) return false;
  for (auto& o : Objects) o.Selected = false;
  // Cannot be null here: each id was found above, and Objects has not changed since.
  for (uint64_t id : ids) FindObject(id)->Selected = true;
  return true;
}

void SimHost::SetObjects(std::vector<Object> objects) {
  Objects = std::move(objects);
  index_.clear();
  // The geometry cursor names an object of the replaced model.
  CurrentGeometry.reset();
}

// Any selector not listed answers 0.
uint32_t SimHost::GuiColour(int32_t which) const {
  switch (which) {
    case 1: return kGuiWindowColour;
    case 6: return kGuiFieldColour;
    case 8: return kGuiFixedColour;
    case 11: return kGuiGradientStart;
    case 12: return kGuiGradientEnd;
    default: return 0;
  }
}

// Nothing is counted until Plugin is set, so before the load any handle passes.
void SimHost::CheckHandle(PluginRef h) {
  if (Plugin && h != Plugin) ++HandleMismatchCount;
}

// ---- dumps ----

namespace {

// A text on one line, quoted: line feeds, tabs and quotes escaped; backslashes kept as they
// are, so that Windows paths read as paths.
std::string Quote(WideStringView text) {
  // The text is converted to UTF-8 first, so the escapes act on bytes, and carriage returns are
  // escaped as well.
  std::string out = "\"";
  for (char c : Utf16ToUtf8(text)) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}


std::string Hex(uint32_t v) {
  char buf[16];
  // Always eight uppercase digits, so 0xFFC0C0C0 prints as "0xFFC0C0C0". Sixteen bytes hold the
  // "0x", the digits and the NUL.
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

}  // namespace

// Prints the tabs in Tabs order. Under each tab come its groups in Groups order, and under each
// group its buttons in Buttons order.
std::string SimHost::DumpRibbon() const {
  std::string out;
  auto button = [&](const Button& b) {
    out += "    button " + Quote(b.Caption) + " (id " + std::to_string(b.Id) + "): description " +
           Quote(b.Description) + ", image " + Quote(b.Image) + ", " +
           (b.Enabled ? "enabled" : "disabled") + ", " + (b.Down ? "down" : "up") + "\n";
  };
  auto group = [&](const Group& g) {
    out += "  group " + Quote(g.Caption) + " (id " + std::to_string(g.Id) + ")\n";
    for (const auto& b : Buttons)
      if (b.Group == g.Id) button(b);
  };
  for (const auto& t : Tabs) {
    out += "tab " + Quote(t.Caption) + " (id " + std::to_string(t.Id) + ")\n";
    for (const auto& g : Groups)
      if (g.Tab == t.Id) group(g);
  }
  // Whatever hangs on no known tab or group is shown too: a wrong id is a fault worth seeing.
  for (const auto& g : Groups)
    if (std::none_of(Tabs.begin(), Tabs.end(), [&](const Tab& t) { return t.Id == g.Tab; })) {
      // The group is printed with its buttons, so those buttons appear under this unknown-tab
      // heading.
      out += "group on unknown tab " + std::to_string(g.Tab) + ":\n";
      group(g);
    }
  // Only buttons whose group id matches no group appear here. A button in an existing group on an
  // unknown tab was already printed in that group's section.
  for (const auto& b : Buttons)
    if (std::none_of(Groups.begin(), Groups.end(), [&](const Group& g) { return g.Id == b.Group; })) {
      out += "button on unknown group " + std::to_string(b.Group) + ":\n";
      button(b);
    }
  return out;
}

std::string SimHost::DumpMessages() const {
  std::string out;
  for (const auto& m : Messages)
    out += "message box: " + Quote(m.Caption) + " style " + std::to_string(m.Style) + ": " +
           Quote(m.Text) + "\n";
  return out;
}

std::string SimHost::DumpColours() const {
  std::string out;
  for (const auto& o : Objects) {
    // value_or shows the set colour if there is one, otherwise the model's own colour. The label
    // says which applies and whether the last call's flag was set.
    out += "object " + std::to_string(o.Id) + ": colour " + Hex(o.Colour.value_or(o.OwnColour)) +
           (o.Colour ? (o.ColourFlag ? " (set, flag 1)" : " (set)") : " (own)") + ", edge " +
           Hex(o.EdgeColour.value_or(o.OwnEdgeColour)) +
           (o.EdgeColour ? (o.EdgeColourFlag ? " (set, flag 1)" : " (set)") : " (own)") +
           (o.Selected ? ", selected" : "") + "\n";
  }
  out += "invalidate calls: " + std::to_string(InvalidateCount) + "\n";
  return out;
}

std::string SimHost::DumpProgress() const {
  std::string out = "progress calls: " + std::to_string(ProgressCallCount);
  // The note appears only when the log holds fewer calls than were made, that is, when calls were
  // dropped past ProgressLogLimit.
  if (Progress.size() < ProgressCallCount)
    out += " (first " + std::to_string(Progress.size()) + " kept)";
  out += "\n";
  // Updates between two shows are summed up: how many, their texts in first-seen order, the
  // highest and the last percentage.
  size_t updates = 0;
  int32_t highest = 0, last = 0;
  std::vector<WideString> texts;
  std::set<WideString> seen;
  // Prints the pending summary and resets the counters. It prints nothing if no update came since
  // the last show.
  auto flush = [&] {
    if (!updates) return;
    out += "  updates: " + std::to_string(updates) + ", highest " + std::to_string(highest) +
           "%, last " + std::to_string(last) + "%";
    for (const auto& t : texts) out += ", " + Quote(t);
    out += "\n";
    updates = 0;
    highest = last = 0;
    texts.clear();
    seen.clear();
  };
  for (const auto& p : Progress) {
    if (p.IsShow) {
      // Flushing before each show keeps every summary limited to the updates between two shows.
      flush();
      out += std::string("  ") + (p.Show ? "show" : "hide") + " " + Quote(p.Caption) + " detail " +
             std::to_string(p.Detail) + "\n";
      continue;
    }
    ++updates;
    highest = std::max(highest, p.Percent);
    last = p.Percent;
    // Both texts feed one first-seen list without repeats. Updates with the texts "a", "b", "a"
    // print "a", "b". DetailPercent is not summarised.
    for (const auto* t : {&p.Text, &p.DetailText})
      if (*t && seen.insert(**t).second) texts.push_back(**t);
  }
  // Prints the updates that follow the last show.
  flush();
  return out;
}

}  // namespace sim
