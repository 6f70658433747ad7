// The tokenizer: source snippets and the tokens they give.
#include "compiler/compiler_state.h"
#include "compiler/tokenizer.h"

#include <sstream>

#include <gtest/gtest.h>

namespace {

// The part of a token that the tables compare. Lines count from 1 and columns from 0. The display
// text is left out and has its own test, DisplayTextAndComparison.
struct Tok {
  TokenKind kind;
  std::string text;
  int line;
  int column;
};

// An empty list is a real expectation: the source must give no tokens, as with a lone @@ at the
// end of the text.
struct Case {
  const char* source;
  std::vector<Tok> expected;
};

// Prints tokens in nearly the form of the tables, for failure messages. Texts are written
// unescaped, so a line break inside a literal also breaks the message.
std::string describe(const std::vector<Tok>& tokens) {
  std::ostringstream out;
  for (const Tok& t : tokens)
    out << "  {" << tokenKindName(t.kind) << ", \"" << t.text << "\", " << t.line << ", "
        << t.column << "}\n";
  return out.str();
}

// Copies the compared fields, so a result stays usable after the next tokenize call; the line
// break test keeps two results side by side.
std::vector<Tok> simplify(const std::vector<toc>& tokens) {
  std::vector<Tok> out;
  for (const toc& t : tokens)
    out.push_back({t.kind, t.text, t.line, t.column});
  return out;
}

// The sizes are compared first, which keeps b[i] in range in the loop.
bool same(const std::vector<Tok>& a, const std::vector<Tok>& b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].line != b[i].line ||
        a[i].column != b[i].column)
      return false;
  return true;
}

// Uses EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
void expectTokens(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The source is a C string here and ends at its first NUL byte. Sources with NUL bytes need
    // the separate loop in NulBytesDoNotEndTheSource.
    const std::vector<Tok> actual = simplify(tokenize(c.source));
    EXPECT_TRUE(same(actual, c.expected)) << "source: " << c.source << "\nexpected:\n"
                                          << describe(c.expected) << "actual:\n"
                                          << describe(actual);
  }
}

constexpr TokenKind N = TOK_NUMBER, L = TOK_LITERAL, I = TOK_IDENTIFIER, F = TOK_FILEMAKER,
                    O = TOK_OPERATOR, S = TOK_EOSTM, R = TOK_RESERVEDWORD, B = TOK_STDFUNCTION,
                    T = TOK_TYPEDEF, C = TOK_CONSTANT, V = TOK_CONVERTER, D = TOK_DATELITERAL;

// Unquoted words come out in lower case. Small differences decide the kind: min is an identifier
// but min_ a standard function, and a$b is an identifier but $counter a FileMaker name. A double
// colon stays inside its name, while the single one in x:y splits it into three tokens.
TEST(Tokenizer, WordsAndKinds) {
  expectTokens({
      {"If X Then", {{R, "if", 1, 0}, {I, "x", 1, 3}, {R, "then", 1, 5}}},
      {"XmlAttributes Void min min_", {{R, "xmlattributes", 1, 0}, {T, "void", 1, 14},
                                       {I, "min", 1, 19}, {B, "min_", 1, 23}}},
      {"Leage2M E PI _ true", {{V, "leage2m", 1, 0}, {C, "e", 1, 8}, {C, "pi", 1, 10},
                               {B, "_", 1, 13}, {C, "true", 1, 15}}},
      {"Orders::Total $Counter a$b x:y", {{F, "orders::total", 1, 0}, {F, "$counter", 1, 14},
                                          {I, "a$b", 1, 23}, {I, "x", 1, 27}, {O, ":", 1, 28},
                                          {I, "y", 1, 29}}},
  });
}

