// Test fixture: compiles a source with a capturing product saver.
#include "compile_fixture.h"

#include <iostream>
#include <sstream>

#include "compiler/compile.h"
#include "compiler/diagnostics.h"
#include "compiler/disassembler.h"
#include "compiler/package_driver.h"
#include "core/consolle.h"

namespace {

// Compiles a source in-process and gathers what came out of it. captureProduct takes the place of
// the package saver and copies the tables into the static behind captured(); compileSource clears
// that slot, redirects the listing, compiles and then reads both back. The slot and the listing
// settings are shared by all compiles, so calls must not overlap.
std::optional<CompiledPackage>& captured() {
  // The package most recently handed to the saver during a test compile.
  static std::optional<CompiledPackage> product;
  return product;
}

void captureProduct(CompiledPackage& product, const std::string&, std::string& storage) {
  captured() = product;
  storage = "captured";
}

} // namespace

label intFunctionLabel(const std::string& name) {
  label function;
  function.name = name;
  function.param_count = 1;
  function.param_types = {TYPE_INT};
  function.return_type = TYPE_INT;
  function.has_return_value = true;
  return function;
}

CompileResult compileSource(const std::string& source, const CompileOptions& options) {
  std::ostringstream out;
  std::ostringstream err;
  reset_listing_settings();
  set_listing_channels(options.host, out, err);
  SetListingFormat(options.tm_format ? "TM" : "");
  SetSourceFile("test.zyl");
  SetDebLevel(options.deblev);
  setProductSaver(&captureProduct);
  // Without this a compile that saves nothing would return the product of the one before.
  captured().reset();

  const CompileOutput output = compile_source(source, "");

  CompileResult result;
  result.errors = output.error_count;
  result.console = consolle_take();
  result.out = out.str();
  result.err = err.str();
  result.product = captured();
  result.code = result.product ? result.product->binary : compiler::binary;
  result.disassembly = disassemble(result.code, 1);

  // The channels were set to out and err, which end with this call.
  reset_listing_settings();
  return result;
}
