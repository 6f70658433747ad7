/*
 * Sets up and tears down what each end-to-end test runs in: one loaded plug-in, a HOME of its own
 * and an initialised host. A test makes the ScratchHome before the Host, so init sees the
 * temporary HOME and shutdown runs before the old one returns.
 */
#include "e2e_support.h"

#include "fmhost/command_line.h"

#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace e2e {

const fmhost::PluginLibrary& plugin() {
  static const auto library = std::make_unique<fmhost::PluginLibrary>(ZYL_PLUGIN_PATH);
  return *library;
}

ScratchHome::ScratchHome() {
  const char* old = std::getenv("HOME");
  had_home_ = old != nullptr;
  // Copied now, since the setenv below may invalidate the pointer getenv gave.
  old_home_ = old ? old : "";
  path_ = std::filesystem::path(testing::TempDir()) / ("zyl-e2e-" + std::to_string(getpid()));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_ / "Desktop");
  std::filesystem::create_directories(path_ / "Documents");
  setenv("HOME", path_.c_str(), 1);
}

ScratchHome::~ScratchHome() {
  if (had_home_)
    setenv("HOME", old_home_.c_str(), 1);
  else
    unsetenv("HOME");
  // The error_code overload does not throw on a failed removal, which in a destructor would end
  // the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Host::Host() : host_(plugin()) { EXPECT_EQ(host_.init(), 59); }

Host::~Host() { host_.shutdown(); }

fmhost::CallOutcome Host::call(std::string_view name, std::initializer_list<std::string_view> args) {
  fmx::DataVect values;
  for (std::string_view arg : args)
    values.push_back(fmhost::parse_argument(arg));
  return host_.call(name, values);
}

std::string Host::text(std::string_view name, std::initializer_list<std::string_view> args) {
  const fmhost::CallOutcome outcome = call(name, args);
  // EXPECT rather than ASSERT, which needs a void function, so a failed call still returns its
  // text.
  EXPECT_EQ(outcome.status, fmhost::CallStatus::kCalled) << name;
  EXPECT_EQ(outcome.code, 0) << name;
  return outcome.result.get_as_text().utf8();
}

} // namespace e2e
