// The two parameter windows shown and closed 100 times each (Windows): no GUI objects and no
// memory left behind (Wine counts no GUI objects: there only the memory speaks).
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "model/project_model.h"
#include "parameters/form_obj_params.h"
#include "parameters/form_sel_params.h"
#include "sim/sim_host.h"
#include "support/screen.h"

namespace {

using namespace testing_support;

TEST(ParamsSoak, ShowingsAndClosingsLeaveNothingBehind) {
  sim::SimHost& host = sim::SimHost::Instance();
  host.Reset();
  TProjectModel model{nullptr};
  TFormSelParams sel{nullptr, &model};
  TFormObjParams inspector{nullptr, &sel, &model};
  model.GatherAll();
  sel.ResetParamsTree();
  // Each form gets its own baseline, taken after its own warm-up.
  for (ui::TForm* form : {static_cast<ui::TForm*>(&sel), static_cast<ui::TForm*>(&inspector)}) {
    auto cycle = [&] {
      form->Show();
      ::RedrawWindow(static_cast<HWND>(form->Handle()), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      form->Close();
      PumpMessages(0);
    };
    // Ten warm-up cycles come first, so that what the first showings create once is already
    // counted in the baseline.
    for (int i = 0; i < 10; ++i) cycle();
    const unsigned gdi = GdiObjects(), user = UserObjects();
    const std::uint64_t memory = PrivateBytes();
    for (int i = 0; i < 100; ++i) cycle();
    std::printf("%s soak: GDI objects %u -> %u, USER objects %u -> %u, private bytes %llu -> %llu\n",
                form == &sel ? "selection" : "inspector", gdi, GdiObjects(), user, UserObjects(),
                static_cast<unsigned long long>(memory), static_cast<unsigned long long>(PrivateBytes()));
    // GUI object counts must not grow at all over 100 cycles, while private memory may grow by
    // less than 2 MiB.
    EXPECT_LE(GdiObjects(), gdi);
    EXPECT_LE(UserObjects(), user);
    EXPECT_LT(PrivateBytes(), memory + 2 * 1024 * 1024);
  }
  // The host is a singleton, so it is reset to keep this test's state out of later ones.
  host.Reset();
}

}  // namespace
#endif
