// docs/builtins.md is exactly what the compiler's tables give; the reference names
// every built-in the compiler knows.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "compiler/builtins_reference.h"

namespace {

// Renders the reference from the compiler's tables and requires the checked-in page to equal it,
// then looks for a few known entries, so that a page lacking them fails even when both sides
// agree.
TEST(BuiltinsReference, CheckedInFileMatchesTheCatalogue) {
  std::string page;
  ASSERT_NO_THROW(page = renderBuiltinsReference());
  // Binary mode keeps the line endings as stored, so the comparison is byte for byte.
  std::ifstream file(ZYL_SOURCE_DIR "/docs/builtins.md", std::ios::binary);
  ASSERT_TRUE(file) << "docs/builtins.md is missing";
  std::ostringstream checked_in;
  checked_in << file.rdbuf();
  EXPECT_TRUE(checked_in.str() == page)
      << "docs/builtins.md differs from the catalogue; write it anew with "
         "`cmake --build build --target builtins_reference`";
  for (const char* entry : {"| `sqrt(x: numeric)` | double |", "| `excel_setcell(sheet: int, row: int, column: int, value: any, [style: string])` | statement |",
                            "| `in2cm(x)` | Converts inches to centimetres. |", "| `string(value: any, [format: string])` | string |"})
    EXPECT_NE(page.find(entry), std::string::npos) << entry;
}

} // namespace
