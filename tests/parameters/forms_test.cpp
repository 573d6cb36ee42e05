#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "host/host_api.h"
#include "model/project_model.h"
#include "parameters/form_obj_params.h"
#include "parameters/form_sel_params.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "support/progress_reentry.h"
#include "support/test_support.h"

namespace {

using testing_support::Narrow;
using testing_support::ReadAll;
using testing_support::TempDir;
using Names = std::vector<WideString>;

int g_pluginToken = 0;
PluginRef const kPlugin = &g_pluginToken;

sim::Property Prop(const char16_t* name, std::optional<std::string> unit = std::nullopt,
                   int32_t type = 0, std::optional<WideString> text = std::nullopt,
                   double number = 0) {
  sim::Property p;
  p.Name = WideString(name);
  p.Unit = std::move(unit);
  p.ValueType = type;
  p.Text = std::move(text);
  p.Number = number;
  return p;
}

// Two sets: Dims (Width (mm), Height (mm), Wide) and Info (Tag, Width (mm)).
std::vector<sim::Object> House() {
  sim::Object wall;
  wall.Id = 11;
  wall.Guid = u"GUID-WALL";
  wall.Name = "Wall";
  wall.Sets = {{u"Dims", {Prop(u"Width", "mm", 2, std::nullopt, 300), Prop(u"Height", "mm", 1, std::nullopt, 2.5),
                          Prop(u"Wide")}},
               {u"Info", {Prop(u"Tag", std::nullopt, 0, u"W-1")}}};
  wall.Materials = {u"Concrete", u"Steel"};
  sim::Object slab;
  slab.Id = 12;
  slab.Guid = u"GUID-SLAB";
  slab.Sets = {{u"Info", {Prop(u"Tag", std::nullopt, 0, u"S-1"), Prop(u"Width", "mm", 2, std::nullopt, 200)}}};
  return {wall, slab};
}

struct Fixture {
  sim::SimHost& host = sim::SimHost::Instance();
  TProjectModel model{kPlugin};
  TFormSelParams sel{nullptr, &model};
  TFormObjParams inspector{nullptr, &sel, &model};

  explicit Fixture(std::vector<sim::Object> objects = House()) {
    host.Reset();
    host.Plugin = kPlugin;
    host.Objects = std::move(objects);
    model.GatherAll();
    sel.ResetParamsTree();
    inspector.ClearParamsGrid();
  }
  ~Fixture() { host.Reset(); }

