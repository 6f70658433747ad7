// Simple statements: emitted words, the current function's record and diagnostics.
#include "statement_fixture.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Locals of every case: a (array int, 0), h (int, 1), x (xml, 2), c (container, 3),
// s (string, 4), b (array string, 5); the EmittedCode cases also have the global g.
const char* kLocals =
    "  array int a;\n  int h;\n  xml x;\n  container c;\n  string s;\n  array string b;\n";

// Pairs one statement with the instructions it must add to the function. An empty code string
// means that the statement emits nothing, so only the function's closing RETURN is left.
struct StatementCase {
  const char* body;
  const char* code;
};

// Every body is compiled behind the same declarations, so the part of the listing before it is
// constant and can be cut off. Locals show up by slot, as in LDVARL 1 for h, while the global g
// shows up as -1 in CLEARVARIABLE. The first text in a body has index 1 in the string pool, hence
// LDSTR 1 throughout.
TEST(SimpleStatements, EmittedCode) {
  const StatementCase cases[] = {
      {"set_markdown_css_path \"p\";", "LDSTR 1, SETOPTION 0"},
      {"set_markdown_html_root(\"p\");", "LDSTR 1, SETOPTION 1"},
      {"set_locale \"de\";", "LDSTR 1, SETOPTION 2"},
      {"clear(h);", "CLEARVARIABLE 1"},
      {"clear(g);", "CLEARVARIABLE -1"},
      {"throw \"bad\";", "LDSTR 1, THROW"},
      {"print h;", "LDVARL 1, PRINT"},
      {"print_debugg;", "PRINT_DEBUGG"},
      {"sort_array(a, b);", "LDSTR 1, SORTARRAYS 1"},
      {"xmlattributes(x, s);", "LDVARL 4, SETXMLATTR 2 1"},
      {"xmlattributes(x[\"a/b\"], s);", "LDSTR 1, LDVARL 4, SETXMLATTR 2 2"},
      {"write(h, \"x\");", "LDVARL 1, LDSTR 1, WRITE, POP 1"},
      {"alert(\"hi\");", "LDSTR 1, ALERT"},
      {"close(h);", "LDVARL 1, CLOSE_FILE"},
      {"sql_close(h);", "LDVARL 1, SQL_SETPAR 0, POP 1"},
      {"mysql_close(h);", "LDVARL 1, MYSQL_SETPAR 0, POP 1"},
      {"close_zip(s);", "LDVARL 4, ZIPFUNCTION 1"},
      {"container_loadfile(c, s);", "LDVARL 4, CONTAINER_LOADFILE 1 3"},
      {"functionid 150.7;", ""},
  };
  // Compiling the function without a body yields the common start of all the listings, followed by
  // the closing RETURN.
  const std::string prologue = compileSource(std::string("int g;\nfunction f()\n") + kLocals + "end\n").disassembly;
  // Only the word RETURN is removed. The separator before it stays, so the remainder of a case's
  // listing begins exactly at the first instruction of its body.
  const std::string head = prologue.substr(0, prologue.size() - std::string("RETURN").size());
  for (const StatementCase& c : cases) {
    const CompileResult result = compileSource(std::string("int g;\nfunction f()\n") + kLocals + c.body + "\nend\n");
    EXPECT_EQ(result.errors, 0) << c.body << result.console;
    // This has to be an ASSERT: once the prefix matches, the listing is at least as long as head,
    // and the substr below cannot throw for a start beyond the end.
    ASSERT_EQ(result.disassembly.substr(0, head.size()), head) << c.body;
    const std::string body = result.disassembly.substr(head.size());
    // The separator is added only when there is code in front of RETURN. For functionid 150.7 the
    // expected rest is RETURN alone, while close(h) expects LDVARL 1, CLOSE_FILE, RETURN.
    EXPECT_EQ(body, *c.code == '\0' ? "RETURN" : std::string(c.code) + ", RETURN") << c.body;
  }
}

// Columns are the local slots of the arrays, 0 for a and 5 for b. A leading > gives direction -1.
// Without a sign the first array gets 1 and a later one gets 0, so (a, b) and (<a, b) give the
// same text, while (a, >b) puts 0 on a because only b carries a sign.
TEST(SimpleStatements, SortParametersAreCompactJson) {
  const struct {
    const char* body;
    const char* text;
  } cases[] = {
      {"sort_array(a, b);", "{\"sortColumns\":[0,5],\"sortDirections\":[1,0]}"},
      {"sort_array(<a, b);", "{\"sortColumns\":[0,5],\"sortDirections\":[1,0]}"},
      {"sort_array(a, >b);", "{\"sortColumns\":[0,5],\"sortDirections\":[0,-1]}"},
      {"sort_array(>a);", "{\"sortColumns\":[0],\"sortDirections\":[-1]}"},
  };
  for (const auto& c : cases) {
    const CompileResult result = compileSource(std::string("function f()\n") + kLocals + c.body + "\nend\n");
    // The product is dereferenced on the next line, so a failed compile must end the test here and
    // print the console.
    ASSERT_TRUE(result.product) << c.body << result.console;
    // Entry 1 is the one that LDSTR 1 loads for sort_array in the EmittedCode table. Using at()
    // turns a pool that is too short into an exception instead of an invalid read.
    EXPECT_EQ(result.product->string_literals.at(1), c.text) << c.body;
  }
}

