// The preferences message's inventory of installed packages, shown as text.
#include "plugin/dialog_preferences.h"

#include "packages/package_state.h"
#include "platform/desktop/headless_desktop.h"

#include <gtest/gtest.h>

namespace {

// Puts one package with two functions into the global `pack` and follows it into the preferences
// window. One test collects the inventory and hands it to a window controller itself; the other
// goes through ShowPreferences and reads the modal window's text back from the headless desktop.
// Both `pack` and the desktop outlive a test, so the fixture empties them again afterwards.
label make_function(const char* name, var_types returns, std::vector<var_types> types,
                    std::vector<std::string> names) {
  label function;
  function.display_name = name;
  function.name = name;
  function.return_type = returns;
  function.param_count = static_cast<std::int16_t>(types.size());
  function.param_types = std::move(types);
  function.param_display_names = std::move(names);
  return function;
}

class InventoryTest : public testing::Test {
 protected:
  void SetUp() override {
    zyl::desktop::reset();
    package bootstrap;
    bootstrap.name = "bootstrap";
    bootstrap.labels.push_back(make_function("Add", TYPE_INT, {TYPE_INT, TYPE_INT}, {"a", "b"}));
    bootstrap.labels.push_back(make_function("Hello", TYPE_STRING, {}, {}));
    pack.push_back(bootstrap);
  }
  void TearDown() override {
    pack.clear();
    zyl::desktop::reset();
  }
};

TEST_F(InventoryTest, OnePackageWithItsFunctionsAndPrototypes) {
  const std::vector<PackageInfoPref> inventory = CollectPackageInventory();
  ASSERT_EQ(inventory.size(), 1u);
  EXPECT_EQ(inventory[0].name, "bootstrap");
  // The fixture gives the package no version, and "---" stands in for it; the window puts a "v" in
  // front.
  EXPECT_EQ(inventory[0].version, "---");
  ASSERT_EQ(inventory[0].functions.size(), 2u);
  EXPECT_EQ(inventory[0].functions[0].name, "Add");
  // The same TYPE_INT parameter is written int_a in this prototype and num_a in the calculation
  // form below.
  EXPECT_EQ(inventory[0].functions[0].zyl_prototype, "Add(int_a, int_b) ->int");
  EXPECT_EQ(inventory[0].functions[0].fm_prototype, "ZYL_run(\"Add\"; num_a; num_b) // ->int\n");

  ZYLPrefsWindowController controller(inventory);
  controller.setExpanded(0, true);
  // Mode 1 fills the Details column with zyl_prototype; the brackets in the last rendered line
  // mark the chosen mode.
  controller.changeMode(1);
  EXPECT_EQ(controller.render(), "ZYL Plugin Preferences\n"
                                 "Name         Details\n"
                                 "- bootstrap  v---\n"
                                 "    Add      Add(int_a, int_b) ->int\n"
                                 "    Hello    Hello() ->string\n"
                                 "FM [ZYL]  [Close]\n");
}

TEST_F(InventoryTest, ThePreferencesMessageShowsOneCollapsedRow) {
  ShowPreferences();
  EXPECT_EQ(zyl::desktop::last_modal_window_text(), "ZYL Plugin Preferences\n"
                                                    "Name         Details\n"
                                                    "+ bootstrap  v---\n"
                                                    "[FM] ZYL  [Close]\n");
}

} // namespace
