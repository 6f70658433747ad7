// The type stack, the conversions it chooses and the emission routines.
#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/disassembler.h"
#include "compiler/emitter.h"
#include "compiler/type_stack.h"
#include "core/consolle.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// Fresh compiler state with the plug-in's listing channel.
class TypeStackTest : public ::testing::Test {
protected:
  // The compiler works on global state, so each test starts with a reset. The debug level and the
  // console text are set separately, as the tests compare console output exactly.
  void SetUp() override {
    compiler::resetForCompile({});
    compiler::listingHost = compiler::ListingHost::Plugin;
    SetDebLevel(0);
    consolle_clear();
  }
  // Leaves the global console and debug level clean for whatever test runs next in the same
  // process.
  void TearDown() override {
    SetDebLevel(0);
    consolle_clear();
  }
  // Lists everything in the global code buffer, which is why the table tests clear that buffer
  // before each row.
  static std::string emitted() { return disassemble(compiler::binary); }
};

// The stack pointer is the index of the top entry and -1 when the stack is empty, so exactly
// kTypeStackSize pushes fit. Both faults are reported by exceptions and leave the error counter at
// 0.
TEST_F(TypeStackTest, OverflowAndUnderflowThrowWithoutCounting) {
  for (int i = 0; i < compiler::kTypeStackSize; ++i)
    pushtype(TYPE_INT);
  EXPECT_THROW(
      {
        try {
          pushtype(TYPE_INT);
        } catch (const std::invalid_argument& error) {
          EXPECT_STREQ(error.what(), "stack overflow");
          // Thrown again so that the outer EXPECT_THROW sees the exception after its text has been
          // checked.
          throw;
        }
      },
      std::invalid_argument);
  // The refused push must not have moved the stack pointer.
  EXPECT_EQ(compiler::sp, compiler::kTypeStackSize - 1);
  compiler::sp = -1;
  EXPECT_THROW(poptype(), std::invalid_argument);
  EXPECT_EQ(compiler::error_counter, 0);
}

// Four pushes put the top at index 3. With the protected level at 2 the pop from 3 is silent, and
// the pop from 2 writes the warning.
TEST_F(TypeStackTest, PopBelowTheForLoopLevelWarnsInTheConsole) {
  pushtype(TYPE_INT);
  pushtype(TYPE_INT);
  pushtype(TYPE_INT);
  pushtype(TYPE_INT);
  compiler::stackProtectLevel = 2;
  poptype(); // from 3
  EXPECT_EQ(consolle_text(), "");
  poptype(); // from 2
  EXPECT_EQ(consolle_text(), "Error: Pops stack below for-loop level !!! pc:0\n");
}

// The right operand is on top. Converting the left one means taking the right off, converting, and
// putting it back: INT with STRING gives POP 1, I2A, PUSH 1. A right operand is converted in
// place, as L2A shows.
TEST_F(TypeStackTest, BalanceTypes) {
  struct Case {
    int left, right;
    const char* code;
  };
  const Case cases[] = {
      {TYPE_INT, TYPE_STRING, "POP 1, I2A, PUSH 1"}, {TYPE_STRING, TYPE_LONG, "L2A"},
      {TYPE_DATE, TYPE_DOUBLE, "POP 1, L2F, PUSH 1"}, {TYPE_BOOL, TYPE_INT, ""},
      {TYPE_ARRAY, TYPE_STRING, "POP 1, PUSH 1"},     {TYPE_INT, TYPE_TIMESTAMP, "POP 1, I2L, PUSH 1"},
  };
  for (const Case& c : cases) {
    compiler::binary.clear();
    balanceTypes(c.left, c.right);
    EXPECT_EQ(emitted(), c.code) << c.left << " " << c.right;
  }
}

