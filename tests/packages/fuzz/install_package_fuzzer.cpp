// libFuzzer entry for the package installer. The first input byte chooses the form: even
// feeds the rest as a binary body (base64-encoded first), odd as package text. Every
// input runs against the same installed packages; a crash, sanitizer report or a failed
// installation that changed them is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "core/diagnostics_channel.h"
#include "core/instruction_set.h"

#include "packages/base64.h"
#include "packages/package_format.h"
#include "packages/package_installer.h"
#include "packages/package_state.h"

namespace {

std::string installed_names() {
  std::string names;
  for (const package& record : pack) names += record.name + '\n';
  return names;
}

void install_fixture() {
  clear_all_packages();
  CompiledPackage lib;
  lib.name = "lib";
  lib.binary = {codeWord(mnemoinic::THROW, 0), codeWord(mnemoinic::ENTER, 2), 0, 1,
                codeWord(mnemoinic::LDSTR, 1), 0, codeWord(mnemoinic::RETURN, 1), 1};
  label read;
  read.name = "read";
  read.display_name = "Read";
  read.entry_pc = 1;
  read.param_count = 1;
  read.param_types = {TYPE_STRING};
  read.param_names = {"path"};
  read.param_display_names = {"Path"};
  read.return_type = TYPE_STRING;
  read.has_return_value = true;
  lib.labels = {read};
  lib.string_literals = {"read"};
  installPackage(build_package_text(lib, 0).base64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The installer's warnings (standard output, the diagnostics channel) are dropped:
  // written for every input, they would bury the fuzzer's own log.
  static std::ostringstream sink;
  std::cout.rdbuf(sink.rdbuf());
  set_diagnostics_channel(sink);
  sink.str("");
  set_package_progress_stream(nullptr);
  install_fixture();
  std::string before = installed_names();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string text;
  if (!input.empty() && (input[0] & 1) == 0)
    text = base64_encode_unpadded(input.substr(1));
  else if (!input.empty())
    text = input.substr(1);
  bool installed = false;
  try {
    installed = installPackage(text);
  } catch (const std::exception&) {
    installed = false;
  }
  if (!installed && installed_names() != before) std::abort();
  return 0;
}
