// Compiler diagnostics: texts, lines and positions, and the three output forms.
#include "compile_fixture.h"

#include <gtest/gtest.h>

namespace {

// Compiles small faulty sources and compares the diagnostics word for word, with line and column.
// Tables of DiagnosticCase go through expectFirstError, which looks only at the first fatal error;
// tests that need an exact number of errors, a warning or another output form call compileSource
// themselves. Besides the texts, the tests check that a faulty source leaves no product, that an
// open block does not set off further errors, and that deep nesting or a flood of errors ends the
// compile.
struct DiagnosticCase {
  const char* source;
  const char* message; // the first fatal error
  int line;
  int column;
};

void expectFirstError(const std::vector<DiagnosticCase>& cases) {
  for (const DiagnosticCase& c : cases) {
    const CompileResult result = compileSource(c.source);
    // The closing newline belongs to the comparison: without it an expected position 2 would also
    // match a reported 21, because only as many characters as expected are compared.
    const std::string expected = std::string("\n\nFATAL ERROR: ") + c.message + "\n>At Line number " +
                                 std::to_string(c.line) + " Position: " + std::to_string(c.column) + "\n";
    // Searching for the fatal marker passes over warnings printed earlier. If there is no fatal
    // error the comparison below gets an empty string, so the case fails with the console text
    // instead of throwing from substr.
    const std::size_t first = result.console.find("\n\nFATAL ERROR: ");
    EXPECT_GE(result.errors, 1) << c.source;
    EXPECT_FALSE(result.product) << c.source;
    EXPECT_EQ(first == std::string::npos ? "" : result.console.substr(first, expected.size()), expected)
        << c.source << "\n" << result.console;
  }
}

TEST(Diagnostics, PackageLevel) {
  expectFirstError({
      {"package p 5;", "package need a description as enclosed in double quotes directly after the "
                       "package name", 1, 8},
      {"package p;\nuse p;", "Cannot use itself, not neccessary !", 2, 4},
      {"use q;", "The referenced package is not loaded, load the package q first, then compile again",
       1, 4},
      {"int a;\nlong a;", "Identifier allready declared: a", 2, 5},
      {"array int a;", "Global declarations cannot be array types in this version: arrayint", 1, 0},
      {"container c;", "Undefined data type in local declaration: container", 1, 0},
      {"int a = 1;", "Globals cannot be initialized in declaration. Initialize in code instead: int",
       1, 0},
      {"int 5;", "Not a valid globals declaration: 5", 1, 4},
  });
}

TEST(Diagnostics, FunctionsAndParameters) {
  expectFirstError({
      {"function f int a\nend", "function parameters must be enclosed in parenthesis: int", 1, 11},
      {"function f(a)\nend", "Identifier in parameter list need type declaration: a", 1, 11},
      {"function f(int a, int a)\nend",
       "Macro/Function parameter 'a' conflicts with an existing local variable/parameter", 1, 22},
      {"function f(int a + int b)\nend", "Unexpected charaacter(s) in parameter list: +", 1, 17},
      {"function f(int a)\n  int a;\nend", "Identifier allready declared: a", 2, 6},
      {"function f()\n  int i;\n", "Missing end of function: f", 1, 9},
      {"function f()\nend\nfunction f()\nend", "Function already defined in this package: f", 3, 9},
      {"function f()\n  int j;\n  j = i;\n  int i;\nend", "Variable used before its declaration: i",
       3, 6},
  });
}

TEST(Diagnostics, Statements) {
  // Errors that depend on the assigned value are found only after the expression has been read, so
  // they stand at the word behind it: in "  i = true;" the value covers positions 6 to 9 and the
  // error is at the semicolon, 10. The missing row of excel_setcell is likewise reported at the
  // closing parenthesis, 17. The escaped bytes in one message are a dash in UTF-8.
  expectFirstError({
      {"function f()\n  x = 1;\nend", "Auto declaring feature has been removed", 2, 7},
      {"function f()\n  endwhile;\nend", "This command is not allowed here endwhile, expected: end",
       2, 2},
      {"function f()\n  sqrt(2);\nend", "Functions must be used in assignements: sqrt", 2, 2},
      {"function f()\n  5;\nend", "Unexpected token: 5", 2, 2},
      {"function f()\n  x 5;\nend",
       "Not a valid expression \xE2\x80\x93 expected '=' or macro/function call: 5", 2, 4},
      {"function f()\n  int i;\n  i = true;\nend",
       "Incompatible types in assignment (No converter for this type): BOOL should be INTEGER", 3, 10},
      {"function f()\n  $x 5;\nend", "Not a valid expression - must have '=' here: 5", 2, 5},
      {"function f()\n  string s;\n  s++;\nend", "Increment can only be used on numeric types", 3, 3},
      {"function f()\n  date d;\n  d -= 1;\nend",
       "Only numeric types can be used in assignment '-=': d", 3, 2},
      {"function f()\n  int i;\n  i[1] = 2;\nend", "Assignement of array type to simple type", 3, 10},
      {"function f()\n  excel_setcell(1);\nend", "Missing Second parameter (row) in excel_setcell", 2, 17},
  });
}

TEST(Diagnostics, Expressions) {
  // Type errors of a binary operator stand at the operator: in "  s = 3 * "a";" that is position
  // 8, not the operand at 6 or 10. A text that holds a parenthesis is an operand and closes
  // nothing, so 1 ")" is an error at the text. Number literals are checked without their sign,
  // which is why -1e309 is reported as 1e309 at position 7, one behind the minus; both 1e309 and
  // 1e400 lie beyond the largest double, about 1.8e308.
  expectFirstError({
      {"function f()\n  int i;\n  i = y;\nend", "Undeclared identifier y", 3, 6},
      {"function f()\n  string s;\n  s = 3 * \"a\";\nend", "Cannot multiply theese types INTEGER, STRING",
       3, 8},
      {"function f()\n  string s;\n  s = \"a\" + true;\nend",
       "Cannot concatenate string with this type, do explicit typing: ", 3, 10},
      {"function f()\n  long l;\n  l = !2024-01-01! - !10:00:00!;\nend",
       "Cannot subtract theese types DATE, TIME", 3, 19},
      {"function f()\n  int i;\n  i = (1 ? 2 : 3);\nend", "Inline IF (?) requre a boolean expression",
       3, 9},
      {"function f()\n  int i;\n  i = (true ? 2);\nend", "Inline IF require ':' as Else separator",
       3, 15},
      {"function f()\n  int i;\n  i = (1 + 2];\nend",
       "Expression not terminated with same type of parenthesis as started: ]", 3, 12},
      {"function f()\n  int i;\n  i = 1 \")\";\nend", "Error evaluating expression", 3, 8},
      {"function f()\n  date d;\n  d = !2024-13-01!;\nend",
       "Error parsing date/time literal: Invalid date/time format: 2024-13-01", 3, 6},
      {"function f()\n  time t;\n  t = !24:00!;\nend", "Unrecognized date/time format: 24:00", 3, 6},
      {"function f()\n  string s;\n  s = -\"x\";\nend", "cannot negate a non-numeric type: x", 3, 7},
      {"function f()\n  bool b;\n  b = true && 1;\nend", "AND operator only works on boolean arguments",
       3, 11},
      {"function f()\n  int i;\n  i = g(1);\nend", "Undeclared identifier g", 3, 6},
      // A number literal reads as a finite number.
      {"function f()\n  double d;\n  d = 1e400;\nend", "Invalid number: 1e400", 3, 6},
      {"function f()\n  double d;\n  d = 2 * 1.2.3;\nend", "Invalid number: 1.2.3", 3, 10},
      {"function f()\n  double d;\n  d = 1e;\nend", "Invalid number: 1e", 3, 6},
      {"function f()\n  double d;\n  d = -1e309;\nend", "Invalid number: 1e309", 3, 7},
      {"function g(int a, int b)\nend\nfunction f()\n  g(1);\nend",
       "'g' Wrong number of parameters, is 1, should be: 2", 4, 3},
  });
}

// An argument goes to its parameter only where a store of it would convert it.
TEST(Diagnostics, ArgumentTypesMeetTheirParameters) {
  const std::string callee = "function g(string s, array int a, json j, double d)\n  return 1;\nend\n";
  // The sources are temporary strings and the cases keep only pointers into them. That holds
  // because temporaries live until the end of the full expression, which includes the call; a
  // table stored in a variable first would be left with dangling pointers. Each row gets one
  // argument wrong, and the position is that of this argument: the 5 in "  g("x", 5" is at 9.
  expectFirstError({
      {(callee + "function f()\n  array int v;\n  json j;\n  g(v, v, j, 1);\nend").c_str(),
       "'g' parameter 's' is STRING, the argument is ARRAY, which does not convert to it", 7, 4},
      {(callee + "function f()\n  json j;\n  g(\"x\", 5, j, 1);\nend").c_str(),
       "'g' parameter 'a' is ARRAY, the argument is INTEGER, which does not convert to it", 6, 9},
      {(callee + "function f()\n  array int v;\n  int n;\n  n = g(\"x\", v, v, 1);\nend").c_str(),
       "'g' parameter 'j' is JSON, the argument is ARRAY, which does not convert to it", 7, 16},
      {(callee + "function f()\n  array int v;\n  json j;\n  g(\"x\", v, j, j);\nend").c_str(),
       "'g' parameter 'd' is DOUBLE, the argument is JSON, which does not convert to it", 7, 15},
      // A recursive call checks against the parameters of its own function.
      {"function r(int n)\n  array int v;\n  r(v);\nend", "'r' parameter 'n' is INTEGER, the argument is ARRAY, which does not convert to it", 3, 4},
  });
  // What a store converts is passed as before: numbers and dates to a text, a JSON value
  // as its text, a text or a number into a JSON value, an int to a double.
  const CompileResult converted = compileSource(
      callee + "function f()\n  array int v;\n  json j;\n  date d;\n"
               "  g(5, v, j, 2);\n  g(d, v, \"{}\", 2.5);\n  g(j, v, 7, \"3\");\nend");
  EXPECT_EQ(converted.errors, 0) << converted.console;
}

TEST(Diagnostics, ArgumentListsLongerThanTheCapAreRefused) {
  std::string source = "function g(int a)\nend\nfunction f()\n  g(";
  // 102 arguments are one more than the cap of 101, so this is the shortest list that must be
  // refused.
  for (int k = 0; k < 102; ++k)
    source += k == 0 ? "1" : ", 1";
  source += ");\nend\n";
  const CompileResult result = compileSource(source);
  EXPECT_NE(result.console.find("FATAL ERROR: 'g' Too many parameters, more than 101"), std::string::npos)
      << result.console;
  // The rest of the refused list must not be read as statements, which would bury the real error
  // under others.
  EXPECT_EQ(result.console.find("Unexpected token"), std::string::npos) << result.console;
}

// A block or function left open is reported where the first word stands that it cannot
// run past: the next function, or its function's end.
TEST(Diagnostics, BlocksLeftOpenAreReportedWhereTheyEnd) {
  expectFirstError({
      {"function f(int x)\n  int r;\n  if (x > 1) then\n    r = 1;\n  else if (x > 0) then\n    r = 2;\n"
       "  endif\n  return r;\nend\nfunction g()\n  return 1;\nend",
       "'else if' opens a new if that needs an endif of its own: write elseif", 5, 2},
      {"function f()\n  int i;\n  if (i > 1) then\n    i = 2;\nend", "Missing endif for the if at line 3", 5, 0},
      {"function f()\n  int i;\n  while (i < 3)\n    i++;\nend", "Missing endwhile for the while at line 3", 5, 0},
      {"function f()\n  int i;\n  for (i = 1, 3)\n    i = i;\nend", "Missing endfor for the for at line 3", 5, 0},
      {"function f()\n  int i;\n  repeat\n    i++;\nend", "Missing until for the repeat at line 3", 5, 0},
      {"function f()\n  int i;\n  case\n  : (i == 1)\n    i = 2;\nend", "Missing endcase for the case at line 3",
       6, 0},
      {"function f()\n  int i;\n  try\n    i = 2;\nend", "Missing catch for the try at line 3", 5, 0},
      {"function f()\n  int i;\n  try\n    i = 2;\n  catch\n    i = 3;\nend", "Missing endtry for the try at line 3",
       7, 0},
      {"function net(double a)\n  double net;\n  return a;\n\nfunction gross(double a)\n  double gross;\n"
       "  return a;\nend",
       "Missing end of function: net", 5, 0},
  });
  // The error is the only one: what follows compiles as it stands.
  for (const char* source : {
           "function net(double a)\n  double net;\n  return a;\n\nfunction gross(double a)\n  double gross;\n"
           "  return net(a) * 2;\nend\nfunction tax()\n  return gross(1);\nend",
           "function f(int x)\n  int r;\n  if (x > 1) then\n    r = 1;\n  else if (x > 0) then\n    r = 2;\n"
           "  endif\n  return r;\nend\nfunction g()\n  return f(1);\nend",
           "function f()\n  int i;\n  while (i < 3)\n    if (i > 1) then\n      i = 5;\n    endif\n"
           "    i++;\nend\nfunction g()\n  return 1;\nend",
       }) {
    const CompileResult result = compileSource(source);
    // Exactly one error means that the broken function stays known and the ones after it are
    // compiled normally: gross still calls net, and g still calls f, without an undeclared
    // identifier being reported.
    EXPECT_EQ(result.errors, 1) << source << "\n" << result.console;
  }
  // An if in an else branch with an endif of its own stays what it is.
  const CompileResult nested = compileSource(
      "function f(int x)\n  int r;\n  if (x > 1) then\n    r = 1;\n  else if (x > 0) then\n    r = 2;\n"
      "  endif\n  endif\n  return r;\nend");
  // Two endif words close two ifs here, so the "else if" message must depend on the missing endif
  // and not on the two words standing side by side.
  EXPECT_EQ(nested.errors, 0) << nested.console;
}

// A name of a built-in constant cannot be declared: one message, whatever the kind of
// variable, its type or initial value, and nothing that follows in the statement.
TEST(Diagnostics, ConstantNamesCannotBeDeclared) {
  const struct {
    const char* source;
    const char* name;
    int line;
    int column;
  } cases[] = {
      {"function f()\n string f;\n string e;\n return \"x\" + e;\nend", "e", 3, 8},
      {"function f()\n string f;\n date e = !2024-01-01!;\n return string(e);\nend", "e", 3, 6},
      {"function f()\n int f;\n int n, PI = 2, k;\n return 1;\nend", "PI", 3, 8},
      {"function f()\n int f;\n array string last_error;\n return 1;\nend", "last_error", 3, 14},
      {"function f(int pi)\n int f;\n return 1;\nend", "pi", 1, 15},
      {"function f(string s, date e, int n)\n int f;\n return n;\nend", "e", 1, 26},
      {"int e;\nfunction f()\n int f;\n return 1;\nend", "e", 1, 4},
      {"string a, sha256;\nfunction f()\n int f;\n return 1;\nend", "sha256", 1, 10},
  };
  // The rows cover locals, lists of names, arrays, parameters and globals, and both PI and pi.
  // expectFirstError would accept further errors, so the loop checks for exactly one, even where
  // later code reads the name, as in "return string(e)" after the refused date e.
  for (const auto& c : cases) {
    const CompileResult result = compileSource(c.source);
    const std::string expected = std::string("\n\nFATAL ERROR: '") + c.name +
                                 "' is a built-in constant and cannot be declared\n>At Line number " +
                                 std::to_string(c.line) + " Position: " + std::to_string(c.column) + "\n";
    EXPECT_EQ(result.errors, 1) << c.source << "\n" << result.console;
    EXPECT_FALSE(result.product) << c.source;
    const std::size_t first = result.console.find("\n\nFATAL ERROR: ");
    EXPECT_EQ(first == std::string::npos ? "" : result.console.substr(first, expected.size()), expected)
        << c.source << "\n" << result.console;
  }
}

// A comment or text that is never closed would swallow the rest of the package: it is
// an error at its opening, and nothing is saved.
TEST(Diagnostics, UnclosedCommentsAndTextsAreErrorsWhereTheyOpen) {
  const char* const one = "package p;\nfunction one()\n  return 1;\nend\n";
  const std::string two = "function two()\n  return 2;\nend\n";
  expectFirstError({
      {(std::string(one) + "  /* the second function\n" + two).c_str(),
       "Unterminated comment: the \"/*\" opened here has no \"*/\"", 5, 2},
      {(std::string(one) + "/*/ closed /* open\n" + two).c_str(),
       "Unterminated comment: the \"/*\" opened here has no \"*/\"", 5, 11},
      {"package p;\nfunction f()\n  string s = \"abc;\nend\n",
       "Unterminated text: the \" opened here has no closing \"", 3, 13},
      {"package p;\nfunction f()\n  string s = 'it\\'s;\nend\n",
       "Unterminated text: the ' opened here has no closing '", 3, 13},
      {"package p;\nfunction f()\n  string s = \"ends in a backslash\\",
       "Unterminated text: the \" opened here has no closing \"", 3, 13},
      {"package p;\nfunction f()\n  string s = @@Get ( CurrentDate );\nend\n",
       "Unterminated text: the @@ opened here has no closing @@", 3, 13},
  });
  // Closed ones, a line comment and an "@" text at the end of the source are whole.
  const CompileResult closed = compileSource(
      std::string(one) + "/* a\n */ function t()\n  string s = \"/*\" + '\"' + @@x@@;\n"
      "  s = @Get ( CurrentDate )\nend\n// last");
  EXPECT_EQ(closed.errors, 0) << closed.console;
  EXPECT_TRUE(closed.product);
  // The standalone compiler's "TM" form names the same place.
  const CompileResult tm = compileSource(std::string(one) + "/* open\n" + two,
                                         {0, compiler::ListingHost::Standalone, true});
  // A result of 0 from rfind with start 0 means that err begins with this text, so no other
  // message may come before it.
  EXPECT_EQ(tm.err.rfind("test.zyl:5:0: error: Unterminated comment", 0), 0u) << tm.err;
  EXPECT_FALSE(tm.product);
}

// A date literal names a day of the calendar, as a read of the same text must: a day
// its month does not have and a year outside 1 to 9999 are errors, never another day.
TEST(Diagnostics, DateLiteralsNameDaysOfTheCalendar) {
  struct Literal {
    const char* text;
    const char* reason;
  };
  // February 29 needs a leap year, and a century is one only if 400 divides it: 1900 and 2100 are
  // refused, while 1600 and 2000 are accepted below. A time behind the date does not spare the day
  // from the check. Month 0 fails earlier, as a format error, and year 0 has a message of its own.
  const Literal refused[] = {
      {"2024-02-30", "No such day in the calendar: "}, {"2023-02-29", "No such day in the calendar: "},
      {"2024-04-31", "No such day in the calendar: "}, {"1900-02-29", "No such day in the calendar: "},
      {"2100-02-29", "No such day in the calendar: "}, {"2024-02-30T10:00:00", "No such day in the calendar: "},
      {"0000-01-01", "Date out of range: "},            {"2024-00-10", "Invalid date/time format: "},
  };
  for (const Literal& l : refused) {
    const std::string source = std::string("function f()\n  date d;\n  d = !") + l.text + "!;\nend";
    const std::string message = std::string("Error parsing date/time literal: ") + l.reason + l.text;
    // Named strings keep source and message alive for the pointers in the case.
    expectFirstError({{source.c_str(), message.c_str(), 3, 6}});
  }
  // Includes the first and the last day of the allowed range, 0001-01-01 and 9999-12-31, which an
  // off-by-one in the year check would refuse.
  for (const char* day : {"2000-02-29", "2024-02-29", "1600-02-29", "0001-01-01", "9999-12-31", "2024-04-30"}) {
    const CompileResult accepted = compileSource(std::string("function f()\n  date d;\n  d = !") + day + "!;\nend");
    EXPECT_EQ(accepted.errors, 0) << day << accepted.console;
  }
}

TEST(Diagnostics, WarningsAreNotCounted) {
  const CompileResult result = compileSource(
      "function f()\n  array int v = {1, \"x\"};\nend\n");
  // A warning leaves the error count at 0. Elements are numbered from 1, so the text "x" is #2,
  // and position 24 is the semicolon behind the closing brace, since the check reports after the
  // whole initializer has been read.
  EXPECT_EQ(result.errors, 0);
  EXPECT_NE(result.console.find("\n\nWARNING: Array initializers for array of type INTEGER must "
                                "conform to that type. Element #2\n>At Line number 2 Position: 24\n"),
            std::string::npos)
      << result.console;
}

TEST(Diagnostics, StandaloneForms) {
  const char* source = "function f()\n  int i;\n  i = y;\nend\n";
  // Same source as for the "TM" form below, so the two differ only in where and how the error is
  // written: here it follows directly on the listed line, without a severity word, and standard
  // error stays empty.
  const CompileResult plain = compileSource(source, {0, compiler::ListingHost::Standalone, false});
  // The plain form follows the source listing on standard output.
  EXPECT_NE(plain.out.find("\n// 3:   i = y;Undeclared identifier y\n>At Line number 3 Position: 6\n"),
            std::string::npos)
      << plain.out;
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.console.find("FATAL"), std::string::npos);