// Certain word pairs become one token that carries the position of the first word, even across
// line breaks and comments. Not every pair merges: end macro does, end function and array xml stay
// two tokens. A merged pair is used up, so end if if gives endif and a separate if.
TEST(Tokenizer, Merging) {
  expectTokens({
      {"End  If", {{R, "endif", 1, 0}}},
      {"x end\nif", {{I, "x", 1, 0}, {R, "endif", 1, 2}}},
      {"end /* c */ if", {{R, "endif", 1, 0}}},
      {"endif", {{R, "endif", 1, 0}}},
      {"end macro; end function", {{R, "endmacro", 1, 0}, {S, ";", 1, 9}, {R, "end", 1, 11},
                                   {R, "function", 1, 15}}},
      {"try again", {{R, "tryagain", 1, 0}}},
      {"array json arrayjson", {{T, "arrayjson", 1, 0}, {I, "arrayjson", 1, 11}}},
      {"array double array float", {{T, "arraydouble", 1, 0}, {T, "arrayfloat", 1, 13}}},
      {"array xml", {{T, "array", 1, 0}, {T, "xml", 1, 6}}},
      {"end if if", {{R, "endif", 1, 0}, {R, "if", 1, 7}}},
      // A quoted word is never a keyword, so it does not merge.
      {"\"end\" if end \"if\"", {{L, "end", 1, 0}, {R, "if", 1, 6}, {R, "end", 1, 9},
                                {L, "if", 1, 13}}},
  });
}

// Digits and dots are collected without checking that they form a number, so 1.2.3, 5e and a lone
// dot are all number tokens. An exclamation mark opens a date only before a digit. A blank ends
// the date, which is why !2024-01-31 12:00! falls apart into a date without its closing mark and
// four more tokens.
TEST(Tokenizer, NumbersAndDates) {
  expectTokens({
      {"1.5e-3 2e5x", {{N, "1.5e-3", 1, 0}, {N, "2e5", 1, 7}, {I, "x", 1, 10}}},
      {"1.2.3 . -5", {{N, "1.2.3", 1, 0}, {N, ".", 1, 6}, {O, "-", 1, 8}, {N, "5", 1, 9}}},
      {"a.b 5e", {{I, "a", 1, 0}, {N, ".", 1, 1}, {I, "b", 1, 2}, {N, "5e", 1, 4}}},
      {"!2024-01-31!", {{D, "!2024-01-31!", 1, 0}}},
      {"!2024-01-31T12:00:00!", {{D, "!2024-01-31T12:00:00!", 1, 0}}},
      {"!2024-01-31 12:00!", {{D, "!2024-01-31", 1, 0}, {N, "12", 1, 12}, {O, ":", 1, 14},
                              {N, "00", 1, 15}, {O, "!", 1, 17}}},
      {"!x !0", {{O, "!", 1, 0}, {I, "x", 1, 1}, {D, "!0", 1, 3}}},
  });
}

// Only known combinations stay together: === gives == and =, while *= and => give two tokens each.
// Columns count bytes, not characters: the not-equal sign at column 1 takes three bytes, so the y
// after it is at 4. A lone percent sign is skipped, but %^ is an operator.
TEST(Tokenizer, Operators) {
  expectTokens({
      {"a+=1 i++", {{I, "a", 1, 0}, {O, "+=", 1, 1}, {N, "1", 1, 3}, {I, "i", 1, 5},
                    {O, "++", 1, 6}}},
      {"x!=y p&&q", {{I, "x", 1, 0}, {O, "!=", 1, 1}, {I, "y", 1, 3}, {I, "p", 1, 5},
                     {O, "&&", 1, 6}, {I, "q", 1, 8}}},
      {"x\xE2\x89\xA0y", {{I, "x", 1, 0}, {O, "\xE2\x89\xA0", 1, 1}, {I, "y", 1, 4}}},
      {"a %^ b", {{I, "a", 1, 0}, {O, "%^", 1, 2}, {I, "b", 1, 5}}},
      {"*= => === ||", {{O, "*", 1, 0}, {O, "=", 1, 1}, {O, "=", 1, 3}, {O, ">", 1, 4},
                        {O, "==", 1, 6}, {O, "=", 1, 8}, {O, "||", 1, 10}}},
      {"a%b#c~d`g\\f", {{I, "a", 1, 0}, {I, "b", 1, 2}, {I, "c", 1, 4}, {I, "d", 1, 6},
                        {I, "g", 1, 8}, {I, "f", 1, 10}}},
      // No-break space and pilcrow bytes are skipped like blanks.
      {"a\xC2\xA0" "b\xC2\xB6", {{I, "a", 1, 0}, {I, "b", 1, 3}}},
  });
}