// The returned type is the one to go on with, and it is not always the requested one: INT to
// JSONREF stays INT and XML to JSON stays XML, both without code.
TEST_F(TypeStackTest, AddTypeConverter) {
  struct Case {
    int from, to;
    const char* code;
    int result;
  };
  const Case cases[] = {
      {TYPE_DOUBLE, TYPE_INT, "", TYPE_INT},          {TYPE_STRING, TYPE_INT, "A2I", TYPE_INT},
      {TYPE_STRING, TYPE_DATE, "A2D", TYPE_DATE},     {TYPE_LONG, TYPE_TIME, "", TYPE_TIME},
      {TYPE_TIMESTAMP, TYPE_STRING, "TS2A", TYPE_STRING},
      {TYPE_JSON, TYPE_STRING, "", TYPE_STRING},      {TYPE_INT, TYPE_JSONREF, "", TYPE_INT},
      {TYPE_XML, TYPE_JSON, "", TYPE_XML},            {TYPE_INT, TYPE_JSON, "CONVERT2JSON 1", TYPE_JSON},
      {TYPE_STRING, TYPE_XML, "CONVERT2XML 1", TYPE_XML},
  };
  for (const Case& c : cases) {
    compiler::binary.clear();
    EXPECT_EQ(addTypeConverter(c.from, c.to), c.result) << c.from << " " << c.to;
    EXPECT_EQ(emitted(), c.code) << c.from << " " << c.to;
  }
  EXPECT_EQ(compiler::error_counter, 0);
  compiler::binary.clear();
  // With no converter the requested type is returned all the same, and one error is counted.
  EXPECT_EQ(addTypeConverter(TYPE_DATE, TYPE_LONG), TYPE_LONG);
  EXPECT_EQ(compiler::error_counter, 1);
  EXPECT_NE(consolle_text().find("Incompatible types in assignment (No converter for this type): "
                                 "DATE should be LONG"),
            std::string::npos);
}

// The second argument of addMnemonics is the number of operands, and the result is the address
// after the instruction: THROW takes one word and gives 1, ENTER with two operands takes three and
// gives 4.
TEST_F(TypeStackTest, EmissionPatchingAndPools) {
  EXPECT_EQ(addMnemonics(mnemoinic::THROW, 0), 1);
  EXPECT_EQ(addMnemonics(mnemoinic::ENTER, 2, 7, kJumpPlaceholder), 4);
  EXPECT_EQ(compiler::binary, (std::vector<std::int16_t>{500, 522, 7, -1}));
  EXPECT_EQ(consolle_text(), ""); // deblev 0 lists nothing
  SetDebLevel(1);
  // The last word written, at address 3, holds the placeholder -1 and is replaced by 2.
  CommentAndPatch(compiler::pc - 1, 2);
  EXPECT_EQ(compiler::binary.back(), 2);
  EXPECT_EQ(consolle_text(), "\nPATCHED 3 to 2");

  EXPECT_EQ(findOrAddStrings("a"), 0);
  EXPECT_EQ(appendString("f"), 1);
  EXPECT_EQ(appendString("a"), 2);       // function names are appended without search
  EXPECT_EQ(findOrAddStrings("a"), 0);   // the first entry still wins
  EXPECT_EQ(findOrAddStrings("f"), 1);
  EXPECT_EQ(findOrAddNumbers("1.5"), 0);
  // Numbers are pooled by their spelling, so equal values written differently get separate
  // entries.
  EXPECT_EQ(findOrAddNumbers("1.50"), 1);
}

// Operands are signed 16-bit words, from -32768 to 32767. Both values fall outside, but only the
// first is counted and reported.
TEST_F(TypeStackTest, OperandsThatDoNotFitAreReportedOnce) {
  addMnemonics(mnemoinic::LDSTR, 1, 40000);
  addMnemonics(mnemoinic::JMP, 1, -40000);
  EXPECT_EQ(compiler::error_counter, 1);
  EXPECT_NE(consolle_text().find("Package too large: operand 40000 of LDSTR does not fit in 16 bits"),
            std::string::npos)
      << consolle_text();
}

} // namespace