  const CompileResult tm = compileSource(source, {0, compiler::ListingHost::Standalone, true});
  EXPECT_EQ(tm.err, "test.zyl:3:6: error: Undeclared identifier y\n");
  // In the "TM" form the listing is left out as well, so standard output is empty and standard
  // error holds nothing but the one line.
  EXPECT_EQ(tm.out, "");
  EXPECT_EQ(tm.errors, 1);
}

TEST(Diagnostics, CompilerNeverHangsOrOverflows) {
  // Each open parenthesis nests one expression deeper; without a limit, 5000 of them could exhaust
  // the stack of a recursive parser.
  std::string deep = "function f()\n  int i;\n  i = ";
  for (int k = 0; k < 5000; ++k)
    deep += "(";
  deep += "1;\nend\n";
  const CompileResult nested = compileSource(deep);
  EXPECT_GE(nested.errors, 1);
  EXPECT_NE(nested.console.find("Nesting too deep"), std::string::npos);

  // The source ends inside the macro header, so a loop that waits only for the closing parenthesis
  // would never finish.
  const CompileResult macro = compileSource("function f()\n  macro m(int a\n");
  EXPECT_GE(macro.errors, 1);
  EXPECT_NE(macro.console.find("Macro header without closing ')'"), std::string::npos);

  // An operand missing in the middle empties the type stack: the compile stops and
  // counts the failure instead of saving a half-compiled package.
  const CompileResult stopped = compileSource("function f()\n  int i;\n  i = * 3;\nend\n");
  EXPECT_GE(stopped.errors, 2);
  EXPECT_FALSE(stopped.product);
  EXPECT_NE(stopped.console.find("invalid argument exception at pc: "), std::string::npos)
      << stopped.console;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Goes on one character after each match, so overlapping matches count too: "aa" is found twice
  // in "aaa". The messages searched for here cannot overlap themselves, so each is counted once.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(Diagnostics, OutputStaysLinear) {
  // A duplicate is reported once, not once per earlier twin.
  std::string parameters = "function f(int a";
  // Together with the first one this makes 500 parameters named a, of which 499 are duplicates.
  // Reporting one for each earlier twin would give 499 * 500 / 2 = 124750 messages.
  for (int k = 1; k < 500; ++k)
    parameters += ", int a";
  const CompileResult twins = compileSource(parameters + ")\nend\n");
  EXPECT_EQ(twins.errors, 499);
  EXPECT_EQ(occurrences(twins.console, "conflicts with an existing"), 499u);

  std::string macros = "function f()\n";
  for (int k = 0; k < 50; ++k)
    macros += "  macro m()\n  endmacro\n";
  const CompileResult redefined = compileSource(macros + "end\n");
  // The first of the 50 definitions is valid, which leaves 49 to report.
  EXPECT_EQ(occurrences(redefined.console, "Macro 'm' is already defined"), 49u);

  // After 1,000 errors the compile stops with one more.
  std::string many = "function f()\n  int i;\n";
  for (int k = 0; k < 5000; ++k)
    many += "  i = y;\n";
  for (const bool tm : {false, true}) {
    const CompileResult stopped =
        compileSource(many + "end\n", {0, tm ? compiler::ListingHost::Standalone : compiler::ListingHost::Plugin, tm});
    EXPECT_EQ(stopped.errors, 1001);
    EXPECT_FALSE(stopped.product);
    // The plugin form writes to the console buffer and the "TM" form to standard error, so the
    // same counts are taken from different places.
    const std::string& shown = tm ? stopped.err : stopped.console;
    EXPECT_EQ(occurrences(shown, "Undeclared identifier y"), 1000u);
    EXPECT_EQ(occurrences(shown, "Too many errors"), 1u);
    EXPECT_NE(shown.find(tm ? "test.zyl:1002:6: error: Too many errors\n" : "FATAL ERROR: Too many errors\n>At Line number 1002"),
              std::string::npos);
  }
  // The next compile starts counting again.
  EXPECT_EQ(compileSource("function f()\n  int i;\n  i = y;\nend\n").errors, 1);
}

} // namespace