// A backslash before the other kind of quote is kept, while one before the text's own quote is
// dropped. An unclosed text runs to the end of the source and still gives a literal. A text that
// spans lines is placed where it opens, and the next token continues on the later line.
TEST(Tokenizer, QuotedTexts) {
  expectTokens({
      {R"("a\nb\"c\'d")", {{L, "a\nb\"c\\'d", 1, 0}}},
      {R"('a\'b\"c\td\\e')", {{L, "a'b\\\"c\td\\e", 1, 0}}},
      {R"("" x)", {{L, "", 1, 0}, {I, "x", 1, 3}}},
      {"\"abc", {{L, "abc", 1, 0}}},
      {"\"ab\\", {{L, "ab\\", 1, 0}}},
      {"\";\"", {{L, ";", 1, 0}}},
      {"x \"one\ntwo\" y", {{I, "x", 1, 0}, {L, "one\ntwo", 1, 2}, {I, "y", 2, 5}}},
  });
}

// FileMaker text keeps its case. The form with one @ ends at the next @ or at the line end, and a
// line end also yields a semicolon token at the position of the opening. No semicolon is added
// when the source simply ends. The form with @@ may span lines, and an empty @@@@ gives no token.
TEST(Tokenizer, FileMakerTexts) {
  expectTokens({
      {"@Get ( CurrentDate )\nx", {{F, "Get ( CurrentDate )", 1, 0}, {S, ";", 1, 0},
                                   {I, "x", 2, 0}}},
      {"@x@;", {{F, "x", 1, 0}, {S, ";", 1, 3}}},
      {"@@", {}},
      {"@@\n", {{F, "\n", 1, 0}}},
      {"@@a\nb@@ c", {{F, "a\nb", 1, 0}, {I, "c", 2, 4}}},
      {"@@@@ x", {{I, "x", 1, 5}}},
      {"@@open", {{F, "open", 1, 0}}},
      {"@x", {{F, "x", 1, 0}}},
  });
}

TEST(Tokenizer, CommentsAndLines) {
  expectTokens({
      {"a // c\nb", {{I, "a", 1, 0}, {I, "b", 2, 0}}},
      {"a /* x\n y */ b", {{I, "a", 1, 0}, {I, "b", 2, 6}}},
      {"/*/ a", {{I, "a", 1, 4}}},
      {"/* a */ b", {{I, "b", 1, 8}}},
      {"a /* never closed", {{I, "a", 1, 0}}},
      {"a\rb\r\nc\n\nd", {{I, "a", 1, 0}, {I, "b", 2, 0}, {I, "c", 3, 0}, {I, "d", 5, 0}}},
  });
}

// Openings that the end of the text cuts off are listed with their line and column.
TEST(Tokenizer, UnclosedOpeningsAreListed) {
  // The expected entries reuse Tok with the kind TOK_NONE, and their text is the opening mark
  // itself.
  struct Unclosed {
    const char* source;
    std::vector<Tok> openings;
  };
  const std::vector<Unclosed> cases = {
      {"a /* b */ \"c\" 'd' @@e@@ @f // g", {}},
      {"a\n  /* never closed", {{TOK_NONE, "/*", 2, 2}}},
      {"/*/ a /*", {{TOK_NONE, "/*", 1, 6}}},
      {"x = \"abc", {{TOK_NONE, "\"", 1, 4}}},
      {"x = 'a\\'\nb", {{TOK_NONE, "'", 1, 4}}},
      {"x = \"ab\\", {{TOK_NONE, "\"", 1, 4}}},
      {"\"a\" @@b\nc", {{TOK_NONE, "@@", 1, 4}}},
      {"\"a /* b\" /* \"c", {{TOK_NONE, "/*", 1, 9}}},
  };
  for (const Unclosed& c : cases) {
    // Called for its side effect: it fills the global list read on the next line. Whole lists are
    // compared, so entries of an earlier row must be gone by the time a row is checked.
    tokenize(c.source);
    const std::vector<Tok> found = simplify(compiler::unclosedOpenings);
    EXPECT_TRUE(same(found, c.openings)) << c.source << "\n" << describe(found);
  }
}

