// Start-up and shutdown of the plug-in: the bootstrap package arrives ready to run.
#include "plugin/entry.h"

#include "core/consolle.h"
#include "packages/package_state.h"
#include "vm/vstack.h"

#include <gtest/gtest.h>

namespace {

TEST(LifeCycle, StartupInstallsTheBootstrapPackageWithItsCellsAndDispatchEntries) {
  set_global_values_initializer(nullptr); // as in a fresh process: no compile or install ran yet
  ASSERT_TRUE(Startup());
  ASSERT_FALSE(pack.empty());
  const package& bootstrap = pack.front();
  EXPECT_EQ(bootstrap.name, "bootstrap");
  EXPECT_FALSE(bootstrap.binary.empty());
  EXPECT_EQ(bootstrap.dispatch_entries.size(), bootstrap.binary.size());
  EXPECT_EQ(bootstrap.global_values->size(), bootstrap.globals.size());
  Shutdown();
  EXPECT_TRUE(pack.empty());
  consolle_clear();
}

} // namespace