// Covers a return with a double, a return from within nested loops and a return without a value.
// The three functions are compiled together, so labels 0, 1 and 2 follow their order in the
// source.
TEST(SimpleStatements, ReturnSetsTheFunctionsReturnType) {
  const CompileResult result = compileSource(
      "function f()\n  return 1.5;\nend\n"
      "function g()\n  int i;\n  int j;\n  for (i = 1, 2) for (j = 1, 2) return 5; endfor endfor\nend\n"
      "function h()\n  return;\nend\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  ASSERT_TRUE(result.product);
  const auto& labels = result.product->labels;
  EXPECT_EQ(labels.at(0).return_type, TYPE_DOUBLE);
  EXPECT_TRUE(labels.at(0).has_return_value);
  EXPECT_EQ(labels.at(1).return_type, TYPE_INT);
  EXPECT_FALSE(labels.at(2).has_return_value);
  // Inside two for loops the two step values are dropped before the value is computed.
  EXPECT_NE(result.disassembly.find("LDNUM 1, POP 2, LDINT 5, RETURN 1, LDVARL 1, ADD_II"),
            std::string::npos)
      << result.disassembly;
  // The bare return gives RETURN 0, and the end of the function still adds its own RETURN after
  // it. A value would show as RETURN 1, as in the nested loops above.
  EXPECT_NE(result.disassembly.find("ENTER 2 0, RETURN 0, RETURN"), std::string::npos) << result.disassembly;
}

// The limits are inclusive: 100 and 32767 are stored in the labels, while their neighbours 99 and
// 32768 are refused with the same message as a word that is no number.
TEST(SimpleStatements, FunctionIds) {
  const CompileResult accepted =
      compileSource("function f()\n  functionid 100;\nend\nfunction g()\n  functionid 32767;\nend\n");
  ASSERT_EQ(accepted.errors, 0) << accepted.console;
  ASSERT_TRUE(accepted.product);
  EXPECT_EQ(accepted.product->labels.at(0).function_id, 100);
  EXPECT_EQ(accepted.product->labels.at(1).function_id, 32767);
  for (const char* id : {"99", "32768", "abc"}) {
    const CompileResult refused = compileSource(std::string("function f()\n  functionid ") + id + ";\nend\n");
    EXPECT_EQ(firstDiagnostic(refused.console, "FATAL ERROR"),
              "FATAL ERROR: FunctionID must be a unique number between 100 and 32767\n>At Line number 2 Position: 2")
        << id;
  }
}

// Each row provokes one message and fixes its wording and position. Columns include the indent of
// two, so in clear(q); the word takes columns 2 to 6, the parenthesis 7, and the undeclared q is
// reported at 8.
TEST(SimpleStatements, Diagnostics) {
  const struct {
    const char* body; // on line 9, after the declarations, indented by two
    // Selects which kind of message is looked up. A row marked WARNING is compared with the first
    // warning, whatever fatal errors the console may hold.
    const char* severity;
    // Contains the position line too, since firstDiagnostic returns the text up to the end of the
    // line that starts with >At Line.
    const char* diagnostic;
  } cases[] = {
      {"return;", "FATAL ERROR", "This function has previously defined return type of INTEGER\n>At Line number 9 Position: 8"},
      {"return 1.5;", "WARNING", "Redefining return type of f From INTEGER to DOUBLE\n>At Line number 9 Position: 2"},
      {"clear h;", "FATAL ERROR", "Clear statement should have parameter enclosed in parenthesis\n>At Line number 9 Position: 8"},
      {"clear(q);", "FATAL ERROR", "Identifier not declared\n>At Line number 9 Position: 8"},
      {"clear(h;", "FATAL ERROR", "Clear invalid char terminating, should be ')'\n>At Line number 9 Position: 9"},
      {"sort_array();", "FATAL ERROR", "At least one array must be specified in sort_array !\n>At Line number 9 Position: 2"},
      {"sort_array(h);", "FATAL ERROR", "identifier must be of array type\n>At Line number 9 Position: 13"},
      {"sort_array(a b);", "FATAL ERROR", "a comma must be used as parameter separators\n>At Line number 9 Position: 15"},
      {"sort_array(5);", "FATAL ERROR", "Unrecognized token, should be 'an array type identifier'\n>At Line number 9 Position: 13"},
      {"xmlattributes(h, s);", "FATAL ERROR", "First parameter should be an XML variable\n>At Line number 9 Position: 16"},
      {"write(s, \"x\");", "FATAL ERROR", "First argument to write did not evaluate to a number\n>At Line number 9 Position: 7"},
      {"write(h, 5);", "FATAL ERROR", "Second argument to write did not evaluate to a string\n>At Line number 9 Position: 9"},
      {"write(h);", "FATAL ERROR",
       "write statement needs 2 parameters, file-reference, and string to write\n>At Line number 9 Position: 9"},
      {"alert(5);", "FATAL ERROR", "The argument to alert did not evaluate to a string\n>At Line number 9 Position: 7"},
      {"open(\"a\");", "FATAL ERROR",
       "OPEN Statement must be assigned to a variable to be able to use it and close the file\n>At Line number 9 Position: 2"},
      {"close(s);", "FATAL ERROR",
       "CLOSE Statement must have an int, long or float argument as the open-file id: STRING\n>At Line number 9 Position: 2"},
      {"close_zip(h);", "FATAL ERROR",
       "CLOSE_ZIP Statement must have a STRING as parameter (the ZIP prefix): INTEGER\n>At Line number 9 Position: 2"},
      {"container_loadfile c, s;", "FATAL ERROR", "Container_LoadFile expected (': c\n>At Line number 9 Position: 21"},
      {"container_loadfile(q, s);", "FATAL ERROR",
       "Container variable not declared: q - Auto Declaring Prohibited\n>At Line number 9 Position: 21"},
      {"container_loadfile(c);", "FATAL ERROR", "Missing second parameter (path) in Container_LoadFile\n>At Line number 9 Position: 22"},
      {"container_loadfile(c, h);", "FATAL ERROR",
       "Second argument to Container_LoadFile did not evaluate to a string (path Name)\n>At Line number 9 Position: 22"},
  };
  for (const auto& c : cases) {
    const CompileResult result =
        compileSource(std::string("function f()\n  int f;\n") + kLocals + "  " + c.body + "\nend\n");
    // Only the first message of the severity is compared, so later messages caused by the same
    // statement do not matter here.
    EXPECT_EQ(firstDiagnostic(result.console, c.severity), std::string(c.severity) + ": " + c.diagnostic)
        << c.body << "\n" << result.console;
  }
}

// The missing second argument is a fatal error, yet compilation goes on and WRITE and POP are
// still emitted, just without an LDSTR between them. The check reads the listing and does not
// touch the product.
TEST(SimpleStatements, WriteWithoutTextStillEmitsWriteAndPop) {
  const CompileResult result = compileSource(std::string("function f()\n") + kLocals + "write(h);\nend\n");
  EXPECT_NE(result.disassembly.find("LDVARL 1, WRITE, POP 1, RETURN"), std::string::npos) << result.disassembly;
}

} // namespace

