// The preferences window's outline and its text.
#include "platform/preferences_window.h"

#include "platform/desktop/headless_desktop.h"

#include <gtest/gtest.h>

namespace {

// Drives the preferences window without a display, through its rendered text, its outline data
// source and the modal dialog. The shared inventory has one package with two functions and one
// with none, which covers rows that can and cannot be expanded. Mode 0 shows the calculation form
// of each prototype and mode 1 the ZYL form. In the data source calls a null item stands for the
// root.
const std::vector<PackageInfoPref> kInventory = {
    {"bootstrap", "---",
     {{"ZYL_Version", "ZYL_Version() ->string", "ZYLU_ZYL_Version() // ->text\n"},
      {"add", "add(int_a, int_b) ->int", "ZYL_run(\"add\"; num_a; num_b) // ->num\n"}}},
    {"empty", "", {}},
};

TEST(PreferencesWindow, OpensWithEveryPackageCollapsed) {
  // Only the visible rows set the width of the first column: 2 for the marker, 9 for "bootstrap"
  // and 2 as a gap make 13, although the hidden "ZYL_Version" is longer.
  const ZYLPrefsWindowController controller({kInventory.front()});
  EXPECT_EQ(controller.title(), "ZYL Plugin Preferences");
  EXPECT_EQ(controller.render(), "ZYL Plugin Preferences\n"
                                 "Name         Details\n"
                                 "+ bootstrap  v---\n"
                                 "[FM] ZYL  [Close]\n");
}

TEST(PreferencesWindow, ExpandedRowsShowTheModesPrototypes) {
  ZYLPrefsWindowController controller(kInventory);
  controller.setExpanded(0, true);
  controller.setExpanded(1, true); // no functions: cannot be expanded
  EXPECT_FALSE(controller.isExpanded(1));
  // The open rows widen the column to 4 + 11 + 2 = 17. The line break that ends each stored
  // calculation form gives no blank line here, and an empty version leaves out the "v".
  EXPECT_EQ(controller.render(), "ZYL Plugin Preferences\n"
                                 "Name             Details\n"
                                 "- bootstrap      v---\n"
                                 "    ZYL_Version  ZYLU_ZYL_Version() // ->text\n"
                                 "    add          ZYL_run(\"add\"; num_a; num_b) // ->num\n"
                                 "  empty\n"
                                 "[FM] ZYL  [Close]\n");
  controller.changeMode(1);
  EXPECT_FALSE(controller.showFMPrototypes());
  EXPECT_EQ(controller.render(), "ZYL Plugin Preferences\n"
                                 "Name             Details\n"
                                 "- bootstrap      v---\n"
                                 "    ZYL_Version  ZYL_Version() ->string\n"
                                 "    add          add(int_a, int_b) ->int\n"
                                 "  empty\n"
                                 "FM [ZYL]  [Close]\n");
  controller.changeMode(0);
  // Unlike the rendered text, the cell keeps the prototype's final line break.
  EXPECT_EQ(controller.cellText(PrefsColumn::kDetail, controller.child(1, &controller.roots()[0])),
            "ZYL_run(\"add\"; num_a; num_b) // ->num\n");
}

TEST(PreferencesWindow, OutlineDataSource) {
  const ZYLPrefsWindowController controller(kInventory);
  EXPECT_EQ(controller.numberOfChildrenOfItem(nullptr), 2u);
  // Held by reference, because its address is passed on as the parent item.
  const ZYLPackageNode& bootstrap = controller.child(0, nullptr);
  EXPECT_EQ(controller.numberOfChildrenOfItem(&bootstrap), 2u);
  EXPECT_TRUE(controller.isItemExpandable(bootstrap));
  EXPECT_TRUE(controller.child(0, &bootstrap).isFunction);
  EXPECT_FALSE(controller.isItemExpandable(controller.child(1, nullptr)));
  EXPECT_EQ(controller.child(1, nullptr).detailZYL, "");
  // The roots are 0 and 1, so 2 is the first index past the end.
  EXPECT_THROW(controller.child(2, nullptr), std::out_of_range);
}

TEST(PreferencesWindow, ShownAsAModalTextWindow) {
  zyl::desktop::reset();
  // An empty inventory still gives the title, header and buttons.
  ZYL_ShowPreferencesDialog({});
  EXPECT_EQ(zyl::desktop::last_modal_window_text(), "ZYL Plugin Preferences\nName  Details\n[FM] ZYL  [Close]\n");
}

} // namespace