// A NUL byte is a byte like any other: it ends neither a comment nor a text nor the
// source, so nothing after it is lost.
TEST(Tokenizer, NulBytesDoNotEndTheSource) {
  using namespace std::string_literals;
  // The sources are std::string values made with the s suffix, which keeps the bytes after a NUL;
  // a plain C string would be cut there.
  const struct {
    std::string source;
    std::vector<Tok> expected;
  } cases[] = {
      {"a // x\0y\nb"s, {{TOK_IDENTIFIER, "a", 1, 0}, {TOK_IDENTIFIER, "b", 2, 0}}},
      {"/* \0 */ b"s, {{TOK_IDENTIFIER, "b", 1, 8}}},
      {"\"x\0y\" b"s, {{TOK_LITERAL, "x\0y"s, 1, 0}, {TOK_IDENTIFIER, "b", 1, 6}}},
      {"@@x\0@@ @y\0@"s, {{TOK_FILEMAKER, "x\0"s, 1, 0}, {TOK_FILEMAKER, "y\0"s, 1, 7}}},
      {"a \0b"s, {{TOK_IDENTIFIER, "a", 1, 0}, {TOK_IDENTIFIER, "b", 1, 3}}},
  };
  for (const auto& c : cases) {
    const std::vector<Tok> actual = simplify(tokenize(c.source));
    EXPECT_TRUE(same(actual, c.expected)) << describe(actual);
    // An entry here would mean that the closing mark after the NUL had not been seen.
    EXPECT_TRUE(compiler::unclosedOpenings.empty()) << describe(actual);
  }
}

// The stored lines lose their trailing blanks but keep their leading ones, inside comments and
// literals as well. A line break at the very end adds an empty last line.
TEST(Tokenizer, LineBuffer) {
  tokenize("a = 1; /* x  \n  y */ b\n\"t \n u\"\n");
  const std::vector<std::string> expected = {"a = 1; /* x", "  y */ b", "\"t", " u\"", ""};
  EXPECT_EQ(compiler::linebuffer, expected);
}

TEST(Tokenizer, CrLfCountsAsOneLineBreak) {
  const char* lf = "a\nb /* c\nd */ e\n\"f\ng\" h\n@i\nj";
  const char* crlf = "a\r\nb /* c\r\nd */ e\r\n\"f\r\ng\" h\r\n@i\r\nj";
  const std::vector<Tok> with_lf = simplify(tokenize(lf));
  // The second tokenize call replaces the global line buffer, so the lines of the LF run are
  // copied first.
  const std::vector<std::string> lf_lines = compiler::linebuffer;
  std::vector<Tok> with_crlf = simplify(tokenize(crlf));
  // The loop and the fixed indexes 3 and 5 below rely on equal sizes, so a difference must stop
  // the test.
  ASSERT_EQ(with_lf.size(), with_crlf.size()) << describe(with_crlf);
  for (std::size_t i = 0; i < with_lf.size(); ++i) {
    EXPECT_EQ(with_lf[i].line, with_crlf[i].line) << i;
    EXPECT_EQ(with_lf[i].column, with_crlf[i].column) << i;
  }
  EXPECT_EQ(with_crlf[3].text, "f\r\ng"); // the literal keeps its own bytes
  // The one-line FileMaker text must end before the CR, not just before the LF.
  EXPECT_EQ(with_crlf[5].text, "i");
  EXPECT_EQ(compiler::linebuffer, lf_lines);
  EXPECT_EQ(compiler::linebuffer.size(), 7u);
}

// The display text keeps the spelling of the source, and a merged token keeps only its first word,
// End for endif. For literals and numbers it is empty.
TEST(Tokenizer, DisplayTextAndComparison) {
  const std::vector<toc> tokens = tokenize("End If Orders::Total \")\" ) 12");
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[0].display_text, "End");
  EXPECT_EQ(tokens[1].display_text, "Orders::Total");
  EXPECT_EQ(tokens[2].display_text, "");
  EXPECT_FALSE(tokens[2] == ")");
  // A literal is neither equal nor unequal to a symbol: both operators give false for the quoted
  // parenthesis. Code that tests tokens must therefore not swap a != b for !(a == b).
  EXPECT_FALSE(tokens[2] != ")");
  EXPECT_FALSE(tokens[2] != "(");
  EXPECT_TRUE(tokens[3] == ")");
  EXPECT_TRUE(tokens[3] != "(");
  EXPECT_EQ(tokens[4].display_text, "");
}

TEST(Tokenizer, Trim) {
  const std::pair<std::string, std::string> cases[] = {
      {" \t a b \r\n", "a b"}, {" \r\n\t", ""}, {"", ""}, {"x", "x"}};
  // The pair is taken by value because trim changes its argument in place and the table is const.
  for (auto [text, expected] : cases) {
    trim(text);
    EXPECT_EQ(text, expected);
  }
}

} // namespace