namespace {

// Compiles a real example from the source tree, so a change to that script's functions or their
// return types has to be matched here.
TEST(Examples, HelloCompiles) {
  const std::string source = test_support::read_file(std::string(ZYL_SOURCE_DIR) + "/examples/hello.zyl");
  // Stops on an empty text, so that a file that could not be read is reported by its name and not
  // as an odd compile result.
  ASSERT_FALSE(source.empty()) << "examples/hello.zyl";
  const CompileResult result = compileSource(source);
  EXPECT_EQ(result.errors, 0) << result.console;
  ASSERT_TRUE(result.product);
  // The size must be asserted before the lines below, because operator[] does not check its index.
  ASSERT_EQ(result.product->labels.size(), 3u);
  EXPECT_EQ(result.product->labels[0].return_type, TYPE_STRING);
  EXPECT_EQ(result.product->labels[1].return_type, TYPE_LONG);
  EXPECT_EQ(result.product->labels[2].return_type, TYPE_STRING);
}

TEST(SimpleStatements, SharedFunctionIdsAreRefused) {
  // Two functions registered under one FileMaker function id cannot both be reached.
  const CompileResult result = compileSource(
      "function f()\n  functionid 500;\nend\nfunction g()\n  functionid 500;\nend\n");
  // The clash counts as a single error for the pair, not one for each function, and it is enough
  // to withhold the product.
  EXPECT_EQ(result.errors, 1) << result.console;
  EXPECT_FALSE(result.product);
}

} // namespace