  ui::TTreeNode* Node(const char16_t* set, const char16_t* param = nullptr) {
    for (ui::TTreeNode* n = sel.TV_PrmAll.First(); n; n = sel.TV_PrmAll.Next(n)) {
      if (!param && !n->Parent() && n->Text() == set) return n;
      if (param && n->Parent() && n->Parent()->Text() == set && n->Text() == param) return n;
    }
    return nullptr;
  }
  // Texts of the disabled tree entries, depth first.
  Names Disabled() {
    Names out;
    for (ui::TTreeNode* n = sel.TV_PrmAll.First(); n; n = sel.TV_PrmAll.Next(n))
      if (!n->Enabled()) out.push_back(n->Parent()->Text() + u"/" + n->Text());
    return out;
  }
  std::string Counter() { return Narrow(sel.L_Sel.Caption()); }
};

TEST(SelParams, ShowingBuildsTheTreeOnceAndCounts) {
  Fixture f;
  f.sel.Show();
  ASSERT_NE(f.Node(u"Dims"), nullptr);
  EXPECT_EQ(f.sel.TV_PrmAll.Count(), 7);  // 2 sets, 5 parameters
  EXPECT_EQ(f.Counter(), "0 / 5");
  EXPECT_EQ(f.Node(u"Info")->Children().size(), 2u);
  f.sel.Hide();
  f.sel.Show();  // not built twice
  EXPECT_EQ(f.Counter(), "0 / 5");

  // A second model: after the reset the next showing counts the new model only.
  f.host.Objects = {House()[1]};
  f.model.GatherAll();
  f.sel.ResetParamsTree();
  f.sel.Hide();
  f.sel.Show();
  EXPECT_EQ(f.Counter(), "0 / 2");
}

TEST(SelParams, ChoosingAndRemovingMoveParametersBetweenTreeAndList) {
  Fixture f;
  f.sel.Show();
  // A property-set entry adds nothing.
  f.sel.TV_PrmAll.ClickNode(f.Node(u"Dims"));
  f.sel.B_Select.Click();
  EXPECT_EQ(f.sel.LB_PrmSel.Count(), 0);

  // Two siblings chosen with Ctrl: each goes after the list's current item (none: the top), so
  // they end up in reverse order; every tree entry of that name is disabled.
  f.sel.TV_PrmAll.ClickNode(f.Node(u"Dims", u"Width (mm)"));
  f.sel.TV_PrmAll.ClickNode(f.Node(u"Dims", u"Height (mm)"), {.Ctrl = true});
  f.sel.TV_PrmAll.ClickNode(f.Node(u"Info", u"Tag"), {.Ctrl = true});  // not a sibling: starts anew
  EXPECT_EQ(f.sel.TV_PrmAll.Selections().size(), 1u);
  f.sel.TV_PrmAll.ClickNode(f.Node(u"Dims", u"Width (mm)"));
  f.sel.TV_PrmAll.ClickNode(f.Node(u"Dims", u"Wide"), {.Shift = true});
  EXPECT_EQ(f.sel.TV_PrmAll.Selections().size(), 3u);
  f.sel.B_Select.Click();
  EXPECT_EQ(f.sel.LB_PrmSel.Items(), (Names{u"Wide", u"Height (mm)", u"Width (mm)"}));
  EXPECT_EQ(f.Disabled(), (Names{u"Dims/Width (mm)", u"Dims/Height (mm)", u"Dims/Wide", u"Info/Width (mm)"}));
  EXPECT_EQ(f.Counter(), "3 / 5");

  // "<<" on the selected list items enables their entries again.
  f.sel.LB_PrmSel.SetItemSelected(2, true);
  f.sel.B_Unsel.Click();
  EXPECT_EQ(f.sel.LB_PrmSel.Items(), (Names{u"Wide", u"Height (mm)"}));
  EXPECT_EQ(f.Disabled(), (Names{u"Dims/Height (mm)", u"Dims/Wide"}));
  EXPECT_EQ(f.Counter(), "2 / 5");

  // Closing the window makes the list the export columns.
  f.sel.Close();
  EXPECT_EQ(f.model.SelectedParams, (Names{u"Wide", u"Height (mm)", u"MATERIALS"}));
}

TEST(SelParams, FindNextSearchesCaseBlindAndStartsOverAfterTheLast) {
  Fixture f;
  f.sel.Show();
  f.sel.E_Search.UserType(u"wid");
  // The last entry's match sends the next search back to the top.
  for (const char* found : {"Dims/Width (mm)", "Dims/Wide", "Info/Width (mm)", "Dims/Width (mm)"}) {
    SCOPED_TRACE(found);
    f.sel.B_Search.Click();
    ui::TTreeNode* now = f.sel.TV_PrmAll.Selected();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(Narrow(now->Parent()->Text() + u"/" + now->Text()), found);
  }
  // Nothing found: the selection and the place to go on from stay.
  ui::TTreeNode* const from = f.sel.SearchNode;
  f.sel.E_Search.UserType(u"nothing like it");
  f.sel.B_Search.Click();
  EXPECT_EQ(f.sel.SearchNode, from);
  EXPECT_EQ(f.sel.TV_PrmAll.Selected()->Text(), u"Width (mm)");
}

TEST(SelParams, EnterInTheSearchBoxIsFindNextAndTypesNothing) {
  Fixture f;
  f.sel.Show();
  f.sel.E_Search.UserType(u"wid");
  EXPECT_EQ(f.sel.E_Search.KeyPress(u'\r'), 0);  // taken: a one-line box gets no line break
  ASSERT_NE(f.sel.TV_PrmAll.Selected(), nullptr);
  EXPECT_EQ(Narrow(f.sel.TV_PrmAll.Selected()->Text()), "Width (mm)");
  f.sel.E_Search.KeyPress(u'\r');
  EXPECT_EQ(Narrow(f.sel.TV_PrmAll.Selected()->Text()), "Wide");
  // Any other key is left to the box, and searches nothing.
  EXPECT_EQ(f.sel.E_Search.KeyPress(u'x'), u'x');
  EXPECT_EQ(Narrow(f.sel.TV_PrmAll.Selected()->Text()), "Wide");
  EXPECT_EQ(f.sel.E_Search.Text(), u"wid");
}

TEST(SelParams, DragAndDropFollowTheStartingEntry) {
  Fixture f;
  f.sel.Show();
  f.sel.SetBounds(0, 0, 600, 600);
  auto& tree = f.sel.TV_PrmAll;
  auto& list = f.sel.LB_PrmSel;
  // A drag that starts on a property-set entry is refused.
  tree.MouseDown({30, 2});  // first row: the set Dims
  ASSERT_EQ(f.sel.SearchNode, f.Node(u"Dims"));
  EXPECT_FALSE(ui::DropOn(list, &tree, {5, 5}));
  EXPECT_EQ(list.Count(), 0);

  // Open the set and drag its first parameter onto the empty list: appended.
  tree.SetExpanded(f.Node(u"Dims"), true);
  tree.MouseDown({40, tree.ItemHeight + 2});
  ASSERT_EQ(f.sel.SearchNode, f.Node(u"Dims", u"Width (mm)"));
  EXPECT_TRUE(ui::DragOver(tree, &tree, {40, 2}));
  EXPECT_TRUE(ui::DropOn(list, &tree, {5, 400}));
  EXPECT_EQ(list.Items(), (Names{u"Width (mm)"}));
  EXPECT_EQ(f.Counter(), "1 / 5");

  // A second one dropped on the first item goes before it.
  tree.MouseDown({40, 2 * tree.ItemHeight + 2});
  EXPECT_TRUE(ui::DropOn(list, &tree, {5, 2}));
  EXPECT_EQ(list.Items(), (Names{u"Height (mm)", u"Width (mm)"}));

  // Reordering inside the list: the item pressed on moves to the drop point (the end past the items).
  list.MouseDown({5, 2});
  EXPECT_EQ(f.sel.DragIndex, 0);
  EXPECT_TRUE(ui::DropOn(list, &list, {5, 500}));
  EXPECT_EQ(list.Items(), (Names{u"Width (mm)", u"Height (mm)"}));
}

TEST(SelParams, ListFilesRoundTripAndImportReplacesTheChoice) {
  Fixture f;
  f.sel.Show();
  TempDir dir;
  f.host.LoadedIfcPath = testing_support::NativePath(u"C:\\Models\\house.ifc");
  // Choose Tag, then import a UTF-8 list naming Width (mm) and a parameter the model lacks.
  f.sel.TV_PrmAll.ClickNode(f.Node(u"Info", u"Tag"));
  f.sel.B_Select.Click();
  const WideString list = dir.Write("in.cfg", "\xEF\xBB\xBFWidth (mm)\r\nGeschützt\n");
  f.host.NextOpenAnswer = list;
  f.sel.B_ImportClick(nullptr);
  EXPECT_EQ(f.sel.LB_PrmSel.Items(), (Names{u"Width (mm)", u"Geschützt"}));
  EXPECT_EQ(f.Disabled(), (Names{u"Dims/Width (mm)", u"Info/Width (mm)"}));
  EXPECT_EQ(f.Counter(), "2 / 5");
  EXPECT_EQ(f.model.CsvImportPath, dir.Wide());

  // The export keeps the imported file's encoding and is read back as the same list.
  f.host.NextSaveAnswer = dir.File("out.cfg");
  f.sel.B_ExportClick(nullptr);
  EXPECT_EQ(Narrow(f.host.LastSaveFileName), "house.cfg");
  EXPECT_EQ(ReadAll(dir.File("out.cfg")), "\xEF\xBB\xBFWidth (mm)\r\nGeschützt\r\n");
  f.sel.LB_PrmSel.Clear();
  f.host.NextOpenAnswer = dir.File("out.cfg");
  f.sel.B_ImportClick(nullptr);
  EXPECT_EQ(f.sel.LB_PrmSel.Items(), (Names{u"Width (mm)", u"Geschützt"}));

  // A cancelled dialog and an unreadable file change nothing.
  f.host.NextOpenAnswer.reset();
  f.sel.B_ImportClick(nullptr);
  f.host.Messages.clear();
  f.host.NextOpenAnswer = dir.File("missing.cfg");
  f.sel.B_ImportClick(nullptr);
  EXPECT_EQ(f.sel.LB_PrmSel.Count(), 2);
  EXPECT_EQ(f.host.Messages.size(), 1u);
}

// An entry in the list is disabled in the tree but can still be selected there; neither ">>"
// nor a drag may put it into the list a second time (the CSV would get a column that stays
// empty, and "<<" on one copy would enable the entry while the other stays).
TEST(SelParams, AChosenParameterIsNeverChosenAgain) {
  Fixture f;
  f.sel.Show();
  f.sel.SetBounds(0, 0, 600, 600);
  auto& tree = f.sel.TV_PrmAll;
  auto& list = f.sel.LB_PrmSel;
  tree.ClickNode(f.Node(u"Dims", u"Width (mm)"));
  f.sel.B_Select.Click();
  ASSERT_EQ(list.Items(), (Names{u"Width (mm)"}));

  struct Case {
    const char* what;
    std::function<void()> act;
    Names list;
  };
  const Case cases[] = {
      {">> on the chosen entry", [&] {
         tree.ClickNode(f.Node(u"Dims", u"Width (mm)"));
         f.sel.B_Select.Click();
       }, {u"Width (mm)"}},
      {">> on another entry of the same name, with a new one", [&] {
         tree.ClickNode(f.Node(u"Info", u"Tag"));
         tree.ClickNode(f.Node(u"Info", u"Width (mm)"), {.Ctrl = true});
         f.sel.B_Select.Click();
       }, {u"Tag", u"Width (mm)"}},
      {"a drag that starts on a chosen entry", [&] {
         tree.SetExpanded(f.Node(u"Dims"), true);
         tree.MouseDown({40, tree.ItemHeight + 2});  // Dims/Width (mm)
         ASSERT_EQ(f.sel.SearchNode, f.Node(u"Dims", u"Width (mm)"));
         EXPECT_FALSE(ui::DragOver(tree, &tree, {40, 2}));
         EXPECT_FALSE(ui::DropOn(list, &tree, {5, 400}));
       }, {u"Tag", u"Width (mm)"}},
      {"a drop of a new entry selected with chosen ones", [&] {
         tree.ClickNode(f.Node(u"Dims", u"Width (mm)"));
         tree.MouseDown({40, 2 * tree.ItemHeight + 2}, {.Ctrl = true});  // Dims/Height (mm)
         ASSERT_EQ(tree.Selections().size(), 2u);
         EXPECT_TRUE(ui::DropOn(list, &tree, {5, 400}));
       }, {u"Tag", u"Width (mm)", u"Height (mm)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(list.Items(), c.list);
    EXPECT_EQ(f.Counter(), std::to_string(c.list.size()) + " / 5");
  }

  // "<<" on the one copy enables every entry of that name.
  list.SetItemSelected(1, true);
  f.sel.B_Unsel.Click();
  EXPECT_EQ(f.Disabled(), (Names{u"Dims/Height (mm)", u"Info/Tag"}));
  f.sel.Close();
  EXPECT_EQ(f.model.SelectedParams, (Names{u"Tag", u"Height (mm)", u"MATERIALS"}));
}

// The tree entries chosen by ">>" are held across host calls; a model load dispatched inside one
// empties the tree (and frees them): the choosing stops instead of reading freed entries.
TEST(SelParams, AModelLoadInsideTheProgressEndsTheChoosing) {
  Fixture f;
  f.sel.Show();
  f.sel.TV_PrmAll.ClickNode(f.Node(u"Dims", u"Width (mm)"));
  f.sel.TV_PrmAll.ClickNode(f.Node(u"Dims", u"Wide"), {.Shift = true});
  ASSERT_EQ(f.sel.TV_PrmAll.Selections().size(), 3u);
  bool reset = false;
  {
    const testing_support::ProgressReentry reentry([&](const char16_t* text) {
      if (!text && !reset) {  // after the first entry went into the list
        reset = true;
        f.sel.ResetParamsTree();
      }
    });
    f.sel.B_Select.Click();
  }
  ASSERT_TRUE(reset);
  EXPECT_EQ(f.sel.LB_PrmSel.Count(), 0);
  EXPECT_EQ(f.Counter(), "0 / 0");
  EXPECT_FALSE(f.host.ProgressVisible);
}

// A file is taken as it is, repeated names included; its entry is enabled again only when the
// last copy leaves the list.
TEST(SelParams, RemovingOneCopyOfAnImportedNameKeepsItsEntryDisabled) {
  Fixture f;
  f.sel.Show();
  TempDir dir;
  f.host.NextOpenAnswer = dir.Write("twice.cfg", "Tag\r\nWide\r\nTag\r\n");
  f.sel.B_ImportClick(nullptr);
  ASSERT_EQ(f.sel.LB_PrmSel.Items(), (Names{u"Tag", u"Wide", u"Tag"}));
  f.sel.LB_PrmSel.SetItemSelected(0, true);
  f.sel.B_Unsel.Click();
  EXPECT_EQ(f.Disabled(), (Names{u"Dims/Wide", u"Info/Tag"}));
  f.sel.LB_PrmSel.SetItemSelected(1, true);
  f.sel.B_Unsel.Click();
  EXPECT_EQ(f.Disabled(), (Names{u"Dims/Wide"}));
  EXPECT_EQ(f.Counter(), "1 / 5");
}

// Each line is looked up once, and the host hears of the work only when the shown percentage
// changes: not once per line and tree entry.
TEST(SelParams, ImportingALongListTellsTheHostAboutOncePerPercent) {
  Fixture f;
  f.sel.Show();
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += i % 2 ? "Tag\r\n" : "P" + std::to_string(i) + "\r\n";
  f.host.NextOpenAnswer = dir.Write("long.cfg", lines);
  const uint64_t before = f.host.ProgressCallCount;
  f.sel.B_ImportClick(nullptr);
  ASSERT_EQ(f.sel.LB_PrmSel.Count(), 5000);
  EXPECT_EQ(f.Disabled(), (Names{u"Info/Tag"}));
  EXPECT_LE(f.host.ProgressCallCount - before, 110u);
  EXPECT_FALSE(f.host.ProgressVisible);
}

TEST(SelParams, SaveWritesTheCsvOfTheList) {
  Fixture f;
  f.sel.Show();
  TempDir dir;
  f.sel.TV_PrmAll.ClickNode(f.Node(u"Info", u"Tag"));
  f.sel.B_Select.Click();
  f.sel.B_SaveClick(nullptr);  // cancelled: nothing
  EXPECT_EQ(f.model.SelectedParams, (Names{u"MATERIAL"}));
  f.host.NextSaveAnswer = dir.File("house.csv");
  f.sel.B_Save.Click();
  EXPECT_EQ(ReadAll(dir.File("house.csv")), "Tag;MATERIALS;\r\nW-1;Concrete~Steel;\r\nS-1;;\r\n");
  EXPECT_EQ(f.model.CsvSavePath, dir.Wide());
}

TEST(Inspector, ShowsTheChosenParametersOfTheFirstSelectedObject) {
  Fixture f;
  struct Case {
    const char* what;
    std::vector<uint64_t> selected;
    Names chosen;  // empty: right after the model load
    std::string caption, guid, rows;
  };
  const Case cases[] = {
      {"nothing selected", {}, {}, "No Selected Object", "", "|;;"},
      {"right after a load", {11}, {}, "Wall", "GUID-WALL", "|MATERIAL;Concrete~Steel;"},
      {"chosen parameters", {11}, {u"Width (mm)", u"Tag"}, "Wall", "GUID-WALL",
       "|Width;300;mm|Tag;W-1;|MATERIALS;Concrete~Steel;"},
      {"an object without a name", {12}, {u"Width (mm)"}, "No Object Name", "GUID-SLAB",
       "|Width;200;mm|MATERIALS;;"},
      {"two selected: the first the host reports", {11, 12}, {u"Width (mm)"}, "Wall", "GUID-WALL",
       "|Width;300;mm|MATERIALS;Concrete~Steel;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.chosen.empty()) f.model.SetSelectedParams(c.chosen);
    f.host.SelectOnly(c.selected);
    EXPECT_EQ(Narrow(f.inspector.RefreshParams()), c.guid);
    EXPECT_EQ(Narrow(f.inspector.P_Top.Caption()), c.caption);
    std::string rows;
    for (int r = 1; r < f.inspector.SG_Prm.RowCount(); ++r)
      rows += "|" + Narrow(f.inspector.SG_Prm.Cell(0, r)) + ";" + Narrow(f.inspector.SG_Prm.Cell(1, r)) +
              ";" + Narrow(f.inspector.SG_Prm.Cell(2, r));
    EXPECT_EQ(rows, c.rows);
    const int last = f.inspector.SG_Prm.RowCount() - 1;
    EXPECT_EQ(f.inspector.SG_Prm.Selection(), (ui::TGridRect{0, last, 2, last}));
  }
  // The first showing places the window at the host's 3D view.
  f.inspector.Show();
  EXPECT_EQ(f.inspector.Left(), f.host.View.Left);
  EXPECT_EQ(f.inspector.Top(), f.host.View.Top);
}

}  // namespace

namespace {

TEST(TreeView, MakeVisibleOpensParentsAndScrollsTheRowIntoView) {
  ui::TFormArgs args;
  ui::TForm form(args);
  ui::TTreeView tree(form);
  tree.SetBounds(0, 0, 100, 5 * tree.ItemHeight);
  std::vector<ui::TTreeNode*> sets;
  for (int k = 0; k < 20; ++k) sets.push_back(tree.Add(nullptr, u"Set"));
  ui::TTreeNode* deep = tree.Add(sets[15], u"Param");
  tree.MakeVisible(deep);
  EXPECT_TRUE(sets[15]->Expanded());
  EXPECT_EQ(tree.NodeAt({30, 4 * tree.ItemHeight + 1}), deep);  // the last row shown
  tree.MakeVisible(sets[0]);
  EXPECT_EQ(tree.TopItem, 0);
}

}  // namespace
