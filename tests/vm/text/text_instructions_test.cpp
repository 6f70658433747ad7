// Text instructions through assembled code: UTF-8 counting and cutting, searches,
// trimming, case, code points, value lists, FORMAT, EXPLODE/IMPLODE, character sets.
#include <gtest/gtest.h>

#include "tests/vm/text/text_vm_fixture.h"

namespace {

using TextInstructions = TextVm;

// LENGTH counts characters, or bytes with operand 1: an accented letter and "a" give 2 and 3. LEFT
// and MID read the count -1 as everything that remains, but LEFT with -2 gives an empty text.
// RIGHT with a count beyond the length gives an empty text, not the whole one. Starts are
// zero-based.
TEST_F(TextInstructions, LengthAndCuts) {
  // Some literals are split after a hex escape because the escape would otherwise swallow a
  // following letter such as "a" or "b" as another hex digit.
  check({
      {"LDSTR \"\xC3\xA9" "a\"\nLENGTH", "int:2"},
      {"LDSTR \"\xC3\xA9" "a\"\nLENGTH 1", "int:3"},
      {"LDINT 5\nLENGTH", "int:8"},
      {"LDNUM num:40000\nLENGTH", "int:16"},
      {"LDNUM num:2.5\nLENGTH", "int:0"},
      {"LDSTR \"abc\"\nLDINT -1\nLEFT", "text:abc"},
      {"LDSTR \"abc\"\nLDINT -2\nLEFT", "text:"},
      {"LDSTR \"\xC3\xA4" "bc\"\nLDINT 2\nLEFT", "text:\xC3\xA4" "b"},
      {"LDSTR \"abc\"\nLDINT 5\nRIGHT", "text:"},
      {"LDSTR \"\xC3\xA4" "bc\"\nLDINT 2\nRIGHT", "text:bc"},
      {"LDINT 123\nLDINT 1\nRIGHT", "text:"},
      {"LDSTR \"abc\"\nLDINT 1\nLDINT -1\nMID", "text:bc"},
      {"LDSTR \"\xC3\xA4\xC3\xB6\xC3\xBC\"\nLDINT 1\nLDINT 1\nMID", "text:\xC3\xB6"},
      {"LDSTR \"abc\"\nLDINT 3\nLDINT 1\nSUBSTR", "text:"},
      {"LDSTR \"abc\"\nLDINT -1\nLDINT 1\nSUBSTR", "text:"},
      {"LDSTR \"\xC3\xA4" "bc\"\nLDINT 0\nLDINT 2\nSUBSTR", "text:\xC3\xA4" "b"},
      {"LDSTR \"\xC3\xA4" "bc\"\nLDINT 1\nSUBSTR2", "text:bc"},
      {"LDSTR \"abc\"\nLDINT 9\nSUBSTR2", "text:"},
  });
}

// POS counts bytes, unlike LEFT and MID: the first letter of the second case takes two, so "c" is
// at 3. BETWEEN with an empty left mark starts at the beginning, but an empty right mark gives an
// empty text. It does not accept a number as a mark, while SUBSTITUTE does. SUBSTITUTE never
// searches what it inserted, so "aaa" ends as six letters. A negative repeat count leaves the text
// once.
TEST_F(TextInstructions, SearchesAndReplacing) {
  check({
      {"LDSTR \"abc\"\nLDSTR \"c\"\nPOS", "int:2"},
      {"LDSTR \"\xC3\xA4" "bc\"\nLDSTR \"c\"\nPOS", "int:3"},
      {"LDSTR \"abc\"\nLDSTR \"\"\nPOS", "int:0"},
      {"LDSTR \"abc\"\nLDSTR \"x\"\nPOS", "int:-1"},
      {"LDSTR \"<a>x</a>\"\nLDSTR \"<a>\"\nLDSTR \"</a>\"\nBETWEEN", "text:x"},
      {"LDSTR \"abc\"\nLDSTR \"\"\nLDSTR \"b\"\nBETWEEN", "text:a"},
      {"LDSTR \"abc\"\nLDSTR \"a\"\nLDSTR \"\"\nBETWEEN", "text:"},
      {"LDSTR \"a1b\"\nLDSTR \"a\"\nLDINT 1\nBETWEEN", "text:"},
      {"LDSTR \"a.b.c\"\nLDSTR \".\"\nLDSTR \"--\"\nSUBSTITUTE", "text:a--b--c"},
      {"LDSTR \"1212\"\nLDINT 12\nLDSTR \"x\"\nSUBSTITUTE", "text:xx"},
      {"LDSTR \"aaa\"\nLDSTR \"a\"\nLDSTR \"aa\"\nSUBSTITUTE", "text:aaaaaa"},
      {"LDSTR \"ab\"\nLDINT 3\nREPEAT_STR", "text:ababab"},
      {"LDSTR \"ab\"\nLDINT 0\nREPEAT_STR", "text:"},
      {"LDSTR \"ab\"\nLDINT -3\nREPEAT_STR", "text:ab"},
  });
}

// TRIM's operand picks the side: 0 both, 1 the left, 2 the right, and 7 trims nothing. The
// no-break space, bytes C2 A0, is removed like a blank. UPPER may lengthen a text, as the sharp s
// becomes SS. LOWER drops a byte that is not valid UTF-8. PROPER starts a new word after an
// apostrophe.
TEST_F(TextInstructions, TrimCaseAndProperNames) {
  check({
      {"LDSTR \"  \xC2\xA0 word\xC2\xA0\"\nTRIM 0", "text:word"},
      {"LDSTR \" \xC2\xA0" "a \"\nTRIM 1", "text:a "},
      {"LDSTR \" a\xC2\xA0 \"\nTRIM 2", "text: a"},
      {"LDSTR \" a \"\nTRIM 7", "text: a "},
      {"LDSTR \"hello WORLD o'neil\"\nPROPER", "text:Hello World O'Neil"},
      {"LDSTR \"\xC3\xA9ric\"\nPROPER", "text:\xC3\x89ric"},
      {"LDSTR \"\xC3\x84\xC3\x96\xC3\x9C stra\xC3\x9F" "e\"\nUPPER", "text:\xC3\x84\xC3\x96\xC3\x9C STRASSE"},
      {"LDSTR \"\xC3\x89" "COLE\"\nLOWER", "text:\xC3\xA9" "cole"},
      {"LDSTR \"a\xFF" "B\"\nLOWER", "text:ab"},
  });
}

// 1114111 is the last Unicode code point; a number above it or below zero gives an empty text.
// ASCII returns the whole first code point, 8364 for the euro sign, and 0 if there is none.
// FROM_UTF leaves out a character that the target set lacks.
TEST_F(TextInstructions, CodePointsAndCharacterSets) {
  check({
      {"LDINT 65\nnxCHAR", "text:A"},
      {"LDINT 228\nnxCHAR", "text:\xC3\xA4"},
      {"LDNUM num:1114111\nnxCHAR", "text:\xF4\x8F\xBF\xBF"},
      {"LDNUM num:1114112\nnxCHAR", "text:"},
      {"LDINT -1\nnxCHAR", "text:"},
      {"LDSTR \"\xE2\x82\xAC\"\nASCII", "int:8364"},
      {"LDSTR \"\"\nASCII", "int:0"},
      {"LDSTR \"\xF8\"\nASCII", "int:0"},
      {"LDSTR \"\xC3\xA4\"\nLDSTR \"ISO-8859-1\"\nFROM_UTF", "text:\xE4"},
      {"LDSTR \"\xE4\"\nLDSTR \"ISO-8859-1\"\nTO_UTF", "text:\xC3\xA4"},
      {"LDSTR \"a\xE2\x82\xAC" "b\"\nLDSTR \"ISO-8859-1\"\nFROM_UTF", "text:ab"},
  });
  const std::string unknown = outcome(run_code("LDSTR \"a\"\nLDSTR \"no-such-set\"\nTO_UTF"));
  EXPECT_EQ(unknown.rfind("error:Invalid or unsupported charset", 0), 0u) << unknown;
}

// A line break ends a value, so the one at the end of "a\nb\n" adds no third value, while an empty
// line in the middle counts. CR LF separates like LF. GETVALUE counts from 1 and gives an empty
// text outside the list.
TEST_F(TextInstructions, ValueLists) {
  check({
      {"LDSTR \"a\\nb\\n\"\nVALUECOUNT", "int:2"},
      {"LDSTR \"\"\nVALUECOUNT", "int:0"},
      {"LDSTR \"a\\n\\nc\"\nVALUECOUNT", "int:3"},
      {"LDSTR \"a\\r\\nb\\r\\n\"\nVALUECOUNT", "int:2"},
      {"LDSTR \"a\\nb\\n\"\nLDINT 2\nGETVALUE", "text:b"},
      {"LDSTR \"a\\nb\\n\"\nLDINT 0\nGETVALUE", "text:"},
      {"LDSTR \"a\\nb\\n\"\nLDINT 3\nGETVALUE", "text:"},
  });
}

// The operand includes the format string, so FORMAT 3 has two arguments. Width counts characters:
// three umlauts take six bytes but get two blanks in "%5s". A conversion without an argument stays
// as written, while one that does not fit its argument's type is an error.
TEST_F(TextInstructions, Format) {
  check({
      {"LDSTR \"%5s|\"\nLDSTR \"\xC3\xA4\xC3\xB6\xC3\xBC\"\nFORMAT 2", "text:  \xC3\xA4\xC3\xB6\xC3\xBC|"},
      {"LDSTR \"%-4s|\"\nLDSTR \"\xC3\xA4\"\nFORMAT 2", "text:\xC3\xA4   |"},
      {"LDSTR \"%d-%d\"\nLDINT 7\nFORMAT 2", "text:7-%d"},
      {"LDSTR \"%s=%05d\"\nLDSTR \"x\"\nLDINT 42\nFORMAT 3", "text:x=00042"},
      {"LDSTR \"%.2f\"\nLDNUM num:2.5\nFORMAT 2", "text:2.50"},
      {"LDSTR \"%ld\"\nLDNUM num:40000000000\nFORMAT 2", "text:40000000000"},
      {"LDSTR \"100%%\"\nFORMAT 1", "text:100%"},
      {"LDSTR \"no conversion\"\nFORMAT 1", "text:no conversion"},
      {"LDSTR \"%n\"\nLDINT 1\nFORMAT 2", "error:Invalid format string: %n"},
      {"LDSTR \"%d\"\nLDSTR \"a\"\nFORMAT 2", "error:Invalid format string: %d"},
      {"LDSTR \"%s\"\nLDINT 1\nFORMAT 2", "error:Invalid format string: %s"},
  });
}

TEST_F(TextInstructions, FormatOutputIsNotCut) {
  // REPEAT_STR builds the argument on the stack above the format, long enough to reveal output cut
  // to a small fixed buffer.
  const vstack result = run_code("LDSTR \"%s\"\nLDSTR \"x\"\nLDINT 2000\nREPEAT_STR\nFORMAT 2");
  ASSERT_EQ(result.type, TYPE_STRING);
  EXPECT_EQ(result.text, std::string(2000, 'x'));
}

// Each separator produces a boundary, also next to another one or at the end: three commas make
// four cells.
TEST_F(TextInstructions, ExplodeMakesATemporaryStringArray) {
  const vstack parts = run_code("LDSTR \"a,,b,\"\nLDSTR \",\"\nEXPLODE");
  EXPECT_EQ(cells(parts), "[a][][b][]");
  // This reference is valid only until the next run_code, which replaces the runtime and its
  // arrays.
  const arrdefs& array = runtime->user_arrays.at(static_cast<size_t>(parts.ival));
  EXPECT_EQ(array.elem_type, TYPE_STRING);
  EXPECT_TRUE(array.temporary);

  // An empty separator gives an array without cells, whereas an empty text gives one empty cell.
  EXPECT_EQ(cells(run_code("LDSTR \"a,b\"\nLDSTR \"\"\nEXPLODE")), "");
  EXPECT_EQ(cells(run_code("LDSTR \"\"\nLDSTR \",\"\nEXPLODE")), "[]");
  EXPECT_EQ(cells(run_code("LDSTR \"a<>b\"\nLDSTR \"<>\"\nEXPLODE")), "[a][b]");
}

// IMPLODE expects the array on top of the separator, so SWAP exchanges them after the separator is
// pushed.
TEST_F(TextInstructions, ImplodeJoinsAndFreesATemporaryArray) {
  // Empty cells keep their places: the text comes back as it was exploded.
  const vstack joined = run_code("LDSTR \",a,,b\"\nLDSTR \",\"\nEXPLODE\nLDSTR \",\"\nSWAP\nIMPLODE");
  EXPECT_EQ(show(joined), "text:,a,,b");
  // Freeing keeps the entry in user_arrays and resets its element type; the size is asserted first
  // because the next line reads entry 0.
  ASSERT_EQ(runtime->user_arrays.size(), 1u);
  EXPECT_EQ(runtime->user_arrays[0].elem_type, TYPE_UNDEFINED);  // the slot is free again

  // A passed array is kept; numbers join by their texts.
  fresh_runtime();
  // The second minus sign in "1--2" belongs to the number -2; doubles are written with six
  // decimals.
  const vstack ints = add_array(TYPE_INT, {int_cell(1), int_cell(-2)});
  EXPECT_EQ(show(run_main("func main 1\nLDSTR \"-\"\nSWAP\nIMPLODE\nRETURN 1\n", {ints})), "text:1--2");
  EXPECT_EQ(runtime->user_arrays[0].elem_type, TYPE_INT);
  fresh_runtime();
  const vstack reals = add_array(TYPE_DOUBLE, {double_cell(1.5), double_cell(2)});
  EXPECT_EQ(show(run_main("func main 1\nLDSTR \";\"\nSWAP\nIMPLODE\nRETURN 1\n", {reals})),
            "text:1.500000;2.000000");
}

// A sequence cut off by the end of the text counts as one character, so LENGTH gives 1 and "%3s"
// pads with two blanks. Stray bytes survive MID, PROPER and TRIM, but UPPER drops them. A lone C2
// is not half a no-break space to be trimmed.
TEST_F(TextInstructions, MalformedUtf8IsCountedByteWiseNeverReadPastTheEnd) {
  check({
      {"LDSTR \"\xE2\x82\"\nLENGTH", "int:1"},
      {"LDSTR \"a\xF0\"\nLDINT 1\nLDINT 5\nMID", "text:\xF0"},
      {"LDSTR \"\xE2\x82\"\nASCII", "int:0"},
      {"LDSTR \"\x80" "abc\"\nLDINT 2\nRIGHT", "text:bc"},
      {"LDSTR \"\xC3\"\nUPPER", "text:"},
      {"LDSTR \"\xFF" "ab\"\nPROPER", "text:\xFF" "Ab"},
      {"LDSTR \"%3s|\"\nLDSTR \"\xE2\x82\"\nFORMAT 2", "text:  \xE2\x82|"},
      {"LDSTR \" \xC2\"\nTRIM 0", "text:\xC2"},
  });
}

// LEFT needs two values and finds one. IMPLODE finds a number where the array should be, and
// FORMAT needs at least the format string itself.
TEST_F(TextInstructions, StackAndOperandErrors) {
  check({
      {"LDSTR \"abc\"\nLEFT", "error:Stack underflow: 2 pc: 6"},
      {"LDSTR \"abc\"\nLDINT 1\nIMPLODE", "error:Array check error: -1 pc: 8"},
      {"FORMAT 0", "error:FORMAT without a format string: operand 0"},
  });
}

}  // namespace
