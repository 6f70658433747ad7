// Spreadsheet functions (in expressions) and spreadsheet statements: the code words
// and operands they compile to and their exact messages.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/value_types.h"
#include "tests/compiler/statement_fixture.h"

namespace {

// Pins down how spreadsheet calls compile, first as functions inside expressions and then as
// statements of their own. Both kinds end in EXCEL_OP, whose first operand selects the operation
// and whose second is usually the argument count. Functions are checked with expectCalls, which
// also takes a result type. Statements go through expectStatements, which compiles each one
// against the locals in kLocals and compares both the instructions and the complete list of fatal
// errors. The last tests look at the listing, the type stack and the reported positions.
TEST(SpreadsheetFunctions, Calls) {
  // The number after EXCEL_OP identifies the operation, so excel_create(s) is operation 1 with one
  // argument. excel_getcell, excel_getrows and excel_getcolumns have a further operand, 3 in these
  // rows. It is not a count, because it stays 3 when excel_getrows drops from four arguments to
  // three. Optional arguments are left out and get no default load; only the count tells the forms
  // apart.
  expectCalls({
      {"excel_create(s)", "LDVARL 3, EXCEL_OP 1 1", TYPE_INT},
      {"excel_create(s, \"Data\")", "LDVARL 3, LDSTR 0, EXCEL_OP 1 2", TYPE_INT},
      {"excel_create(s, \"Data\", b)", "LDVARL 3, LDSTR 0, LDVARL 4, EXCEL_OP 1 3", TYPE_INT},
      {"excel_open(s, s)", "LDVARL 3, LDVARL 3, EXCEL_OP 0 2", TYPE_INT},
      {"excel_addimage(i, c)", "LDVARL 0, LDVARL 11, EXCEL_OP 36 2", TYPE_INT},
      {"excel_addimage(i, s)", "LDVARL 0, LDVARL 3, EXCEL_OP 36 2", TYPE_INT},
      {"excel_add_worksheet(i, \"Data\")", "LDVARL 0, LDSTR 0, EXCEL_OP 4 2", TYPE_INT},
      {"excel_getstyleoptions(i, \"Red\")", "LDVARL 0, LDSTR 0, EXCEL_OP 11 2", TYPE_JSON},
      {"excel_sheetaddress(1, 2)", "LDINT 1, LDINT 2, EXCEL_OP 21 2", TYPE_STRING},
      {"excel_sheetaddress(\"Data\", 1, 1)", "LDSTR 0, LDINT 1, LDINT 1, EXCEL_OP 21 3", TYPE_STRING},
      {"excel_sheetaddress(1, 1, 5, 3)", "LDINT 1, LDINT 1, LDINT 5, LDINT 3, EXCEL_OP 21 4",
       TYPE_STRING},
      {"excel_sheetaddress(s, 1, 1, 5, 3)",
       "LDVARL 3, LDINT 1, LDINT 1, LDINT 5, LDINT 3, EXCEL_OP 21 5", TYPE_STRING},
      {"excel_liststyles(i)", "LDVARL 0, EXCEL_OP 12 1", TYPE_ARRAY},
      {"excel_getrowcount(i)", "LDVARL 0, EXCEL_OP 13 1", TYPE_INT},
      {"excel_counttables(i)", "LDVARL 0, EXCEL_OP 39 1", TYPE_INT},
      {"excel_getcolcount(i)", "LDVARL 0, EXCEL_OP 14 1", TYPE_INT},
      {"excel_countsheets(i)", "LDVARL 0, EXCEL_OP 19 1", TYPE_INT},
      {"excel_getsheetid(i, \"Data\")", "LDVARL 0, LDSTR 0, EXCEL_OP 18 2", TYPE_INT},
      {"excel_getsheetid(i, 2)", "LDVARL 0, LDINT 2, EXCEL_OP 18 2", TYPE_INT},
      {"excel_getsheetname(i)", "LDVARL 0, EXCEL_OP 20 1", TYPE_STRING},
      {"excel_getcell(i, 2, 3)", "LDVARL 0, LDINT 2, LDINT 3, EXCEL_OP 15 3 3", TYPE_STRING},
      {"excel_getcellformula(i, 2, 3)", "LDVARL 0, LDINT 2, LDINT 3, EXCEL_OP 34 3", TYPE_STRING},
      {"excel_getcellstyle(i, 2, 3)", "LDVARL 0, LDINT 2, LDINT 3, EXCEL_OP 26 3", TYPE_STRING},
      {"excel_getrows(i, 1, 2, 10)", "LDVARL 0, LDINT 1, LDINT 2, LDINT 10, EXCEL_OP 16 4 3",
       TYPE_ARRAY},
      {"excel_getrows(i, 1, 2)", "LDVARL 0, LDINT 1, LDINT 2, EXCEL_OP 16 3 3", TYPE_ARRAY},
      {"excel_getcolumns(i, 1, 2, 10)", "LDVARL 0, LDINT 1, LDINT 2, LDINT 10, EXCEL_OP 17 4 3",
       TYPE_ARRAY},
  });
}

TEST(SpreadsheetFunctions, Messages) {
  // A type or count error still emits EXCEL_OP with the number of arguments given. A name that is
  // not available as a function, such as excel_setcell, leaves just the argument loads and the
  // type -1. Type checks are strict here: LONG does not pass for INTEGER, nor INTEGER for BOOL.
  // excel_sheetaddress chooses its form by count, so three arguments mean that the first must be a
  // string, and (1, 1, 1) fails on that first 1 although (1, 1) compiles.
  expectCalls({
      {"excel_open(c, s)", "LDVARL 11, LDVARL 3, EXCEL_OP 0 2", TYPE_INT,
       {"Expected parameter to be STRING, is: CONTAINER"}},
      {"excel_getcell(l, 2, 3)", "LDVARL 1, LDINT 2, LDINT 3, EXCEL_OP 15 3 3", TYPE_STRING,
       {"Expected parameter to be INTEGER, is: LONG"}},
      {"excel_getsheetid(i, b)", "LDVARL 0, LDVARL 4, EXCEL_OP 18 2", TYPE_INT,
       {"Expected parameter to be INTEGER or STRING, is: BOOL"}},
      {"excel_addimage(i, b)", "LDVARL 0, LDVARL 4, EXCEL_OP 36 2", TYPE_INT,
       {"Expected parameter to be STRING or CONTAINER, is: BOOL"}},
      {"excel_sheetaddress(1, 1, 5, 3, 2, 1)",
       "LDINT 1, LDINT 1, LDINT 5, LDINT 3, LDINT 2, LDINT 1, EXCEL_OP 21 6", TYPE_STRING,
       {"'excel_sheetaddress' Wrong number of parameters: Required: 2-5 given: 6"}},
      {"excel_sheetaddress(1, 1, 1)", "LDINT 1, LDINT 1, LDINT 1, EXCEL_OP 21 3", TYPE_STRING,
       {"Expected parameter to be STRING, is: INTEGER"}},
      {"excel_create()", "EXCEL_OP 1 0", TYPE_INT,
       {"'excel_create' Wrong number of parameters: Required: 1-3 given: 0"}},
      {"excel_create(s, s, 1)", "LDVARL 3, LDVARL 3, LDINT 1, EXCEL_OP 1 3", TYPE_INT,
       {"Expected parameter to be BOOL, is: INTEGER"}},
      {"excel_liststyles(i, i)", "LDVARL 0, LDVARL 0, EXCEL_OP 12 2", TYPE_ARRAY,
       {"'excel_liststyles' Wrong number of parameters: Required: 1 given: 2"}},
      {"excel_settableoptions(i)", "LDVARL 0", -1, {"Function not defined - misspelled ?"}},
      {"excel_gettableinfo(i)", "LDVARL 0", -1, {"Function not defined - misspelled ?"}},
      {"excel_setcell(i, 1, 1, 1)", "LDVARL 0, LDINT 1, LDINT 1, LDINT 1", -1,
       {"Function not defined - misspelled ?"}},
  });
}

// --- statements -------------------------------------------------------------------------

// Locals: s 0 int, w 1 int, l 2 long, d 3 double, p 4 string, b 5 bool, dt 6 date,
// a 7 array, j 8 json, c 9 container.
const std::string kLocals =
    "int s; int w; long l; double d; string p; bool b; date dt; array double a; json j; container c;\n";

// One row of a statement table. The code holds the instructions of the statement itself, without
// anything for the declarations in kLocals, and uses the slot numbers those declarations give.
// Adding or reordering a local there would change the LDVARL operands in the rows.
struct StatementCase {
  const char* statement;
  const char* code;
  // Left empty, this still is a check: the row then fails if the statement reports any fatal
  // error.
  std::vector<std::string> messages = {};
};

// Collects the text of the fatal errors in console order, without the marker. The text ends at the
// line break, so the position that follows on the next line is dropped and rows need not state it.
// Other output, such as warnings or listing lines without the marker, is ignored.
std::vector<std::string> fatalMessages(const std::string& console) {
  std::vector<std::string> messages;
  // The trailing space belongs to the marker; without it each collected text would begin with a
  // blank and match no row.
  const std::string marker = "FATAL ERROR: ";
  // The next search starts one character after the last hit, so the same marker is not found twice
  // and the loop ends once no further one exists.
  for (std::size_t at = console.find(marker); at != std::string::npos;
       at = console.find(marker, at + 1)) {
    // The marker has 13 characters, so for a hit at 40 the text begins at 53.
    const std::size_t begin = at + marker.size();
    // If the last line has no line break, find returns npos. The subtraction then gives a length
    // far beyond the text, and substr cuts that to what is left of the string, so the message is
    // still taken whole.
    messages.push_back(console.substr(begin, console.find('\n', begin) - begin));
  }
  return messages;
}

// Runs both checks for each row, with the statement text in the failure output to identify it. The
// expectations do not abort, so a failing row does not hide the ones after it. Messages are
// compared as whole lists, which makes their order and number part of the test.
void expectStatements(const std::vector<StatementCase>& cases) {
  for (const StatementCase& c : cases) {
    // Instructions are compared even for rows with errors, since what is emitted after a mistake
    // is part of the expected behaviour.
    EXPECT_EQ(bodyCode(kLocals, c.statement), c.code) << c.statement;
    // The second compile is needed for the console text, which the instruction string does not
    // contain. kLocals ends in a line break, and another follows the statement, so a statement
    // with its closing parenthesis missing does not share a line with the end keyword.
    const CompileResult whole = compileSource("function f()\n" + kLocals + c.statement + "\nend\n");
    EXPECT_EQ(fatalMessages(whole.console), c.messages) << c.statement << "\n" << whole.console;
  }
}

// These forms pass the real argument count, so leaving out an optional argument changes only that
// operand and the loads. excel_setcell adds the type of its value: with \"abc\" it gives 6 4 3,
// operation 6, four arguments, a string, and with a date and a style it gives 6 5 6. The style,
// being the fifth argument, does not affect the type operand. In the statement tables the first
// string literal is LDSTR 1, not LDSTR 0 as in the function tables, while the first number is
// still LDNUM 0.
TEST(SpreadsheetStatements, TableDrivenForms) {
  expectStatements({
      {"excel_setcell(s, 2, 3, \"abc\");", "LDVARL 0, LDINT 2, LDINT 3, LDSTR 1, EXCEL_OP 6 4 3"},
      {"excel_setcell(s, 2, 3, dt, \"Bold\");",
       "LDVARL 0, LDINT 2, LDINT 3, LDVARL 6, LDSTR 1, EXCEL_OP 6 5 6"},
      {"excel_mergecells(s, 1, 1, 2, 3);", "LDVARL 0, LDINT 1, LDINT 1, LDINT 2, LDINT 3, EXCEL_OP 22 5"},
      {"excel_setcolumns(s, 1, 2, a);", "LDVARL 0, LDINT 1, LDINT 2, LDVARL 7, EXCEL_OP 7 4"},
      {"excel_setrows(s, 1, 2, a, \"Red\");",
       "LDVARL 0, LDINT 1, LDINT 2, LDVARL 7, LDSTR 1, EXCEL_OP 23 5"},
      {"excel_insertrows(s, 3);", "LDVARL 0, LDINT 3, EXCEL_OP 28 2"},
      {"excel_insertrows(s, 3, 2, true);", "LDVARL 0, LDINT 3, LDINT 2, LDINT 1 1, EXCEL_OP 28 4"},
      {"excel_deleterows(s, 3, 4);", "LDVARL 0, LDINT 3, LDINT 4, EXCEL_OP 30 3"},
      {"excel_deletecolumns(s, 3, 4);", "LDVARL 0, LDINT 3, LDINT 4, EXCEL_OP 31 3"},
      {"excel_insertcolumns(s, 3);", "LDVARL 0, LDINT 3, EXCEL_OP 29 2"},
      {"excel_shiftright(s, 1, 2, 3, 4);", "LDVARL 0, LDINT 1, LDINT 2, LDINT 3, LDINT 4, EXCEL_OP 32 5"},
      {"excel_shiftleft(s, 1, 2, 3, 4);", "LDVARL 0, LDINT 1, LDINT 2, LDINT 3, LDINT 4, EXCEL_OP 33 5"},
      {"excel_setgridlines(s, false);", "LDVARL 0, LDINT 0 1, EXCEL_OP 35 2"},
      {"excel_sheetprotection(s, \"new\");", "LDVARL 0, LDSTR 1, EXCEL_OP 41 2"},
      {"excel_sheetprotection(s, \"new\", \"old\", 1000);",
       "LDVARL 0, LDSTR 1, LDSTR 2, LDINT 1000, EXCEL_OP 41 4"},
      {"excel_placeimage(s, w, 1, 1, 200.5, 100);",
       "LDVARL 0, LDVARL 1, LDINT 1, LDINT 1, LDNUM 0, LDINT 100, EXCEL_OP 37 6"},
      {"excel_placeimage(s, w, 1, 1, 200.5, 100, 5);",
       "LDVARL 0, LDVARL 1, LDINT 1, LDINT 1, LDNUM 0, LDINT 100, LDINT 5, EXCEL_OP 37 7"},
  });
}

// Errors do not stop these statements: later arguments are still compiled and checked, and
// EXCEL_OP is emitted with the count actually loaded. excel_setcell(s, 2) therefore reports both
// the column and the value as missing and ends in 6 2 0, where the last 0 stands for a value type
// that was not obtained. With an array as value the type is known, so 9 is emitted along with the
// message. Unlike in the functions, messages run from the first argument to the last.
TEST(SpreadsheetStatements, TableDrivenMessages) {
  // Numeric arguments differ in what they accept. The width in excel_placeimage may be 200.5, as
  // the forms above show, but a LONG variable is refused there, and as a sheet ID too.
  expectStatements({
      {"excel_setcell(s, 2, 3);", "LDVARL 0, LDINT 2, LDINT 3, EXCEL_OP 6 3 0",
       {"Missing fourth parameter (Value) in Excel_setCell"}},
      {"excel_setcell(s, 2);", "LDVARL 0, LDINT 2, EXCEL_OP 6 2 0",
       {"Missing Third parameter (column) in excel_setcell",
        "Missing fourth parameter (Value) in Excel_setCell"}},
      {"excel_setcell(p, 2, 3, a, 5);", "LDVARL 4, LDINT 2, LDINT 3, LDVARL 7, LDINT 5, EXCEL_OP 6 5 9",
       {"First argument to excel_setcell did not evaluate to a number (SheetID)",
        "Fourth argument to Excel_setCell must be a valid value type (numeric, string, date, etc.)",
        "Fifth argument to Excel_setCell (style Name) must be a string"}},
      {"excel_setcolumns(s, 1, 2, p, 3);", "LDVARL 0, LDINT 1, LDINT 2, LDVARL 4, LDINT 3, EXCEL_OP 7 5",
       {"Fourth argument to Excel_SetColumns must evaluate to an array (Values)",
        "Fifth argument to Excel_SetColumns (style Name) must evaluate to a string"}},
      {"excel_setrows(s, 1, 2);", "LDVARL 0, LDINT 1, LDINT 2, EXCEL_OP 23 3",
       {"Missing fourth parameter (Values) in Excel_SetRows"}},
      {"excel_mergecells(s, 1, 1, 2; ", "LDVARL 0, LDINT 1, LDINT 1, LDINT 2, EXCEL_OP 22 4",
       {"Missing Fifth parameter (colspan) in excel_mergecells",
        "Missing end-parenthesis in Excel_MergeCells"}},
      {"excel_insertcolumns(s, 3, true);", "LDVARL 0, LDINT 3, LDINT 1 1, EXCEL_OP 29 3",
       {"Third argument to excel_insertcolumns did not evaluate to the expected type (NumberOfCols)"}},
      {"excel_shiftright(l, 1, 2, 3, 4);", "LDVARL 2, LDINT 1, LDINT 2, LDINT 3, LDINT 4, EXCEL_OP 32 5",
       {"First argument to excel_shiftright did not evaluate to a number"}},
      {"excel_shiftright(s, 1, 2, 3);", "LDVARL 0, LDINT 1, LDINT 2, LDINT 3, EXCEL_OP 32 4",
       {"Missing Fifth parameter (toRow) in excel_shiftright"}},
      {"excel_placeimage(s, w, 1, 1, l, 100);",
       "LDVARL 0, LDVARL 1, LDINT 1, LDINT 1, LDVARL 2, LDINT 100, EXCEL_OP 37 6",
       {"Fifth argument to excel_placeimage did not evaluate to the expected type (Width)"}},
      {"excel_setgridlines(s);", "LDVARL 0, EXCEL_OP 35 1",
       {"Missing Second parameter (Show) in excel_setgridlines"}},
  });
}

// Here the second operand depends on the statement. In excel_setrowheights it tells the forms
// apart: an array as third argument gives 2 although three values are loaded, a single number
// gives 3, and a row number followed by a height gives 4. Code that takes values off the stack
// must not read that 2 as a count. In excel_setcolumnwidth the array form gives 2 and the column
// with width form gives 3, which agree with the loads.
TEST(SpreadsheetStatements, FixedForms) {
  // The third operand is again a value type, 3 for a string and 11 for JSON. excel_setcellformula
  // takes it from the formula, and excel_addstyle has it only when a third argument is present, so
  // its two-argument form ends in 9 2.
  expectStatements({
      {"excel_setmetadata(w, j);", "LDVARL 1, LDVARL 8, EXCEL_OP 2 2"},
      {"excel_saveasworkbook(w, p);", "LDVARL 1, LDVARL 4, EXCEL_OP 25 2"},
      {"excel_setconditionalformatting(s, j);", "LDVARL 0, LDVARL 8, EXCEL_OP 24 2"},
      {"excel_close(w);", "LDVARL 1, EXCEL_OP 3 1"},
      {"excel_close[w);", "LDVARL 1, EXCEL_OP 3 1"},
      {"excel_close(d);", "LDVARL 3, EXCEL_OP 3 1"},
      {"excel_setcolumnwidth(s, 3, 20.5);", "LDVARL 0, LDINT 3, LDNUM 0, EXCEL_OP 5 3"},
      {"excel_setcolumnwidth(s, a);", "LDVARL 0, LDVARL 7, EXCEL_OP 5 2"},
      {"excel_setrowheights(s, 2, a);", "LDVARL 0, LDINT 2, LDVARL 7, EXCEL_OP 38 2"},
      {"excel_setrowheights(s, 2, 5, 18.5);", "LDVARL 0, LDINT 2, LDINT 5, LDNUM 0, EXCEL_OP 38 4"},
      {"excel_setrowheights(s, 2, 18.5);", "LDVARL 0, LDINT 2, LDNUM 0, EXCEL_OP 38 3"},
      {"excel_setcellformula(s, 1, 2, \"=A1+1\");",
       "LDVARL 0, LDINT 1, LDINT 2, LDSTR 1, EXCEL_OP 8 4 3"},
      {"excel_setcellformula(s, 1, 2, j, \"Red\");",
       "LDVARL 0, LDINT 1, LDINT 2, LDVARL 8, LDSTR 1, EXCEL_OP 8 5 11"},
      {"excel_cleanunusedstyles(w);", "LDVARL 1, EXCEL_OP 27 1"},
      {"excel_addstyle(w, \"Red\");", "LDVARL 1, LDSTR 1, EXCEL_OP 9 2"},
      {"excel_addstyle(w, \"Red\", \"Default\");", "LDVARL 1, LDSTR 1, LDSTR 2, EXCEL_OP 9 3 3"},
      {"excel_addstyle(w, \"Red\", j);", "LDVARL 1, LDSTR 1, LDVARL 8, EXCEL_OP 9 3 11"},
      {"excel_setstyleoptions(w, \"Red\", j);", "LDVARL 1, LDSTR 1, LDVARL 8, EXCEL_OP 10 3"},
      {"excel_placechart(s, j);", "LDVARL 0, LDVARL 8, EXCEL_OP 42 2"},
      {"excel_definetable(w, j);", "LDVARL 1, LDVARL 8, EXCEL_OP 40 2"},
  });
}

// What remains after an error differs by statement. Some keep a fixed count: excel_setmetadata(w)
// still ends in 2 2 with one value loaded. Others pass what was given, as excel_addstyle(p) does
// with 9 1. A third group stops before EXCEL_OP when the form cannot be determined, so
// excel_setcolumnwidth(s, 3) and excel_setrowheights(s, 2, p) leave only their loads. Once the
// form is known a bad argument no longer prevents the instruction, as excel_setcolumnwidth(s, 3,
// p) shows.
TEST(SpreadsheetStatements, FixedFormMessages) {
  // A refused value can still leave its type behind: a boolean formula gives 4 in
  // excel_setcellformula, whereas a boolean third argument gives 0 in excel_addstyle. A function
  // used as a statement, as in the last row, emits nothing at all.
  expectStatements({
      {"excel_setmetadata(w);", "LDVARL 1, EXCEL_OP 2 2",
       {"Excel_SetMetaData statement needs 2 parameters: Excel_ID and JSON metadata"}},
      {"excel_setmetadata(p, a);", "LDVARL 4, LDVARL 7, EXCEL_OP 2 2",
       {"First argument to Excel_SetMetaData did not evaluate to a number (Excel_ID)",
        "Second argument to Excel_SetMetaData did not evaluate to a JSON (JSON metadata)"}},
      {"excel_saveasworkbook(d, 5);", "LDVARL 3, LDINT 5, EXCEL_OP 25 2",
       {"First argument to Excel_SaveAsWorkbook did not evaluate to an INT (Excel_ID)",
        "Second argument to Excel_SaveAsWorkbook did not evaluate to String"}},
      {"excel_saveasworkbook(w);", "LDVARL 1, EXCEL_OP 25 2",
       {"Excel_SaveAsWorkbook statement needs 2 parameters: Excel_ID and Path"}},
      {"excel_setconditionalformatting(p);", "LDVARL 4, EXCEL_OP 24 2",
       {"First argument to Excel_SetConditionalFormatting did not evaluate to a number (Sheet_ID)",
        "Excel_SetConditionalFormatting statement needs 2 parameters: Sheet_ID and JSON Options"}},
      {"excel_setconditionalformatting(s, p);", "LDVARL 0, LDVARL 4, EXCEL_OP 24 2",
       {"Second argument to Excel_SetConditionalFormatting did not evaluate to a JSON (JSON Options)"}},
      {"excel_close(w;", "LDVARL 1, EXCEL_OP 3 1", {"Missing end-parenthesis in Excel_close"}},
      {"excel_close(p);", "LDVARL 4, EXCEL_OP 3 1",
       {"First argument to Excel_close did not evaluate to a number (Excel_ID)"}},
      {"excel_setcolumnwidth(s, 3);", "LDVARL 0, LDINT 3",
       {"Missing third parameter for excel_setcolumnwidth (column, width)"}},
      {"excel_setcolumnwidth(s);", "LDVARL 0",
       {"excel_setcolumnwidth statement needs either 2 or 3 parameters"}},
      {"excel_setcolumnwidth(s, p);", "LDVARL 0, LDVARL 4",
       {"Second argument to excel_setcolumnwidth must be an array or a number"}},
      {"excel_setcolumnwidth(s, 3, p);", "LDVARL 0, LDINT 3, LDVARL 4, EXCEL_OP 5 3",
       {"Third argument to excel_setcolumnwidth did not evaluate to a number (width)"}},
      {"excel_setrowheights(s, 2, 18.5;", "LDVARL 0, LDINT 2, LDNUM 0",
       {"Unexpected token after third parameter in Excel_SetRowHeights"}},
      {"excel_setrowheights(s, 2, a;", "LDVARL 0, LDINT 2, LDVARL 7, EXCEL_OP 38 2",
       {"Extra characters after array parameter in Excel_SetRowHeights"}},
      {"excel_setrowheights(s, 2, p);", "LDVARL 0, LDINT 2, LDVARL 4",
       {"Excel_SetRowHeights third parameter is not a valid type (expected number or array)"}},
      {"excel_setrowheights(s, l, 5, p);", "LDVARL 0, LDVARL 2, LDINT 5, LDVARL 4, EXCEL_OP 38 4",
       {"Second parameter (startRow) should be of type INT",
        "Excel_SetRowHeights fourth parameter must be a number (rowheight)"}},
      {"excel_setcellformula(s, 1, 2);", "LDVARL 0, LDINT 1, LDINT 2, EXCEL_OP 8 3 0",
       {"Missing fourth parameter (Formula) in Excel_setCellFormula"}},
      {"excel_setcellformula(s, p, 2, b, 1);",
       "LDVARL 0, LDVARL 4, LDINT 2, LDVARL 5, LDINT 1, EXCEL_OP 8 5 4",
       {"Second argument to Excel_setCellFormula did not evaluate to a number (row)",
        "Fourth argument to Excel_setCellFormula must evaluate to a string or JSON (Formula)",
        "Fifth argument to Excel_setFormula (style Name) must be a string"}},
      {"excel_cleanunusedstyles(l);", "LDVARL 2, EXCEL_OP 27 1",
       {"First argument to Excel_CleanUnusedStyles did not evaluate to a number (Excel_ID)"}},
      {"excel_addstyle(w, \"Red\", b);", "LDVARL 1, LDSTR 1, LDVARL 5, EXCEL_OP 9 3 0",
       {"Third argument to Excel_AddStyle must evaluate to a string or JSON (ClonedFrom or style "
        "object)"}},
      {"excel_addstyle(p);", "LDVARL 4, EXCEL_OP 9 1",
       {"First argument to Excel_AddStyle did not evaluate to a number (Excel_ID)",
        "Missing second parameter (name) in Excel_AddStyle"}},
      {"excel_addstyle(w, 5);", "LDVARL 1, LDINT 5, EXCEL_OP 9 2",
       {"Second argument to Excel_AddStyle did not evaluate to a string (name)"}},
      {"excel_setstyleoptions(w, 5, \"x\");", "LDVARL 1, LDINT 5, LDSTR 1, EXCEL_OP 10 3",
       {"Second argument to Excel_SetStyleOptions did not evaluate to a string (Style Name)",
        "Third argument to Excel_SetStyleOptions must evaluate to JSON (styleOptions)"}},
      {"excel_setstyleoptions(w);", "LDVARL 1, EXCEL_OP 10 1",
       {"Missing second parameter (Style Name) in Excel_SetStyleOptions",
        "Missing third parameter (JSON styleOptions) in Excel_SetStyleOptions"}},
      {"excel_placechart(s, p);", "LDVARL 0, LDVARL 4, EXCEL_OP 42 2",
       {"Second argument to Excel_PlaceChart must evaluate to JSON (ChartOptions)"}},
      {"excel_placechart(p);", "LDVARL 4, EXCEL_OP 42 1",
       {"First argument to Excel_PlaceChart did not evaluate to a number (SheetID)",
        "Missing Second parameter (JSON ChartOptions) in Excel_PlaceChart"}},
      {"excel_definetable(w, a);", "LDVARL 1, LDVARL 7, EXCEL_OP 40 2",
       {"Second argument to Excel_DefineTable must evaluate to JSON (TableOptions)"}},
      {"excel_definetable(w);", "LDVARL 1, EXCEL_OP 40 1",
       {"Missing Second parameter (JSON TableOptions) in Excel_DefineTable"}},
      {"excel_gettableinfo;", "", {"Functions must be used in assignements: excel_gettableinfo"}},
  });
}

// Compiles four lines in one function, three statements and one assignment from a spreadsheet
// function, so that anything one of them leaves behind would be there when the next is compiled.
TEST(SpreadsheetStatements, ListingCommentsAndTypeStack) {
  // With deblev at 1 the listing, including its comments, appears on the console, where the checks
  // below search for it.
  const CompileResult result = compileSource(
      "function f()\n" + kLocals +
      "excel_setrowheights(s, 2, a);\nexcel_insertcolumns(s, 3);\nexcel_setcell(s, 1, 1, 5);\n"
      "p = excel_getsheetname(w);\nend\n",
      CompileOptions{.deblev = 1});
  // A clean compile is required first, as otherwise a missing comment could simply come from a
  // statement that failed.
  EXPECT_EQ(result.errors, 0) << result.console;
  // Only the presence of the comments is checked, not their order or the instructions beside them.
  for (const char* comment : {"// Excel_SetRowHeights (sheet_ID, startRow, array double)",
                              "// excel_insertcolumns", "// Excel_setCell"})
    EXPECT_NE(result.console.find(comment), std::string::npos) << comment << "\n" << result.console;
  // This text would mean that a statement ended with types still on the stack. Its absence covers
  // the array form of excel_setrowheights too, whose operand is smaller than its number of loads.
  EXPECT_EQ(result.console.find("Last statement left something on the stack"), std::string::npos);
}

} // namespace

namespace {

// Both arguments have the wrong type, so one statement yields two diagnostics whose positions can
// be compared.
TEST(SpreadsheetStatements, MessagePositions) {
  // The first argument is reported at the "(", later ones where the argument ended.
  const CompileResult result =
      compileSource("function f()\n  string p;\n  excel_addstyle(p, 5);\nend\n");
  EXPECT_EQ(firstDiagnostic(result.console, "FATAL ERROR"),
            "FATAL ERROR: First argument to Excel_AddStyle did not evaluate to a number "
            "(Excel_ID)\n>At Line number 3 Position: 16");
  // The second argument, 5, stands at 20 and the position is the one after it, 21. The console is
  // searched directly because this is not the first diagnostic.
  EXPECT_NE(result.console.find("FATAL ERROR: Second argument to Excel_AddStyle did not evaluate to "
                                "a string (name)\n>At Line number 3 Position: 21"),
            std::string::npos)
      << result.console;
}

} // namespace
