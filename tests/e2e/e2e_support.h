// What the end-to-end tests share: the real plug-in loaded once per process, a fresh
// host (init at construction, shutdown at destruction) per test, and a home folder of
// the test process's own, so files written by ZYL code never meet another process's.
#pragma once

#include "fmhost/simulator.h"
#include "fmx/data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace e2e {

// The plug-in under test, loaded on first use and kept for the process.
const fmhost::PluginLibrary& plugin();

// A temporary HOME for the test; the old one comes back when it ends.
class ScratchHome {
 public:
  ScratchHome();
  ~ScratchHome();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string old_home_;
  bool had_home_ = false;
};

// The host with the plug-in initialised.
class Host {
 public:
  Host();
  ~Host();
  fmhost::Simulator& simulator() { return host_; }

  // Calls a registered function; arguments in zylhost's typed form ("num:2", "date:…", text).
  fmhost::CallOutcome call(std::string_view name, std::initializer_list<std::string_view> args = {});
  // The result's text; the call must be made and answer code 0.
  std::string text(std::string_view name, std::initializer_list<std::string_view> args = {});
  // The console buffer's text, emptied.
  std::string take_console() { return text("ZYL_GetConsolleOutput"); }

 private:
  fmhost::Simulator host_;
};

} // namespace e2e
