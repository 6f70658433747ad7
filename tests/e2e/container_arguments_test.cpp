// Container arguments through ZYL_run: each container parameter keeps the data of its
// own argument, also when passed on to another function.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class ContainerArguments : public testing::Test {
 protected:
  e2e::ScratchHome home;
  e2e::Host host;
};

TEST_F(ContainerArguments, EachParameterKeepsItsOwnData) {
  host.text("ZYL_CompileText", {"package boxes;\n"
                                "function second(container a, container b)\n  return b;\nend\n"
                                "function passed_on(container a, container b)\n  return second(a, b);\nend\n"});
  const std::filesystem::path first = home.path() / "first.txt";
  const std::filesystem::path other = home.path() / "other.txt";
  std::ofstream(first) << "one";
  std::ofstream(other) << "three";
  for (const char* function : {"second", "passed_on"})
    EXPECT_EQ(host.text("ZYL_run", {function, "file:" + first.string(), "file:" + other.string()}),
              "other.txt")
        << function;
}

}  // namespace
