// libFuzzer entry for the compiler: the input is a source text, tokenized and compiled
// as a package that is handed to a saver that keeps nothing. A crash, a sanitizer
// report, a hang or runaway memory is a finding; compile errors are not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compiler/compiler_state.h"
#include "compiler/package_driver.h"
#include "compiler/tokenizer.h"
#include "core/consolle.h"

namespace {

void discardProduct(CompiledPackage&, const std::string&, std::string& storage) { storage.clear(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setProductSaver(&discardProduct);
  const std::string source(reinterpret_cast<const char*>(data), size);
  parse_toc(tokenize(source), "");
  consolle_clear();
  return 0;
}
